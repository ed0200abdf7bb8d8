// Secrets held in memory (PDF passwords) are overwritten once they are no
// longer needed, so that they do not linger in freed memory.
#pragma once
#include <optional>
#include <string>

namespace quelmora {

// Overwrites every byte the string's buffer holds (up to its capacity) with
// zeros in a way the compiler keeps, then leaves the string empty.
void wipe(std::string& secret) noexcept;
// The same for an optional secret, which is left absent.
void wipe(std::optional<std::string>& secret) noexcept;

}  // namespace quelmora
