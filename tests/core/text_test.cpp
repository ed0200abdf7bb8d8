/*
 * Pins how the regex wrapper and the Unicode helpers treat UTF-8 text: letters outside ASCII
 * count, match and change case as whole characters, not as bytes.
 */
#include <gtest/gtest.h>

#include "core/regex.h"
#include "core/unicode.h"

namespace quelmora {
namespace {

TEST(Regex, CaselessPairsAccentedLettersButKeepsAccents) {
    Regex r("ÉXITO", Regex::IgnoreCase);
    EXPECT_TRUE(r.contains("un éxito"));
    EXPECT_FALSE(r.contains("un exito"));
}

TEST(Regex, WhiteSpaceIncludesLineFeedsAndUnicodeBlanks) {
    Regex r(R"(SALDO\s+FINAL)");
    EXPECT_TRUE(r.contains("SALDO\nFINAL"));
    EXPECT_TRUE(r.contains("SALDO\u00A0FINAL"));
}

TEST(Regex, GroupsAndReplace) {
    // The named group is also group 1, and the plain one after it is group 2.
    Regex r(R"((?<d>\d{2})/(\d{2}))");
    auto m = r.search("fecha 05/11 y 07/12");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->str(), "05/11");
    EXPECT_EQ(*m->named("d"), "05");
    EXPECT_EQ(r.find_all("05/11 y 07/12").size(), 2u);
    EXPECT_EQ(Regex(R"(\s+)").replace_all("a  b\n c", " "), "a b c");
    // The match succeeds through the second branch, so group 1 took no part and must say so.
    EXPECT_FALSE(Regex("(a)|(b)").search("b")->matched(1));
}

TEST(Unicode, CountsCodePointsAndCases) {
    // "Año" takes four bytes in UTF-8 but holds three code points.
    EXPECT_EQ(unicode::length("Año"), 3u);
    EXPECT_EQ(unicode::upper("josé peña"), "JOSÉ PEÑA");
    EXPECT_EQ(unicode::lower("BANBAJÍO"), "banbajío");
    EXPECT_EQ(unicode::strip_accents("Ñoño Álvarez"), "Nono Alvarez");
    EXPECT_EQ(unicode::left("ÁÉÍÓÚ", 2), "ÁÉ");
    EXPECT_EQ(unicode::right("ÁÉÍÓÚ", 2), "ÓÚ");
    EXPECT_EQ(unicode::collapse_ws("  a \n\t b  "), "a b");
    EXPECT_EQ(unicode::trim("\u00A0 x \n"), "x");
}

}  // namespace
}  // namespace quelmora
