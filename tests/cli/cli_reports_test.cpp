// The command line's additions: output formats, the diagnosis under a
// statement's issues and the continuity findings after the summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/bbva_statement.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace quelmora {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using testing::TempDir;

// The path of the built executable goes in front, so tests list just the arguments a user would
// type. `args` is taken by value, which keeps the insertion away from the caller's list.
RunResult quelmora(std::vector<std::string> args) {
    args.insert(args.begin(), QUELMORA_BINARY);
    return testing::run_process(args);
}

// A month of account 0123456789 with one credit; `typo` misprints its running balance.
fixtures::BbvaCuenta mes(const std::string& mm, const std::string& abbr, const std::string& anterior,
                         const std::string& final_, bool typo = false) {
    fixtures::BbvaCuenta c;
    c.periodo_del = "01/" + mm + "/2026";
    c.periodo_al = c.fecha_corte = "28/" + mm + "/2026";
    c.saldo_inicial = anterior;
    c.saldo_final = final_;
    // With `typo`, the first row alone misprints its balance and the second row returns to
    // `final_`. From 1,000.00 that breaks the chain twice: 1,000.00 + 500.00 gives 1,500.00
    // against 9,999.00, then 9,999.00 - 0.00 against 1,500.00.
    c.movimientos = {
        {"10/" + abbr, "10/" + abbr, "T20 SPEI RECIBIDO", std::nullopt, "500.00", typo ? "9,999.00" : final_,
         typo ? "9,999.00" : final_, {}, {}},
        {"20/" + abbr, "20/" + abbr, "S39 SERV BANCA INTERNET", "0.00", std::nullopt, final_, final_, {}, {}},
    };
    // These totals are fixed, so the caller must pass a `final_` that is `anterior` plus 500.00.
    // The 0.00 charge still counts as one movement.
    c.total_abonos = "500.00";
    c.num_abonos = "1";
    c.total_cargos = "0.00";
    c.num_cargos = "1";
    return c;
}

class CliReports : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one starts with its own folder and no
    // workbook of another test can satisfy an existence check.
    TempDir dir;
    std::string pdf(const std::string& name, const fixtures::BbvaCuenta& c) {
        auto path = dir.path(name);
        fixtures::write_bbva_cuenta(c, path);
        return path;
    }
};

TEST_F(CliReports, FormatsChooseTheIndividualFiles) {
    auto junio = pdf("junio.pdf", mes("06", "JUN", "1,000.00", "1,500.00"));
    RunResult r = quelmora({junio, "--formato", "csv,ofx", "-d", dir.path("salida")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir.root() / "salida" / "junio.csv"));
    EXPECT_TRUE(fs::exists(dir.root() / "salida" / "junio.ofx"));
    // Naming formats replaces the default instead of adding to it, so no workbook appears.
    EXPECT_FALSE(fs::exists(dir.root() / "salida" / "junio.xlsx"));
    std::ifstream in(dir.root() / "salida" / "junio.csv", std::ios::binary);
    std::stringstream csv;
    csv << in.rdbuf();
    // The file must start with the UTF-8 byte order mark. The literal is split after \xBF because
    // the F, e and c of "Fecha" are hex digits and would be read as part of the escape. `rfind`
    // with position 0 is a starts-with test.
    EXPECT_EQ(csv.str().rfind("\xEF\xBB\xBF" "Fecha,Banco,Cuenta,", 0), 0u);
    // The row prints just 10/JUN, so the year in 2026-06-10 has to come from the statement's own
    // dates.
    EXPECT_NE(csv.str().find("2026-06-10,BBVA,0123456789,MAESTRA PYME BBVA,T20 SPEI RECIBIDO,,"), std::string::npos);

    // Default: the workbook only, beside the PDF; "XLSX, csv" in any case and order.
    RunResult d = quelmora({junio});
    EXPECT_EQ(d.status, 0);
    EXPECT_TRUE(fs::exists(dir.root() / "junio.xlsx"));
    EXPECT_FALSE(fs::exists(dir.root() / "junio.csv"));
    RunResult both = quelmora({junio, "--formato", " csv , XLSX"});
    EXPECT_EQ(both.status, 0);
    EXPECT_TRUE(fs::exists(dir.root() / "junio.csv"));
    EXPECT_FALSE(fs::exists(dir.root() / "junio.ofx"));
}

TEST_F(CliReports, UnknownFormatIsAUsageError) {
    auto junio = pdf("junio.pdf", mes("06", "JUN", "1,000.00", "1,500.00"));
    // An unknown name, a valid name followed by an empty item, and an empty value. The valid
    // "xlsx" in the second does not rescue the list.
    for (const char* f : {"pdf", "xlsx,", ""}) {
        RunResult r = quelmora({junio, "--formato", f});
        EXPECT_EQ(r.status, 2) << f;
        EXPECT_NE(r.err.find("quelmora: error: argumento --formato: "), std::string::npos) << r.err;
        // The argument is refused before any conversion starts, so not even the default workbook
        // is left behind.
        EXPECT_FALSE(fs::exists(dir.root() / "junio.xlsx"));
    }
}

