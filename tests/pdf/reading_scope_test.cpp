// One reading per conversion: what a reading scope keeps, when it serves it and
// when it reads the file anew; and the lean character records giving the same
// words, lines and text as the public page records.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "core/errors.h"
#include "pdf/builder/pdf_builder.h"
#include "pdf/document.h"
#include "pdf/glyphs.h"
#include "pdf/reading_scope.h"
#include "pdf/temp_folder.h"
#include "pdf/text_layer.h"

namespace quelmora::pdf {
namespace {

using quelmora::testing::TempFolder;

// Tells a kept reading from a fresh one by overwriting the file between two calls: the old first
// line means the scope served it, the new one that the file was read. The extract functions take
// no scope argument, so a ReadingScope acts just by being alive when they are called, and where it
// is declared in a test matters. A second group draws a page and reads it by two routes, the
// extract functions and Document::page followed by cluster_lines, and expects identical results.
// The last test covers the handles that stand for font names.
void write_statement(const std::string& path, const std::string& first_line, const std::string& password = "") {
    PdfBuilder b;
    b.page().text(40, 100, first_line).text(40, 130, "Documento de prueba con texto suficiente");
    b.page().text(40, 100, "Segunda hoja");
    if (!password.empty()) b.set_password(password);
    b.save(path);
}

std::string first_line(const std::vector<Line>& lines) { return lines.empty() ? "" : lines.front().text(); }

// The file changes on disk after the first reading: what comes back tells
// whether a call was served from the kept reading or read the file again.
class Scope : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("estado.pdf");
        write_statement(path, "ANTES");
    }
    void rewrite() { write_statement(path, "DESPUES"); }
    TempFolder dir;
    std::string path;
};

TEST_F(Scope, DetectionTextServesTheParserLinesOnce) {
    ReadingScope scope;
    // Asking for the text also leaves the lines behind in the scope, which is what the call after
    // the rewrite receives.
    EXPECT_EQ(extract_full_text(path), "ANTES\nDocumento de prueba con texto suficiente\nSegunda hoja");
    rewrite();
    auto lines = extract_lines(path);
    EXPECT_EQ(first_line(lines), "ANTES");
    ASSERT_EQ(lines.size(), 3u);
    // The third line is on the second page, so kept lines must carry their page numbers along.
    EXPECT_EQ(lines[2].page, 2);
    EXPECT_EQ(first_line(extract_lines(path)), "DESPUES");  // handed over once, then read anew
    EXPECT_EQ(extract_full_text(path).substr(0, 5), "ANTES");  // the text stays kept
}

TEST_F(Scope, LinesFirstKeepTheTextForLater) {
    ReadingScope scope;
    EXPECT_EQ(first_line(extract_lines(path)), "ANTES");
    rewrite();
    // The file already says DESPUES, so reading the lines must have built and kept the text as
    // well.
    EXPECT_EQ(extract_full_text(path).substr(0, 5), "ANTES");
}

TEST_F(Scope, NothingIsKeptOutsideAScopeOrAfterIt) {
    // No scope is alive here, so the result is dropped and the next call has to go to the file.
    extract_full_text(path);
    rewrite();
    EXPECT_EQ(first_line(extract_lines(path)), "DESPUES");
    {
        ReadingScope scope;
        // The scope ends with this block and takes its reading with it; the call after the block
        // must see the new contents.
        extract_full_text(path);
    }
    write_statement(path, "OTRA VEZ");
    EXPECT_EQ(first_line(extract_lines(path)), "OTRA VEZ");
}

TEST_F(Scope, OwnReadingsAreNeverServedFromTheKeptOne) {
    // Each reader returns the start of what it read. Seven characters are taken where text is cut,
    // the length of DESPUES.
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> read;
    };
    const Case cases[] = {
        {"dedupe", [](const std::string& p) { return first_line(extract_lines(p, true)); }},
        {"dedupe text", [](const std::string& p) { return extract_full_text(p, true).substr(0, 7); }},
        {"Document", [](const std::string& p) { return Document::open(p).page(1).text().substr(0, 7); }},
    };
    for (const auto& c : cases) {
        // The previous round left DESPUES in the file, so it is written back first, and each round
        // gets a scope of its own with nothing kept from the last reader.
        write_statement(path, "ANTES");
        ReadingScope scope;
        extract_full_text(path);
        rewrite();
        EXPECT_EQ(c.read(path), "DESPUES") << c.what;
    }
}

TEST_F(Scope, ADocumentOpenedOnThePathLetsTheKeptLinesGo) {
    ReadingScope scope;
    extract_full_text(path);
    rewrite();
    // The returned document is discarded at once. What counts is the effect of opening it: the
    // lines kept for this path are no longer served.
    Document::open(path);  // a parser reading the pages its own way
    EXPECT_EQ(first_line(extract_lines(path)), "DESPUES");
}

