// How every sheet of both workbooks prints: landscape, one page wide, the
// title block and headings repeated, page numbers in the footer.
#include <gtest/gtest.h>

#include <map>

#include "export/fixtures.h"
#include "export/workbook.h"
#include "export/xlsx_dump.h"

namespace quelmora {
namespace {

using namespace quelmora::testing;
namespace fs = std::filesystem;

// Exports one statement both as its own workbook and as a consolidated one, dumps the two files
// and compares each sheet's print settings with the expected values. The table of repeated rows
// doubles as the list of expected sheets, so a new sheet, or a changed heading height, has to be
// entered there.
TEST(PageSetup, EverySheetPrintsLandscapeOnePageWideWithHeadingsAndPageNumbers) {
    const fs::path dir = fresh_temp_dir("impresion");
    Statement st;
    st.banco = "BBVA";
    st.archivo_origen = "/in/junio.pdf";
    st.periodo_inicio = day(2026, 6, 1);
    st.periodo_fin = day(2026, 6, 30);
    Account a = account("Cheques", "0123456789");
    for (int d = 1; d <= 28; ++d)
        a.movimientos.push_back(mov(day(2026, 6, d), "MOVIMIENTO DEL DIA " + std::to_string(d), D("1.00"), std::nullopt));
    // The second account has no movements, which puts an empty account sheet through the same
    // checks.
    st.cuentas = {a, account("Inversión", "999")};
    const fs::path estado = dir / "estado.xlsx", consolidado = dir / "consolidado.xlsx";
    export_statement(st, estado, ValidationResult{100, "alta", {{"Cheques 0123456789", true, {}}, {"Inversión 999", true, {}}}});
    export_consolidated({{st, std::nullopt}}, consolidado);
    auto books = dump_workbooks({estado, consolidado});

    // The rows repeated at the top of each printed page, by workbook and sheet.
    const std::map<std::pair<fs::path, std::string>, std::string> titles = {
        {{estado, "Resumen"}, "$1:$1"},         {{estado, "Cheques 6789"}, "$1:$4"},
        {{estado, "Inversión 999"}, "$1:$4"},   {{consolidado, "Resumen"}, "$1:$3"},
        {{consolidado, "Movimientos"}, "$1:$1"}, {{consolidado, "BBVA"}, "$1:$1"},
        {{consolidado, "Continuidad"}, "$1:$1"},
    };
    std::size_t seen = 0;
    for (const fs::path& file : {estado, consolidado})
        for (const DumpedSheet& s : books.at(file)) {
            SCOPED_TRACE(file.filename().string() + " / " + s.name());
            const auto& p = s.print();
            EXPECT_EQ(p["orientation"], "landscape");
            EXPECT_EQ(p["fit_to_page"], true);
            EXPECT_EQ(p["fit_width"], 1);
            // In a fit-to-page setup a height of 0 leaves the number of pages down open, so long
            // sheets are not squeezed onto one page.
            EXPECT_EQ(p["fit_height"], 0);
            EXPECT_EQ(p["footer"], "Página &P de &N");
            auto it = titles.find({file, s.name()});
            ASSERT_NE(it, titles.end());
            EXPECT_EQ(p["title_rows"], it->second);
            ++seen;
        }
    // The lookup catches a sheet that is not listed; this count of 7 catches a listed sheet that
    // was not written.
    EXPECT_EQ(seen, titles.size());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace quelmora
