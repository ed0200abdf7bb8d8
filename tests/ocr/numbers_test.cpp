#include "ocr/numbers.h"

#include <gtest/gtest.h>

namespace quelmora::ocr {
namespace {

struct Case {
    const char* read;
    bool grouped;
    const char* mended;  // "" when the word must be left alone
};

TEST(MendedAmount, LettersAndSeparatorsTheColumnMakesPlain) {
    const Case cases[] = {
        {"1,234.56", true, "1,234.56"},   // already an amount
        {"1234.56", true, "1234.56"},     // an amount too: parsers read it the same
        {"1,2З4.56", true, ""},           // a Cyrillic letter is no digit
        {"1,O34.56", true, "1,034.56"},   // O for 0
        {"l,234.56", true, "1,234.56"},   // l for 1
        {"1,234.5I", true, "1,234.51"},   // I for 1
        {"12,3S4.00", true, "12,354.00"}, // S for 5 inside the figures
        {"15,/31.52", true, "15,731.52"}, // a slash for 7
        {"S1,234.56", true, ""},          // a leading S may be the dollar sign
        {"1.234.56", true, "1,234.56"},   // comma read as a dot
        {"1,234,56", true, "1,234.56"},   // dot read as a comma
        {"1234,56", true, "1,234.56"},    // lost thousands separator put back
        {"1234,56", false, "1234.56"},    // ... as the column writes them
        {"-$1.500,00", true, "-$1,500.00"},
        {"(2,5OO.00)", true, "(2,500.00)"},
        {"12,34,567.89", true, ""},       // a separator where no grouping puts one
        {"1,234.5", true, ""},            // one decimal: not clearly an amount
        {"123456", true, ""},             // bare figures may be a count
        {"OOO", true, ""},                // too few real figures
        {"ABONO", true, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(mended_amount(c.read, c.grouped), c.mended) << c.read;
}

TEST(MendedDate, LettersInNumberFieldsOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"05/ENE", "05/ENE"}, {"O5/ENE", "05/ENE"}, {"l9/ENE", "19/ENE"}, {"O1/O2/2O26", "01/02/2026"},
        {"15-JUN-26", "15-JUN-26"}, {"O5/EN3", ""},  {"05/ENERO", ""},    {"5/jun/2026", "5/jun/2026"},
        {"31/DlC", "31/DlC"},  // a month name keeps its letters: no guessing there
    };
    for (const auto& [read, mended] : cases) EXPECT_EQ(mended_date(read), mended) << read;
}

TEST(MendedRfc, FiguresOfTheDateOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"EDNO10203AB1", "EDN010203AB1"},   // O for 0 in the date
        {"GOMJ8l0512QX9", "GOMJ810512QX9"}, // l for 1, four letters
        {"EDN010203AB1", ""},               // already an RFC
        {"EDNO1O2O3AB1", ""},               // too few real figures to be sure
        {"EDNO11303AB1", ""},               // no month 13
        {"EDNO10203ab1", ""},               // lower-case homoclave: not an RFC
        {"REFERENCIA12", ""},
    };
    for (const auto& [read, mended] : cases) EXPECT_EQ(mended_rfc(read), mended) << read;
}

ReadWord word(const char* text, double x0, double x1, double top) { return {{text, x0, x1, top, top + 10}, 90}; }

TEST(MendPage, OnlyWhereTheColumnLeavesNoDoubt) {
    std::vector<ReadWord> words = {
        word("05/ENE", 30, 57, 100),   word("CARGO", 70, 100, 100),     word("1,000.00", 370, 400, 100),
        word("O6/ENE", 30, 57, 112),   word("ABONO", 70, 100, 112),     word("2,5OO.00", 369, 400, 112),
        word("07/ENE", 30, 57, 124),   word("PAGO", 70, 100, 124),      word("300.00", 375, 400, 124),
        word("08/ENE", 30, 57, 136),   word("1O.5O", 150, 170, 136),    // no amount column ends there
        word("R3F.O1", 250, 280, 136),                                    // a reference, not an amount
        word("09/ENE\u201D", 30, 58, 148), word("'1,200.00", 369, 400, 148),
    };
    const auto changes = mend_page(words);
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0].read, "O6/ENE");
    EXPECT_EQ(changes[0].used, "06/ENE");
    EXPECT_EQ(changes[1].read, "2,5OO.00");
    EXPECT_EQ(changes[1].used, "2,500.00");
    EXPECT_EQ(changes[2].used, "09/ENE");    // a quote mark beside a date
    EXPECT_EQ(changes[3].used, "1,200.00");  // and beside an amount
    EXPECT_EQ(words[5].word.text, "2,500.00");
    EXPECT_EQ(words[10].word.text, "1O.5O");
    EXPECT_EQ(words[11].word.text, "R3F.O1");
}

TEST(MisreadAmounts, WhatStandsInAnAmountColumnWithoutBeingOne) {
    const std::vector<ReadWord> words = {word("1,000.00", 370, 400, 100), word("300.00", 375, 400, 112),
                                         word("iii2sas", 372, 400, 124),  word("TELMEX", 370, 399, 136),
                                         word("12", 390, 400, 148),       word("0055512", 150, 190, 124)};
    EXPECT_EQ(misread_amounts(words), std::vector<std::size_t>{2});
}

TEST(MendPage, AnRfcOnlyAfterItsLabel) {
    std::vector<ReadWord> words = {word("R.F.C.", 330, 352, 90), word("EDNO10203AB1", 355, 412, 90),
                                   word("RASTREO", 100, 140, 120), word("MBANO01002606", 143, 200, 120)};
    const auto changes = mend_page(words);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(words[1].word.text, "EDN010203AB1");
    EXPECT_EQ(words[3].word.text, "MBANO01002606");  // a tracking key, not an RFC
}

TEST(MendPage, ADateColumnWithOneCleanDateStillMendsItsNeighbours) {
    std::vector<ReadWord> words = {word("31/DIC\u201D", 36, 60, 100), word("O5/ENE", 36, 63, 112),
                                   word("19/ENE", 36, 63, 124), word("O1/ENE", 200, 227, 124)};
    mend_page(words);
    EXPECT_EQ(words[0].word.text, "31/DIC");
    EXPECT_EQ(words[1].word.text, "05/ENE");
    EXPECT_EQ(words[3].word.text, "O1/ENE");  // alone where it begins
}

TEST(MendPage, AColumnWithoutCommasKeepsAmountsUngrouped) {
    std::vector<ReadWord> words = {word("1500.00", 370, 400, 100), word("2300.00", 370, 400, 112),
                                   word("4OOO.5O", 370, 400, 124)};
    mend_page(words);
    EXPECT_EQ(words[2].word.text, "4000.50");
}

}  // namespace
}  // namespace quelmora::ocr
