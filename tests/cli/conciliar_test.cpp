// --cfdi and --rfc run as a user runs them, and the CONCILIACION.xlsx they
// write, read back with openpyxl.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "export/fixtures.h"
#include "export/xlsx_dump.h"
#include "support/cfdi_xml.h"
#include "support/conciliacion_escenario.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace quelmora {
namespace {

namespace fs = std::filesystem;
namespace uuid = fixtures::uuid;
using testing::RunResult;
using testing::TempDir;

// Takes args by value so it can put the binary's path in front, where a process expects its own
// name. Callers pass just what a user would type, and assert on the exit status and on the two
// output streams kept apart as out and err.
RunResult quelmora(std::vector<std::string> args) {
    args.insert(args.begin(), QUELMORA_BINARY);
    return testing::run_process(args);
}

// The scenario is written once and shared by the tests through dir_. They read from it and send
// their workbooks to a TempDir of their own, so their order does not matter; a test that changed
// the shared folder would break that.
class CliConciliar : public ::testing::Test {
protected:
    // gtest runs this before the suite's first test, so path() is usable inside a test body but
    // not in a static initializer, where dir_ is still null.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        fixtures::write_escenario_conciliacion(dir_->root().string());
    }
    static void TearDownTestSuite() { delete dir_; }
    static std::string path(const char* name) { return (dir_->root() / name).string(); }
    static TempDir* dir_;
};
TempDir* CliConciliar::dir_ = nullptr;

