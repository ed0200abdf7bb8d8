// The command line run as a user runs it: the real executable on fixture PDFs,
// checking the exact lines on each stream and the exit status.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "cli/cli.h"
#include "parsers/base.h"
#include "pdf/builder/pdf_builder.h"
#include "support/bbva_statement.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace quelmora {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using testing::TempDir;

// Compared character by character: usage errors print it on stderr before their message, and
// --help starts with it on stdout. A new or reordered option has to be changed here too. The final
// newline matters because the error line is appended directly.
const std::string kUsage =
    "usage: quelmora [-h] [-o OUTPUT] [-d OUTPUT_DIR] [--consolidado XLSX]\n"
    "                [--solo-consolidado] [-j WORKERS] [--banco BANCO]\n"
    "                [--password PASSWORD] [--ocr] [--bancos] [--version]\n"
    "                [--formato FORMATOS] [--cfdi CARPETA] [--rfc RFC]\n"
    "                [--boveda RAIZ] [--esquema NOMBRE] [--sin-renombrar]\n"
    "                [--mover] [--cliente-modo CODIGO] [--cliente TEXTO]\n"
    "                [--aplicar]\n"
    "                [inputs ...]\n";

// `input`, when given, becomes the program's standard input. The empty braces are the list of
// environment settings, which tests that need one fill by calling `run_process` themselves.
RunResult quelmora(std::vector<std::string> args, const std::optional<std::string>& input = std::nullopt) {
    args.insert(args.begin(), QUELMORA_BINARY);
    return testing::run_process(args, {}, input);
}

// A statement whose figures agree: 1,000.00 + 500.00 = 1,500.00, then - 100.00 = 1,400.00, with
// totals and counts to match. The tests that expect 100/100 depend on this, so a test that needs a
// fault changes its own copy.
fixtures::BbvaCuenta cuenta_simple() {
    fixtures::BbvaCuenta c;
    c.saldo_inicial = "1,000.00";
    c.saldo_final = "1,400.00";
    c.movimientos = {
        {"03/JUN", "03/JUN", "T20 SPEI RECIBIDOBANORTE", std::nullopt, "500.00", "1,500.00", "1,500.00", {}, {}},
        {"10/JUN", "10/JUN", "S39 SERV BANCA INTERNET", "100.00", std::nullopt, "1,400.00", "1,400.00", {}, {}},
    };
    c.total_abonos = "500.00";
    c.num_abonos = "1";
    c.total_cargos = "100.00";
    c.num_cargos = "1";
    return c;
}

class Cli : public ::testing::Test {
protected:
    TempDir dir;

    // The password is set on the same statement, so protected and open files hold identical
    // movements and differ just in access.
    std::string bbva(const std::string& name, const std::string& password = "") {
        auto path = dir.path(name);
        fixtures::BbvaCuenta c = cuenta_simple();
        c.password = password;
        fixtures::write_bbva_cuenta(c, path);
        return path;
    }
    // The page holds an image and no text, which is what makes the program report ESCANEADO.
    std::string scan(const std::string& name) {
        pdf::PdfBuilder b;
        b.page().scan_image();
        auto path = dir.path(name);
        b.save(path);
        return path;
    }
    // This page does have text, so it is not taken for a scan and fails later, when no bank is
    // recognised.
    std::string desconocido(const std::string& name) {
        pdf::PdfBuilder b;
        b.page().text(40, 40, "ESTADO DE CUENTA DE UNA COOPERATIVA QUE NO ESTA EN EL CATALOGO");
        auto path = dir.path(name);
        b.save(path);
        return path;
    }
};

