// The program's version, kept in this one place.
#pragma once
#include <string_view>

namespace quelmora {
inline constexpr std::string_view APP_VERSION = "1.2.1";
inline constexpr std::string_view APP_NAME = "Quelmora";
}  // namespace quelmora
