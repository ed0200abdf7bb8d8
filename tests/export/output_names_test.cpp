// Workbook names of a run: unique stems kept, collisions told apart by folders.
#include <gtest/gtest.h>

#include <set>

#include "core/unicode.h"
#include "export/output_names.h"
#include "export/xlsx_writer.h"

namespace quelmora {
namespace {

namespace fs = std::filesystem;

// Checks how names are chosen for output workbooks and for the sheets inside them. Lists of PDF
// paths go through rutas_de_salida, whose map is looked up with clave_de_ruta, and sheet titles go
// through safe_sheet_name or a SheetNames object. Expected names are written out in tables, while
// a larger mixed set is checked for distinctness rather than exact names. Order matters in both
// halves, since it helps decide who keeps a name and who gets a number.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// pdf_to_file is a vector, not a map, because the order of the PDFs decides which of two equal
// proposals gets the number.
struct NamingCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> pdf_to_file;  // PDF path -> expected name in O
};

TEST(RutasDeSalida, AssignsDistinctNamesInTheOutputFolder) {
    // 130 letters exceed the limit of 120 by themselves, so the cut drops the whole " - BBVA"
    // part.
    const std::string long_folder = repeat("a", 130);
    // "X - " takes 4 code points, leaving 116 of the 120; each é is two bytes in UTF-8, so a cut
    // by bytes would give a shorter name.
    const std::string e116 = repeat("é", 116);
    const std::vector<NamingCase> cases = {
        {"unique stems keep their name, colliding ones take their folder",
         {{"ClienteA/BBVA.pdf", "ClienteA - BBVA.xlsx"},
          {"ClienteB/BBVA.pdf", "ClienteB - BBVA.xlsx"},
          {"ClienteC/Banorte.pdf", "Banorte.xlsx"}}},
        {"a unique stem is not cleaned", {{"x/Estado: junio.pdf", "Estado: junio.xlsx"}}},
        {"difference at the second level",
         {{"2025/ClienteA/BBVA.pdf", "2025 - ClienteA - BBVA.xlsx"},
          {"2026/ClienteA/BBVA.pdf", "2026 - ClienteA - BBVA.xlsx"}}},
        {"stems differing in case only form one group",
         {{"X/BBVA.pdf", "X - BBVA.xlsx"}, {"X/bbva.PDF", "X - bbva (2).xlsx"}}},
        {"the current folder counts as a parent with an empty name",
         {{"BBVA.pdf", "- BBVA.xlsx"}, {"X/BBVA.pdf", "X - BBVA.xlsx"}}},
        {"so does the root", {{"/BBVA.pdf", "- BBVA.xlsx"}, {"/srv/BBVA.pdf", "srv - BBVA.xlsx"}}},
        {"forbidden characters become blanks and runs of blanks collapse",
         {{"Cli: A?/BBVA.pdf", "Cli A - BBVA.xlsx"}, {"Cli  B|/BBVA.pdf", "Cli B - BBVA.xlsx"}}},
        {"a long proposal is cut to 120 before the suffix",
         {{long_folder + "/BBVA.pdf", repeat("a", 120) + ".xlsx"}, {"b/BBVA.pdf", "b - BBVA.xlsx"}}},
        {"the cut counts code points",
         {{"X/" + repeat("é", 130) + ".pdf", "X - " + e116 + ".xlsx"},
          {"X/" + repeat("É", 130) + ".pdf", "X - " + repeat("É", 116) + " (2).xlsx"}}},
        {"paths alike at four levels keep the fourth and are numbered",
         {{"A/B/C/D/E/x.pdf", "B - C - D - E - x.xlsx"}, {"a/B/C/D/E/x.pdf", "B - C - D - E - x (2).xlsx"}}},
        // A proposal may equal another PDF's own stem; the later one is numbered.
        {"proposal equal to a plain stem",
         {{"ClienteA/BBVA.pdf", "ClienteA - BBVA.xlsx"},
          {"ClienteB/BBVA.pdf", "ClienteB - BBVA.xlsx"},
          {"ClienteA - BBVA.pdf", "ClienteA - BBVA (2).xlsx"}}},
        {"plain stem first, letter case aside",
         {{"clientea - bbva.pdf", "clientea - bbva.xlsx"},
          {"ClienteA/BBVA.pdf", "ClienteA - BBVA (2).xlsx"},
          {"ClienteB/BBVA.pdf", "ClienteB - BBVA.xlsx"}}},
        {"the number taken skips names other PDFs own",
         {{"ClienteA/BBVA.pdf", "ClienteA - BBVA.xlsx"},
          {"ClienteB/BBVA.pdf", "ClienteB - BBVA.xlsx"},
          {"ClienteA - BBVA.pdf", "ClienteA - BBVA (3).xlsx"},
          {"ClienteA - BBVA (2).pdf", "ClienteA - BBVA (2).xlsx"}}},
        {"names that clean alike are told apart",
         {{"a:b/x.pdf", "a b - x.xlsx"}, {"a?b/x.pdf", "a b - x (2).xlsx"}}},
    };
    for (const NamingCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> pdfs;
        for (const auto& [pdf, file] : c.pdf_to_file) pdfs.push_back(pdf);
        const auto rutas = rutas_de_salida(pdfs, "O");
        EXPECT_EQ(rutas.size(), pdfs.size());
        for (const auto& [pdf, file] : c.pdf_to_file) {
            auto it = rutas.find(clave_de_ruta(pdf));
            // ASSERT leaves the test here, because the next line dereferences the iterator.
            ASSERT_NE(it, rutas.end()) << pdf;
            EXPECT_EQ(it->second, fs::path("O") / file) << pdf;
        }
    }
}

// "./X/a.pdf" and "X/a.pdf" share one key, so three inputs give two entries and a.xlsx needs no
// folder prefix.
TEST(RutasDeSalida, KeysAreNormalisedPathsAndRepeatsCountOnce) {
    const auto rutas = rutas_de_salida({"./X/a.pdf", "X/a.pdf", "X//b.pdf"}, "salida");
    // make_preferred gives the platform's separators, so the expected keys hold on Windows as well
    // as on POSIX.
    auto native = [](const char* p) { return fs::path(p).make_preferred().string(); };
    EXPECT_EQ(rutas, (std::map<std::string, fs::path>{{native("X/a.pdf"), fs::path("salida") / "a.xlsx"},
                                                      {native("X/b.pdf"), fs::path("salida") / "b.xlsx"}}));
    EXPECT_EQ(clave_de_ruta("X/./y/../a.pdf"), native("X/a.pdf"));
    EXPECT_TRUE(rutas_de_salida({}, "salida").empty());
}

TEST(RutasDeSalida, ManyCollisionsStayDistinct) {
    // Clients with the same bank file at several depths, plus files named like the proposals.
    std::vector<std::string> pdfs = {"A - BBVA.pdf", "a b - bbva (2).pdf", "B - Banorte.pdf"};
    // Seven folders times three files plus the three above make 24 PDFs. "a:b" and "a?b" both
    // clean to "a b", which also runs into the plain stem "a b - bbva (2)".
    for (const char* client : {"A", "a", "B", "a:b", "a?b", "A/B", "C/A"})
        for (const char* bank : {"BBVA.pdf", "bbva.pdf", "Banorte.pdf"}) pdfs.push_back(std::string(client) + "/" + bank);
    const auto rutas = rutas_de_salida(pdfs, "O");
    std::set<std::string> folded;
    for (const auto& [pdf, path] : rutas) {
        EXPECT_EQ(path.parent_path(), fs::path("O"));
        EXPECT_EQ(path.extension(), ".xlsx");
        // Lower-casing before the insert makes names that differ in case alone count as
        // duplicates; insert then returns false in second.
        EXPECT_TRUE(folded.insert(unicode::lower(path.filename().string())).second) << path;
    }
    EXPECT_EQ(rutas.size(), pdfs.size());
}

// A slash turns into a blank and inner blanks are not collapsed here, unlike in file names. A
// title with nothing left becomes Hoja, and longer ones are cut to 31 code points.
TEST(SheetNames, SafeNames) {
    struct Case { const char* proposed; std::string safe; };
    for (const Case& c : std::initializer_list<Case>{
             {"Cuenta 1234", "Cuenta 1234"},
             {"  Nómina / USD  ", "Nómina   USD"},
             {"[]:*?/\\", "Hoja"},
             {"", "Hoja"},
             {"'Cuenta'", "Cuenta"},  // Excel refuses apostrophes at either end
             {"Inversión Productiva Empresarial 35", "Inversión Productiva Empresaria"},
             {"Cuenta de inversión a plazo dd'x", "Cuenta de inversión a plazo dd"},  // cut ends on an apostrophe
         })
        EXPECT_EQ(xlsx::safe_sheet_name(c.proposed), c.safe) << c.proposed;
}

TEST(SheetNames, CollisionsTakeTheNextSuffixIgnoringCase) {
    // One object serves the whole test, so each result depends on the names taken before: "RESUMEN
    // (2)" makes the later "Resumen (2)" collide as well.
    xlsx::SheetNames names;
    // The suffix must fit within 31: 27 letters plus the 4 characters of " (2)".
    const std::string long31 = repeat("x", 31);
    struct Case { std::string proposed, given; };
    for (const Case& c : std::vector<Case>{{"Resumen", "Resumen"},
                                           {"RESUMEN", "RESUMEN (2)"},
                                           {"resumen", "resumen (3)"},
                                           {"Resumen (2)", "Resumen (2) (2)"},
                                           {long31, long31},
                                           {long31 + "y", repeat("x", 27) + " (2)"}})
        EXPECT_EQ(names.take(c.proposed), c.given) << c.proposed;
    // These seven calls use up (3) to (9). The next suffix, " (10)", takes 5 characters, so 26
    // letters remain.
    for (int k = 3; k <= 9; ++k) names.take(long31);
    EXPECT_EQ(names.take(long31), repeat("x", 26) + " (10)");
}

}  // namespace
}  // namespace quelmora
