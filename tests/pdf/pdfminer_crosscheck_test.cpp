// Character boxes against pdfminer.six, the layout engine the parsers' column
// constants were measured with: our fixtures, a reportlab file, and the public
// sample PDFs. Skipped when Debian's python3 or pdfminer is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "core/errors.h"
#include "pdf/builder/pdf_builder.h"
#include "pdf/document.h"
#include "pdf/temp_folder.h"

namespace quelmora::pdf {
namespace {

namespace fs = std::filesystem;
using quelmora::testing::TempFolder;

// Runs a reference script in a Python process, parses the JSON it prints and pairs its characters
// by position with those of Document. reference_chars fetches one side, compare_page walks a page
// and collects differences in a Comparison, and expect_same_boxes turns that into assertions. A
// file that either side cannot read gives no Comparison at all, and the caller decides what that
// means: expect_same_boxes fails, while the test over the sample folder moves on.
constexpr const char* PYTHON = "/usr/bin/python3";
// Applied to each edge by itself; a difference of exactly the tolerance still passes.
constexpr double BOX_TOLERANCE = 0.01;

std::string script(const char* name) { return std::string(QUELMORA_SOURCE_DIR) + "/scripts/" + name; }

bool reference_available() {
    // Static, so the Python process is started at most once per test program and later calls reuse
    // the answer. The file check comes first and spares the shell call when there is no
    // interpreter.
    static const bool ok =
        fs::exists(PYTHON) &&
        std::system((std::string(PYTHON) + " -c 'import pdfminer' >/dev/null 2>&1").c_str()) == 0;
    return ok;
}

using RefPages = std::vector<std::vector<nlohmann::json>>;

// The reference's characters, or nothing when it cannot read the file.
std::optional<RefPages> reference_chars(const std::string& pdf, const TempFolder& dir) {
    std::string out = dir.file("ref.json");
    std::string cmd = std::string(PYTHON) + " '" + script("pdfminer-chars.py") + "' '" + pdf + "' > '" + out +
                      "' 2>/dev/null";
    // Any status other than zero counts as unreadable, which also covers a failure of the script
    // itself; its messages were sent to /dev/null.
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    std::ifstream in(out);
    // The outer array has one entry per page and the inner one an object per character, with text,
    // x0, x1, top and bottom.
    return nlohmann::json::parse(in).get<RefPages>();
}

bool box_differs(const Char& c, const nlohmann::json& r) {
    return std::abs(c.x0 - r["x0"].get<double>()) > BOX_TOLERANCE ||
           std::abs(c.x1 - r["x1"].get<double>()) > BOX_TOLERANCE ||
           std::abs(c.top - r["top"].get<double>()) > BOX_TOLERANCE ||
           std::abs(c.bottom - r["bottom"].get<double>()) > BOX_TOLERANCE;
}

std::string describe(const Char& c, const nlohmann::json& r) {
    std::ostringstream s;
    s << "'" << c.text << "' " << c.x0 << "," << c.x1 << "," << c.top << "," << c.bottom << " vs '"
      << r["text"].get<std::string>() << "' " << r["x0"] << "," << r["x1"] << "," << r["top"] << ","
      << r["bottom"];
    return s.str();
}

struct Comparison {
    int chars = 0;
    std::vector<std::string> problems;  // the first few
    int problem_count = 0;
    void note(std::string what) {
        // With 8 differences the list holds the first 5 and the counter says 8, so a badly broken
        // page does not flood the output. Tests must check the counter, not the list size.
        if (problems.size() < 5) problems.push_back(std::move(what));
        ++problem_count;
    }
};

// A code that the font's ToUnicode maps explicitly to nothing ("<0003> <>", seen
// with shaped Arabic) is empty text in the reference; MuPDF cannot tell it from an
// unmapped code and we write the "(cid:N)" placeholder.
bool same_text(const std::string& ours, const std::string& ref) {
    // With a start of 0, rfind can match only at the front, which makes this a prefix test.
    return ours == ref || (ref.empty() && ours.rfind("(cid:", 0) == 0);
}

void compare_page(const Page& ours, const std::vector<nlohmann::json>& ref, Comparison& cmp) {
    // Characters are paired by index, so one missing character would make the rest of the page
    // look wrong. A different count is therefore noted as a single problem, and the page adds
    // nothing to the number of compared characters.
    if (ours.chars.size() != ref.size()) {
        cmp.note("página " + std::to_string(ours.number) + ": " + std::to_string(ours.chars.size()) + " caracteres, " +
                 std::to_string(ref.size()) + " en la referencia");
        return;
    }
    for (size_t i = 0; i < ref.size(); ++i) {
        ++cmp.chars;
        const Char& c = ours.chars[i];
        if (!same_text(c.text, ref[i]["text"].get<std::string>()) || box_differs(c, ref[i]))
            cmp.note("página " + std::to_string(ours.number) + " #" + std::to_string(i) + ": " + describe(c, ref[i]));
    }
}

// Compares every page; nothing when either side cannot read the file.
std::optional<Comparison> compare_with_reference(const std::string& pdf) {
    TempFolder dir;
    auto ref = reference_chars(pdf, dir);
    if (!ref) return std::nullopt;
    // Optional because the document is opened inside the try block but used after it.
    std::optional<Document> doc;
    try {
        doc.emplace(Document::open(pdf));
    } catch (const Error&) {
        return std::nullopt;
    }
    Comparison cmp;
    if (static_cast<int>(ref->size()) != doc->page_count()) {
        cmp.note("número de páginas distinto");
        return cmp;
    }
    // Page numbers start at 1 and the reference's pages at index 0. The page count check above
    // keeps this index in range.
    for (int n = 1; n <= doc->page_count(); ++n) compare_page(doc->page(n), (*ref)[n - 1], cmp);
    return cmp;
}

void expect_same_boxes(const std::string& pdf, int min_chars) {
    auto cmp = compare_with_reference(pdf);
    // Must stop here on failure, as the lines below dereference the result.
    ASSERT_TRUE(cmp.has_value()) << pdf;
    // Guards against a pass with little or nothing compared, since zero characters would also give
    // zero problems.
    EXPECT_GE(cmp->chars, min_chars);
    EXPECT_EQ(cmp->problem_count, 0) << ::testing::PrintToString(cmp->problems);
}

class AgainstPdfminer : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running.
        if (!reference_available()) GTEST_SKIP() << "sin /usr/bin/python3 con pdfminer";
    }
    TempFolder dir;
};

