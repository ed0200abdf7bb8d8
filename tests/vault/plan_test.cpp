// Classification plan: names, client criteria, folder schemes, fallbacks and collisions.
#include "vault/plan.h"

#include <gtest/gtest.h>

#include "core/unicode.h"
#include "vault_fixtures.h"

namespace quelmora::vault {
namespace {

using namespace testing;

// The table runs from plain names through forbidden characters, empty results and cuts to reserved
// device names and foreign bytes. One call must do it all, since its result is used directly as a
// file or folder name.
TEST(Sanitizar, GivesAUsableWindowsName) {
    struct Case {
        std::string in;
        std::size_t max_len;
        std::string out;
    };
    // Ñ takes two bytes in UTF-8, so these 100 characters fill 200 bytes, and the expected cut to
    // 80 characters keeps the first 160.
    const std::string enie_100 = [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "Ñ";
        return s;
    }();
    // Forbidden and control characters become blanks, runs of blanks shrink to one, and blanks and
    // dots go from both ends; if nothing is left, the result is SIN NOMBRE. With a limit of 5,
    // "abc. def" is first cut to "abc. " and only then trimmed to "abc", so the trimming has to be
    // repeated after the cut.
    const std::vector<Case> cases = {
        {"ACME", 80, "ACME"},
        {"Peña & Hijos", 80, "Peña & Hijos"},
        {"a<b>c:d\"e/f\\g|h?i*j", 80, "a b c d e f g h i j"},
        {"x\x01y\x1fz\tw", 80, "x y z w"},
        {"  ..Grupo \n Norte.. ", 80, "Grupo Norte"},
        {"", 80, "SIN NOMBRE"},
        {" . . ", 80, "SIN NOMBRE"},
        {"<>|", 80, "SIN NOMBRE"},
        {enie_100, 80, enie_100.substr(0, 160)},  // 80 code points, not 80 bytes
        {"abc. def", 5, "abc"},                   // cut, then blanks and dots trimmed again
        // Device names Windows will not create (or silently swallows).
        {"NUL", 80, "_NUL"},
        {"com1", 80, "_com1"},
        {"Con.pdf", 80, "_Con.pdf"},
        {"CONSULTORES", 80, "CONSULTORES"},
        // Bytes that are not UTF-8 (a folder named in another code page) are kept, one character each.
        {"\xE9t\xE9", 80, "\xE9t\xE9"},
        {" \xE9:\xE9  x\xFF. ", 80, "\xE9 \xE9 x\xFF"},
        {"a\xE9\xE9\xE9", 2, "a\xE9"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizar(c.in, c.max_len), c.out) << c.in;
}

TEST(TitularUtil, KeepsFillerAndAliasesOut) {
    // The pairs mark the limits. "AB CD EFG" passes but "AB CD EF GH" does not, although it has
    // more letters: none of its words is longer than two. A repeated word rejects the name even
    // beside a good surname, and the repetition is found whatever the case of the letters.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"ANA LOPEZ", true},
        {"José Pérez Ruiz", true},
        {"ÑÑÑÑ", true},
        {"AB CD EFG", true},
        {std::nullopt, false},
        {"ANA", false},
        {"  ÑU  ", false},
        {"1234 5678", false},
        {"N A N A N A", false},
        {"AB CD EF GH", false},
        {"AHORRO AHORRO 01", false},
        {"MARIA MARIA LOPEZ", false},
        {"Maria maria MARIA", false},
    };
    for (const auto& [titular, util] : cases) EXPECT_EQ(titular_util(titular), util) << titular.value_or("(ninguno)");
}

TEST(ClienteDe, FollowsTheChosenCriterion) {
    Statement stmt = statement("BBVA", "Servicios Ópticos, S.A. de C.V.", ymd(2024, 5, 31), "0123 456");
    // This holder is filler that titular_util rejects, so no name can be suggested from it and the
    // client falls back to SIN CLIENTE.
    Statement relleno = statement("BBVA", "N A N A N A", ymd(2024, 5, 31), "0123 456");
    // The key has no blank while the account in the first case is "0123 456", so the lookup must
    // ignore blanks. An entry with an empty name counts as no entry.
    const MapaClientes catalogo = {{"0123456", "Cliente: Catálogo"}, {"777", ""}};
    const std::string sugerido = "SERVICIOS OPTICOS SA DE CV";
    // After the statement, the fields follow the order of the arguments of cliente_de, then come
    // the two expected results. The statement is a pointer because the rows share the two objects
    // above, which must outlive the table.
    struct Case {
        const Statement* stmt;
        std::string modo;
        std::string origen;
        std::optional<std::string> fijo;
        std::optional<MapaClientes> catalogo;
        std::string cuenta;
        std::string cliente;
        bool pendiente;
    };
    // Only the catalogue mode can leave a client pending: the holder's name is then a suggestion,
    // while the same name in holder mode is final. An unknown mode acts like the holder mode.
    // Catalogue, fixed and folder names keep their case and accents and lose only forbidden
    // characters; the holder's name is also put in capitals without accents. A file directly under
    // the root has no folder to name a client.
    const std::vector<Case> cases = {
        {&stmt, "catalogo", "/x/e.pdf", std::nullopt, catalogo, "0123 456", "Cliente Catálogo", false},
        {&stmt, "catalogo", "/x/e.pdf", std::nullopt, catalogo, "999", sugerido, true},
        {&stmt, "catalogo", "/x/e.pdf", std::nullopt, catalogo, "777", sugerido, true},  // empty name
        {&stmt, "catalogo", "/x/e.pdf", std::nullopt, std::nullopt, "0123456", sugerido, true},
        {&relleno, "catalogo", "/x/e.pdf", std::nullopt, catalogo, "999", "SIN CLIENTE", true},
        {&stmt, "titular", "/x/e.pdf", std::nullopt, catalogo, "0123456", sugerido, false},
        {&relleno, "titular", "/x/e.pdf", std::nullopt, catalogo, "0123456", "SIN CLIENTE", false},
        {&stmt, "fijo", "/x/e.pdf", "  Mi: Cliente ", catalogo, "0123456", "Mi Cliente", false},
        {&stmt, "fijo", "/x/e.pdf", "", catalogo, "0123456", "SIN CLIENTE", false},
        {&stmt, "fijo", "/x/e.pdf", std::nullopt, catalogo, "0123456", "SIN CLIENTE", false},
        {&stmt, "carpeta", "C:/Clientes/ACME/estado.pdf", std::nullopt, catalogo, "0123456", "ACME", false},
        {&stmt, "carpeta", "/estado.pdf", std::nullopt, catalogo, "0123456", "SIN CLIENTE", false},
        {&stmt, "otro", "/x/e.pdf", std::nullopt, catalogo, "0123456", sugerido, false},
    };
    for (const auto& c : cases) {
        auto [cliente, pendiente] = cliente_de(*c.stmt, c.modo, to_path(c.origen), c.fijo, c.catalogo, c.cuenta);
        EXPECT_EQ(cliente, c.cliente) << c.modo << " " << c.cuenta;
        EXPECT_EQ(pendiente, c.pendiente) << c.modo << " " << c.cuenta;
    }
}

TEST(NombreEstandar, JoinsTheKnownPartsAndTheClient) {
    struct Case {
        std::string cliente, banco;
        std::optional<Date> periodo;
        std::string cuenta, nombre;
    };
    // An absent part takes its blank with it, and the dash appears only when something stands
    // before the client. In the last row "2023-12 Nu - " takes 13 characters and 107 of the 200 C
    // remain, which makes 120 before the extension.
    const std::vector<Case> cases = {
        {"SERVICIOS OPTICOS SA DE CV", "BBVA", ymd(2024, 5, 31), "0123456789",
         "2024-05 BBVA 0123456789 - SERVICIOS OPTICOS SA DE CV.pdf"},
        {"SIN CLIENTE", "Banorte", std::nullopt, "", "Banorte - SIN CLIENTE.pdf"},
        {"ACME", "", std::nullopt, "", "ACME.pdf"},
        {"ACME", "", ymd(2024, 1, 1), "", "2024-01 - ACME.pdf"},
        {"ACME", "Banco/X", std::nullopt, "12-34", "Banco X 12-34 - ACME.pdf"},
        {std::string(200, 'C'), "Nu", ymd(2023, 12, 1), "", "2023-12 Nu - " + std::string(107, 'C') + ".pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(nombre_estandar(c.cliente, c.banco, c.periodo, c.cuenta), c.nombre) << c.nombre;
}

TEST(ClienteModos, LabelsAndCodesInSelectorOrder) {
    // Compared as an ordered list, so moving an entry fails just like changing a label. The second
    // of each pair is the code that cliente_de receives as its mode.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Catálogo de cuentas (recomendado)", "catalogo"},
        {"Titular del estado de cuenta", "titular"},
        {"Nombre de la carpeta donde está el PDF", "carpeta"},
        {"Texto fijo para todo el lote", "fijo"},
    };
    EXPECT_EQ(CLIENTE_MODOS, expected);
    EXPECT_EQ(CLIENTE_MODO_DEFAULT, "catalogo");
}

TEST(VaultRoot, IsAnAbsoluteFolderNamedAfterTheProduct) {
    // An absolute root does not change with the working folder of the process. Of the rest only
    // the last two names are checked, leaving open where the system puts them.
    EXPECT_TRUE(VAULT_ROOT.is_absolute());
    EXPECT_EQ(path_text(VAULT_ROOT.filename()), "Estados de Cuenta");
    EXPECT_EQ(path_text(VAULT_ROOT.parent_path().filename()), "Quelmora");
}

TEST(ClienteDe, FolderModeNamesTheFolderTheFileLiesInHoweverItsPathWasWritten) {
    Statement stmt = statement("BBVA", "Ana López", ymd(2024, 5, 31), "1");
    ScratchDir dir;
    fs::create_directories(dir / "ACME SA/sub");
    // Relative paths are resolved against the working folder, so the test has to move into "ACME
    // SA" and remember where it was.
    const fs::path antes = fs::current_path();
    fs::current_path(dir / "ACME SA");
    // Taking the text before the last slash would give "..", "." or nothing for several of these,
    // so the path must be made absolute and its dots resolved first. "Otro" is never created, so
    // the answer cannot depend on the folder being there.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"e.pdf", "ACME SA"},        {"./e.pdf", "ACME SA"},        {"../ACME SA/e.pdf", "ACME SA"},
        {"sub/../e.pdf", "ACME SA"}, {"./sub/.././e.pdf", "ACME SA"}, {"sub/e.pdf", "sub"},
        {"sub/./e.pdf", "sub"},      {"../Otro/e.pdf", "Otro"},
    };
    for (const auto& [origen, cliente] : cases)
        EXPECT_EQ(cliente_de(stmt, "carpeta", to_path(origen), std::nullopt, std::nullopt, "1").first, cliente) << origen;
    // The working folder belongs to the whole process and must be put back for the tests that
    // follow. The checks above are EXPECT rather than ASSERT, so a failed one does not skip this
    // line.
    fs::current_path(antes);
}

// Keeps the sources under `entrada` and the vault under `boveda`, both in one scratch folder, so
// that a test can fill or clear the vault without touching its PDFs.
class Plan : public ::testing::Test {
protected:
    ScratchDir dir;
    // Only names the folder. Nothing creates it until a test files something there, so by default
    // the destinations are free.
    fs::path root() const { return dir.path() / "boveda"; }
    // The tag decides the content: equal tags give identical files, which the plan treats as
    // duplicates, and different tags give different ones. Calling it again with the same `rel`
    // rewrites that file.
    fs::path pdf(const std::string& rel, const std::string& tag) {
        fs::path p = dir / ("entrada/" + rel);
        write_file(p, dummy_pdf(tag));
        return p;
    }
    // Reads `destino` without checking it, so it suits only entries that have a destination.
    std::string rel(const PlanEntry& e) const { return path_text(fs::relative(*e.destino, root())); }
};

TEST_F(Plan, SchemesInSelectorOrderPlaceTheLevels) {
    auto r = converted(pdf("a.pdf", "a"), statement("BBVA", "Ana López", ymd(2024, 5, 31), "0123 456"));
    // The account loses its blank and the holder becomes ANA LOPEZ. The name is the same under
    // each scheme, since a scheme decides only the folders; the leading slash lets it be joined to
    // them.
    const std::string nombre = "/2024-05 BBVA 0123456 - ANA LOPEZ.pdf";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Cliente / Año / Mes / Banco", "ANA LOPEZ/2024/05 Mayo/BBVA"},
        {"Cliente / Banco / Año / Mes", "ANA LOPEZ/BBVA/2024/05 Mayo"},
        {"Cliente / Año / Mes", "ANA LOPEZ/2024/05 Mayo"},
        {"Banco / Cliente / Año / Mes", "BBVA/ANA LOPEZ/2024/05 Mayo"},
        {"Cliente / Banco / Cuenta / Año", "ANA LOPEZ/BBVA/0123456/2024"},
        {"Año / Mes / Cliente / Banco", "2024/05 Mayo/ANA LOPEZ/BBVA"},
    };
    // Fatal, because the loop uses one index for both lists and would otherwise read past the
    // shorter one.
    ASSERT_EQ(ESQUEMAS.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(ESQUEMAS[i].first, cases[i].first);
        // The same PDF can be planned again and again on one root: planning files nothing, so the
        // name is still free each time.
        auto plan = build_plan({r}, root(), cases[i].first, true, "titular");
        EXPECT_EQ(rel(plan[0]), cases[i].second + nombre);
    }
    EXPECT_EQ(ESQUEMA_DEFAULT, cases[0].first);
    // An unknown scheme name is no error; it gives the same place as the default one.
    EXPECT_EQ(rel(build_plan({r}, root(), "No existe", true, "titular")[0]), cases[0].second + nombre);
}

TEST_F(Plan, ConvertedEntryCarriesItsFields) {
    auto r = converted(pdf("a.pdf", "a"), statement("BBVA", "Ana López", ymd(2024, 5, 31), "0123 456"));
    // The catalogue is given but empty, so the account is not found: the holder's name fills the
    // client and the entry is marked as pending.
    auto e = build_plan({r}, root(), ESQUEMA_DEFAULT, true, "catalogo", std::nullopt, MapaClientes{})[0];
    EXPECT_EQ(e.origen, to_path(r.pdf));
    EXPECT_EQ(e.cliente, "ANA LOPEZ");
    EXPECT_EQ(e.banco, "BBVA");
    EXPECT_EQ(e.periodo, "2024-05");
    EXPECT_EQ(e.cuenta, "0123456");
    EXPECT_EQ(e.estado, "nuevo");
    EXPECT_EQ(e.detalle, "");
    EXPECT_TRUE(e.cliente_pendiente);
}

TEST_F(Plan, MissingPeriodAccountAndBankFallBack) {
    // No bank, no period and no account, only a holder to name the client.
    Statement s = statement("", "Ana López", std::nullopt, std::nullopt);
    auto r = converted(pdf("a.pdf", "a"), s);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Cliente / Año / Mes / Banco", "ANA LOPEZ/SIN PERIODO/SIN PERIODO/BANCO DESCONOCIDO/ANA LOPEZ.pdf"},
        {"Cliente / Banco / Cuenta / Año", "ANA LOPEZ/BANCO DESCONOCIDO/SIN CUENTA/SIN PERIODO/ANA LOPEZ.pdf"},
    };
    // The folder levels get a placeholder, so the depth of the scheme is kept, while the file name
    // simply leaves the missing parts out. The fields of the entry stay empty as well: the
    // placeholders exist only in the path.
    for (const auto& [esquema, destino] : cases) {
        auto plan = build_plan({r}, root(), esquema);
        EXPECT_EQ(rel(plan[0]), destino);
        EXPECT_EQ(plan[0].periodo, "");
        EXPECT_EQ(plan[0].cuenta, "");
        EXPECT_TRUE(plan[0].cliente_pendiente);
        EXPECT_TRUE(cuentas_pendientes(plan).empty()) << "an entry without account cannot be catalogued";
    }
}

