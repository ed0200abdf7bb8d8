// Filing from the command line, run as a user runs it: the real executable
// with --boveda over a month-end batch, a dry run that changes nothing, a copy,
// a second look that finds every file already filed, and a move.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/vault_batch.h"

namespace quelmora {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using testing::TempDir;

RunResult quelmora(std::vector<std::string> args) {
    args.insert(args.begin(), QUELMORA_BINARY);
    return testing::run_process(args);
}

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
        if (e.is_regular_file())
            line += " " + std::to_string(e.file_size()) + " " +
                    std::to_string(fs::last_write_time(e.path()).time_since_epoch().count()) + " " +
                    std::to_string(std::hash<std::string>{}(read(e.path())));
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The plan lines: "  archivo | cliente | banco | cuenta | periodo | destino | estado".
std::vector<std::string> plan_lines(const std::string& out) {
    std::vector<std::string> plan;
    for (const auto& l : lines(out))
        if (l.starts_with("  ") && l.find(" | ") != std::string::npos) plan.push_back(l.substr(2));
    return plan;
}

class Boveda : public ::testing::Test {
protected:
    TempDir dir;
    fixtures::VaultBatch lote = fixtures::write_vault_batch(dir.path("entrada"));
    fs::path vault = dir.root() / "boveda";

