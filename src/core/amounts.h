// Amount words as statements print them: "1,234.56", "$1,234.56", "1234.56-".
#pragma once
#include <optional>
#include <string_view>

#include "core/decimal.h"

namespace quelmora {

// One to three digits with comma-grouped thousands, or plain digits; a point
// and exactly two decimals. For embedding in larger patterns (no groups).
inline constexpr std::string_view AMOUNT_PATTERN = R"((?:\d{1,3}(?:,\d{3})+|\d+)\.\d{2})";

// Whether the whole word is an amount (an optional leading "$" and leading
// minus allowed; with trailing_minus also a minus at the end).
bool es_importe(std::string_view word, bool trailing_minus = false);

// Reads an amount: removes "$", thousands commas and blanks; a leading minus is
// negative; a trailing minus is negative only with trailing_minus. nullopt when
// what is left is not a plain decimal.
std::optional<Decimal> parse_importe(std::string_view text, bool trailing_minus = false);

}  // namespace quelmora
