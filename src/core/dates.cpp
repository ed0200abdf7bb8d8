// Calendar date helpers shared by every parser.
#include "core/dates.h"

#include <cstdio>
#include <ctime>

#include "core/errors.h"
#include "core/unicode.h"

namespace quelmora {

std::optional<Date> make_date(int year, int month, int day) {
    // The range is checked before the casts because month and day keep only a small unsigned
    // value, and a larger int could come out as a valid one.
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    Date d{std::chrono::year{year}, std::chrono::month{unsigned(month)}, std::chrono::day{unsigned(day)}};
    // Month lengths and leap years are decided here: 29 February passes for 2024 and fails for
    // 2025.
    if (!d.ok()) return std::nullopt;
    return d;
}

Date require_date(int year, int month, int day, std::string_view context) {
    auto d = make_date(year, month, day);
    if (!d) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
        throw ParseError("Fecha imposible en " + std::string(context) + ": " + buf);
    }
    return *d;
}

std::string iso_date(const Date& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
    return buf;
}

std::optional<Date> parse_iso_date(std::string_view t) {
    int y, m, d;
    char tail;
    std::string s(t);
    // `tail` only detects leftovers. "2026-06-01" fills three fields, while "2026-6-01x", also ten
    // characters long, fills four and is refused.
    if (s.size() != 10 || std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
    return make_date(y, m, d);
}

int mes_numero(std::string_view text) {
    static constexpr std::string_view kAbbr[] = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                                 "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};
    std::string up = unicode::upper(text);
    // The whole word must equal the abbreviation, so "ene" gives 1 but "ENERO" gives 0.
    for (int i = 0; i < 12; ++i)
        if (up == kAbbr[i]) return i + 1;
    return 0;
}

Date hoy() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // The C structure counts years from 1900 and months from 0, hence the two additions.
    return Date{std::chrono::year{local.tm_year + 1900}, std::chrono::month{unsigned(local.tm_mon + 1)},
                std::chrono::day{unsigned(local.tm_mday)}};
}

int expand_year(int year) { return year < 100 ? 2000 + year : year; }

}  // namespace quelmora