TEST_F(Plan, PeriodDateAndAccountComeFromTheFirstUsableField) {
    // Starts from a statement without dates or account number and applies the row's change, so a
    // row shows only the fields it is about. The statement still has one account, which the rows
    // reach as cuentas[0].
    auto with = [](auto change) {
        Statement s = statement("Nu", "Ana López", std::nullopt, std::nullopt);
        change(s);
        return s;
    };
    struct Case {
        Statement stmt;
        std::string periodo, cuenta;
    };
    const std::vector<Case> cases = {
        {with([](Statement& s) { s.periodo_fin = ymd(2024, 3, 31), s.fecha_corte = ymd(2024, 4, 2); }), "2024-03", ""},
        {with([](Statement& s) { s.fecha_corte = ymd(2024, 4, 2), s.periodo_inicio = ymd(2024, 2, 1); }), "2024-04", ""},
        {with([](Statement& s) { s.periodo_inicio = ymd(2024, 2, 1); }), "2024-02", ""},
        // A CLABE on the first account wins over a number on a later one.
        {with([](Statement& s) {
             // Printed in groups of four, the number is stored without its blanks, as 18 digits in
             // a row.
             s.cuentas[0].clabe = "0121 8000 1234 5678 90";
             s.cuentas.push_back(account("999"));
         }),
         "", "012180001234567890"},
        {with([](Statement& s) {
             // A number made only of blanks counts as missing, so the search goes on to the next
             // account and "12 34" becomes 1234.
             s.cuentas[0].numero_cuenta = " ";
             s.cuentas.push_back(account("12 34"));
         }),
         "", "1234"},
        {with([](Statement& s) { s.cuentas[0].numero_cuenta = "12-34\u00A05"; }), "", "12-345"},
    };
    for (const auto& c : cases) {
        // The rows can share one source path, since only the statement differs and the vault stays
        // empty between them.
        auto e = build_plan({converted(pdf("a.pdf", "a"), c.stmt)}, root())[0];
        EXPECT_EQ(e.periodo, c.periodo);
        EXPECT_EQ(e.cuenta, c.cuenta);
    }
}

