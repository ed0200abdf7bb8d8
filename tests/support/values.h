// Short forms for the amounts and dates that tests compare against.
#pragma once
#include <optional>

#include "core/dates.h"
#include "core/decimal.h"

namespace quelmora::testing {

// "1234.50" as the exact amount a parser should have read.
inline std::optional<Decimal> dec(const char* s) { return Decimal::from_string(s); }
// A calendar date that exists.
inline Date ymd(int y, int m, int d) { return *make_date(y, m, d); }

}  // namespace quelmora::testing