TEST_F(Cli, ConvertsAStatementBesideItsPdf) {
    auto pdf = bbva("junio.pdf");
    RunResult r = quelmora({pdf});
    EXPECT_EQ(r.status, 0) << r.err;
    // The exact comparison also fixes the blank line before the summary.
    EXPECT_EQ(r.out, "[1/1] OK   junio.pdf  (validación 100/100 alta)\n\nProcesados: 1/1 OK\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(dir.root() / "junio.xlsx"));
}

TEST_F(Cli, ScannedPdfIsReportedAndNotConverted) {
    auto pdf = scan("escaneo.pdf");
    RunResult r = quelmora({pdf});
    EXPECT_EQ(r.status, 1);
    // The file's failure goes to stderr while the summary and the closing notice go to stdout, so
    // redirecting one stream still leaves a useful account.
    EXPECT_EQ(r.err, "[1/1] ESCANEADO escaneo.pdf: sin capa de texto, requiere OCR\n");
    EXPECT_EQ(r.out,
              "\nProcesados: 0/1 OK\n\n"
              "⚠ AVISO: 1 PDF(s) son ESCANEOS sin capa de texto y NO se convirtieron (requieren OCR):\n"
              "   ✗ escaneo.pdf\n");
    EXPECT_FALSE(fs::exists(dir.root() / "escaneo.xlsx"));
}

TEST_F(Cli, ProtectedPdfNeedsItsPassword) {
    auto path = bbva("protegido.pdf", "s3creta");

    // The same file is run without a password, with a wrong one and with the right one. The first
    // two messages differ, so the user can tell a missing password from a rejected one.
    RunResult sin = quelmora({path});
    EXPECT_EQ(sin.status, 1);
    EXPECT_EQ(sin.err,
              "[1/1] PROTEGIDO protegido.pdf: El PDF está protegido con contraseña. Indica la contraseña para "
              "poder leerlo. (usa --password)\n");
    EXPECT_EQ(sin.out, "\nProcesados: 0/1 OK\n");
    // This has to be checked before the last run, which creates that very workbook.
    EXPECT_FALSE(fs::exists(dir.root() / "protegido.xlsx"));

    RunResult mala = quelmora({path, "--password", "otra"});
    EXPECT_EQ(mala.status, 1);
    EXPECT_EQ(mala.err,
              "[1/1] PROTEGIDO protegido.pdf: El PDF está protegido con contraseña y la indicada no es correcta. "
              "Indica la contraseña para poder leerlo. (usa --password)\n");

    RunResult buena = quelmora({path, "--password", "s3creta"});
    EXPECT_EQ(buena.status, 0);
    EXPECT_EQ(buena.err, "");
    EXPECT_EQ(buena.out, "[1/1] OK   protegido.pdf  (validación 100/100 alta)\n\nProcesados: 1/1 OK\n");
    EXPECT_TRUE(fs::exists(dir.root() / "protegido.xlsx"));
}

TEST_F(Cli, DamagedAndUnrecognisedFilesFailWithTheirMessages) {
    auto danado = dir.file("danado.pdf", "%PDF-1.4\nesto no es un PDF completo");
    auto otro = desconocido("otro.pdf");
    RunResult r = quelmora({danado, otro, "-j", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\nProcesados: 0/2 OK\n");
    // The list of banks comes from the program's own function, so adding a parser does not break
    // this text.
    std::string esperado_otro =
        "[2/2] FAIL otro.pdf: ValueError: No se reconoció el banco emisor automáticamente. Bancos soportados: " +
        parser_names_joined() +
        ". Puedes forzar uno con la selección manual de banco (--banco en CLI o el selector de la interfaz).\n";
    // Only the start is compared, so the detail that follows about the damaged file may vary.
    EXPECT_EQ(r.err.rfind("[1/2] FAIL danado.pdf: PdfError: No se pudo abrir el PDF", 0), 0u) << r.err;
    // The newline in front demands that the second failure start its own line.
    EXPECT_NE(r.err.find("\n" + esperado_otro), std::string::npos) << r.err;
}

TEST_F(Cli, InputsThatDoNotExistOrHoldNoPdf) {
    struct Case {
        std::vector<std::string> args;
        // A missing path gives its own line and then the general one. A folder that exists but
        // holds no PDF gives just the general one.
        std::string err;
    } cases[] = {
        {{"no-existe.pdf"}, "[ERROR] No existe: no-existe.pdf\n[ERROR] No se encontró ningún PDF.\n"},
        {{dir.root().string()}, "[ERROR] No se encontró ningún PDF.\n"},
    };
    // With a text file inside, the folder is not empty, so the second case shows that other kinds
    // of file are passed over.
    dir.file("notas.txt", "sin PDFs aquí");
    for (const auto& c : cases) {
        RunResult r = quelmora(c.args);
        // Inputs that lead to no PDF give 1, the status of a failed run. The 2 of a usage error is
        // kept for a wrong command line.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Cli, ALeadingTildeIsTheHomeFolder) {
    // An empty HOME names no folder: the account's home stands in, as when it is unset.
    const passwd* pw = ::getpwuid(::getuid());
    // The empty HOME case builds its expected path from this folder, so the test cannot go on
    // without it.
    ASSERT_TRUE(pw && pw->pw_dir && *pw->pw_dir);
    // A blank and accented letters in the home folder must come through the expansion unchanged.
    // The folder need not exist, because the error message is what shows the expanded path.
    const std::string casa = dir.path("Señor Núñez");
    struct Case {
        std::string home, shown;
    } cases[] = {
        {casa, casa + "/falta.pdf"},
        {"", std::string(pw->pw_dir) + "/falta.pdf"},
    };
    for (const auto& c : cases) {
        RunResult r = testing::run_process({QUELMORA_BINARY, "~/falta.pdf"}, {"HOME=" + c.home});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "[ERROR] No existe: " + c.shown + "\n[ERROR] No se encontró ningún PDF.\n") << c.home;
    }
}

TEST_F(Cli, UsageErrors) {
    auto a = bbva("a.pdf");
    auto b = bbva("b.pdf");
    // The second case shows the order of checks: the missing file is reported first, and the two
    // that remain are still too many for -o.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{a, b, "--output", "x.xlsx"},
         kUsage + "quelmora: error: --output solo puede usarse con un único PDF; usa --output-dir para lotes.\n"},
        {{a, "falta.pdf", b, "-o", "x.xlsx"},
         "[ERROR] No existe: falta.pdf\n" + kUsage +
             "quelmora: error: --output solo puede usarse con un único PDF; usa --output-dir para lotes.\n"},
        {{a, "--solo-consolidado"}, kUsage + "quelmora: error: --solo-consolidado requiere --consolidado ARCHIVO.xlsx\n"},
        {{"--workers"}, kUsage + "quelmora: error: argumento -j/--workers: se esperaba un valor\n"},
        {{"-j", "dos", a}, kUsage + "quelmora: error: argumento -j/--workers: valor entero no válido: 'dos'\n"},
        {{"--desconocida"}, kUsage + "quelmora: error: argumentos no reconocidos: --desconocida\n"},
        {{"-j", "2"}, kUsage + "quelmora: error: Indica al menos un PDF o carpeta (o usa --bancos para listar bancos).\n"},
    };
    for (const auto& c : cases) {
        RunResult r = quelmora(c.args);
        // The last argument labels the failure, since all the cases share these lines.
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // Several cases name a.pdf, a valid statement, so this shows that usage is checked before
    // anything is converted.
    EXPECT_FALSE(fs::exists(dir.root() / "a.xlsx"));
}

TEST_F(Cli, StatementsBelowAltaHaveTheirIssuesListed) {
    auto buena = bbva("buena.pdf");
    auto path = dir.path("mala.pdf");
    fixtures::BbvaCuenta c = cuenta_simple();
    c.total_cargos = "999.00";  // the bank's total does not match the movements
    fixtures::write_bbva_cuenta(c, path);
    // One worker and this input order put the faulty file first in the expected output.
    RunResult r = quelmora({path, buena, "-j", "1"});
    // A score of 0/100 still counts as converted: a low validation is reported but does not change
    // the status.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The extracted charges add up to 100.00 and the bank prints 999.00. The difference of 899.00
    // matches neither movement (500.00 or 100.00), so the diagnosis offers no single explanation.
    // buena.pdf gets no lines after the summary.
    EXPECT_EQ(r.out,
              "[1/2] OK   mala.pdf  (validación 0/100 baja)\n"
              "[2/2] OK   buena.pdf  (validación 100/100 alta)\n"
              "\nProcesados: 2/2 OK, 1 con validación media/baja\n"
              "  ⚠ mala.pdf: [MAESTRA PYME BBVA 0123456789] Σ cargos extraídos 100.00 != total del banco 999.00\n"
              "  ↳ Diagnóstico de mala.pdf: [MAESTRA PYME BBVA 0123456789] No hay una explicación única para el "
              "descuadre: los totales impresos por el banco no coinciden con los movimientos y la diferencia no "
              "equivale a un solo movimiento; conviene revisar el PDF.\n");
}

TEST_F(Cli, BancosOnlyListsTheBanks) {
    auto a = bbva("a.pdf");
    // --bancos wins over the input beside it: the list is printed and a.pdf is left alone.
    RunResult r = quelmora({a, "--bancos"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Bancos soportados: " + parser_names_joined() + "\n");
    EXPECT_FALSE(fs::exists(dir.root() / "a.xlsx"));
}

TEST_F(Cli, HelpVersionAndNoArguments) {
    RunResult help = quelmora({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(kUsage + "\nConvierte estados de cuenta PDF (capa de texto) a Excel.\n", 0), 0u);
    EXPECT_NE(help.out.find("Procesos en paralelo (default: núcleos - 1)"), std::string::npos);

    RunResult version = quelmora({"--version"});
    EXPECT_EQ(version.status, 0);
    // The number is written out, so a change of version has to be made here as well.
    EXPECT_EQ(version.out, "quelmora 1.2.1\n");

#ifndef QUELMORA_BINARY_HAS_DESKTOP
    // A build without the desktop (the sanitized one) shows the usage instead.
    RunResult bare = testing::run_process({QUELMORA_BINARY}, {"DISPLAY="});
    // Without a desktop to open, running bare is treated as a request for help and not as an
    // error, hence 0 and text on stdout.
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.out.rfind(kUsage + "\nEsta versión de quelmora no incluye la aplicación de escritorio", 0), 0u);
#else
    // No arguments opens the desktop; without a display that is a clear
    // message and status 1, never a toolkit abort.
    RunResult none = testing::run_process({QUELMORA_BINARY}, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err,
              "quelmora: no hay pantalla para abrir la aplicación de escritorio (DISPLAY no está definida).\n"
              "Usa la línea de comandos: quelmora --help\n");
    // A display that cannot be reached: the same kind of message.
    RunResult unreachable = testing::run_process({QUELMORA_BINARY}, {"DISPLAY=:97", "QT_QPA_PLATFORM="});
    // This relies on no display server answering at :97 on the machine that runs the tests.
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(unreachable.err.rfind("quelmora: no se pudo abrir la aplicación de escritorio: no hay conexión con la "
                                    "pantalla.\nUsa la línea de comandos: quelmora --help\n",
                                    0),
              0u)
        << unreachable.err;
#endif
}

TEST_F(Cli, OutputFolderAndConsolidatedWorkbook) {
    // Both statements are called BBVA.pdf, so in the shared output folder each needs its own
    // folder's name as a prefix.
    auto a = bbva("ClienteA/BBVA.pdf");
    auto b = bbva("ClienteB/BBVA.pdf");
    auto s = scan("ClienteB/escaneo.pdf");
    auto out = dir.root() / "salida";
    auto consolidado = (out / "CONSOLIDADO.xlsx").string();
    // Giving the root folder shows that PDFs are found in its subfolders.
    RunResult r = quelmora({dir.root().string(), "-d", out.string(), "--consolidado", consolidado, "-j", "2"});
    EXPECT_EQ(r.status, 1);  // the scan failed
    EXPECT_TRUE(fs::exists(out / "ClienteA - BBVA.xlsx"));
    EXPECT_TRUE(fs::exists(out / "ClienteB - BBVA.xlsx"));
    EXPECT_TRUE(fs::exists(consolidado));
    // Two converted statements of two movements each make the 4, and the scan adds nothing. These
    // checks look for single lines, so they do not depend on which of the two workers finishes
    // first.
    EXPECT_NE(r.out.find("[OK] Consolidado: " + consolidado + "  (2 archivos, 4 movimientos)\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nProcesados: 2/3 OK\n"), std::string::npos);
    EXPECT_NE(r.err.find("ESCANEADO escaneo.pdf: sin capa de texto, requiere OCR\n"), std::string::npos);
}

TEST_F(Cli, UnwritableOutputsAreErrors) {
    auto a = bbva("a.pdf");
    // A regular file stands where a parent folder is needed. That fails for every user, while a
    // folder without write permission would not stop a test run as root.
    auto archivo = dir.file("soy-un-archivo", "x");
    RunResult carpeta = quelmora({a, "-d", archivo + "/salida"});
    EXPECT_EQ(carpeta.status, 1);
    EXPECT_EQ(carpeta.err.rfind("[ERROR] No se pudo crear la carpeta de salida " + archivo + "/salida", 0), 0u)
        << carpeta.err;
    // The output folder is made before any conversion, so its failure leaves stdout empty.
    EXPECT_EQ(carpeta.out, "");

    RunResult consolidado = quelmora({a, "--solo-consolidado", "--consolidado", archivo + "/C.xlsx"});
    EXPECT_EQ(consolidado.status, 1);
    EXPECT_EQ(consolidado.err.rfind("[ERROR] exportando el consolidado " + archivo + "/C.xlsx: ", 0), 0u)
        << consolidado.err;
    // The consolidated workbook is written after the conversions, so the summary still counts the
    // file as OK although the status is 1.
    EXPECT_NE(consolidado.out.find("Procesados: 1/1 OK"), std::string::npos);

    // One workbook that cannot be written does not stop the others.
    auto b = bbva("b.pdf");
    fs::create_directories(dir.root() / "a.xlsx");  // a folder where a's workbook should go
    RunResult uno = quelmora({a, b, "-j", "1"});
    EXPECT_EQ(uno.status, 1);
    EXPECT_EQ(uno.err.rfind("[ERROR] exportando a.pdf: ", 0), 0u) << uno.err;
    // a.pdf is handled first with one worker, so this workbook shows that the run went on after
    // the error.
    EXPECT_TRUE(fs::exists(dir.root() / "b.xlsx"));
}

TEST_F(Cli, OnlyConsolidatedWhenEveryFileFailedWritesNothing) {
    auto s = scan("escaneo.pdf");
    auto consolidado = dir.path("CONSOLIDADO.xlsx");
    RunResult r = quelmora({s, "--solo-consolidado", "--consolidado", consolidado});
    EXPECT_EQ(r.status, 1);
    // With no statement converted, no empty consolidated workbook may be created.
    EXPECT_FALSE(fs::exists(consolidado));
    EXPECT_FALSE(fs::exists(dir.root() / "escaneo.xlsx"));
}

TEST_F(Cli, FileNamesThatAreNotUtf8ConvertInABatchAndPrintReadably) {
    // A lone \xF1 is ñ in Latin-1 but not valid UTF-8, which Linux allows in a file name.
    auto latin = bbva("estado_a\xF1o.pdf");
    auto otro = bbva("otro.pdf");
    RunResult r = quelmora({latin, otro, "-j", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // On screen the byte becomes the four characters \xF1. The next check shows that the workbook
    // on disk keeps the raw byte.
    EXPECT_NE(r.out.find("OK   estado_a\\xF1o.pdf  (validación 100/100 alta)\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir.root() / "estado_a\xF1o.xlsx"));
}

TEST_F(Cli, ALongFileNameKeepsItsWorkbook) {
    // 240 letters and ".xlsx" make 245 bytes, within the usual limit of 255 for a name. A
    // temporary name like ".~a.xlsx.1f3a9c0d2b4e6f70-0.tmp" adds 25 bytes to the workbook's, which
    // would give 270, so such a name cannot carry this one whole.
    std::string stem(240, 'e');
    auto pdf = bbva(stem + ".pdf");
    RunResult r = quelmora({pdf});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(dir.root() / (stem + ".xlsx")));
}

TEST_F(Cli, WorkbooksThatCouldNotBeWrittenAreCountedInTheSummary) {
    auto a = bbva("a.pdf");
    auto b = bbva("b.pdf");
    fs::create_directories(dir.root() / "a.xlsx");  // a folder where a's workbook should go
    RunResult r = quelmora({a, b, "-j", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("[ERROR] exportando a.pdf: ", 0), 0u) << r.err;
    // Converting and writing are counted apart: a.pdf stays among the 2/2 OK, then appears as a
    // workbook not written and is named at the end.
    EXPECT_EQ(r.out,
              "[1/2] OK   a.pdf  (validación 100/100 alta)\n"
              "[2/2] OK   b.pdf  (validación 100/100 alta)\n"
              "\nProcesados: 2/2 OK, 1 con Excel sin escribir\n"
              "\n⚠ AVISO: 1 archivo(s) se convirtieron pero su Excel NO se pudo escribir:\n"
              "   ✗ a.pdf\n");
}

TEST_F(Cli, AConsolidatedWorkbookThatWasNotWrittenIsReported) {
    auto s = scan("escaneo.pdf");
    auto consolidado = dir.path("CONSOLIDADO.xlsx");
    // The single input is a scan, so there is nothing to consolidate, and the run must say so
    // instead of ending without the file.
    RunResult nuevo = quelmora({s, "--consolidado", consolidado});
    EXPECT_EQ(nuevo.status, 1);
    EXPECT_NE(nuevo.err.find("[ERROR] No se escribió el consolidado " + consolidado +
                             ": no se convirtió ningún archivo.\n"),
              std::string::npos)
        << nuevo.err;
    EXPECT_FALSE(fs::exists(consolidado));

    // A file from before could pass for this run's result, so the second message has to add that
    // it is an old one.
    std::ofstream(consolidado) << "de una ejecución anterior";
    RunResult viejo = quelmora({s, "--solo-consolidado", "--consolidado", consolidado});
    EXPECT_EQ(viejo.status, 1);
    EXPECT_NE(viejo.err.find("[ERROR] No se escribió el consolidado " + consolidado +
                             ": no se convirtió ningún archivo. El archivo que ya existe con ese nombre es de una "
                             "ejecución anterior.\n"),
              std::string::npos)
        << viejo.err;
}

TEST_F(Cli, StaleTemporaryFilesOfEarlierRunsAreRemoved) {
    auto a = bbva("a.pdf");
    auto out = dir.root() / "salida";
    // `old` moves the file's time back and `kept` is the expected outcome. A file goes when its
    // name has the program's form and it is also old: the recent one stays for its age, the last
    // two for their names.
    struct Case {
        std::string name;
        bool old;
        bool kept;
    } cases[] = {
        {".~a.xlsx.1f3a9c0d2b4e6f70-0.tmp", true, false},   // a killed run's workbook
        {".~CONSOLIDADO.xlsx.9e8d7c-1a.tmp", true, false},
        {".~quelmora-5d41402abc4b2a76.tmp", true, false},
        {".~a.xlsx.1f3a9c0d2b4e6f70-1.tmp", false, true},   // perhaps a run still going
        {"notas.tmp", true, true},                           // not ours
        {".~lock.a.xlsx#", true, true},
    };
    fs::create_directories(out);
    // `last_write_time` takes times of the file system's own clock, so the two hours are
    // subtracted from that one.
    auto hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const auto& c : cases) {
        std::ofstream(out / c.name, std::ios::binary) << "PK";
        // The time is set after the stream has closed at the end of its statement, because a later
        // write would make the file recent again.
        if (c.old) fs::last_write_time(out / c.name, hours_ago);
    }
    RunResult r = quelmora({a, "-d", out.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& c : cases) EXPECT_EQ(fs::exists(out / c.name), c.kept) << c.name;
    EXPECT_TRUE(fs::exists(out / "a.xlsx"));
}

TEST_F(Cli, PasswordFromStandardInput) {
    auto path = bbva("protegido.pdf", "s3creta");
    // The value "-" stands for reading the password from standard input. The newline that ends the
    // line must not count as part of it.
    RunResult r = quelmora({path, "--password", "-"}, std::string("s3creta\n"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[1/1] OK   protegido.pdf  (validación 100/100 alta)\n\nProcesados: 1/1 OK\n");
    EXPECT_TRUE(fs::exists(dir.root() / "protegido.xlsx"));

    RunResult mala = quelmora({path, "--password", "-"}, std::string("otra\n"));
    EXPECT_EQ(mala.status, 1);
    // A wrong password by the same route is refused, which shows that the text read is really the
    // one tried.
    EXPECT_NE(mala.err.find("la indicada no es correcta"), std::string::npos) << mala.err;
}

TEST_F(Cli, PasswordTypedAtATerminalIsNotEchoed) {
    auto path = bbva("protegido.pdf", "s3creta");
    int master = -1;
    // `forkpty` gives the child a pseudo-terminal as its standard streams. With a pipe there would
    // be no echo to test.
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    // The child must never return into the test runner, or a second copy of the tests would go on.
    // If `execl` fails, `_exit` ends it with 127 at once.
    if (pid == 0) {
        ::execl(QUELMORA_BINARY, QUELMORA_BINARY, path.c_str(), "--password", "-", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string seen;
    bool typed = false;
    // At most 300 polls of 100 ms, so a silent program ends the loop after about 30 seconds
    // instead of hanging the tests.
    for (int i = 0; i < 300; ++i) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[512];
        ssize_t n = ::read(master, buf, sizeof buf);
        // On Linux, reading the master side fails once the program has closed its end, so an error
        // here is the normal finish.
        if (n <= 0) break;  // the program ended
        seen.append(buf, std::size_t(n));
        // The prompt may arrive in pieces, so the search covers everything seen so far, and
        // `typed` keeps the password from being sent twice.
        if (!typed && seen.find("Contraseña") != std::string::npos) {
            (void)!::write(master, "s3creta\n", 8);
            typed = true;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    EXPECT_TRUE(typed) << seen;
    // With the echo on, the terminal would send the typed password back and it would be in `seen`.
    EXPECT_EQ(seen.find("s3creta"), std::string::npos) << seen;
    EXPECT_NE(seen.find("OK   protegido.pdf"), std::string::npos) << seen;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
}

// The program run on a pseudo-terminal, as typed at.
class Terminal {
public:
    explicit Terminal(const std::vector<std::string>& args) {
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            // A terminal's session starts with the keyboard's signals at their
            // defaults, even when this test runs as a background job that ignores them.
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGQUIT, SIG_DFL);
            // The pointers refer to the strings in `args`, which live until `execv` replaces the
            // process. The casts are there for its signature, and the null pointer marks the end
            // of the list.
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(QUELMORA_BINARY));
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(QUELMORA_BINARY, argv.data());
            ::_exit(127);
        }
    }
    // A test that stops at a failed ASSERT leaves the program running, so it is killed and waited
    // for here. After `end` has collected it, `ended_` prevents this, since the system may have
    // given the process number to another program.
    ~Terminal() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    // False when `forkpty` failed. Check it before the other calls, which use the terminal and the
    // process.
    bool started() const { return pid_ > 0; }
    // The keys pass through the terminal's own handling, so \x03 interrupts the program as Ctrl-C
    // does.
    void type(std::string_view keys) { (void)!::write(master_, keys.data(), keys.size()); }
    // Reads what the program shows until `text` appears (true) or 10 s pass.
    bool wait_for(std::string_view text) {
        // The search covers all of `seen`, so text read earlier is found at once. The extra sleep
        // matters when the program's side is closed: `poll` then returns immediately and the
        // rounds would run out in no time.
        for (int i = 0; i < 100 && seen.find(text) == std::string::npos; ++i)
            if (!read_some(100)) ::usleep(100 * 1000);
        return seen.find(text) != std::string::npos;
    }
    // Reads until the program ends; its wait status, or -1 after 30 s.
    int end() {
        for (int i = 0; i < 300; ++i) {
            if (!read_some(100)) ::usleep(100 * 1000);  // the terminal may be closed before the program ends
            int status = 0;
            // WNOHANG keeps the loop reading while the program runs. A program blocked on a full
            // terminal could never end if nobody read its output.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                // The last lines may still be waiting in the terminal after the program has ended,
                // so they are read before the tests look at `seen`.
                while (read_some(0)) {
                }
                return status;
            }
        }
        // With glibc's macros, -1 is neither a normal exit nor a death by signal, so the callers'
        // checks fail on it. `ended_` stays false and the destructor kills the program.
        return -1;
    }
    // The master side gives the settings of the terminal that the program changes. A failed query
    // also returns false, the same answer as echo off.
    bool echo() const {
        termios t{};
        return ::tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO);
    }
    // Everything shown since the start, never cleared, so a test can search it after `end`.
    std::string seen;

private:
    // One read of up to 512 bytes after waiting at most `ms`. False covers silence, an error and a
    // closed terminal alike, so the callers need their own limit on rounds.
    bool read_some(int ms) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char buf[512];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, std::size_t(n));
        return true;
    }
    int master_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
};

TEST_F(Cli, PasswordTypedAtATerminalIsTakenExactlyAsTyped) {
    // Blanks belong to the password; keys typed before the prompt shows are kept.
    const std::string password = " s3 creta\t";
    auto path = bbva("protegido.pdf", password);
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "typed ahead" : "typed at the prompt");
        Terminal t({path, "--password", "-"});
        ASSERT_TRUE(t.started());
        // These keys may arrive before the program has even started and wait in the terminal.
        // Discarding pending input when the echo is turned off would lose them.
        if (ahead) t.type(password + "\n");
        else {
            ASSERT_TRUE(t.wait_for("Contraseña: ")) << t.seen;
            // The newline ends the entry, while the blank in front and the tab at the end must
            // reach the PDF's check untouched.
            t.type(password + "\n");
        }
        int status = t.end();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << t.seen;
        EXPECT_NE(t.seen.find("OK   protegido.pdf"), std::string::npos) << t.seen;
    }
}

TEST_F(Cli, InterruptingThePasswordPromptGivesTheEchoBack) {
    auto path = bbva("protegido.pdf", "s3creta");
    Terminal t({path, "--password", "-"});
    ASSERT_TRUE(t.started());
    // The echo goes off for the prompt, so asking about it any earlier could catch the terminal's
    // initial state.
    ASSERT_TRUE(t.wait_for("Contraseña: ")) << t.seen;
    EXPECT_FALSE(t.echo());
    t.type("s3c\x03");  // Ctrl-C halfway through
    int status = t.end();
    // The program has to die of SIGINT itself and not exit with a code, so that a calling shell
    // sees the interruption.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    // The master side is still open after the program has ended, so the settings it left behind
    // can be read. Echo still off would leave the user's shell typing blind.
    EXPECT_TRUE(t.echo());
    EXPECT_EQ(t.seen.find("s3c"), std::string::npos) << t.seen;
}

TEST_F(Cli, ControlCharactersInNamesNeverReachTheTerminal) {
    // An escape sequence, DEL, the C1 CSI in UTF-8 and a tab in a file name.
    auto pdf = bbva("rojo\x1b[31m\x7f\xC2\x9B\t.pdf");
    RunResult r = quelmora({pdf, dir.path("falta\x1b]0;t\x07.pdf")});
    // The missing second input is reported on stderr, but the one that exists converts and the
    // status stays 0.
    EXPECT_EQ(r.status, 0) << r.err;
    // Each control byte becomes \x and two capital hex digits. The two bytes of the C1 character
    // are written one by one, and the printable "[31m" stays as it is.
    EXPECT_NE(r.out.find("OK   rojo\\x1B[31m\\x7F\\xC2\\x9B\\x09.pdf  (validación"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("[ERROR] No existe: " + dir.path("falta") + "\\x1B]0;t\\x07.pdf\n"), std::string::npos)
        << r.err;
    // The cast is needed where `char` is signed: the bytes of "ó" in "validación" would be
    // negative there and fail the comparison.
    for (const std::string* s : {&r.out, &r.err})
        for (char c : *s) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

TEST_F(Cli, SystemErrorsAreSaidInSpanish) {
    auto a = bbva("a.pdf");
    // A folder already has the workbook's name, so the final save cannot succeed.
    fs::create_directories(dir.root() / "wf" / "isdir.xlsx");
    const std::string target = (dir.root() / "wf" / "isdir.xlsx").string();
    RunResult r = quelmora({a, "-o", target});
    EXPECT_EQ(r.status, 1);
    // The whole line is compared, so the system's own English text cannot appear beside the
    // Spanish reason.
    EXPECT_EQ(r.err, "[ERROR] exportando a.pdf: No se pudo guardar " + target + ": es una carpeta\n");
}

TEST_F(Cli, AnUnexpectedFailureEndsInSpanishWithStatusOne) {
    // A --cfdi folder whose name passes the file system's limit fails inside
    // the standard library; the run ends with a message, not an abort.
    auto a = bbva("a.pdf");
    // 300 characters pass the usual limit of 255 for one name, so even asking whether the folder
    // exists gives an error.
    const std::string larga = dir.path(std::string(300, 'c'));
    RunResult r = quelmora({a, "--cfdi", larga});
    EXPECT_EQ(r.status, 1) << r.err;
    // The check stops at the parenthesis, so the detail inside it may vary.
    EXPECT_EQ(r.err.rfind("[ERROR] Error inesperado: el nombre es demasiado largo (", 0), 0u) << r.err;
}

TEST_F(Cli, EachWorkbookIsWrittenAsItsResultArrives) {
    // Run here, so the workers are this test program with its fault files: the
    // second file waits for the first one's workbook.
    auto a = bbva("a.pdf");
    // The worker acts on the marker in this file's name, so the content plays no part.
    auto b = dir.file("b__await_a_xlsx__.pdf");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // `cli::main` receives the arguments without a program name, and its output goes to this
    // process's streams, which is why they are captured around the call.
    int status = cli::main({a, b, "-j", "2"});
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    // The failure is the proof: this text says that a.xlsx was there while the second file was
    // still being worked on. Writing the workbooks after the whole batch would give another
    // message.
    EXPECT_EQ(err, "[2/2] FAIL b__await_a_xlsx__.pdf: a.xlsx ya estaba escrito\n");
    EXPECT_EQ(out, "[1/2] OK   a.pdf  (validación 100/100 alta)\n\nProcesados: 1/2 OK\n");
}

}  // namespace
}  // namespace quelmora
