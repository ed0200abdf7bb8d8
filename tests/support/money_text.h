// Amounts printed as statements print them, for fixtures: "12,345.67".
#pragma once
#include <string>

#include "core/decimal.h"

namespace quelmora::fixtures {

// Thousands commas, two decimals, a leading minus for negatives.
std::string con_comas(const Decimal& d);

}  // namespace quelmora::fixtures