TEST_F(Plan, OwnNameKeptWithoutRenamingAndLongNamesCut) {
    auto r = converted(pdf("estado mayo.pdf", "a"), statement("BBVA", "Ana López", ymd(2024, 5, 31), "1"));
    // With renaming off the scheme still chooses the folders; only the last part of the path keeps
    // the source's own name.
    EXPECT_EQ(rel(build_plan({r}, root(), ESQUEMA_DEFAULT, false, "titular")[0]),
              "ANA LOPEZ/2024/05 Mayo/BBVA/estado mayo.pdf");

    // The client is cut to 80 characters once, and both the folder and the file name use the cut
    // form. The name then has 17 + 80 = 97 characters before the extension, under its own limit of
    // 120, so it is not cut again.
    auto largo = build_plan({r}, root(), "Cliente / Año / Mes", true, "fijo", std::string(100, 'X'))[0];
    EXPECT_EQ(largo.cliente, std::string(80, 'X'));
    EXPECT_EQ(rel(largo), std::string(80, 'X') + "/2024/05 Mayo/2024-05 BBVA 1 - " + std::string(80, 'X') + ".pdf");
}

TEST_F(Plan, SameDestinationTwiceInOneBatchIsNumberedIgnoringCase) {
    Statement s = statement("BBVA", "Ana López", ymd(2024, 5, 31), "1");
    Statement otra_grafia = s;
    // The bank differs only in case. Windows would see both names as one file, so the third PDF
    // must take (3), while its name keeps the spelling of its own statement.
    otra_grafia.banco = "Bbva";
    // The three tags differ, so these are different documents that want the same name. With equal
    // bytes the later ones would come out as duplicates instead of being numbered. The vault is
    // empty, so the clash comes only from the batch itself.
    auto plan = build_plan({converted(pdf("a.pdf", "a"), s), converted(pdf("b.pdf", "b"), s),
                            converted(pdf("c.pdf", "c"), otra_grafia)},
                           root(), "Cliente / Año / Mes", true, "titular");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"nuevo", "ANA LOPEZ/2024/05 Mayo/2024-05 BBVA 1 - ANA LOPEZ.pdf"},
        {"renombrado", "ANA LOPEZ/2024/05 Mayo/2024-05 BBVA 1 - ANA LOPEZ (2).pdf"},
        {"renombrado", "ANA LOPEZ/2024/05 Mayo/2024-05 Bbva 1 - ANA LOPEZ (3).pdf"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(plan[i].estado, expected[i].first);
        EXPECT_EQ(rel(plan[i]), expected[i].second);
    }
    EXPECT_EQ(plan[1].detalle, "Ya existía otro archivo con ese nombre");
}