TEST_F(Scope, AnotherPasswordReadsTheFileAgain) {
    ReadingScope scope;
    extract_full_text(path);
    // The scope still holds the lines of the unprotected file. Had they been served, the call with
    // the wrong password would return ANTES instead of throwing.
    write_statement(path, "PROTEGIDO", "clave");
    set_password(path, "otra");
    EXPECT_THROW(extract_lines(path), EncryptedPDFError);
    set_password(path, "clave");
    EXPECT_EQ(first_line(extract_lines(path)), "PROTEGIDO");
    // The registry outlives the test, so the entry is removed here.
    set_password(path, "");
}

TEST_F(Scope, OnlyThePathReadLastIsKept) {
    const std::string other = dir.file("otro.pdf");
    write_statement(other, "OTRO");
    ReadingScope scope;
    extract_full_text(path);
    // This second reading displaces the first one, so the call for the first path below finds
    // nothing kept and reads the rewritten file.
    extract_full_text(other);
    rewrite();
    EXPECT_EQ(first_line(extract_lines(path)), "DESPUES");
}

TEST_F(Scope, AFailedReadingKeepsNothing) {
    const std::string missing = dir.file("falta.pdf");
    ReadingScope scope;
    // The file is created only after this failure, within the same scope. The reading that follows
    // must succeed, so the error must not be remembered for the path.
    EXPECT_THROW(extract_full_text(missing), PdfError);
    write_statement(missing, "AHORA SI");
    EXPECT_EQ(first_line(extract_lines(missing)), "AHORA SI");
}

// Pages made in code reach every line and text reading of their path, as often
// as asked, without the file: it is neither read nor needed.
TEST_F(Scope, ServedPagesAnswerEveryReadingOfTheirPathOnly) {
    ReadingScope scope;
    const std::string made = dir.file("no-existe.pdf");
    // The values are text, x0, x1, top and bottom. The tops 100 and 101 are within the 2.5
    // tolerance, so both words form one line.
    std::vector<Line> lines = cluster_lines({{"HOLA", 40, 60, 100, 110}, {"MUNDO", 70, 95, 101, 111}}, 1);
    scope.serve(made, lines, "HOLA MUNDO");
    // Lines are asked for twice under each setting because a kept reading hands its lines over
    // once, while served pages must answer again and again, with or without duplicate removal.
    for (bool dedupe : {false, true}) {
        EXPECT_EQ(first_line(extract_lines(made, dedupe)), "HOLA MUNDO");
        EXPECT_EQ(first_line(extract_lines(made, dedupe)), "HOLA MUNDO");
        EXPECT_EQ(extract_full_text(made, dedupe), "HOLA MUNDO");
    }
    // A Document needs the real file and takes nothing from the served pages, so it fails on this
    // path.
    EXPECT_THROW(Document::open(made), PdfError);
    EXPECT_EQ(first_line(extract_lines(made)), "HOLA MUNDO");  // the served pages stay
    EXPECT_EQ(first_line(extract_lines(path)), "ANTES");       // another path is read from its file
}

TEST_F(Scope, TheInnermostScopeServesAndTheOuterKeepsItsOwn) {
    ReadingScope outer;
    extract_full_text(path);
    const std::string other = dir.file("otro.pdf");
    write_statement(other, "OTRO");
    {
        ReadingScope inner;
        extract_full_text(other);
        write_statement(other, "OTRO CAMBIADO");
        // The inner scope answers with its own reading although the file was changed after it.
        EXPECT_EQ(first_line(extract_lines(other)), "OTRO");
    }
    // The inner scope is gone by now. Had its reading replaced the outer one, the call below would
    // return DESPUES.
    rewrite();
    EXPECT_EQ(first_line(extract_lines(path)), "ANTES");
}

// ---- lean records read the same as the public ones --------------------------------

void expect_same_lines(const std::vector<Line>& got, const std::vector<Line>& want, const std::string& what) {
    // A failed ASSERT leaves this helper and not the calling test, which is enough to keep the
    // loop from indexing past the shorter list.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].page, want[i].page) << what;
        // Exact equality, with no tolerance: both routes are expected to do the same arithmetic on
        // the same file.
        EXPECT_EQ(got[i].top, want[i].top) << what;
        ASSERT_EQ(got[i].words.size(), want[i].words.size()) << what << " línea " << i;
        for (std::size_t k = 0; k < got[i].words.size(); ++k) {
            const Word &a = got[i].words[k], &b = want[i].words[k];
            EXPECT_EQ(a.text, b.text) << what;
            EXPECT_EQ(a.x0, b.x0) << what << " " << a.text;
            EXPECT_EQ(a.x1, b.x1) << what << " " << a.text;
            EXPECT_EQ(a.top, b.top) << what << " " << a.text;
            EXPECT_EQ(a.bottom, b.bottom) << what << " " << a.text;
        }
    }
}

