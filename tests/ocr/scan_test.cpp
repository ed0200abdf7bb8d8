// Scans made here from the sample statements (drawn, worn as a copier wears
// them, wrapped as image-only PDFs) read back by OCR: every figure of the text
// original must come back, or the validation must say where it did not.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "ocr/scan_reader.h"
#include "pdf/builder/scan.h"
#include "pipeline/batch.h"
#include "pipeline/diagnose.h"
#include "pipeline/process.h"
#include "support/temp_dir.h"

namespace quelmora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Turns text statements into image-only PDFs, reads them by OCR and compares the result with what
// the text original gives, so no expected figures are written down here. The parameterised test
// repeats this for several layouts and degrees of wear. The others cover a smudged scan, the page
// progress of a batch and the choice of resolution. Conversions with OCR go through process_batch,
// while plain process_pdf serves for the originals and for showing that a scan is refused without
// OCR.
std::string sample(const std::string& name) {
    return (fs::path(QUELMORA_SOURCE_DIR) / "examples" / (name + ".pdf")).string();
}

// The figures of a statement: what OCR must not get wrong.
void expect_same_figures(const Statement& text, const Statement& scan) {
    // The loop indexes both lists, so their sizes must agree first. A failed ASSERT leaves only
    // this helper; the calling test carries on with its next check.
    ASSERT_EQ(text.cuentas.size(), scan.cuentas.size());
    EXPECT_EQ(text.periodo_inicio, scan.periodo_inicio);
    EXPECT_EQ(text.periodo_fin, scan.periodo_fin);
    for (std::size_t i = 0; i < text.cuentas.size(); ++i) {
        const Account& a = text.cuentas[i];
        const Account& b = scan.cuentas[i];
        // Adds the account, and further down the movement, to each failure message. Movements are
        // numbered from 1, as a reader counts them on the statement.
        SCOPED_TRACE(a.nombre_producto);
        EXPECT_EQ(a.saldo_anterior, b.saldo_anterior);
        EXPECT_EQ(a.saldo_final, b.saldo_final);
        EXPECT_EQ(a.total_cargos, b.total_cargos);
        EXPECT_EQ(a.total_abonos, b.total_abonos);
        EXPECT_EQ(a.num_cargos, b.num_cargos);
        EXPECT_EQ(a.num_abonos, b.num_abonos);
        // With one movement lost, pairing by position would compare every later one with the wrong
        // partner, so a different count ends the comparison.
        ASSERT_EQ(a.movimientos.size(), b.movimientos.size());
        for (std::size_t k = 0; k < a.movimientos.size(); ++k) {
            const Transaction& t = a.movimientos[k];
            const Transaction& u = b.movimientos[k];
            SCOPED_TRACE("movimiento " + std::to_string(k + 1) + ": " + t.descripcion);
            EXPECT_EQ(t.fecha, u.fecha);
            EXPECT_EQ(t.cargo, u.cargo);
            EXPECT_EQ(t.abono, u.abono);
            EXPECT_EQ(t.saldo, u.saldo);
        }
    }
}

// A scan read by OCR the way the program reads one: in a worker process. The
// recogniser's models then never load into the test process, which starts
// other tests' workers.
ProcessedFile read_by_ocr(const std::string& scan) {
    // OCR is off unless asked for here. One path goes in, so the result is at index 0; at() throws
    // if the batch gave nothing back.
    BatchOptions options;
    options.ocr = true;
    return process_batch({scan}, options).at(0);
}

// How one sample is drawn and worn. The seed comes last with a default, so a case with five
// values, such as 300, 0.8, 14, 75 after the name, uses seed 1.
struct ScanCase {
    const char* sample;
    double dpi, angle;
    int noise, jpeg_quality;
    unsigned seed = 1;
};

// GoogleTest finds this by the argument's type and shows the sample's name in its messages;
// otherwise it would dump the struct's bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.sample; }

class ScanReading : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanReading, GivesTheTextOriginalsFigures) {
    const ScanCase& c = GetParam();
    TempDir dir;
    const std::string scan = dir.path("escaneo.pdf");
    pdf::ScanLook look;
    look.dpi = c.dpi;
    look.angle = c.angle;
    look.noise = c.noise;
    look.jpeg_quality = c.jpeg_quality;
    look.seed = c.seed;
    pdf::write_scan(sample(c.sample), scan, look);

    // Without OCR the scan must be refused. This also proves that it holds no readable text, so
    // the figures compared below can only come from the recogniser.
    const ProcessedFile refused = process_pdf(scan);
    EXPECT_TRUE(refused.scanned);
    EXPECT_FALSE(refused.read_by_ocr);

