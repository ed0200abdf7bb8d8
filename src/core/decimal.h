// Exact decimal amounts: an integer mantissa and a scale, the printed scale kept.
#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelmora {

// value = mantissa / 10^scale. "1,234.50" is {123450, 2}; the scale is never
// reduced, so an amount keeps the number of decimals it was printed with.
class Decimal {
public:
    constexpr Decimal() = default;
    constexpr Decimal(std::int64_t mantissa, int scale) : mantissa_(mantissa), scale_(scale) {}

    // Plain decimal text: optional sign, digits, optional point and digits
    // ("-12.50", "3", ".5"). No thousands separators, no currency sign.
    static std::optional<Decimal> parse(std::string_view text);
    // Like parse, but throws ValueError with a Spanish message on bad text.
    static Decimal from_string(std::string_view text);

    std::int64_t mantissa() const { return mantissa_; }
    int scale() const { return scale_; }

    // Plain notation exactly as held: "-123.45", "0", "0.00", "5.000".
    std::string to_string() const;
    // Nearest binary floating-point number; used only when writing a cell.
    double to_double() const;

    bool is_zero() const { return mantissa_ == 0; }
    bool is_negative() const { return mantissa_ < 0; }

    // Same value at a larger scale (never loses digits).
    Decimal rescaled(int scale) const;

    // Sums and differences carry the larger scale of their terms.
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    Decimal operator-() const;
    Decimal abs() const { return mantissa_ < 0 ? -*this : *this; }
    Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
    Decimal& operator-=(const Decimal& o) { return *this = *this - o; }

    // Numeric comparison: 1.5 == 1.50.
    friend bool operator==(const Decimal& a, const Decimal& b);
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

    // Same value and same printed scale.
    bool identical(const Decimal& o) const { return mantissa_ == o.mantissa_ && scale_ == o.scale_; }

private:
    std::int64_t mantissa_ = 0;
    int scale_ = 0;
};

// Two amounts agree when both are present and differ by at most 0.01. Never
// throws, whatever their size.
bool agree(const std::optional<Decimal>& a, const std::optional<Decimal>& b);

}  // namespace quelmora