TEST_F(CliReports, DiagnosisFollowsTheIssuesAndContinuityTheSummary) {
    // April closes at 1,000.00 and June opens there, so the gap is just the missing May. June
    // closes at 1,500.00 and July opens at 1,600.00, which gives the difference of 100.00.
    auto abril = pdf("abril.pdf", mes("04", "ABR", "500.00", "1,000.00"));
    auto junio = pdf("junio.pdf", mes("06", "JUN", "1,000.00", "1,500.00", true));
    auto julio = pdf("julio.pdf", mes("07", "JUL", "1,600.00", "2,100.00"));
    RunResult r = quelmora({abril, junio, julio, "-j", "1"});
    // Broken balances and continuity findings are warnings: all three files converted, so the
    // status stays 0.
    EXPECT_EQ(r.status, 0) << r.err;
    // If the summary is missing, `find` returns npos and `substr` throws, which fails the test
    // instead of comparing the wrong text.
    const std::string out = r.out.substr(r.out.find("\nProcesados"));
    EXPECT_EQ(out,
              "\nProcesados: 3/3 OK, 1 con validación media/baja\n"
              "  ⚠ junio.pdf: [MAESTRA PYME BBVA 0123456789] Saldo corrido roto en mov #1 (2026-06-10 T20 SPEI "
              "RECIBIDO): esperado 1500.00, PDF dice 9999.00\n"
              "  ⚠ junio.pdf: [MAESTRA PYME BBVA 0123456789] Saldo corrido roto en mov #2 (2026-06-20 S39 SERV "
              "BANCA INTERNET): esperado 9999.00, PDF dice 1500.00\n"
              "  ↳ Diagnóstico de junio.pdf: [MAESTRA PYME BBVA 0123456789] El saldo impreso en el movimiento #1 "
              "(2026-06-10 T20 SPEI RECIBIDO) parece una errata del banco: dice 9999.00 y por los movimientos "
              "debería ser 1500.00, y el renglón siguiente vuelve a cuadrar.\n"
              "\nContinuidad entre estados de cuenta:\n"
              "  ✗ BBVA 0123456789: falta el estado de cuenta de 2026-05 (entre 2026-04 y 2026-06).\n"
              "  ⚠ BBVA 0123456789 2026-07: el saldo anterior 1600.00 no es el saldo final de 2026-06 (1500.00); "
              "diferencia 100.00.\n");
}

TEST_F(CliReports, ContinuityIsTheSameWithTheConsolidatedWorkbookAndWorkers) {
    // The batch keeps only the statements' figures; the closing lines must not change.
    auto abril = pdf("abril.pdf", mes("04", "ABR", "500.00", "1,000.00"));
    auto junio = pdf("junio.pdf", mes("06", "JUN", "1,000.00", "1,500.00"));
    auto julio = pdf("julio.pdf", mes("07", "JUL", "1,600.00", "2,100.00"));
    RunResult plain = quelmora({abril, junio, julio, "-j", "1"});
    // The inputs come in another order and through two workers, so the findings must follow the
    // statements' periods and not the order of arrival.
    RunResult with = quelmora({julio, abril, junio, "-j", "2", "--consolidado", dir.path("c.xlsx")});
    EXPECT_EQ(with.status, 0) << with.err;
    // Each statement from `mes` has two rows, so three files give 6 movements.
    EXPECT_NE(with.out.find("[OK] Consolidado: " + dir.path("c.xlsx") + "  (3 archivos, 6 movimientos)\n"),
              std::string::npos)
        << with.out;
    auto tail = [](const std::string& out) { return out.substr(out.find("\nProcesados")); };
    EXPECT_EQ(tail(with.out), tail(plain.out));
    // Two tails without findings would also be equal, so this makes sure that there was one to
    // compare.
    EXPECT_NE(tail(plain.out).find("falta el estado de cuenta de 2026-05"), std::string::npos);
}

TEST_F(CliReports, NamesInAnOutputFolderComeFromTheConvertedFilesOnly) {
    // Every format is written as its result arrives, under a temporary name,
    // and takes its name when the batch knows which files converted.
    fs::create_directories(dir.root() / "a");
    fs::create_directories(dir.root() / "b");
    { std::ofstream(dir.root() / "a" / "junio.pdf") << "no es un PDF"; }
    pdf("b/junio.pdf", mes("06", "JUN", "1,000.00", "1,500.00"));
    pdf("b/julio.pdf", mes("07", "JUL", "1,500.00", "2,000.00"));
    const fs::path salida = dir.root() / "salida";
    // Two inputs share the name junio.pdf, which would need telling apart in one output folder if
    // both converted.
    RunResult r = quelmora({dir.path("a/junio.pdf"), dir.path("b/junio.pdf"), dir.path("b/julio.pdf"), "--formato",
                            "xlsx,csv", "-d", salida.string(), "-j", "2"});
    EXPECT_EQ(r.status, 1) << r.err;
    // The whole folder is listed, so a temporary file left behind would show up as an extra name
    // and fail the comparison.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(salida)) names.insert(e.path().filename().string());
    // The damaged a/junio.pdf takes no name, so b/junio.pdf needs no folder prefix.
    EXPECT_EQ(names, (std::set<std::string>{"junio.xlsx", "junio.csv", "julio.xlsx", "julio.csv"}));
}

}  // namespace
}  // namespace quelmora