TEST_F(AgainstPdfminer, BuilderFixtures) {
    PdfBuilder b;
    auto& p = b.page();
    p.text(40, 40, "ESTADO DE CUENTA", {"Helvetica-Bold", 14});
    p.text(40, 70, "Cliente: JUAN PEREZ LOPEZ", {"Helvetica", 9});
    p.text_right(570, 70, "$ 1,234,567.89", {"Times-Bold", 9});
    p.overprinted(40, 90, "SALDO ANTERIOR", {"Helvetica-Bold", 8});
    p.rect(30, 100, 580, 112, {0.9, 0.9, 0.9});
    for (int i = 0; i < 20; ++i) {
        // Rows are 11 points apart, from 120 down to 329 for the last one. The digit i % 9 + 1
        // stays between 1 and 9, so the dates keep one width.
        double top = 120 + 11 * i;
        p.text(40, top, "0" + std::to_string(i % 9 + 1) + "/ENE", {"Courier", 7});
        p.text(90, top, "PAGO TARJETA REF " + std::to_string(1000 + i * 37), {"Times-Italic", 7.5});
        p.text_right(560, top, std::to_string(i * 13) + ".50", {"Helvetica-Oblique", 7});
    }
    b.page(400, 600).text(10, 10, "Hoja chica", {"Courier-BoldOblique", 20});
    b.save(dir.file("b.pdf"));
    // The twenty rows alone write 651 characters with blanks: 20 times 27 for date and concept,
    // plus 111 for the amounts. A floor of 600 therefore needs nearly the whole page to be
    // compared.
    expect_same_boxes(dir.file("b.pdf"), 600);
}

TEST_F(AgainstPdfminer, ReportlabFile) {
    std::string pdf = dir.file("rl.pdf");
    std::string cmd = std::string(PYTHON) + " '" + script("reportlab-sample.py") + "' '" + pdf + "'";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "sin reportlab";
    expect_same_boxes(pdf, 400);
}

TEST_F(AgainstPdfminer, PublicSamplesWithATextLayer) {
    fs::path corpus = fs::path(QUELMORA_SOURCE_DIR) / ".." / "shared" / "corpus" / "pdf-samples";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "sin " << corpus;
    int compared = 0, chars = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".pdf") continue;
        auto cmp = compare_with_reference(entry.path().string());
        if (!cmp || cmp->chars == 0) continue;  // unreadable, encrypted, or no text layer
        ++compared;
        chars += cmp->chars;
        EXPECT_EQ(cmp->problem_count, 0) << entry.path().filename() << ": "
                                         << ::testing::PrintToString(cmp->problems);
    }
    // Without this the test would pass when the folder holds no PDF or each one was passed over.
    EXPECT_GT(compared, 0);
    // Recorded in GoogleTest's XML report, where the coverage of the sample folder can be followed
    // without a fixed number in the test.
    RecordProperty("archivos", compared);
    RecordProperty("caracteres", chars);
}

}  // namespace
}  // namespace quelmora::pdf