TEST_F(Plan, ExistingDestinationIsComparedByDigest) {
    const std::string base = "ANA LOPEZ/2024/05 Mayo/2024-05 BBVA 1 - ANA LOPEZ";
    // `prepare` receives the unnumbered destination and the bytes of the source, and puts the
    // vault in the state the case needs. Of the detail only the beginning is compared, because the
    // text after it may come from the system.
    struct Case {
        std::string name;
        std::function<void(const fs::path& dest, const std::string& source_bytes)> prepare;
        std::string estado, destino, detalle_prefix;
    };
    // Builds the names the plan gives to later versions, which start at (2); the plain name counts
    // as the first.
    auto numbered = [&](int i) { return root() / to_path(base + " (" + std::to_string(i) + ").pdf"); };
    // An identical file wins over a free number: with a different file at the plain name and the
    // same bytes at (7), the result is a duplicate of (7) although (2) is free. So the search must
    // look at the existing versions and not stop at the first gap. Only when none matches does the
    // PDF get a new number.
    const std::vector<Case> cases = {
        {"different file", [](const fs::path& d, const std::string&) { write_file(d, "otro"); }, "renombrado",
         base + " (2).pdf", "Ya existía otro archivo con ese nombre"},
        {"identical file", [](const fs::path& d, const std::string& b) { write_file(d, b); }, "duplicado",
         base + ".pdf", "Ya está en la bóveda (idéntico)"},
        // Filed before while another file held the name: the same statement, not a new one.
        {"identical copy under a number",
         [&](const fs::path& d, const std::string& b) {
             write_file(d, "otro");
             write_file(numbered(2), "otro más");
             write_file(numbered(3), b);
         },
         "duplicado", base + " (3).pdf", "Ya está en la bóveda (idéntico)"},
        {"identical copy under a number past a gap",
         [&](const fs::path& d, const std::string& b) {
             write_file(d, "otro");
             write_file(numbered(7), b);
         },
         "duplicado", base + " (7).pdf", "Ya está en la bóveda (idéntico)"},
        {"numbered versions that differ",
         [&](const fs::path& d, const std::string&) {
             write_file(d, "otro");
             write_file(numbered(2), "otro más");
             // A folder cannot be compared but still occupies its number, so with (2) different
             // and (3) a folder the new file goes to (4). At the plain name, in the next case, a
             // folder is an error instead.
             fs::create_directories(numbered(3));
         },
         "renombrado", base + " (4).pdf", "Ya existía otro archivo con ese nombre"},
        {"folder in the way", [](const fs::path& d, const std::string&) { fs::create_directories(d); }, "error",
         base + ".pdf", "No se pudo comparar: "},
        {"every number taken",
         [&](const fs::path& d, const std::string&) {
             write_file(d, "otro");
             // Fills the numbers 2 to 999, the last one the plan tries. The entry then becomes an
             // error and still shows the plain destination.
             for (int i = 2; i <= 999; ++i) write_file(numbered(i), "otro");
         },
         "error", base + ".pdf", "Demasiadas versiones con el mismo nombre"},
    };
    for (const auto& c : cases) {
        // Files left by the previous case would change the comparison, so the vault is cleared
        // first; the sources lie outside it.
        fs::remove_all(root());
        auto r = converted(pdf("a.pdf", "a"), statement("BBVA", "Ana López", ymd(2024, 5, 31), "1"));
        // The source has to exist before this point, because its bytes are what some cases file as
        // the identical copy.
        c.prepare(root() / to_path(base + ".pdf"), read_file(to_path(r.pdf)));
        auto e = build_plan({r}, root(), "Cliente / Año / Mes", true, "titular")[0];
        EXPECT_EQ(e.estado, c.estado) << c.name;
        EXPECT_EQ(path_text(fs::relative(*e.destino, root())), c.destino) << c.name;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // detail begins with the prefix.
        EXPECT_EQ(e.detalle.rfind(c.detalle_prefix, 0), 0u) << c.name << ": " << e.detalle;
    }
}

