// Filing from the command line, run as a user runs it: the real executable
// with --boveda over a month-end batch, a dry run that changes nothing, a copy,
// a second look that finds every file already filed, and a move.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/unicode.h"
#include "support/bbva_statement.h"
#include "support/run_process.h"
#include "support/scotiabank_statement.h"
#include "support/temp_dir.h"
#include "support/vault_batch.h"

namespace quelmora {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using testing::TempDir;

// Prepends the path of the built executable, so callers pass just what a user would type. When
// `input` is given it becomes the program's standard input, which the password test relies on.
RunResult quelmora(std::vector<std::string> args, const std::optional<std::string>& input = std::nullopt) {
    args.insert(args.begin(), QUELMORA_BINARY);
    return testing::run_process(args, {}, input);
}

// Compares the bytes with their own decode and encode round trip: text that decoding has to alter
// does not come back equal, so it counts as invalid.
bool valid_utf8(const std::string& s) { return unicode::encode(unicode::decode(s)) == s; }

// Binary mode keeps the BOM and the carriage returns that the log checks compare. A file that
// cannot be opened yields an empty string, not an error, so comparing two reads proves something
// only when at least one side is known to have content.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every entry below `root` with its size, modification time and content.
std::vector<std::string> listing(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string line = e.path().lexically_relative(root).string();
        // Directories contribute just their name: a created or removed folder shows up, a changed
        // folder time does not. For files the modification time also exposes a rewrite that left
        // the same bytes.
        if (e.is_regular_file())
            line += " " + std::to_string(e.file_size()) + " " +
                    std::to_string(fs::last_write_time(e.path()).time_since_epoch().count()) + " " +
                    std::to_string(std::hash<std::string>{}(read(e.path())));
        out.push_back(line);
    }
    // Directory iteration has no specified order, so two listings are comparable only once sorted.
    std::sort(out.begin(), out.end());
    return out;
}

// Splits at line feeds only, so a line ending in CR LF keeps its "\r", and the log expectations
// include it. A final newline adds no empty last element, which lets the tests count log rows
// exactly.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The plan lines: "  archivo | cliente | banco | cuenta | periodo | destino | estado".
std::vector<std::string> plan_lines(const std::string& out) {
    std::vector<std::string> plan;
    // Both conditions are needed: the summary bullets and the list of pending accounts are
    // indented by two spaces too, but hold no " | ". The indentation is cut off, so an expected
    // line starts at the file name.
    for (const auto& l : lines(out))
        if (l.starts_with("  ") && l.find(" | ") != std::string::npos) plan.push_back(l.substr(2));
    return plan;
}

// Gives each test its own temporary directory with a fresh batch under "entrada" and a vault path
// beside it. Members are initialised in declaration order, and both `lote` and `vault` are built
// from `dir`, so `dir` must stay first.
class Boveda : public ::testing::Test {
protected:
    TempDir dir;
    fixtures::VaultBatch lote = fixtures::write_vault_batch(dir.path("entrada"));
    // Only a path: nothing is created here, so a test can tell whether the program made the vault.
    // Tests that need something in it beforehand create the folder themselves.
    fs::path vault = dir.root() / "boveda";

    // Puts the extra options between the fixed ones and the input folder, which stays last. For
    // example args({"--aplicar"}) gives --boveda, the vault, -j, 2, --aplicar and the "entrada"
    // folder. Tests that file something other than the whole batch call quelmora() directly.
    std::vector<std::string> args(std::vector<std::string> extra) {
        std::vector<std::string> a = {"--boveda", vault.string(), "-j", "2"};
        a.insert(a.end(), extra.begin(), extra.end());
        a.push_back((dir.root() / "entrada").string());
        return a;
    }
};

