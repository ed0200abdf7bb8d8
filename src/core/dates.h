// Calendar dates and the date forms statements print.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quelmora {

using Date = std::chrono::year_month_day;

// A valid date, or nullopt (31 February, month 13, ...).
std::optional<Date> make_date(int year, int month, int day);
// Like make_date, but throws ParseError with a Spanish message naming `context`.
Date require_date(int year, int month, int day, std::string_view context);

// "2026-06-01".
std::string iso_date(const Date& d);
// Parses "2026-06-01"; nullopt on anything else.
std::optional<Date> parse_iso_date(std::string_view text);

// Spanish month abbreviations ENE..DIC (any case) -> 1..12; 0 when not a month.
int mes_numero(std::string_view text);

// Today's date by the computer's clock, in local time.
Date hoy();

// Two-digit years are 2000 + the digits; four-digit years are taken as they are.
int expand_year(int year);

}  // namespace quelmora