    const ProcessedFile text = process_pdf(sample(c.sample));
    const ProcessedFile read = read_by_ocr(scan);
    ASSERT_TRUE(text.ok());
    // Must be an ASSERT: the lines below dereference the statement, and the error text is shown if
    // the reading failed.
    ASSERT_TRUE(read.ok()) << read.error.value_or("");
    EXPECT_TRUE(read.read_by_ocr);
    ASSERT_TRUE(read.statement->lectura_ocr);
    EXPECT_EQ(read.statement->banco, text.statement->banco);
    expect_same_figures(*text.statement, *read.statement);
    // Matching figures aren't enough; the validation must find nothing to complain about either,
    // and its issues are printed when it does.
    EXPECT_EQ(read.validation->score, 100) << ::testing::PrintToString(read.validation->issues());
}

// One sample of each layout family the line parsers read.
INSTANTIATE_TEST_SUITE_P(Samples, ScanReading,
                         ::testing::Values(ScanCase{"BBVA Libreton enero 2026", 300, 0.8, 14, 75},
                                           ScanCase{"Banamex Tarjeta Simplicity enero 2026", 250, -0.6, 14, 75},
                                           ScanCase{"Banregio Tarjeta Empresario abril 2025", 300, 1.1, 14, 75},
                                           ScanCase{"Nu Tarjeta de Crédito enero 2026", 300, -1.0, 14, 75},
                                           ScanCase{"Mifel Cuenta a la vista junio 2026", 300, 0.5, 14, 75},
                                           ScanCase{"Santander Pyme junio 2026", 300, 0.5, 14, 75, 2},
                                           ScanCase{"Banregio Chequera abril 2025", 250, -0.9, 18, 70, 11},
                                           ScanCase{"Azteca Cuenta Empresarial marzo 2026", 300, -0.3, 10, 85, 3}),
                         [](const ::testing::TestParamInfo<ScanCase>& info) {
                             // GoogleTest accepts only ASCII letters, digits and underscores in
                             // test names. Spaces are dropped, and so are both UTF-8 bytes of an
                             // accented letter: "Crédito enero" becomes "Crditoenero". The results
                             // must stay different from one another.
                             std::string name;
                             for (const char* p = info.param.sample; *p; ++p)
                                 if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9'))
                                     name.push_back(*p);
                             return name;
                         });

TEST(DamagedScan, SaysWhichAmountsItDoubts) {
    // A smudge over the first movement's amount and running balance.
    TempDir dir;
    const std::string scan = dir.path("manchado.pdf");
    pdf::ScanLook look;
    look.blots.push_back({1, 420, 326, 523, 340});
    pdf::write_scan(sample("BBVA Libreton enero 2026"), scan, look);
    const ProcessedFile read = read_by_ocr(scan);
    // Only the presence of a statement is required, since a damaged scan is still expected to give
    // one, with a lower score.
    ASSERT_TRUE(read.statement) << read.error.value_or("");
    EXPECT_LT(read.validation->score, 100);
    // Either signal is enough: the recogniser may doubt the amounts itself, or the diagnosis may
    // find that the figures don't add up.
    const bool doubted = !read.statement->lectura_ocr->dudosas.empty();
    const bool diagnosed = !diagnosis_lines(*read.statement).empty();
    EXPECT_TRUE(doubted || diagnosed);
}

TEST(ScanBatch, ReadsInWorkersPageByPage) {
    TempDir dir;
    const std::string scan = dir.path("escaneo.pdf");
    pdf::write_scan(sample("Banamex Priority febrero 2026"), scan, {});
    BatchOptions options;
    options.ocr = true;
    std::vector<std::pair<int, int>> pages;
    // Called for each page as it is read; the vector keeps the calls in order, so a skipped,
    // repeated or swapped page shows in the comparison at the end.
    options.page_progress = [&](std::size_t index, int page, int total) {
        EXPECT_EQ(index, 0u);
        pages.emplace_back(page, total);
    };
    const auto results = process_batch({scan}, options);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].ok()) << results[0].error.value_or("");
    EXPECT_TRUE(results[0].statement->lectura_ocr);
    // Pages count from 1 and each call carries the total, so a scan of two pages gives (1, 2) and
    // then (2, 2).
    EXPECT_EQ(pages, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
}

TEST(ScanResolution, TheImagesOwnWhenItIsFineEnough) {
    // An unknown resolution (0) or a coarse one (150) falls back to 300. From 200 the image's own
    // is kept, rounded to a whole number as in 240.4 to 240, and 1200 is capped at 600.
    EXPECT_EQ(ocr::scan_resolution(0), 300);
    EXPECT_EQ(ocr::scan_resolution(150), 300);
    EXPECT_EQ(ocr::scan_resolution(200), 200);
    EXPECT_EQ(ocr::scan_resolution(240.4), 240);
    EXPECT_EQ(ocr::scan_resolution(1200), 600);
}

}  // namespace
}  // namespace quelmora