TEST_F(Plan, UnreadableSourceAgainstAnExistingDestinationIsAnError) {
    // The path is never written: the conversion result is there but the file behind it is gone.
    auto r = converted(dir / "entrada/desaparecido.pdf", statement("BBVA", "Ana López", ymd(2024, 5, 31), "1"));
    // Occupying the destination is what makes the plan compare, and so try to read the missing
    // source.
    write_file(root() / "ANA LOPEZ/2024/05 Mayo/2024-05 BBVA 1 - ANA LOPEZ.pdf", "x");
    auto e = build_plan({r}, root(), "Cliente / Año / Mes", true, "titular")[0];
    EXPECT_EQ(e.estado, "error");
    EXPECT_NE(e.detalle.find("No se pudo comparar: "), std::string::npos);
    // The detail must name the source, since that is the file that failed, and not the one in the
    // vault.
    EXPECT_NE(e.detalle.find("desaparecido.pdf"), std::string::npos) << e.detalle;
}

TEST_F(Plan, UnconvertedPdfsGoUnderTheirOwnNameWithTheReason) {
    struct Case {
        bool scanned;
        std::string error, detalle;
    };
    // For a scan the fixed sentence replaces whatever error came with it. Otherwise the error is
    // shown as it is, and an empty one gets a general text so that the detail is never blank.
    const std::vector<Case> cases = {
        {true, "PDF sin texto", "PDF escaneado sin capa de texto"},
        {false, "ValueError: Banco no reconocido", "ValueError: Banco no reconocido"},
        {false, "", "No se pudo leer"},
    };
    for (const auto& c : cases) {
        auto r = failed(pdf("sub/Estado: raro?.pdf", "x"), c.error, c.scanned);
        auto e = build_plan({r}, root())[0];
        // The name is kept with its colon and question mark: for a PDF that was not converted the
        // source's own name is used without cleaning. The folder it came from is not repeated.
        EXPECT_EQ(rel(e), "_SIN CLASIFICAR/Estado: raro?.pdf");
        EXPECT_EQ(e.estado, "sin clasificar");
        EXPECT_EQ(e.detalle, c.detalle);
        // The joined text is empty only if the four fields are.
        EXPECT_EQ(e.cliente + e.banco + e.periodo + e.cuenta, "");
        EXPECT_FALSE(e.cliente_pendiente);
    }
}

