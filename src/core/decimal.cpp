// Exact decimal arithmetic for amounts.
#include "core/decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "core/errors.h"

namespace quelmora {
namespace {

constexpr int kMaxScale = 18;

std::int64_t pow10(int n) {
    std::int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

std::int64_t checked_mul(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) throw std::overflow_error("importe fuera de rango");
    return r;
}

std::int64_t checked_add(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) throw std::overflow_error("importe fuera de rango");
    return r;
}

}  // namespace

std::optional<Decimal> Decimal::parse(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool neg = false;
    std::size_t i = 0;
    if (s[0] == '-' || s[0] == '+') {
        neg = s[0] == '-';
        ++i;
    }
    std::int64_t m = 0;
    int scale = 0;
    bool point = false, digits = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (__builtin_mul_overflow(m, 10, &m) || __builtin_add_overflow(m, c - '0', &m)) return std::nullopt;
            if (point && ++scale > kMaxScale) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    return Decimal(neg ? -m : m, scale);
}

Decimal Decimal::from_string(std::string_view s) {
    auto d = parse(s);
    if (!d) throw ValueError("Importe no válido: '" + std::string(s) + "'");
    return *d;
}

std::string Decimal::to_string() const {
    // Work on the unsigned magnitude so INT64_MIN prints correctly.
    std::uint64_t mag = mantissa_ < 0 ? std::uint64_t(0) - std::uint64_t(mantissa_) : std::uint64_t(mantissa_);
    std::string digits = std::to_string(mag);
    if (scale_ > 0) {
        if (digits.size() <= std::size_t(scale_)) digits.insert(0, std::size_t(scale_) + 1 - digits.size(), '0');
        digits.insert(digits.size() - std::size_t(scale_), 1, '.');
    }
    return mantissa_ < 0 ? "-" + digits : digits;
}

double Decimal::to_double() const {
    // from_chars rounds the exact decimal text to the nearest double and, unlike
    // strtod, ignores the locale (a desktop locale may use a decimal comma).
    std::string s = to_string();
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

Decimal Decimal::rescaled(int scale) const {
    if (scale <= scale_) return *this;
    return Decimal(checked_mul(mantissa_, pow10(scale - scale_)), scale);
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    int s = std::max(a.scale_, b.scale_);
    return Decimal(checked_add(a.rescaled(s).mantissa_, b.rescaled(s).mantissa_), s);
}

Decimal operator-(const Decimal& a, const Decimal& b) { return a + (-b); }

Decimal Decimal::operator-() const {
    if (mantissa_ == std::numeric_limits<std::int64_t>::min()) throw std::overflow_error("importe fuera de rango");
    return Decimal(-mantissa_, scale_);
}

bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

namespace {

// The mantissa of `d` at a scale no smaller than its own, in 128 bits:
// rescaling may not fit in 64.
__int128 at_scale(const Decimal& d, int scale) {
    __int128 x = d.mantissa();
    for (int i = d.scale(); i < scale; ++i) x *= 10;
    return x;
}

}  // namespace

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    const int s = std::max(a.scale_, b.scale_);
    const __int128 x = at_scale(a, s), y = at_scale(b, s);
    return x < y ? std::strong_ordering::less : x > y ? std::strong_ordering::greater : std::strong_ordering::equal;
}

bool agree(const std::optional<Decimal>& a, const std::optional<Decimal>& b) {
    if (!a || !b) return false;
    // In 128 bits, as the comparison: amounts too far apart for a difference
    // of 64 bits simply do not agree.
    const int s = std::max({a->scale(), b->scale(), 2});
    const __int128 d = at_scale(*a, s) - at_scale(*b, s), tope = at_scale(Decimal(1, 2), s);
    return d <= tope && -d <= tope;
}

}  // namespace quelmora
