/*
 * Checks exact decimal amounts and the reading of printed ones. A Decimal keeps the scale it was
 * written with, which shows in its text but not in comparisons, and agree() builds on it to
 * compare amounts within a cent. parse_importe and es_importe handle amounts as statements print
 * them, with thousands commas, a currency sign or a trailing minus, which Decimal's own parser
 * rejects. The locale test changes state of the whole process and has to put it back.
 */
#include "core/decimal.h"

#include <gtest/gtest.h>

#include <clocale>

#include "core/amounts.h"

namespace quelmora {
namespace {

TEST(Decimal, KeepsPrintedScale) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"100.00", "100.00"}, {"-5.5", "-5.5"}, {"0", "0"}, {"0.05", "0.05"}, {"-0.01", "-0.01"}, {".5", "0.5"}};
    // Comparing the text rather than the value is what catches a lost scale, since 100.00 and 100
    // would be equal as numbers. ".5" keeps its one decimal but gains the leading zero.
    for (auto& c : cases) EXPECT_EQ(Decimal::from_string(c.in).to_string(), c.out) << c.in;
}

TEST(Decimal, SumsCarryTheLargerScale) {
    EXPECT_EQ((Decimal::from_string("1.5") + Decimal::from_string("2.25")).to_string(), "3.75");
    EXPECT_EQ((Decimal::from_string("100.00") - Decimal::from_string("150")).to_string(), "-50.00");
    EXPECT_EQ(Decimal().to_string(), "0");
    // A default Decimal has scale 0, so it can start a running sum without affecting the decimals
    // of the result.
    EXPECT_EQ((Decimal() + Decimal::from_string("0.10")).to_string(), "0.10");
}

TEST(Decimal, ComparesByValue) {
    EXPECT_EQ(Decimal::from_string("1.5"), Decimal::from_string("1.50"));
    EXPECT_FALSE(Decimal::from_string("1.5").identical(Decimal::from_string("1.50")));
    EXPECT_LT(Decimal::from_string("-2"), Decimal::from_string("1.99"));
}

TEST(Decimal, AgreementToleranceIsOneCentInclusive) {
    EXPECT_TRUE(agree(Decimal::from_string("10.00"), Decimal::from_string("10.01")));
    // The difference is 0.011 and must not be rounded first: 10.011 taken to cents would be 10.01
    // and would agree.
    EXPECT_FALSE(agree(Decimal::from_string("10.000"), Decimal::from_string("10.011")));
    // A missing amount does not count as zero.
    EXPECT_FALSE(agree(std::nullopt, Decimal::from_string("0")));
    EXPECT_TRUE(agree(Decimal::from_string("-0.005"), Decimal::from_string("0.005")));
    EXPECT_TRUE(agree(Decimal::from_string("7"), Decimal::from_string("7.01")));
    EXPECT_FALSE(agree(Decimal::from_string("7"), Decimal::from_string("6.989")));
}

// Amounts whose difference does not fit the 64-bit form (a garbled text layer
// can read one) simply disagree; before, the check threw and the whole file
// failed (or, between statements, the batch).
TEST(Decimal, AgreementOfAmountsFarOutOfRangeDoesNotThrow) {
    const Decimal pequeno = Decimal::from_string("524");
    const Decimal largo = Decimal::from_string("4.25568946047155520");
    const Decimal enorme = Decimal::from_string("92233720368547758.07");
    // Bringing 524 to the 17 decimals of the other amount takes 5.24e19, beyond the 9.22e18 of a
    // signed 64-bit integer.
    EXPECT_FALSE(agree(pequeno, largo));
    // enorme is the largest 64-bit integer read as hundredths, so subtracting its negative doubles
    // it and overflows.
    EXPECT_FALSE(agree(enorme, -enorme));
    EXPECT_TRUE(agree(enorme, enorme));
    EXPECT_TRUE(agree(largo, Decimal::from_string("4.2556894604715552")));
}

TEST(Decimal, RejectsMalformedText) {
    // A thousands comma is malformed here, though parse_importe accepts it, and "." fails because
    // it has no digit, unlike ".5".
    for (const char* bad : {"", "-", "1.2.3", "1,000.00", "abc", "1e5", "."}) EXPECT_FALSE(Decimal::parse(bad)) << bad;
}

TEST(Decimal, ConvertsToNearestDoubleWhateverTheLocale) {
    // A desktop locale with a decimal comma must not change the cell values.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the pointer refers to.
    std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "es_MX.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // A conversion through strtod would stop at the point under such a locale and give 0.
    EXPECT_EQ(Decimal::from_string("0.10").to_double(), 0.1);
    EXPECT_EQ(Decimal::from_string("-1234567.89").to_double(), -1234567.89);
    // The locale belongs to the process, so later tests would inherit it. The checks above are
    // EXPECT and not ASSERT so that a failure still reaches this line.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Amounts, ReadsPrintedAmounts) {
    struct Case {
        const char* in;
        bool trailing;
        const char* out;  // nullptr: not an amount
    } cases[] = {
        {"1,234.56", false, "1234.56"}, {"$1,234.56", false, "1234.56"}, {"-$50.00", false, "-50.00"},
        {"50.00-", true, "-50.00"},     {"50.00-", false, nullptr},      {"abc", false, nullptr},
    };
    for (auto& c : cases) {
        auto d = parse_importe(c.in, c.trailing);
        if (c.out) {
            // ASSERT, because the next line dereferences the result.
            ASSERT_TRUE(d) << c.in;
            EXPECT_EQ(d->to_string(), c.out) << c.in;
        } else {
            EXPECT_FALSE(d) << c.in;
        }
    }
}

TEST(Amounts, RecognisesAmountWords) {
    for (const char* w : {"1,234.56", "0.00", "123456.78", "$5.00", "-1.00"}) EXPECT_TRUE(es_importe(w)) << w;
    // In order: a group of two digits, a single decimal, four digits before a comma, three
    // decimals, and no digits at all. Leaving the commas out altogether is fine, as in 123456.78.
    for (const char* w : {"1,23.45", "12.3", "1234,567.00", "12.345", "ENE"}) EXPECT_FALSE(es_importe(w)) << w;
    EXPECT_TRUE(es_importe("5.00-", true));
    EXPECT_FALSE(es_importe("5.00-"));
}

}  // namespace
}  // namespace quelmora