TEST_F(Boveda, DryRunPrintsThePlanAndChangesNothing) {
    // Taken over the whole temporary directory, so the comparison after the run covers the source
    // statements as well as anything new beside them.
    const auto before = listing(dir.root());
    RunResult r = quelmora(args({}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(dir.root()), before);
    EXPECT_FALSE(fs::exists(vault));
    // With no catalogue, the holder's name stands in as the client of account 0111111111 and the
    // state still says "cliente por definir". Account 0222222222 has no such name to offer and
    // falls under SIN CLIENTE.
    const std::string sugerido = fixtures::TITULAR_A;
    EXPECT_EQ(plan_lines(r.out),
              (std::vector<std::string>{
                  "bbva a 04.pdf | " + sugerido + " | BBVA | 0111111111 | 2026-04 | " + sugerido +
                      "/2026/04 Abril/BBVA/2026-04 BBVA 0111111111 - " + sugerido + ".pdf | nuevo · cliente por definir",
                  "bbva a 05.pdf | " + sugerido + " | BBVA | 0111111111 | 2026-05 | " + sugerido +
                      "/2026/05 Mayo/BBVA/2026-05 BBVA 0111111111 - " + sugerido + ".pdf | nuevo · cliente por definir",
                  "bbva a 06.pdf | " + sugerido + " | BBVA | 0111111111 | 2026-06 | " + sugerido +
                      "/2026/06 Junio/BBVA/2026-06 BBVA 0111111111 - " + sugerido + ".pdf | nuevo · cliente por definir",
                  "bbva b.pdf | SIN CLIENTE | BBVA | 0222222222 | 2026-06 | SIN CLIENTE/2026/06 Junio/BBVA/2026-06 BBVA "
                  "0222222222 - SIN CLIENTE.pdf | nuevo · cliente por definir",
                  "bbva c.pdf | ANA LOPEZ MARTINEZ | BBVA | 0333333333 | 2026-06 | ANA LOPEZ MARTINEZ/2026/06 Junio/BBVA/"
                  "2026-06 BBVA 0333333333 - ANA LOPEZ MARTINEZ.pdf | nuevo · cliente por definir",
                  "escaneo.pdf | - | - | - | - | _SIN CLASIFICAR/escaneo.pdf | sin clasificar — PDF escaneado sin capa "
                  "de texto",
              }));
    // The five are three months of one account plus one statement from each of two others; the
    // scan is counted apart. Pending clients are counted by account, not by file, hence 3 accounts
    // for 5 statements.
    EXPECT_NE(r.out.find("\n5 archivo(s) por clasificar · 0 ya estaban en la bóveda · 1 sin clasificar (van a "
                         "'_SIN CLASIFICAR')\n⚠ 3 cuenta(s) sin cliente en el catálogo\n  0111111111 (BBVA): 3 "
                         "archivo(s), se archiva como " + sugerido + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nVista previa: no se copió ni movió ningún archivo (usa --aplicar para clasificar).\n"),
              std::string::npos);
    // A scan is announced on the error stream, yet the exit status stays 0: it is a file to set
    // aside, not a failure.
    EXPECT_NE(r.err.find("ESCANEADO escaneo.pdf: sin capa de texto, requiere OCR"), std::string::npos) << r.err;
}

// The stages build on each other and cannot be reordered: the copy fills the vault, the dry run
// needs those copies to find duplicates, and the move relies on the scan being there already.
TEST_F(Boveda, CopyThenEverythingIsADuplicateThenMoveIntoAnotherScheme) {
    // The catalogue of the vault names one client; a fixed scheme by its levels.
    fs::create_directories(vault);
    // The stream is a temporary, destroyed at the end of this statement, so the catalogue is
    // flushed and closed before the program starts.
    std::ofstream(vault / "_clientes.json") << R"({"cuentas": {"0111111111": "Ópticas del Norte"}, "version": 1})";
    RunResult copia = quelmora(args({"--aplicar"}));
    ASSERT_EQ(copia.status, 0) << copia.err;
    EXPECT_NE(copia.out.find("\nBóveda: " + vault.string() +
                             "\n  • 5 clasificado(s)\n  • 1 en '_SIN CLASIFICAR' (escaneados o banco no reconocido)\n"
                             "  • 0 omitido(s) por estar ya en la bóveda\n  • 0 con error\n"
                             "Se registró el detalle en _bitacora.csv.\n"),
              std::string::npos)
        << copia.out;
    // The catalogue names 0111111111, so of the three accounts only the other two are still
    // pending.
    EXPECT_NE(copia.out.find("⚠ 2 cuenta(s) sin cliente en el catálogo"), std::string::npos);
    // Without --mover the sources must all survive, the scan included.
    for (const auto& p : lote.todos()) EXPECT_TRUE(fs::exists(p)) << p;
    const fs::path abril = vault / "Ópticas del Norte/2026/04 Abril/BBVA/2026-04 BBVA 0111111111 - Ópticas del Norte.pdf";
    EXPECT_EQ(read(abril), read(lote.cuenta_a[0]));
    const auto bitacora = lines(read(vault / "_bitacora.csv"));
    // One header and six rows: the five filed statements and the scan, which is logged too.
    ASSERT_EQ(bitacora.size(), 7u);
    // The literal is split after the BOM because "F" and "e" are hexadecimal digits: written as
    // one literal, the escape \xBF would swallow the first letters of "Fecha".
    EXPECT_EQ(bitacora[0], "\xEF\xBB\xBF" "Fecha;Accion;Cliente;Banco;Periodo;Cuenta;Origen;Destino;Estado\r");
    // The search starts at the semicolon after the first column, so the date of the run does not
    // matter.
    EXPECT_NE(bitacora[1].find(";copiar;Ópticas del Norte;BBVA;2026-04;0111111111;" + lote.cuenta_a[0] + ";" +
                               abril.string() + ";nuevo\r"),
              std::string::npos)
        << bitacora[1];

    // A second dry run finds every file already in the vault, and changes nothing.
    const auto filed = listing(dir.root());
    RunResult otra = quelmora(args({}));
    EXPECT_EQ(otra.status, 0) << otra.err;
    EXPECT_EQ(listing(dir.root()), filed);
    const auto plan = plan_lines(otra.out);
    // Six and not five: the scan is recognised as well, by its copy in "_SIN CLASIFICAR". That is
    // why the summary below reports 6 already there and 0 unclassified.
    ASSERT_EQ(plan.size(), 6u);
    for (const auto& l : plan) EXPECT_NE(l.find(" | duplicado"), std::string::npos) << l;
    EXPECT_NE(otra.out.find("\n0 archivo(s) por clasificar · 6 ya estaban en la bóveda · 0 sin clasificar"),
              std::string::npos);

    // Moved into another scheme: each source goes only once its destination is whole.
    // May's folder is blocked by a file, so that statement fails and stays where it was.
    fs::create_directories(vault / "2026");
    std::ofstream(vault / "2026" / "05 Mayo") << "no es una carpeta";
    // The contents are kept in memory before the run, since a moved source can no longer be read
    // to compare with its destination.
    std::map<std::string, std::string> contenido;
    for (const auto& p : lote.todos()) contenido[p] = read(p);
    RunResult mover = quelmora(args({"--esquema", "anio/mes/cliente/banco", "--mover", "--aplicar"}));
    // One failed file is enough for status 1, although the other statements are still moved.
    EXPECT_EQ(mover.status, 1);
    EXPECT_NE(mover.err.find("[ERROR] bbva a 05.pdf: "), std::string::npos) << mover.err;
    // The six files split as 4 + 1 + 1: April, June and the two other accounts are moved; the scan
    // is skipped because its place does not depend on the scheme; May fails. Copies filed under
    // the old scheme do not make the statements duplicates here.
    EXPECT_NE(mover.out.find("  • 4 clasificado(s)\n  • 0 en '_SIN CLASIFICAR' (escaneados o banco no reconocido)\n"
                             "  • 1 omitido(s) por estar ya en la bóveda\n  • 1 con error\n"),
              std::string::npos)
        << mover.out;
    // Two sources remain: the scan, because a skipped duplicate is not deleted even with --mover,
    // and May, because its move failed.
    for (const auto& p : lote.todos())
        EXPECT_EQ(fs::exists(p), p == lote.escaneo || p == lote.cuenta_a[1]) << p;
    EXPECT_EQ(read(vault / "2026/06 Junio/ANA LOPEZ MARTINEZ/BBVA/2026-06 BBVA 0333333333 - ANA LOPEZ MARTINEZ.pdf"),
              contenido[lote.cuenta_c]);
    EXPECT_EQ(read(vault / "2026/04 Abril/Ópticas del Norte/BBVA/2026-04 BBVA 0111111111 - Ópticas del Norte.pdf"),
              contenido[lote.cuenta_a[0]]);
    const auto despues = lines(read(vault / "_bitacora.csv"));
    // The 7 earlier lines plus one for each of the 4 moves. The skipped scan and the failed May
    // statement add no row.
    ASSERT_EQ(despues.size(), 11u);
    for (std::size_t i = 7; i < despues.size(); ++i) EXPECT_NE(despues[i].find(";mover;"), std::string::npos);
}

TEST_F(Boveda, SchemesAndClientModesByName) {
    struct Caso {
        std::vector<std::string> extra;
        std::string primera;  // the first plan line
    };
    const std::string a = "bbva a 04.pdf | ";
    // The first case also shows that a scheme is recognised despite capitals, spaces around the
    // slashes and "Año" for "anio", and that the client text is trimmed. The second keeps the
    // original file name and takes the client from the folder holding the file. In these three
    // modes the state is plain "nuevo", with no client left to define.
    for (const Caso& c : std::vector<Caso>{
             {{"--esquema", "Cliente / Banco / Cuenta / Año", "--cliente-modo", "fijo", "--cliente", " ACME "},
              a + "ACME | BBVA | 0111111111 | 2026-04 | ACME/BBVA/0111111111/2026/2026-04 BBVA 0111111111 - ACME.pdf | nuevo"},
             {{"--esquema", "cliente/año/mes", "--sin-renombrar", "--cliente-modo", "carpeta"},
              a + "entrada | BBVA | 0111111111 | 2026-04 | entrada/2026/04 Abril/bbva a 04.pdf | nuevo"},
             {{"--esquema", "BANCO/cliente/anio/mes", "--cliente-modo", "titular"},
              a + std::string(fixtures::TITULAR_A) + " | BBVA | 0111111111 | 2026-04 | BBVA/" + fixtures::TITULAR_A +
                  "/2026/04 Abril/2026-04 BBVA 0111111111 - " + fixtures::TITULAR_A + ".pdf | nuevo"},
         }) {
        RunResult r = quelmora(args(c.extra));
        EXPECT_EQ(r.status, 0) << r.err;
        const auto plan = plan_lines(r.out);
        // Must be an ASSERT: an empty plan would make the plan[0] below read out of bounds.
        ASSERT_FALSE(plan.empty()) << r.out;
        EXPECT_EQ(plan[0], c.primera);
    }
    // No case passes --aplicar, so the vault must not appear.
    EXPECT_FALSE(fs::exists(vault));
}

TEST_F(Boveda, UsageErrors) {
    struct Caso {
        std::vector<std::string> argv;
        std::string mensaje;
    };
    // A real statement from the batch, so that each refusal comes from the options and not from a
    // missing input.
    const std::string pdf = lote.cuenta_c;
    const std::string raiz = vault.string();
    // A blank value counts as absent, both for --cliente with the fixed mode and for --boveda. The
    // last case ends the command line at the option itself, leaving it nothing to take as its
    // value.
    for (const Caso& c : std::vector<Caso>{
             {{"--aplicar", pdf}, "--aplicar requiere --boveda RAIZ"},
             {{"--esquema", "cliente/anio/mes", pdf}, "--esquema requiere --boveda RAIZ"},
             {{"--boveda", raiz, "--output", "x.xlsx", pdf},
              "--boveda no genera Excel: no se combina con --output, --output-dir, --consolidado ni --solo-consolidado"},
             {{"--boveda", raiz, "--consolidado", "x.xlsx", pdf},
              "--boveda no genera Excel: no se combina con --output, --output-dir, --consolidado ni --solo-consolidado"},
             {{"--boveda", raiz, "--esquema", "mes/anio", pdf},
              "argumento --esquema: esquema desconocido: 'mes/anio' (esquemas: cliente/anio/mes/banco, "
              "cliente/banco/anio/mes, cliente/anio/mes, banco/cliente/anio/mes, cliente/banco/cuenta/anio, "
              "anio/mes/cliente/banco)"},
             {{"--boveda", raiz, "--cliente-modo", "rfc", pdf},
              "argumento --cliente-modo: valor no válido: 'rfc' (elige entre catalogo, titular, carpeta, fijo)"},
             {{"--boveda", raiz, "--cliente-modo", "fijo", pdf}, "--cliente-modo fijo requiere --cliente TEXTO"},
             {{"--boveda", raiz, "--cliente-modo", "fijo", "--cliente", "  ", pdf},
              "--cliente-modo fijo requiere --cliente TEXTO"},
             {{"--boveda", raiz, "--cliente", "ACME", pdf}, "--cliente solo se usa con --cliente-modo fijo"},
             {{"--boveda", " ", pdf}, "--boveda requiere la carpeta de la bóveda"},
             {{pdf, "--boveda"}, "argumento --boveda: se esperaba un valor"},
         }) {
        RunResult r = quelmora(c.argv);
        // Status 2 marks a command line that was refused, as distinct from status 1 for a run in
        // which something failed.
        EXPECT_EQ(r.status, 2) << c.mensaje;
        EXPECT_TRUE(r.err.ends_with("quelmora: error: " + c.mensaje + "\n")) << r.err;
        EXPECT_EQ(r.out, "") << c.mensaje;
    }
    EXPECT_FALSE(fs::exists(vault));
    // This name is relative to the working directory of the test process, not to the temporary
    // one, so an x.xlsx already lying there would fail the check.
    EXPECT_FALSE(fs::exists("x.xlsx"));
}

TEST_F(Boveda, HelpDescribesTheVaultOptions) {
    RunResult r = quelmora({"--help"});
    EXPECT_EQ(r.status, 0);
    // The spacing is part of the check: a trailing space means the description follows on the same
    // line, while the "\n" after CODIGO means that it starts on the next one.
    for (const char* s : {"[--boveda RAIZ] [--esquema NOMBRE] [--sin-renombrar]", "  --boveda RAIZ ",
                          "  --aplicar ", "  --cliente-modo CODIGO\n", "  --mover "})
        EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

TEST_F(Boveda, PasswordFromStandardInput) {
    fixtures::BbvaCuenta c;
    c.password = "s3creta";
    const std::string protegido = dir.path("protegido/e.pdf");
    fixtures::write_bbva_cuenta(c, protegido);
    // The value "-" asks for the password on standard input, and the newline that ends it there
    // must not become part of it. The file is named directly because args() would add the whole
    // batch to the plan.
    RunResult r = quelmora({"--boveda", vault.string(), "--password", "-", protegido}, std::string("s3creta\n"));
    EXPECT_EQ(r.status, 0) << r.err;
    const auto plan = plan_lines(r.out);
    ASSERT_EQ(plan.size(), 1u) << r.out;
    EXPECT_NE(plan[0].find(" | BBVA | 0123456789 | 2026-06 | "), std::string::npos) << plan[0];
    EXPECT_EQ(r.err.find("PROTEGIDO"), std::string::npos) << r.err;
}

// Another file holds a statement's standard name: the statement is filed once under a
// number, and every later run finds it there.
TEST_F(Boveda, FilingAgainIsADuplicateWhenTheNameWasHeldByAnotherFile) {
    const fs::path nombre = vault / "ANA LOPEZ MARTINEZ/2026/06 Junio/BBVA/2026-06 BBVA 0333333333 - ANA LOPEZ MARTINEZ.pdf";
    fs::create_directories(nombre.parent_path());
    // The content differs from the statement's, so the file under the standard name is a conflict
    // and not a duplicate.
    std::ofstream(nombre) << "otro estado de cuenta";
    RunResult primera = quelmora({"--boveda", vault.string(), "--aplicar", lote.cuenta_c});
    ASSERT_EQ(primera.status, 0) << primera.err;
    EXPECT_NE(primera.out.find(" | renombrado"), std::string::npos) << primera.out;
    EXPECT_NE(primera.out.find("Se registró el detalle en _bitacora.csv.\n"), std::string::npos);
    const std::string log = read(vault / "_bitacora.csv");
    // Repeated because the risk is accumulation: if only the standard name were compared, each run
    // would find it taken by the other file and add one more numbered copy.
    for (int i = 0; i < 2; ++i) {
        RunResult otra = quelmora({"--boveda", vault.string(), "--aplicar", lote.cuenta_c});
        EXPECT_EQ(otra.status, 0) << otra.err;
        const auto plan = plan_lines(otra.out);
        ASSERT_EQ(plan.size(), 1u);
        EXPECT_NE(plan[0].find("(2).pdf | duplicado · cliente por definir — Ya está en la bóveda (idéntico)"),
                  std::string::npos)
            << plan[0];
        EXPECT_NE(otra.out.find("  • 0 clasificado(s)\n"), std::string::npos) << otra.out;
        EXPECT_EQ(otra.out.find("Se registró"), std::string::npos) << "nothing was logged";
    }
    std::vector<std::string> archivos;
    for (const auto& e : fs::directory_iterator(nombre.parent_path())) archivos.push_back(e.path().filename().string());
    // The file that held the name and the single numbered copy, after three runs with --aplicar.
    EXPECT_EQ(archivos.size(), 2u);
    EXPECT_EQ(read(vault / "_bitacora.csv"), log);
}

TEST_F(Boveda, ALogThatCouldNotBeWrittenIsReported) {
    // A directory under the log's name makes it impossible to open as a file, while the rest of
    // the vault stays writable.
    fs::create_directories(vault / "_bitacora.csv");
    RunResult r = quelmora({"--boveda", vault.string(), "--aplicar", lote.cuenta_c});
    // The statement is filed all the same; the status and the error line tell the user that the
    // log lacks it.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("  • 1 clasificado(s)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Se registró"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("[ERROR] No se pudo registrar lo archivado en _bitacora.csv: "), std::string::npos) << r.err;
}

TEST_F(Boveda, FolderModeNamesTheFolderHoweverThePathWasTyped) {
    const fs::path acme = dir.root() / "ACME SA";
    fs::create_directories(acme);
    fs::copy_file(lote.cuenta_c, acme / "e.pdf");
    // Neither "." nor the bare "e.pdf" contains the folder's name, so it can come only from the
    // resolved path.
    for (const std::string entrada : {".", "e.pdf", "./e.pdf", "../ACME SA/e.pdf"}) {
        // The shell is there to change the working directory of the child alone. The paths travel
        // as positional parameters, with "sh" filling $0, so the space in "ACME SA" needs no
        // further quoting.
        RunResult r = testing::run_process({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" --boveda ../B --cliente-modo carpeta \"$3\"",
                                            "sh", acme.string(), QUELMORA_BINARY, entrada});
        EXPECT_EQ(r.status, 0) << r.err;
        const auto plan = plan_lines(r.out);
        ASSERT_EQ(plan.size(), 1u) << r.out;
        EXPECT_TRUE(plan[0].starts_with("e.pdf | ACME SA | BBVA | ")) << entrada << ": " << plan[0];
    }
}

TEST_F(Boveda, FolderNamesThatAreNotUtf8AreKeptByteForByte) {
    const std::string raro = "\xE9t\xE9";  // "été" written in Latin-1
    const fs::path carpeta = dir.root() / raro;
    fs::create_directories(carpeta);
    fs::copy_file(lote.cuenta_c, carpeta / "e.pdf");
    RunResult r = quelmora({"--boveda", vault.string(), "--cliente-modo", "carpeta", "--aplicar", carpeta.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // On disk the folder and the file name carry the original bytes, while the screen and the log,
    // which must remain valid UTF-8, show each such byte as a \xE9 escape.
    EXPECT_TRUE(fs::exists(vault / raro / "2026/06 Junio/BBVA" / ("2026-06 BBVA 0333333333 - " + raro + ".pdf")));
    EXPECT_TRUE(valid_utf8(r.out));
    EXPECT_NE(r.out.find("e.pdf | \\xE9t\\xE9 | BBVA"), std::string::npos) << r.out;
    const std::string log = read(vault / "_bitacora.csv");
    EXPECT_TRUE(valid_utf8(log));
    EXPECT_NE(log.find(";copiar;\\xE9t\\xE9;BBVA;2026-06;0333333333;"), std::string::npos) << log;
}

TEST_F(Boveda, NamesThatDifferOnlyInLetterCaseAreBothFiled) {
    const fs::path carpeta = dir.root() / "mayusculas";
    // Different months keep the two statements from being duplicates of each other, so the letter
    // case of the names is the only thing that could merge them. The test needs a file system that
    // tells the two names apart.
    fixtures::write_bbva_mes((carpeta / "Estado.pdf").string(), "0444444444", 5, "ANA LOPEZ MARTINEZ");
    fixtures::write_bbva_mes((carpeta / "estado.pdf").string(), "0444444444", 6, "ANA LOPEZ MARTINEZ");
    RunResult r = quelmora({"--boveda", vault.string(), "--cliente-modo", "titular", carpeta.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto plan = plan_lines(r.out);
    ASSERT_EQ(plan.size(), 2u) << r.out;
    EXPECT_TRUE(plan[0].starts_with("Estado.pdf | ")) << plan[0];
    EXPECT_TRUE(plan[1].starts_with("estado.pdf | ")) << plan[1];
}

// BanBajío and Scotiabank both print eleven-digit account numbers; the same number at
// two banks is two accounts to ask for, and one client in the catalogue.
TEST_F(Boveda, PendingAccountsOfTwoBanksWithOneNumberAreListedApart) {
    const fs::path carpeta = dir.root() / "dos bancos";
    fixtures::write_bbva_mes((carpeta / "bbva.pdf").string(), "01234567890", 6, "ANA LOPEZ MARTINEZ");
    fixtures::write_bbva_mes((carpeta / "bbva julio.pdf").string(), "01234567890", 7, "ANA LOPEZ MARTINEZ");
    fixtures::ScotiaCuenta scotia;  // account 01234567890
    fixtures::write_scotia_cuenta(scotia, (carpeta / "scotia.pdf").string());
    RunResult r = quelmora({"--boveda", vault.string(), carpeta.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // Entries are grouped by bank and number together: 2 files for BBVA and 1 for Scotiabank, each
    // with its own holder. Each entry warns about the other bank, because the catalogue is keyed
    // by number alone and one assignment would apply to both.
    EXPECT_NE(r.out.find("⚠ 2 cuenta(s) sin cliente en el catálogo\n"
                         "  01234567890 (BBVA): 2 archivo(s), se archiva como ANA LOPEZ MARTINEZ\n"
                         "    ⚠ El mismo número de cuenta aparece en Scotiabank: el cliente que se le asigne valdrá "
                         "para ambos bancos.\n"
                         "  01234567890 (Scotiabank): 1 archivo(s), se archiva como COMERCIALIZADORA DEL SURESTE SA "
                         "DE CV\n"
                         "    ⚠ El mismo número de cuenta aparece en BBVA: el cliente que se le asigne valdrá para "
                         "ambos bancos.\n"),
              std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace quelmora
