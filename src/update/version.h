// Version texts as sequences of whole numbers, and which of two versions is newer.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quelmora::update {

// The numbers of a version text: trimmed, leading "v"/"V" removed, split at ".", empty
// pieces skipped, each piece read by its leading decimal digits (0 when it has none);
// an empty sequence becomes {"0"}. Numbers are kept as digit texts without leading zeros
// so that any length compares exactly.
std::vector<std::string> version_numbers(std::string_view version);

// Whether `remote` is newer than `local`: compared number by number from the left; when
// one sequence is a prefix of the other, the shorter is smaller ("1.2.0" > "1.2").
bool is_newer_version(std::string_view remote, std::string_view local);

}  // namespace quelmora::update