struct PageCase {
    const char* name;
    std::function<void(PageBuilder&)> draw;
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class LeanRecords : public ::testing::TestWithParam<PageCase> {};

// Lines and text of extract_lines/extract_full_text against the same steps on
// Document::page's public characters, with and without duplicate removal.
TEST_P(LeanRecords, SameWordsLinesAndTextAsPublicCharacters) {
    TempFolder dir;
    PdfBuilder b;
    GetParam().draw(b.page());
    // A second page with text in each case, so that the page break and the page numbers are tested
    // even when the first page is empty.
    b.page().text(40, 100, "Segunda hoja");
    const std::string path = dir.file("p.pdf");
    b.save(path);
    for (bool dedupe : {false, true}) {
        Document doc = Document::open(path);
        std::vector<Line> want;
        std::string text;
        for (int n = 1; n <= doc.page_count(); ++n) {
            Page page = doc.page(n);
            // Has to come before words() and text(), which work on the characters left on the
            // page.
            if (dedupe) page.dedupe();
            auto lines = cluster_lines(page.words(), n);
            want.insert(want.end(), lines.begin(), lines.end());
            // The separator goes before each page after the first, whether or not there is text.
            // An empty first page thus gives a line feed followed by "Segunda hoja".
            if (n > 1) text += "\n";
            text += page.text();
        }
        const std::string what = std::string(dedupe ? "con" : "sin") + " dedupe";
        expect_same_lines(extract_lines(path, dedupe), want, what);
        EXPECT_EQ(extract_full_text(path, dedupe), text) << what;
        // Repeats the comparison on kept lines: the text is read first, so the lines after it come
        // from the scope. Readings with duplicate removal are left out because a scope does not
        // serve them from what it kept.
        if (!dedupe) {
            ReadingScope scope;
            EXPECT_EQ(extract_full_text(path), text);
            expect_same_lines(extract_lines(path), want, "kept");
        }
    }
}

// The cases aim at places where the two routes could part: tops half a point or a point apart
// within a row, copies printed over each other, double and no-break blanks, a character drawn back
// to the left, and a text matrix that turns the writing by 90 degrees.
INSTANTIATE_TEST_SUITE_P(
    Pages, LeanRecords,
    ::testing::Values(
        PageCase{"plain_columns",
                 [](PageBuilder& p) {
                     p.text(40, 100, "SALDO ANTERIOR", {"Helvetica-Bold", 9}).text_right(560, 101, "1,234.56");
                     p.text(40, 114, "Depósito Año Ñandú", {"Times-Roman", 8}).text(300, 113.5, "N° 7");
                 }},
        PageCase{"overprinted_bold",
                 [](PageBuilder& p) {
                     p.overprinted(40, 100, "SALDO", {"Helvetica-Bold", 9}, 0.3).text(100, 100, "FINAL");
                 }},
        PageCase{"blanks_and_gaps",
                 [](PageBuilder& p) {
                     p.text(40, 100, "UNO  DOS\u00a0TRES").text(40.5, 100, "X").text(200, 104, "ABAJO");
                 }},
        PageCase{"rotated_text",
                 [](PageBuilder& p) {
                     p.text(40, 100, "derecho").raw("BT /F_Helvetica 10 Tf 0 1 -1 0 300 400 Tm (VERTICAL) Tj ET");
                 }},
        PageCase{"empty_page", [](PageBuilder&) {}}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST(FontNames, EqualNamesShareOneHandleThatStaysValid) {
    detail::FontNames names;
    const int helvetica = names.intern("Helvetica");
    const int subset = names.intern("ABCDEF+ArialMT-BoldItalicCondensed");
    // Enough new names to make the storage grow, after which the two handles taken earlier must
    // still lead to the same names.
    for (int i = 0; i < 1000; ++i) names.intern("Fuente" + std::to_string(i));  // storage grows
    EXPECT_EQ(names.intern("Helvetica"), helvetica);
    // The name is put together at run time and so lives at another address than the first literal.
    // Finding the same handle shows that names are matched by content.
    EXPECT_EQ(names.intern(std::string("ABCDEF+ArialMT-") + "BoldItalicCondensed"), subset);
    EXPECT_NE(helvetica, subset);
    EXPECT_EQ(names.name(helvetica), "Helvetica");
    EXPECT_EQ(names.name(subset), "ABCDEF+ArialMT-BoldItalicCondensed");
    // A handle of -1 stands for no font and must give an empty name instead of reaching into the
    // storage.
    EXPECT_EQ(names.name(-1), "");
}

}  // namespace
}  // namespace quelmora::pdf
