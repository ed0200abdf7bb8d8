// Reading fixture PDFs back: texts, boxes, words, lines, page text, duplicate
// removal, rectangles, passwords and unreadable files.
#include <gtest/gtest.h>

#include <ostream>

#include <fstream>
#include <future>

#include "core/errors.h"
#include "pdf/builder/pdf_builder.h"
#include "pdf/document.h"
#include "pdf/text_layer.h"
#include "pdf/temp_folder.h"

namespace quelmora::pdf {
namespace {

using quelmora::testing::TempFolder;

// Checks reading with three kinds of input: PDFs drawn by PdfBuilder into a scratch folder, pages
// whose characters are filled in by hand, and files that are not valid PDFs. The hand-made pages
// pin down the limits for splitting words and dropping copies, while the drawn files check the
// whole path from saving to extract_lines and extract_full_text. Positions are in points from the
// top of the page, except inside raw operators, which count from the bottom. The password tests
// share a registry that lasts beyond a test, so their fixture clears its entry.
std::vector<std::string> line_texts(const std::vector<Line>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text());
    return out;
}

// ---- texts and boxes come back as written ------------------------------------

struct RoundTripCase {
    const char* name;
    std::string text;
    TextStyle style;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, TextAndPositionComeBack) {
    const auto& c = GetParam();
    TempFolder dir;
    PdfBuilder b;
    b.page().text(40, 100, c.text, c.style);
    b.save(dir.file("t.pdf"));

    auto lines = extract_lines(dir.file("t.pdf"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text(), c.text);
    EXPECT_EQ(lines[0].page, 1);
    const Word& first = lines[0].words.front();
    EXPECT_NEAR(first.x0, 40, 0.01);
    EXPECT_NEAR(first.top, 100, 0.01);
    // The height of a word's box equals the font size, whatever letters it holds; accents and
    // capitals do not change it.
    EXPECT_NEAR(first.bottom - first.top, c.style.size, 0.01);
    // The expected right edge comes from the builder's own width of the whole text, blanks
    // included, so a wrong advance in any character shows up here.
    EXPECT_NEAR(lines[0].words.back().x1, 40 + PdfBuilder::text_width(c.text, c.style), 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, RoundTrip,
    ::testing::Values(RoundTripCase{"helvetica_bold", "SALDO ANTERIOR", {"Helvetica-Bold", 9}},
                      RoundTripCase{"accents", "Depósito Año Ñandú Güero ÁÉÍÓÚ", {"Helvetica", 10}},
                      RoundTripCase{"money_and_degree", "$1,234.56 N° 7", {"Times-Roman", 8}},
                      RoundTripCase{"courier", "RETIRO CAJERO 0042", {"Courier", 7.5}},
                      RoundTripCase{"times_alias", "Periodo del 01/ENE/2024", {"Times", 11}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Builder, RightAlignedTextEndsAtTheGivenEdge) {
    TempFolder dir;
    PdfBuilder b;
    // The two amounts differ in width, so a shared right edge means that each start was worked out
    // from its own text.
    b.page().text_right(560, 200, "1,234,567.89", {"Helvetica", 9}).text_right(560, 214, "0.50", {"Helvetica", 9});
    b.save(dir.file("r.pdf"));
    auto lines = extract_lines(dir.file("r.pdf"));
    ASSERT_EQ(line_texts(lines), (std::vector<std::string>{"1,234,567.89", "0.50"}));
    for (const auto& l : lines) EXPECT_NEAR(l.words.back().x1, 560, 0.01);
}

TEST(Builder, PageSizeIsKept) {
    TempFolder dir;
    PdfBuilder b;
    b.page(595, 842).text(10, 10, "A4");
    // No size is given, which yields the default page, 792 points high.
    b.page().text(10, 10, "Carta");
    b.save(dir.file("s.pdf"));
    Document doc = Document::open(dir.file("s.pdf"));
    ASSERT_EQ(doc.page_count(), 2);
    Page a4 = doc.page(1);
    EXPECT_DOUBLE_EQ(a4.width, 595);
    EXPECT_DOUBLE_EQ(a4.height, 842);
    EXPECT_DOUBLE_EQ(doc.page(2).height, 792);
}

// ---- words: blanks and gaps split, fonts do not -------------------------------

Char ch(std::string text, double x0, double x1, double top = 100, std::string font = "Helvetica") {
    // The box is always 10 high and the size 10, so two characters made here differ in their lower
    // edges exactly as much as in their tops.
    Char c;
    c.text = std::move(text);
    c.fontname = std::move(font);
    c.x0 = x0;
    c.x1 = x1;
    c.top = top;
    c.bottom = top + 10;
    c.size = 10;
    return c;
}

// A character of another size: its own box, nearly the same lower edge.
Char sized(std::string text, double x0, double x1, double top, double bottom) {
    // The box and size set by ch are replaced, since here the lower edge is given and the size
    // follows from it.
    Char c = ch(std::move(text), x0, x1, top);
    c.bottom = bottom;
    c.size = bottom - top;
    return c;
}

struct WordCase {
    const char* name;
    std::vector<Char> chars;
    std::vector<std::string> words;
};
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class Words : public ::testing::TestWithParam<WordCase> {};

TEST_P(Words, SplitAsTheReferenceDoes) {
    Page page;
    page.number = 1;
    // Words are worked out from these characters alone; no document stands behind the page.
    page.chars = GetParam().chars;
    std::vector<std::string> got;
    for (const auto& w : page.words()) got.push_back(w.text);
    EXPECT_EQ(got, GetParam().words);
}

// Gaps are measured from the previous right edge: 8 - 5 = 3 joins, 8.01 splits. Heights are
// compared by lower edge: in the size change the tops are 5 apart, but the lower edges, 110 and
// 110.8, differ by 0.8, so the word holds together. The comparison is with the previous character:
// c ends at 115, 2.5 below b though 5 below a, and still joins.
INSTANTIATE_TEST_SUITE_P(
    Cases, Words,
    ::testing::Values(
        WordCase{"gap_of_3_joins", {ch("a", 0, 5), ch("b", 8, 13)}, {"ab"}},
        WordCase{"gap_over_3_splits", {ch("a", 0, 5), ch("b", 8.01, 13)}, {"a", "b"}},
        WordCase{"blank_splits_and_is_dropped", {ch("a", 0, 5), ch(" ", 5, 7), ch("b", 7, 12)}, {"a", "b"}},
        WordCase{"no_break_space_is_blank", {ch("a", 0, 5), ch("\u00A0", 5, 7), ch("b", 7, 12)}, {"a", "b"}},
        WordCase{"font_change_does_not_split",
                 {ch("a", 0, 5, 100, "Helvetica"), ch("b", 5, 10, 100, "Helvetica-Bold")},
                 {"ab"}},
        WordCase{"back_left_of_the_previous_character_splits", {ch("a", 50, 55), ch("b", 49.99, 60)}, {"a", "b"}},
        WordCase{"back_even_within_3_splits", {ch("a", 50, 55), ch("b", 40, 47)}, {"a", "b"}},
        WordCase{"same_left_edge_joins", {ch("a", 50, 55), ch("b", 50, 53)}, {"ab"}},
        WordCase{"baseline_3_lower_joins", {ch("a", 0, 5, 100), ch("b", 5, 10, 103)}, {"ab"}},
        WordCase{"baseline_over_3_lower_splits", {ch("a", 0, 5, 100), ch("b", 5, 10, 103.01)}, {"a", "b"}},
        WordCase{"baseline_over_3_higher_splits", {ch("a", 0, 5, 100), ch("b", 5, 10, 96.99)}, {"a", "b"}},
        WordCase{"next_line_within_the_old_box_splits", {ch("a", 0, 5, 100), ch("b", 5, 10, 110)}, {"a", "b"}},
        WordCase{"compared_with_the_previous_character_not_the_word",
                 {ch("a", 0, 5, 100), ch("b", 5, 10, 102.5), ch("c", 10, 15, 105)},
                 {"abc"}},
        WordCase{"content_order_not_position", {ch("b", 20, 25), ch("a", 0, 5)}, {"b", "a"}},
        WordCase{"ligature_text_kept_whole", {ch("ﬁ", 0, 5), ch("n", 5, 10)}, {"ﬁn"}},
        WordCase{"size_change_on_one_baseline_does_not_split", {ch("a", 0, 5, 100), sized("B", 5, 13, 95, 110.8)},
                 {"aB"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Words, BoxIsTheUnionOfItsCharacters) {
    Page page;
    // The boxes run from 100 to 110 and from 101 to 111, so the word must take its top from the
    // first character and its bottom from the second.
    page.chars = {ch("a", 0, 5, 100), ch("b", 5, 9, 101)};
    auto words = page.words();
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].x0, 0);
    EXPECT_EQ(words[0].x1, 9);
    EXPECT_EQ(words[0].top, 100);
    EXPECT_EQ(words[0].bottom, 111);
}

TEST(Words, RewrittenCharactersAreUsed) {
    Page page;
    page.chars = {ch("\uE0C1", 0, 5), ch("\uE040", 5, 10), ch("\uE0C2", 10, 15)};
    // The characters are changed after the page was filled, as a decoder does. The middle one
    // becomes a blank and must now split the word, so the split has to go by the current text.
    page.chars[0].text = "A";
    page.chars[1].text = " ";
    page.chars[2].text = "B";
    EXPECT_EQ(page.text(), "A B");
}

// Producers that draw a table column by column, or a value under the end of
// its label, must not have lines merged into one word.
TEST(Words, TightAmountColumnDrawnTopToBottomStaysApart) {
    TempFolder dir;
    PdfBuilder b;
    PageBuilder& p = b.page();
    const TextStyle small{"Helvetica", 7};
    // Labels are drawn first and amounts afterwards, so in drawing order each amount follows
    // another amount, not its label. The rows are 9 points apart, more than the 3 that one word
    // allows, which keeps the amounts separate; clustering by top then pairs each with its label.
    p.text(40, 100, "Saldo", small).text(40, 109, "Cargo", small).text(40, 118, "Abono", small);
    p.text_right(300, 100, "1,234.00", small).text_right(300, 109, "567.89", small).text_right(300, 118, "12,000.00", small);
    b.save(dir.file("c.pdf"));
    EXPECT_EQ(line_texts(extract_lines(dir.file("c.pdf"))),
              (std::vector<std::string>{"Saldo 1,234.00", "Cargo 567.89", "Abono 12,000.00"}));
}

TEST(Words, ValueDrawnUnderTheEndOfItsLabelIsItsOwnWord) {
    TempFolder dir;
    PdfBuilder b;
    PageBuilder& p = b.page();
    const TextStyle style{"Helvetica", 9};
    p.text(400, 100, "OFICINA:", style);
    // The value starts exactly where the label ends, so there is no horizontal gap to split them.
    // The drop of 11 points has to do it.
    double end = 400 + PdfBuilder::text_width("OFICINA:", style);
    p.text(end, 111, "Mazatlán Centro", style);
    b.save(dir.file("o.pdf"));
    Document doc = Document::open(dir.file("o.pdf"));
    std::vector<std::string> words;
    for (const auto& w : doc.page(1).words()) words.push_back(w.text);
    EXPECT_EQ(words, (std::vector<std::string>{"OFICINA:", "Mazatlán", "Centro"}));
    EXPECT_EQ(line_texts(extract_lines(dir.file("o.pdf"))), (std::vector<std::string>{"OFICINA:", "Mazatlán Centro"}));
}

// ---- page text and blank pages ----------------------------------------------

TEST(FullText, LinesByLineFeedPagesByLineFeed) {
    TempFolder dir;
    PdfBuilder b;
    // The tops 100 and 101 fall into one line although the two texts are drawn separately; 130
    // opens the next.
    b.page().text(40, 100, "BANCO EJEMPLO").text(300, 101, "Hoja 1").text(40, 130, "Saldo final");
    b.page().text(40, 100, "Segunda");
    b.save(dir.file("f.pdf"));
    EXPECT_EQ(extract_full_text(dir.file("f.pdf")), "BANCO EJEMPLO Hoja 1\nSaldo final\nSegunda");
}

TEST(FullText, BlankPagesGiveOnlyLineFeeds) {
    TempFolder dir;
    PdfBuilder b;
    b.page();
    // This page has a picture but no characters, and must read just like the empty ones around it.
    b.page().scan_image();
    b.page();
    b.save(dir.file("blank.pdf"));
    // Three pages have two breaks between them, and each break gives a line feed even with no text
    // on either side.
    EXPECT_EQ(extract_full_text(dir.file("blank.pdf")), "\n\n");
    EXPECT_TRUE(extract_lines(dir.file("blank.pdf")).empty());
}

TEST(Lines, PageWithoutWordsIsMissingFromTheSequence) {
    TempFolder dir;
    PdfBuilder b;
    b.page().text(40, 100, "uno");
    b.page();
    b.page().text(40, 100, "tres");
    b.save(dir.file("p.pdf"));
    auto lines = extract_lines(dir.file("p.pdf"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].page, 1);
    // The page number is that of the document, so it jumps from 1 to 3. It cannot be used as an
    // index into the lines.
    EXPECT_EQ(lines[1].page, 3);
}

// ---- duplicate removal ---------------------------------------------------------

TEST(Dedupe, OverprintedBoldReadsDoubledWithoutAndCleanWith) {
    TempFolder dir;
    PdfBuilder b;
    // The word is drawn again 0.3 points to the side. The second copy starts left of where the
    // first one ended, so without duplicate removal it reads as a word of its own.
    b.page().overprinted(40, 100, "SALDO", {"Helvetica-Bold", 9}, 0.3).text(100, 100, "FINAL", {"Helvetica", 9});
    b.save(dir.file("d.pdf"));
    EXPECT_EQ(extract_full_text(dir.file("d.pdf")), "SALDO SALDO FINAL");
    EXPECT_EQ(extract_full_text(dir.file("d.pdf"), true), "SALDO FINAL");
    auto lines = extract_lines(dir.file("d.pdf"), true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text(), "SALDO FINAL");
    EXPECT_NEAR(lines[0].words[0].x0, 40, 0.01);  // the first copy is kept
}

TEST(Dedupe, KeepsRepeatsThatDifferInFontSizeOrDistance) {
    Page page;
    page.chars = {ch("a", 0, 5), ch("a", 0.5, 5.5, 100.5), ch("a", 0.2, 5.2, 100, "Times-Roman"),
                  ch("a", 2.0, 7.0)};
    Char bigger = ch("a", 0, 5);
    bigger.size = 12;
    page.chars.push_back(bigger);
    // Of the five characters, the second matches the first in text, font and size and lies 0.5
    // away on both axes, so it is dropped. The rest keep their order, which moves the Times-Roman
    // one from index 2 to 1.
    page.dedupe();
    ASSERT_EQ(page.chars.size(), 4u);  // only the copy 0.5 pt away goes
    EXPECT_EQ(page.chars[1].fontname, "Times-Roman");
    EXPECT_EQ(page.chars[2].x0, 2.0);
}

// ---- rectangles ------------------------------------------------------------------

TEST(Rects, FilledRectanglesWithTheirColours) {
    TempFolder dir;
    PdfBuilder b;
    // The rect calls take positions from the top, the raw operators from the bottom of the page.
    // The five rectangles are one from each rect call, two from the first raw fill, which paints
    // both with one f, and one from the closed path of four corners.
    b.page()
        .rect(30, 200, 580, 215, {0.95, 0.95, 0.95})
        .rect(30, 300, 130, 340, {1, 0, 0})
        .raw("0.5 g 10 10 20 30 re 50 10 5 5 re f")
        .raw("0 0 1 rg 100 100 m 200 100 l 200 150 l 100 150 l h f")
        .raw("0 1 0 rg 300 300 m 350 320 l 300 340 l h f");  // a triangle is no rectangle
    b.save(dir.file("r.pdf"));
    Page page = Document::open(dir.file("r.pdf")).page(1);
    ASSERT_EQ(page.rects.size(), 5u);
    const FilledRect& band = page.rects[0];
    EXPECT_NEAR(band.x0, 30, 1e-3);
    EXPECT_NEAR(band.x1, 580, 1e-3);
    EXPECT_NEAR(band.top, 200, 1e-3);
    EXPECT_NEAR(band.bottom, 215, 1e-3);
    EXPECT_NEAR(band.rgb[0], 0.95, 1e-3);
    EXPECT_NEAR(page.rects[1].rgb[0], 1, 1e-3);
    EXPECT_NEAR(page.rects[1].rgb[1], 0, 1e-3);
    EXPECT_NEAR(page.rects[2].rgb[1], 0.5, 1e-2);  // grey converted to RGB
    // The rectangle starts at 10 and is 30 high, so its upper edge is 40 above the bottom of a
    // page 792 high, which makes 752 from the top.
    EXPECT_NEAR(page.rects[2].top, 792 - 40, 1e-3);
    EXPECT_NEAR(page.rects[3].x0, 50, 1e-3);       // second rectangle of one fill
    EXPECT_NEAR(page.rects[4].x1, 200, 1e-3);      // m l l l h
    EXPECT_NEAR(page.rects[4].top, 792 - 150, 1e-3);
    EXPECT_NEAR(page.rects[4].rgb[2], 1, 1e-3);
}

// ---- unmapped codes and the raw-code mode of Type3 fonts -------------------------

// A Type3 font whose glyph names mean nothing, drawn at codes 0xC1 and 0x40.
std::string type3_fixture(const TempFolder& dir) {
    PdfBuilder b;
    // The first number given to d1 is the advance, 600 units in glyph space; the font matrix
    // scales by 0.001, so that is 0.6 of the font size.
    int glyph = b.add_stream("", "600 0 0 -200 600 800 d1 0 0 600 600 re f");
    // Widths needs one entry for each code from 64 to 193, 130 in total: 600 for the first, 128
    // zeros for 65 to 192, and 600 for the last. Changing FirstChar or LastChar means changing the
    // loop as well.
    int font = b.add_object(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 -200 600 800] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /zz1 {@" + std::to_string(glyph) + "} >> /Encoding << /Type /Encoding "
        "/Differences [64 /zz1 193 /zz1] >> /FirstChar 64 /LastChar 193 /Widths [600 " +
        [] { std::string zeros; for (int i = 65; i < 193; ++i) zeros += "0 "; return zeros; }() +
        "600] /Resources << >> >>");
    // The hexadecimal string holds three one-byte codes, C1, 40 and C1, and all of them draw the
    // same glyph.
    b.page().font_resource("T3", font).raw("BT /T3 12 Tf 1 0 0 1 50 700 Tm <C140C1> Tj ET");
    b.save(dir.file("t3.pdf"));
    return dir.file("t3.pdf");
}

TEST(Type3, UnmappedCodesReadAsCidPlaceholders) {
    TempFolder dir;
    std::string path = type3_fixture(dir);
    // Codes 32-126 fall back to ASCII, so the EBCDIC blank 0x40 reads "@".
    EXPECT_EQ(extract_full_text(path), "(cid:193)@(cid:193)");
    Page page = Document::open(path).page(1);
    ASSERT_EQ(page.chars.size(), 3u);
    EXPECT_TRUE(page.chars[0].type3);
    EXPECT_EQ(page.chars[0].code, 0xC1u);
    EXPECT_EQ(page.chars[1].code, 0x40u);
    EXPECT_NEAR(page.chars[0].x1 - page.chars[0].x0, 7.2, 1e-3);  // 600/1000 of 12 pt
}

TEST(Type3, RawCodeModeCarriesCodesInThePrivateUseArea) {
    TempFolder dir;
    std::string path = type3_fixture(dir);
    // In this mode a code is added to 0xE000 instead of being mapped to text: 0xC1 comes back as
    // U+E0C1 and 0x40 as U+E040, so the caller can translate the codes itself.
    Document raw = Document::open(path, {.raw_type3_codes = true});
    Page page = raw.page(1);
    ASSERT_EQ(page.chars.size(), 3u);
    EXPECT_EQ(page.chars[0].text, "\uE0C1");
    EXPECT_EQ(page.chars[1].text, "\uE040");
    // Checked before the value is used as an index into fonts().
    ASSERT_GE(page.chars[0].font, 0);
    EXPECT_TRUE(raw.fonts()[page.chars[0].font].type3);
    EXPECT_EQ(raw.fonts()[page.chars[0].font].subtype, "Type3");
    // The mode belongs to that one document: another reading maps as usual.
    EXPECT_EQ(Document::open(path).page(1).chars[0].text, "(cid:193)");
}

TEST(Fonts, CharactersNameTheirFontsAndStandardFontsEmbedNoProgram) {
    TempFolder dir;
    PdfBuilder b;
    b.page().text(10, 10, "a", {"Helvetica", 9}).text(10, 30, "b", {"Courier-Bold", 9});
    b.save(dir.file("f.pdf"));
    Document doc = Document::open(dir.file("f.pdf"));
    Page page = doc.page(1);
    ASSERT_EQ(page.chars.size(), 2u);
    EXPECT_EQ(page.chars[0].fontname, "Helvetica");
    EXPECT_EQ(page.chars[1].fontname, "Courier-Bold");
    ASSERT_EQ(doc.fonts().size(), 2u);
    // The font number of a character is an index into the fonts of the document it was read from,
    // so it must be looked up in that same document.
    EXPECT_EQ(doc.fonts()[page.chars[1].font].base_font, "Courier-Bold");
    EXPECT_TRUE(doc.font_program(page.chars[0].font).empty());
}

// ---- passwords ---------------------------------------------------------------------

class Protected : public ::testing::Test {
protected:
    void SetUp() override {
        PdfBuilder b;
        b.page().text(40, 100, "ESTADO DE CUENTA");
        b.set_password("clave123");
        // The capital in the name makes the path on disk differ from its lower-cased registry key.
        path = dir.file("Protegido.pdf");
        b.save(path);
    }
    // Runs even when a test fails halfway, so no password stays registered for the path.
    void TearDown() override { set_password(path, ""); }
    TempFolder dir;
    std::string path;
};

TEST_F(Protected, MissingPasswordIsReported) {
    try {
        extract_full_text(path);
        // Reached only when nothing was thrown. FAIL returns from the test without throwing, so
        // the catch below does not see it.
        FAIL() << "sin error";
    } catch (const EncryptedPDFError& e) {
        EXPECT_STREQ(e.what(), "El PDF está protegido con contraseña. Indica la contraseña para poder leerlo.");
    }
}

TEST_F(Protected, WrongPasswordIsReported) {
    // A registered password that does not open the file must give a message different from the one
    // for no password, so the user knows which of the two happened.
    set_password(path, "otra");
    try {
        extract_lines(path);
        FAIL() << "sin error";
    } catch (const EncryptedPDFError& e) {
        EXPECT_STREQ(e.what(),
                     "El PDF está protegido con contraseña y la indicada no es correcta. Indica la contraseña "
                     "para poder leerlo.");
    }
}

TEST_F(Protected, RightPasswordRegisteredInCapitalsReads) {
    std::string upper = path;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    set_password(upper, "clave123");
    // The file is opened by its real path; the capitals went only into the registry, where both
    // spellings share a key.
    EXPECT_EQ(extract_full_text(path), "ESTADO DE CUENTA");
}

TEST_F(Protected, OwnerPasswordIsNotNeeded) {
    set_password(path, "clave123");
    EXPECT_EQ(extract_lines(path).size(), 1u);
    set_password(path, "");
    // With the entry removed the same file must fail again, so the earlier success leaves neither
    // the password nor the lines behind.
    EXPECT_THROW(extract_lines(path), EncryptedPDFError);
}

// ---- unreadable files ---------------------------------------------------------------

struct BadFileCase {
    const char* name;
    std::string content;  // empty name below means: do not create the file
    // Tells a missing file from an empty one, as both cases have empty content.
    bool create;
};
void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class BadFiles : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadFiles, ArePdfErrorsNotCrashes) {
    TempFolder dir;
    std::string path = dir.file("malo.pdf");
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the reading starts.
    if (GetParam().create) std::ofstream(path, std::ios::binary) << GetParam().content;
    try {
        extract_full_text(path);
        FAIL() << "sin error";
    } catch (const PdfError& e) {
        // Only the start of the message is fixed; what follows it depends on the cause. It is
        // printed in full when the start does not match.
        EXPECT_EQ(std::string(e.what()).rfind("No se pudo abrir el PDF: ", 0), 0u) << e.what();
    }
    EXPECT_THROW(extract_lines(path), PdfError);
}

// The last case gives its length, 16, because the bytes include zeros and a plain literal would be
// cut at the first one.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadFiles,
    ::testing::Values(BadFileCase{"missing", "", false}, BadFileCase{"empty", "", true},
                      BadFileCase{"not_a_pdf", "Fecha,Concepto,Cargo\n01/01/2024,RETIRO,100.00\n", true},
                      BadFileCase{"damaged", "%PDF-1.4\n1 0 obj << /Type /Cat", true},
                      BadFileCase{"binary_noise", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- several readings at once ---------------------------------------------------------

TEST(Concurrency, DocumentsReadOnSeveralThreadsAtOnce) {
    TempFolder dir;
    PdfBuilder b;
    for (int p = 0; p < 3; ++p) {
        auto& page = b.page();
        // The last row lies at 40 + 15 * 39 = 625, so the forty rows fit on the page, and the
        // three pages give each thread 120 lines to read.
        for (int i = 0; i < 40; ++i) page.text(40, 40 + 15 * i, "Movimiento " + std::to_string(i) + " 1,000.00");
    }
    b.save(dir.file("m.pdf"));
    // Read once on a single thread beforehand, as the yardstick for the parallel readings.
    const std::string expected = extract_full_text(dir.file("m.pdf"));
    std::vector<std::future<std::string>> readings;
    // The async policy is given because the default one may put the work off until get() and run
    // the readings one after another. The tasks use the folder by reference; it is declared before
    // the futures and so outlives them.
    for (int t = 0; t < 4; ++t)
        readings.push_back(std::async(std::launch::async, [&] { return extract_full_text(dir.file("m.pdf")); }));
    // An exception thrown on another thread comes out of get(), so a failed reading fails the
    // test.
    for (auto& r : readings) EXPECT_EQ(r.get(), expected);
}

}  // namespace
}  // namespace quelmora::pdf