    std::vector<std::string> args(std::vector<std::string> extra) {
        std::vector<std::string> a = {"--boveda", vault.string(), "-j", "2"};
        a.insert(a.end(), extra.begin(), extra.end());
        a.push_back((dir.root() / "entrada").string());
        return a;
    }
};

TEST_F(Boveda, DryRunPrintsThePlanAndChangesNothing) {
    const auto before = listing(dir.root());
    RunResult r = quelmora(args({}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(dir.root()), before);
    EXPECT_FALSE(fs::exists(vault));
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
    EXPECT_NE(r.out.find("\n5 archivo(s) por clasificar · 0 ya estaban en la bóveda · 1 sin clasificar (van a "
                         "'_SIN CLASIFICAR')\n⚠ 3 cuenta(s) sin cliente en el catálogo\n  0111111111 (BBVA): 3 "
                         "archivo(s), se archiva como " + sugerido + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nVista previa: no se copió ni movió ningún archivo (usa --aplicar para clasificar).\n"),
              std::string::npos);
    EXPECT_NE(r.err.find("ESCANEADO escaneo.pdf: sin capa de texto, requiere OCR"), std::string::npos) << r.err;
}

TEST_F(Boveda, CopyThenEverythingIsADuplicateThenMoveIntoAnotherScheme) {
    // The catalogue of the vault names one client; a fixed scheme by its levels.
    fs::create_directories(vault);
    std::ofstream(vault / "_clientes.json") << R"({"cuentas": {"0111111111": "Ópticas del Norte"}, "version": 1})";
    RunResult copia = quelmora(args({"--aplicar"}));
    ASSERT_EQ(copia.status, 0) << copia.err;
    EXPECT_NE(copia.out.find("\nBóveda: " + vault.string() +
                             "\n  • 5 clasificado(s)\n  • 1 en '_SIN CLASIFICAR' (escaneados o banco no reconocido)\n"
                             "  • 0 omitido(s) por estar ya en la bóveda\n  • 0 con error\n"
                             "Se registró el detalle en _bitacora.csv.\n"),
              std::string::npos)
        << copia.out;
    EXPECT_NE(copia.out.find("⚠ 2 cuenta(s) sin cliente en el catálogo"), std::string::npos);
    for (const auto& p : lote.todos()) EXPECT_TRUE(fs::exists(p)) << p;
    const fs::path abril = vault / "Ópticas del Norte/2026/04 Abril/BBVA/2026-04 BBVA 0111111111 - Ópticas del Norte.pdf";
    EXPECT_EQ(read(abril), read(lote.cuenta_a[0]));
    const auto bitacora = lines(read(vault / "_bitacora.csv"));
    ASSERT_EQ(bitacora.size(), 7u);
    EXPECT_EQ(bitacora[0], "\xEF\xBB\xBF" "Fecha;Accion;Cliente;Banco;Periodo;Cuenta;Origen;Destino;Estado\r");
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
    ASSERT_EQ(plan.size(), 6u);
    for (const auto& l : plan) EXPECT_NE(l.find(" | duplicado"), std::string::npos) << l;
    EXPECT_NE(otra.out.find("\n0 archivo(s) por clasificar · 6 ya estaban en la bóveda · 0 sin clasificar"),
              std::string::npos);

    // Moved into another scheme: each source goes only once its destination is whole.
    // May's folder is blocked by a file, so that statement fails and stays where it was.
    fs::create_directories(vault / "2026");
    std::ofstream(vault / "2026" / "05 Mayo") << "no es una carpeta";
    std::map<std::string, std::string> contenido;
    for (const auto& p : lote.todos()) contenido[p] = read(p);
    RunResult mover = quelmora(args({"--esquema", "anio/mes/cliente/banco", "--mover", "--aplicar"}));
    EXPECT_EQ(mover.status, 1);
    EXPECT_NE(mover.err.find("[ERROR] bbva a 05.pdf: "), std::string::npos) << mover.err;
    EXPECT_NE(mover.out.find("  • 4 clasificado(s)\n  • 0 en '_SIN CLASIFICAR' (escaneados o banco no reconocido)\n"
                             "  • 1 omitido(s) por estar ya en la bóveda\n  • 1 con error\n"),
              std::string::npos)
        << mover.out;
    for (const auto& p : lote.todos())
        EXPECT_EQ(fs::exists(p), p == lote.escaneo || p == lote.cuenta_a[1]) << p;
    EXPECT_EQ(read(vault / "2026/06 Junio/ANA LOPEZ MARTINEZ/BBVA/2026-06 BBVA 0333333333 - ANA LOPEZ MARTINEZ.pdf"),
              contenido[lote.cuenta_c]);
    EXPECT_EQ(read(vault / "2026/04 Abril/Ópticas del Norte/BBVA/2026-04 BBVA 0111111111 - Ópticas del Norte.pdf"),
              contenido[lote.cuenta_a[0]]);
    const auto despues = lines(read(vault / "_bitacora.csv"));
    ASSERT_EQ(despues.size(), 11u);
    for (std::size_t i = 7; i < despues.size(); ++i) EXPECT_NE(despues[i].find(";mover;"), std::string::npos);
}

TEST_F(Boveda, SchemesAndClientModesByName) {
    struct Caso {
        std::vector<std::string> extra;
        std::string primera;  // the first plan line
    };
    const std::string a = "bbva a 04.pdf | ";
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
        ASSERT_FALSE(plan.empty()) << r.out;
        EXPECT_EQ(plan[0], c.primera);
    }
    EXPECT_FALSE(fs::exists(vault));
}

TEST_F(Boveda, UsageErrors) {
    struct Caso {
        std::vector<std::string> argv;
        std::string mensaje;
    };
    const std::string pdf = lote.cuenta_c;
    const std::string raiz = vault.string();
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
        EXPECT_EQ(r.status, 2) << c.mensaje;
        EXPECT_TRUE(r.err.ends_with("quelmora: error: " + c.mensaje + "\n")) << r.err;
        EXPECT_EQ(r.out, "") << c.mensaje;
    }
    EXPECT_FALSE(fs::exists(vault));
    EXPECT_FALSE(fs::exists("x.xlsx"));
}

TEST_F(Boveda, HelpDescribesTheVaultOptions) {
    RunResult r = quelmora({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* s : {"[--boveda RAIZ] [--esquema NOMBRE] [--sin-renombrar]", "  --boveda RAIZ ",
                          "  --aplicar ", "  --cliente-modo CODIGO\n", "  --mover "})
        EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

}  // namespace
}  // namespace quelmora