TEST_F(Plan, UnconvertedPdfsCollideLikeTheOthers) {
    auto r = failed(pdf("x.pdf", "x"), "falla");
    write_file(root() / "_SIN CLASIFICAR/x.pdf", "otro contenido");
    // A number does not change the state here: the entry stays "sin clasificar", not "renombrado",
    // and only the detail tells of the clash.
    auto e = build_plan({r, r}, root());
    EXPECT_EQ(rel(e[0]), "_SIN CLASIFICAR/x (2).pdf");
    EXPECT_EQ(e[0].estado, "sin clasificar");
    EXPECT_EQ(e[0].detalle, "Ya existía otro archivo con ese nombre");
    // The same path given twice is one file: filed once.
    EXPECT_EQ(rel(e[1]), "_SIN CLASIFICAR/x (2).pdf");
    EXPECT_EQ(e[1].estado, "duplicado");

    // The file that differed now holds the source's own bytes, so the same plan finds it identical
    // and reports a duplicate instead of a number.
    write_file(root() / "_SIN CLASIFICAR/x.pdf", read_file(to_path(r.pdf)));
    auto d = build_plan({r}, root())[0];
    EXPECT_EQ(d.estado, "duplicado");
    EXPECT_EQ(d.detalle, "Ya está en la bóveda (idéntico)");
}

