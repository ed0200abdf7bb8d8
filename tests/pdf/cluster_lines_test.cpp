// Line clustering: the tolerance against the line's first word, sorting, and
// the password registry's keys.
#include <gtest/gtest.h>

#include <ostream>

#include "pdf/text_layer.h"

namespace quelmora::pdf {
namespace {

// Feeds hand-made words to cluster_lines and compares the texts, tops and page numbers of the
// lines that come back, so no PDF is involved. Each word is 10 wide and 8 tall, which leaves the
// left edge and the top as the values a case varies. The registry tests go through set_password
// and registered_password, whose entries outlast a test. For that reason each of them ends by
// registering an empty password for its path, which removes the entry.
Word word(std::string text, double x0, double top) { return Word{std::move(text), x0, x0 + 10, top, top + 8}; }

std::vector<std::string> texts(const std::vector<Line>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text());
    return out;
}

struct ClusterCase {
    const char* name;
    std::vector<Word> words;
    std::vector<std::string> lines;
    std::vector<double> tops;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ClusterCase. A failure then shows the case name instead of the bytes of the struct.
void PrintTo(const ClusterCase& c, std::ostream* os) { *os << c.name; }

class ClusterLines : public ::testing::TestWithParam<ClusterCase> {};

TEST_P(ClusterLines, GroupsWordsAgainstTheLinesFirstWord) {
    const auto& c = GetParam();
    // Page 4 rather than 1, so that the page check below shows the number comes from the argument
    // and is not a default.
    auto lines = cluster_lines(c.words, 4);
    EXPECT_EQ(texts(lines), c.lines);
    std::vector<double> tops;
    for (const auto& l : lines) {
        tops.push_back(l.top);
        EXPECT_EQ(l.page, 4);
    }
    EXPECT_EQ(tops, c.tops);
}

// In the case with a, b and c, c at 103 is 1 from b but 3 from a, over the 2.5 allowed, so it
// opens a line. In the slow descent b at 2 joins a at 0, c at 4 is too far from 0 and opens a
// line, and d at 6 is measured from 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClusterLines,
    ::testing::Values(
        ClusterCase{"exactly_2_5_apart_share_a_line", {word("a", 0, 100), word("b", 20, 102.5)}, {"a b"}, {100}},
        ClusterCase{"2_51_apart_do_not", {word("a", 0, 100), word("b", 20, 102.51)}, {"a", "b"}, {100, 102.51}},
        ClusterCase{"compared_with_first_word_not_previous",
                    {word("a", 0, 100), word("b", 20, 102), word("c", 40, 103)},
                    {"a b", "c"},
                    {100, 103}},
        ClusterCase{"words_ordered_by_x0_within_a_line",
                    {word("derecha", 300, 50.5), word("izquierda", 10, 51), word("centro", 150, 50)},
                    {"izquierda centro derecha"},
                    {50}},
        ClusterCase{"lines_ordered_by_top", {word("abajo", 0, 700), word("arriba", 0, 40)}, {"arriba", "abajo"},
                    {40, 700}},
        ClusterCase{"equal_x0_keep_reader_order", {word("uno", 5, 10), word("dos", 5, 10)}, {"uno dos"}, {10}},
        ClusterCase{"slow_descent_is_cut",
                    {word("a", 0, 0), word("b", 10, 2), word("c", 20, 4), word("d", 30, 6)},
                    {"a b", "c d"},
                    {0, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClusterLinesEdges, NoWordsGiveNoLines) { EXPECT_TRUE(cluster_lines({}, 1).empty()); }

TEST(ClusterLinesEdges, LineTopIsTheSmallestTop) {
    // The first word in (top, x0) order opens the line even when it comes later.
    auto lines = cluster_lines({word("b", 50, 101), word("a", 0, 100)}, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].top, 100);
    EXPECT_EQ(lines[0].text(), "a b");
}

TEST(PasswordRegistry, KeyIsThePathLowerCased) {
    set_password("C:/Estados/ENERO.PDF", "secreto");
    EXPECT_EQ(registered_password("c:/estados/enero.pdf"), "secreto");
    EXPECT_EQ(registered_password("C:/ESTADOS/ENERO.PDF"), "secreto");
    EXPECT_EQ(registered_password("c:/estados/febrero.pdf"), "");
    set_password("C:/Estados/ENERO.PDF", "");
}

TEST(PasswordRegistry, NewPasswordReplacesAndEmptyRemoves) {
    // Both spellings reach one entry only if lower casing also turns Ñ into ñ. Lowering A to Z
    // alone would leave two keys here, and the reading below would miss the password.
    set_password("/tmp/Año.pdf", "uno");
    set_password("/tmp/año.pdf", "dos");
    EXPECT_EQ(registered_password("/TMP/AÑO.PDF"), "dos");
    set_password("/tmp/AÑO.pdf", "");
    EXPECT_EQ(registered_password("/tmp/año.pdf"), "");
}

TEST(PasswordRegistry, OnlyLowerCasingNoOtherNormalisation) {
    set_password("/tmp/a/../b.pdf", "x");
    EXPECT_EQ(registered_password("/tmp/b.pdf"), "");
    EXPECT_EQ(registered_password("/TMP/A/../B.PDF"), "x");
    set_password("/tmp/a/../b.pdf", "");
}

}  // namespace
}  // namespace quelmora::pdf
