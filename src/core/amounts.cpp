// Amount words shared by every parser.
#include "core/amounts.h"

#include <string>

#include "core/regex.h"

namespace quelmora {

bool es_importe(std::string_view word, bool trailing_minus) {
    // Both patterns are compiled once, on the first call. The prefix takes the minus on either
    // side of the "$", so "-$5.00" and "$-5.00" both count as amounts.
    static const Regex plain(std::string(R"(-?\$?-?)") + std::string(AMOUNT_PATTERN));
    static const Regex trailing(std::string(R"(-?\$?-?)") + std::string(AMOUNT_PATTERN) + "-?");
    return (trailing_minus ? trailing : plain).match_full(word).has_value();
}

std::optional<Decimal> parse_importe(std::string_view text, bool trailing_minus) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != '$' && c != ',' && c != ' ' && c != '\t' && c != '\n') s.push_back(c);
    bool neg = false;
    if (!s.empty() && s.front() == '-') {
        neg = true;
        s.erase(0, 1);
    }
    if (!s.empty() && s.back() == '-') {
        if (!trailing_minus) return std::nullopt;
        neg = true;
        s.pop_back();
    }
    auto d = Decimal::parse(s);
    // Decimal::parse accepts a sign of its own, so one left after the minus was stripped is
    // refused here: "--5.00" becomes "-5.00" and gives nullopt.
    if (!d || s.empty() || s[0] == '-' || s[0] == '+') return std::nullopt;
    return neg ? -*d : *d;
}

}  // namespace quelmora