TEST_F(CliConciliar, WritesTheWorkbookIntoTheOutputFolderAndPrintsTheCounts) {
    TempDir out;
    // No --rfc here, yet the summary must name one, so the program has to work it out from its
    // input. The counts tie in with the sheets below: 10 matched and 2 unmatched movements are the
    // 11 of June plus the 1 of July.
    RunResult r = quelmora({path("junio.pdf"), path("julio.pdf"), "--cfdi", path("cfdi"), "-d", out.root().string(),
                            "-j", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    const fs::path libro = out.root() / "CONCILIACION.xlsx";
    EXPECT_NE(r.out.find("[OK] Conciliación: " + libro.string() +
                         "  (RFC CDB010203AB1, 17 CFDI leídos, 2 omitidos)\n"
                         "  Conciliados: 10 movimiento(s)\n"
                         "  Movimientos sin CFDI: 2\n"
                         "  CFDI sin movimiento: 1\n"),
              std::string::npos)
        << r.out;
    // These two files are the "2 omitidos" of the summary. Neither changes the exit status, and of
    // the two files sharing a UUID it is the z- copy that must be reported as repeated.
    EXPECT_NE(r.err.find("[ERROR] CFDI omitido roto.xml: XML mal formado"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string("[ERROR] CFDI omitido z-copia de A-1.xml: UUID repetido ") + uuid::kPueConRfc),
              std::string::npos)
        << r.err;

    // The dump is keyed by the path passed in, so the same libro value has to be used for the
    // lookup.
    auto books = testing::dump_workbooks({libro});
    const auto& book = books.at(libro);
    EXPECT_EQ(testing::sheet_names(book),
              (std::vector<std::string>{"Resumen", "Conciliados", "Movimientos sin CFDI", "CFDI sin movimiento"}));

    const auto& resumen = testing::sheet(book, "Resumen");
    EXPECT_EQ(resumen.value("A1"), "Quelmora — Conciliación con CFDI");
    EXPECT_EQ(resumen.value("B3"), "CDB010203AB1");
    EXPECT_EQ(resumen.value("A11"), "CFDI de traslado (sin pago)");
    EXPECT_EQ(resumen.value("B11"), 1.0);
    EXPECT_EQ(resumen.value("A12"), "CFDI de otro RFC (no considerados)");
    EXPECT_EQ(resumen.value("B12"), 1.0);
    EXPECT_EQ(resumen.value("A14"), "Banco");
    EXPECT_EQ(resumen.freeze(), "A15");
    // The header is on row 14 and there is one row per statement, 15 and 16, so the filter ends at
    // 16 and the freeze starts just under the header. Another statement in the scenario moves the
    // end of the range.
    EXPECT_EQ(resumen.filter(), "A14:I16");
    struct Row { const char* n; const char* mes; double movs, conc, imp_conc, sin, imp_sin; };
    // In each row matched and unmatched add up to the movements: 9 + 2 = 11 and 1 + 0 = 1. The
    // amounts can be compared exactly as doubles because whole numbers and .50 have exact binary
    // forms.
    for (const Row& x : {Row{"15", "2026-06", 11, 9, 47000.50, 2, 1334.00}, Row{"16", "2026-07", 1, 1, 6000, 0, 0}}) {
        const std::string n = x.n;
        EXPECT_EQ(resumen.value("D" + n), x.mes);
        EXPECT_EQ(resumen.value("E" + n), x.movs);
        EXPECT_EQ(resumen.value("F" + n), x.conc);
        EXPECT_EQ(resumen.value("G" + n), x.imp_conc);
        EXPECT_EQ(resumen.value("H" + n), x.sin);
        EXPECT_EQ(resumen.value("I" + n), x.imp_sin);
        EXPECT_EQ(resumen.format("G" + n), testing::kMoneyFormat);
    }

    const auto& conc = testing::sheet(book, "Conciliados");
    EXPECT_EQ(conc.value("A1"), "Fecha");
    EXPECT_EQ(conc.value("L1"), "Motivo");
    EXPECT_EQ(conc.fill("A1"), "FF1F4E78");
    EXPECT_EQ(conc.freeze(), "A2");
    // A movement takes one row per CFDI, so 8 single ones plus 3 plus 2 give 13 rows, which under
    // the header end at row 14.
    EXPECT_EQ(conc.filter(), "A1:M14");  // 10 movements, one of them with three CFDI and one with two
    EXPECT_EQ(conc.value("A2"), "2026-06-03");
    // The value alone would also match a date stored as text; the cell type tells a real date
    // apart.
    EXPECT_EQ(conc.cell("A2")["type"], "d");
    EXPECT_EQ(conc.format("A2"), testing::kDateFormat);
    // Amounts go in column C or D according to the movement, and the other one must stay empty
    // rather than hold a zero.
    EXPECT_EQ(conc.value("C2"), nullptr);
    EXPECT_EQ(conc.value("D2"), 11600.0);
    EXPECT_EQ(conc.format("D2"), testing::kMoneyFormat);
    EXPECT_EQ(conc.value("F2"), uuid::kPueConRfc);
    EXPECT_EQ(conc.value("G2"), "2026-06-01");
    EXPECT_EQ(conc.cell("G2")["type"], "d");
    EXPECT_EQ(conc.value("H2"), "Ingreso (I)");
    EXPECT_EQ(conc.value("I2"), "ACM0101019Z7");
    EXPECT_EQ(conc.value("K2"), 11600.0);

    const auto& sin = testing::sheet(book, "Movimientos sin CFDI");
    // Two unmatched movements under the header, one with its amount in D and the other in C.
    // Together, 1234 + 100 make the 1334.00 of the June row in Resumen.
    EXPECT_EQ(sin.filter(), "A1:G3");
    EXPECT_EQ(sin.freeze(), "A2");
    EXPECT_EQ(sin.value("D2"), 1234.0);
    EXPECT_EQ(sin.value("C3"), 100.0);

    const auto& sin_mov = testing::sheet(book, "CFDI sin movimiento");
    EXPECT_EQ(sin_mov.filter(), "A1:K2");
    // This CFDI carries 1234, the same figure as an unmatched movement, but is dated 2026-05-02.
    // Both must stay unmatched, so an equal amount is not enough to pair them.
    EXPECT_EQ(sin_mov.value("A2"), uuid::kFueraDeVentana);
    EXPECT_EQ(sin_mov.value("B2"), "2026-05-02");
    EXPECT_EQ(sin_mov.value("G2"), 1234.0);
}

TEST_F(CliConciliar, GoesBesideTheConsolidatedWorkbook) {
    TempDir out;
    // The test does not create "sub", so the run has to. There is no -d either: the folder of
    // --consolidado decides where CONCILIACION.xlsx goes. The RFC in lower case must be accepted
    // too.
    const std::string consolidado = (out.root() / "sub" / "TODO.xlsx").string();
    RunResult r = quelmora({path("junio.pdf"), "--cfdi", path("cfdi"), "--solo-consolidado", "--consolidado",
                            consolidado, "--rfc", "cdb010203ab1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(out.root() / "sub" / "CONCILIACION.xlsx"));
}

TEST_F(CliConciliar, ACfdiWithATotalBeyondTheRangeIsSkippedByName) {
    // Both have the digits of the largest signed 64-bit integer, with no decimals and with one.
    // The digits fit by themselves, but written with two decimals they would need 100 or 10 times
    // that range.
    for (const char* total : {"9223372036854775807", "922337203685477580.7"}) {
        SCOPED_TRACE(total);
        TempDir out;
        fixtures::CfdiDesc d;
        d.uuid = fixtures::uuid_n(77);
        d.emisor_rfc = "CDB010203AB1";  // the client of the statements
        d.total = total;
        fixtures::write_cfdi(d, (out.root() / "cfdi" / "grande.xml").string());
        RunResult r = quelmora({path("junio.pdf"), "--cfdi", (out.root() / "cfdi").string(), "-d",
                                out.root().string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(std::string("[ERROR] CFDI omitido grande.xml: importe fuera de rango en Total: '") + total +
                             "'\n"),
                  std::string::npos)
            << r.err;
        // With its one CFDI skipped the run still ends well, names the RFC and writes the
        // workbook, so the RFC shown cannot depend on a CFDI having been read.
        EXPECT_NE(r.out.find("(RFC CDB010203AB1, 0 CFDI leídos, 1 omitidos)"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Procesados: 1/1 OK"), std::string::npos) << r.out;
        EXPECT_TRUE(fs::exists(out.root() / "CONCILIACION.xlsx"));
    }
}

TEST_F(CliConciliar, NamesAndReasonsOfSkippedCfdiReachTheTerminalEscaped) {
    TempDir out;
    fixtures::CfdiDesc d;
    d.uuid = fixtures::uuid_n(78);
    d.emisor_rfc = "CDB010203AB1";
    // Must stay "1": the replacement below looks for the ten characters of that attribute and
    // overwrites exactly ten. The leading space in the search keeps it from matching the end of
    // SubTotal. The line feed goes in as &#10; because an XML parser turns a literal one inside an
    // attribute into a space.
    d.total = "1";
    std::string xml = fixtures::cfdi_xml(d);
    // An escape sequence, a bell and a line feed in the value the reason quotes.
    xml.replace(xml.find(" Total=\"1\""), 10, " Total=\"1\x1b]0;titulo\x07&#10;[OK] falso\"");
    fs::create_directories(out.root() / "cfdi");
    // The file name carries an escape sequence as well, so both halves of the message are tested.
    // The temporary stream closes at the end of the statement, which leaves the file complete
    // before the program starts.
    std::ofstream(out.root() / "cfdi" / "a\x1b[2Jb.xml", std::ios::binary) << xml;
    RunResult r = quelmora({path("junio.pdf"), "--cfdi", (out.root() / "cfdi").string(), "-d", out.root().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\a'), std::string::npos) << r.err;
    // The quoted line feed must come out as \x0A; printed raw, it would start a new line reading
    // "[OK] falso", just like a genuine message.
    EXPECT_NE(r.err.find("[ERROR] CFDI omitido a\\x1B[2Jb.xml: importe no válido en Total: "
                         "'1\\x1B]0;titulo\\x07\\x0A[OK] falso'\n"),
              std::string::npos)
        << r.err;
}

TEST_F(CliConciliar, UsageErrors) {
    struct Case { std::vector<std::string> args; const char* message; };
    // Each message is searched for as a substring, so the missing folder case can stop before the
    // path, which changes from run to run.
    const Case cases[] = {
        {{path("junio.pdf"), "--rfc", "CDB010203AB1"}, "--rfc requiere --cfdi CARPETA"},
        {{path("junio.pdf"), "--cfdi", path("cfdi"), "--rfc", "123"}, "argumento --rfc: RFC no válido: '123'"},
        {{path("junio.pdf"), "--cfdi", path("no-existe")}, "argumento --cfdi: no existe la carpeta "},
        {{path("junio.pdf"), "--cfdi"}, "argumento --cfdi: se esperaba un valor"},
    };
    for (const Case& c : cases) {
        RunResult r = quelmora(c.args);
        // Usage errors exit with 2 and leave standard output empty, unlike a skipped CFDI, which
        // is reported but still exits with 0.
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(std::string("quelmora: error: ") + c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace quelmora