TEST_F(Plan, PlanningWritesNothing) {
    auto r = converted(pdf("a.pdf", "a"), statement("BBVA", "Ana López", ymd(2024, 5, 31), "1"));
    auto f = failed(pdf("b.pdf", "b"), "falla");
    build_plan({r, f}, root());
    // Even the root folder must not appear just because a plan was made.
    EXPECT_FALSE(fs::exists(root()));
    // The second round has something at the destination, so the plan must also compare contents,
    // and that has to leave no trace either.
    write_file(root() / "ANA LOPEZ/2024/05 Mayo/BBVA/2024-05 BBVA 1 - ANA LOPEZ.pdf", "otro");
    // Taken from the whole scratch folder, so a change to the sources would show as well as one in
    // the vault.
    auto before = tree(dir.path());
    build_plan({r, f}, root());
    EXPECT_EQ(tree(dir.path()), before);
}

TEST_F(Plan, SamePdfGivenTwiceInOneBatchIsFiledOnce) {
    const Statement s = statement("BBVA", "Ana López", ymd(2024, 5, 31), "1");
    const fs::path a = pdf("a.pdf", "a");
    const fs::path copia = pdf("otra carpeta/copia de a.pdf", "a");  // the same bytes under another name
    const fs::path b = pdf("b.pdf", "b");
    const fs::path escaneo = pdf("escaneo.pdf", "e");
    const fs::path escaneo_copia = pdf("escaneo copia.pdf", "e");
    // Nothing is on disk yet, so the duplicates can only be found among the earlier entries of the
    // batch. `b` wants the name of `a` with other bytes and gets (2); the copy and the repeated
    // path both point to the destination of `a`. The scans follow the same rule in their own
    // folder.
    auto plan = build_plan({converted(a, s), converted(b, s), converted(copia, s), converted(a, s),
                            failed(escaneo, "", true), failed(escaneo_copia, "", true)},
                           root(), "Cliente / Año / Mes", true, "titular");
    const std::string nombre = "ANA LOPEZ/2024/05 Mayo/2024-05 BBVA 1 - ANA LOPEZ";
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"nuevo", nombre + ".pdf", ""},
        {"renombrado", nombre + " (2).pdf", "Ya existía otro archivo con ese nombre"},
        {"duplicado", nombre + ".pdf", "Ya está en la bóveda (idéntico)"},
        {"duplicado", nombre + ".pdf", "Ya está en la bóveda (idéntico)"},
        {"sin clasificar", "_SIN CLASIFICAR/escaneo.pdf", "PDF escaneado sin capa de texto"},
        {"duplicado", "_SIN CLASIFICAR/escaneo.pdf", "Ya está en la bóveda (idéntico)"},
    };
    ASSERT_EQ(plan.size(), expected.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(plan[i].estado, std::get<0>(expected[i])) << i;
        EXPECT_EQ(rel(plan[i]), std::get<1>(expected[i])) << i;
        EXPECT_EQ(plan[i].detalle, std::get<2>(expected[i])) << i;
    }
    // A duplicate shares the destination of the first PDF but keeps its own source and client, so
    // the two can still be told apart.
    EXPECT_EQ(plan[2].origen, copia);
    EXPECT_EQ(plan[2].cliente, "ANA LOPEZ");
}

TEST_F(Plan, NamesThatAreNotUtf8KeepTheirBytes) {
    const std::string raro = "\xE9t\xE9";  // "été" written in Latin-1
    auto r = converted(pdf(raro + "/e.pdf", "a"), statement("BBVA", "Ana López", ymd(2024, 5, 31), "1"));
    // Folder mode with renaming off sends such bytes through both routes at once: the parent
    // folder becomes the client, and the path is built from it.
    auto e = build_plan({r}, root(), "Cliente / Año / Mes", false, "carpeta")[0];
    EXPECT_EQ(e.cliente, raro);
    EXPECT_EQ(rel(e), raro + "/2024/05 Mayo/e.pdf");
    auto f = build_plan({failed(pdf(raro + ".pdf", "b"), "falla")}, root())[0];
    EXPECT_EQ(rel(f), "_SIN CLASIFICAR/" + raro + ".pdf");
}

// Names are limited in bytes (255 on Linux); a limit of characters alone lets a name
// of accented or non-Latin characters run past it.
TEST_F(Plan, NamesOverTheFileSystemLimitAreCutAtACharacterBoundary) {
    auto valid_utf8 = [](const std::string& s) { return unicode::encode(unicode::decode(s)) == s; };
    std::string euros, caras;
    for (int i = 0; i < 100; ++i) euros += "€";  // 3 bytes each
    for (int i = 0; i < 80; ++i) caras += "😀";  // 4 bytes each
    // There is no holder in the statement, so the client can come only from the fixed text of each
    // case below.
    auto r = converted(pdf("a.pdf", "a"), statement("BBVA", std::nullopt, ymd(2024, 5, 31), "1"));

    // Eighty characters would need 240 bytes, and with 17 bytes before them and 4 of extension the
    // name would reach 261. The limit leaves 255 - 21 = 234 bytes, which is exactly 78 euro signs.
    auto e = build_plan({r}, root(), "Cliente / Año / Mes", true, "fijo", euros)[0];
    EXPECT_EQ(e.estado, "nuevo") << e.detalle;
    const std::string archivo = path_text(e.destino->filename());
    EXPECT_LE(archivo.size(), 255u);
    // The lower bound catches a cut that takes away more than needed: at three bytes a character,
    // the name must end within a few bytes of the limit.
    EXPECT_GT(archivo.size(), 250u);
    EXPECT_TRUE(archivo.starts_with("2024-05 BBVA 1 - €€€")) << archivo;
    EXPECT_TRUE(archivo.ends_with("€.pdf")) << archivo;
    EXPECT_TRUE(valid_utf8(archivo));
    // Given the whole text, the naming function returns the same name by itself, so the limit in
    // bytes already holds there and not only in the plan.
    EXPECT_EQ(nombre_estandar(euros, "BBVA", ymd(2024, 5, 31), "1"), archivo);

    auto c = build_plan({r}, root(), "Cliente / Año / Mes", true, "fijo", caras)[0];
    EXPECT_EQ(c.estado, "nuevo") << c.detalle;
    // The first part of the relative path is the client's folder under this scheme.
    const std::string carpeta = path_text(fs::relative(*c.destino, root()).begin()->native());
    // Folders obey the same limit: 63 characters of four bytes make 252, and one more would make
    // 256.
    EXPECT_EQ(carpeta, caras.substr(0, 63 * 4));

    // A name at the limit that collides is numbered within it.
    const std::string propio = std::string(251, 'x') + ".pdf";
    // The name has 251 + 4 = 255 bytes, so there is no room for " (2)". Those four bytes are taken
    // from the end of the stem, leaving 247 x and a total of 255 again.
    write_file(root() / to_path("_SIN CLASIFICAR/" + propio), "otro");
    auto f = build_plan({failed(pdf(propio, "f"), "falla")}, root())[0];
    EXPECT_EQ(f.estado, "sin clasificar");
    EXPECT_EQ(f.detalle, "Ya existía otro archivo con ese nombre");
    EXPECT_EQ(rel(f), "_SIN CLASIFICAR/" + std::string(247, 'x') + " (2).pdf");
}

TEST(CuentasPendientes, SameNumberAtTwoBanksIsListedForEachBank) {
    // Builds the few fields that cuentas_pendientes needs, always marked as pending, so only
    // account, bank and client vary.
    auto entry = [](std::string cuenta, std::string banco, std::string cliente) {
        PlanEntry e;
        e.cuenta = std::move(cuenta);
        e.banco = std::move(banco);
        e.cliente = std::move(cliente);
        e.cliente_pendiente = true;
        return e;
    };
    std::vector<PlanEntry> plan = {entry("01234567890", "BanBajío", "A"), entry("0123-4567890", "Scotiabank", "B"),
                                   entry("01234567890", "BanBajío", "A"), entry("555", "Nu", "C")};
    // The hyphen is ignored when numbers are compared, so the first two accounts have the same
    // key, yet each bank keeps its own row with its own client and spelling. The number after the
    // client counts the entries, and the list names the other banks with that account.
    std::vector<CuentaPendiente> expected = {{"01234567890", "BanBajío", "A", 2, {"Scotiabank"}},
                                             {"0123-4567890", "Scotiabank", "B", 1, {"BanBajío"}},
                                             {"555", "Nu", "C", 1, {}}};
    EXPECT_EQ(cuentas_pendientes(plan), expected);
}

TEST(CuentasPendientes, GroupsPendingAccountsByKeyInFirstAppearanceOrder) {
    auto entry = [](std::string cuenta, std::string banco, std::string cliente, bool pendiente) {
        PlanEntry e;
        e.cuenta = std::move(cuenta);
        e.banco = std::move(banco);
        e.cliente = std::move(cliente);
        e.cliente_pendiente = pendiente;
        return e;
    };
    // Three entries must drop out: one that is not pending, one without an account, and "***",
    // which holds nothing to compare by once its marks are ignored.
    std::vector<PlanEntry> plan = {
        entry("0123 456", "BBVA", "A", true), entry("999", "BBVA", "Z", false), entry("", "Nu", "Y", true),
        entry("777", "Nu", "C", true),        entry("0123456", "BBVA", "B", true), entry("***", "Nu", "W", true),
    };
    // "0123 456" and "0123456" are one account, counted twice. The spelling and the client come
    // from the entry seen first, so B does not appear.
    std::vector<CuentaPendiente> expected = {{"0123 456", "BBVA", "A", 2, {}}, {"777", "Nu", "C", 1, {}}};
    EXPECT_EQ(cuentas_pendientes(plan), expected);
}

}  // namespace
}  // namespace quelmora::vault
