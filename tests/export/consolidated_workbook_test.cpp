// The consolidated workbook, read back with openpyxl (and opened by LibreOffice).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "export/workbook.h"
#include "export/fixtures.h"
#include "export/xlsx_dump.h"

namespace quelmora {
namespace {

using namespace quelmora::testing;
namespace fs = std::filesystem;

// Leaves the dates unset, so each case adds just the period or cut-off date it is about.
Statement statement(std::string banco, std::string archivo, std::vector<Account> cuentas) {
    Statement st;
    st.banco = std::move(banco);
    st.archivo_origen = std::move(archivo);
    st.cuentas = std::move(cuentas);
    return st;
}

// Builds a passing result with one entry per account. The entry name "c" equals no account name in
// the batch, yet those rows are expected to read "✔ cuadra".
ValidationResult clean(int score, std::size_t accounts) {
    ValidationResult v{score, "alta", {}};
    for (std::size_t i = 0; i < accounts; ++i) v.cuentas.push_back({"c", true, {}});
    return v;
}

// Given in an order that the summary and movement sorts must undo.
std::vector<EstadoValidado> batch() {
    // February comes before January of the same account 1111, so the sorts have to swap the two.
    Statement feb = statement("BBVA", "/in/ClienteA/Feb.pdf",
                              {account("Cheques", "1111", {mov(day(2026, 2, 10), "COMPRA", D("50.00"), {})})});
    feb.periodo_inicio = day(2026, 2, 1);
    feb.periodo_fin = day(2026, 2, 28);
    // No other statement in the batch has balances. January therefore offers no closing figure to
    // set against this opening 100.00, which is what the continuity sheet has to report.
    feb.cuentas[0].saldo_anterior = D("100.00");
    feb.cuentas[0].saldo_final = D("50.00");
    feb.cuentas[0].movimientos[0].referencia = "R-9";
    feb.cuentas[0].movimientos[0].tipo = "COMPRA";
    // A negative running balance, checked later in column J of the movements sheet.
    feb.cuentas[0].movimientos[0].saldo = D("-50.00");

    Statement ene = statement("BBVA", "/in/ClienteA/Ene.pdf",
                              {account("Cheques", "1111", {mov(day(2026, 1, 15), "DEPÓSITO", {}, D("100.00"))})});
    ene.periodo_inicio = day(2026, 1, 1);
    ene.periodo_fin = day(2026, 1, 31);

    // The two SPEI movements tie on date, bank and account, so they show whether ties keep the
    // statement's order. The second account has no number but does have a movement.
    Statement banamex = statement("Banamex", "/in/ClienteB/Banamex.pdf",
                                  {account("Nómina", "abc",
                                           {mov(day(2026, 2, 10), "SPEI UNO", D("0.10"), {}),
                                            mov(day(2026, 2, 10), "SPEI DOS", D("0.20"), {})}),
                                   account("Inversión", std::nullopt, {mov(day(2026, 1, 15), "INTERÉS", {}, D("1.00"))})});
    // A cut-off date without a period: the summary's period cell stays empty, while the continuity
    // sheet still takes the month 2026-02 from it.
    banamex.fecha_corte = day(2026, 2, 10);
    // One account fails and the other passes under the same score of 55, so the status has to be
    // decided per account.
    ValidationResult banamex_v{55, "baja",
                               {{"Nómina abc", false, {"Saldo final no cuadra", "Total de cargos no cuadra"}},
                                {"Inversión", true, {}}}};

    // No movements, no dates and no validation, plus an account number made of blanks, which has
    // to sort like a missing one.
    Statement azteca = statement("Azteca", "/in/Azteca.pdf", {account("Guardadito", "10"), account("Sin número", "  ")});

    // This statement and the next share account 9 and the start date 2025-12-01, but one has a
    // charge of 10.00 and the other no movements. That makes a repeated month with differing
    // figures.
    Statement nueve = statement("BBVA", "/in/ClienteC/Nueve.pdf",
                                {account("Libretón", "9", {mov(day(2025, 12, 5), "RETIRO", D("10.00"), {})})});
    nueve.periodo_inicio = day(2025, 12, 1);
    nueve.periodo_fin = day(2025, 12, 31);
    Statement abril = statement("BBVA", "/in/ClienteC/ABRIL.pdf", {account("Libretón", "9")});
    // With a start but no end, the period text stays empty in the summary, though the start still
    // serves for sorting and for the month.
    abril.periodo_inicio = day(2025, 12, 1);

    // The oldest date of the batch on an account without number: it must still come after the
    // numbered accounts, because the number is compared before the date.
    Statement viejo = statement("Scotiabank", "/in/viejo.pdf", {account("Básica", std::nullopt)});
    viejo.periodo_inicio = day(2020, 1, 1);

    // The position in this list is the index that the fixture passes to Consolidado::add.
    return {{feb, clean(100, 1)}, {ene, clean(100, 1)}, {banamex, banamex_v}, {azteca, std::nullopt},
            {nueve, clean(80, 1)},  {abril, clean(90, 1)}, {viejo, std::nullopt}};
}

// These pairs are the file name and the reason; they fill columns A and L of the rows below the
// accounts.
const std::vector<ArchivoOmitido> kOmitidos = {{"escaneado.pdf", "El PDF no tiene capa de texto"},
                                              {"protegido.pdf", "Contraseña incorrecta"}};

// Writes five workbooks once for the whole suite and reads them back in a single dump, which the
// tests then share and only read. A test that needs other input needs its own file both written
// and added to the dump list.
class ConsolidatedWorkbook : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(fresh_temp_dir("consolidado"));
        export_consolidated(batch(), *dir_ / "CONSOLIDADO.xlsx", kOmitidos);
        // An empty batch, to show which sheets and headers exist without any data.
        export_consolidated({}, *dir_ / "vacio.xlsx");
        // "A/B" and "A?B" both contain characters that a sheet name cannot hold and collapse to "A
        // B". "MOVIMIENTOS" differs from a fixed sheet just by case, and Excel ignores case when
        // it compares sheet names.
        export_consolidated({{statement("A/B", "", {}), {}},
                             {statement("MOVIMIENTOS", "", {}), {}},
                             {statement("A?B", "", {}), {}}},
                            *dir_ / "bancos.xlsx");
        // The same batch gathered one statement at a time, in finishing order.
        Consolidado gathered;
        const auto items = batch();
        // Counts down from the last statement to the first; testing before the decrement lets the
        // unsigned index stop at 0. Each statement keeps its batch index, so the result can be put
        // back in order.
        for (std::size_t i = items.size(); i-- > 0;) gathered.add(i, items[i].first, items[i].second);
        gathered.write(*dir_ / "reunido.xlsx", kOmitidos);
        // Sheets of at most three rows (header and two movements).
        Consolidado short_sheets(3);
        for (std::size_t i = 0; i < items.size(); ++i) short_sheets.add(i, items[i].first, items[i].second);
        short_sheets.write(*dir_ / "partido.xlsx");
        // The dump is keyed by full path, which is why book() joins the name to the folder again.
        books_ = new auto(dump_workbooks({*dir_ / "CONSOLIDADO.xlsx", *dir_ / "vacio.xlsx", *dir_ / "bancos.xlsx",
                                          *dir_ / "reunido.xlsx", *dir_ / "partido.xlsx"}));
    }
    static void TearDownTestSuite() {
        // The folder must go before dir_ is deleted, since the pointer supplies its path.
        fs::remove_all(*dir_);
        delete books_;
        delete dir_;
    }
    // at() throws for a name that was not in the dump list, so a mistyped file fails instead of
    // yielding an empty book.
    static const DumpedBook& book(const std::string& name = "CONSOLIDADO.xlsx") { return books_->at(*dir_ / name); }

    // Both pointers are null until SetUpTestSuite fills them, and the fixture owns what they point
    // to.
    static fs::path* dir_;
    static std::map<fs::path, DumpedBook>* books_;
};
fs::path* ConsolidatedWorkbook::dir_ = nullptr;
std::map<fs::path, DumpedBook>* ConsolidatedWorkbook::books_ = nullptr;

TEST_F(ConsolidatedWorkbook, GatheredInAnyOrderGivesTheSameWorkbook) {
    const DumpedBook& whole = book();
    const DumpedBook& gathered = book("reunido.xlsx");
    // Stops here on a mismatch, because the loop below indexes both books with the same position.
    ASSERT_EQ(sheet_names(gathered), sheet_names(whole));
    // Compares the dumped data of each sheet as a whole, so a difference in layout or format that
    // the dump records fails as well as one in a value.
    for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(gathered[i].data, whole[i].data) << whole[i].name();
}

TEST_F(ConsolidatedWorkbook, MovementsPastTheRowLimitContinueOnNumberedSheets) {
    const DumpedBook& whole = book();
    const DumpedBook& split = book("partido.xlsx");
    // Every movement of a sheet, in order, across its continuation sheets.
    auto rows_of = [](const DumpedBook& b, const std::string& name, std::size_t* sheets) {
        // Flattens the rows into one list of eleven values per movement, columns A to K, so that
        // sheet boundaries vanish and the split book can be compared directly with the whole one.
        std::vector<nlohmann::json> rows;
        *sheets = 0;
        for (const auto& s : b) {
            // Accepts the sheet itself or a name starting with, say, "BBVA (", as in "BBVA (2)".
            // Searching backwards from position 0 can match nowhere but at the start.
            if (s.name() != name && s.name().rfind(name + " (", 0) != 0) continue;
            ++*sheets;
            // Continuation sheets repeat the header and the frozen row, so each can be read by
            // itself.
            EXPECT_EQ(s.value("A1"), "Fecha") << s.name();
            EXPECT_EQ(s.freeze(), "A2") << s.name();
            // The date column marks the end of the data: the first empty cell in column A stops
            // the reading.
            for (int r = 2; !s.value("A" + std::to_string(r)).is_null(); ++r)
                for (char c = 'A'; c <= 'K'; ++c) rows.push_back(s.value(std::string(1, c) + std::to_string(r)));
        }
        return rows;
    };
    for (const auto& s : split) {
        if (s.name() == "Resumen" || s.name() == "Continuidad") continue;  // not movement sheets
        // The limit of three counts the header, so movements may use rows 2 and 3 and row 4 has to
        // be empty.
        EXPECT_TRUE(s.value("A4").is_null()) << s.name() << " holds more than three rows";
    }
    for (const std::string name : {"Movimientos", "BBVA"}) {
        std::size_t whole_sheets = 0, split_sheets = 0;
        auto expected = rows_of(whole, name, &whole_sheets);
        auto got = rows_of(split, name, &split_sheets);
        // Without this, two empty lists would compare equal and the test would prove nothing.
        ASSERT_GT(expected.size(), 0u) << name;
        EXPECT_EQ(got, expected) << name;
        // Dividing by eleven gives the movements, and the rest rounds up to two per sheet.
        // "Movimientos" has 66 values, so 6 movements and (6 + 1) / 2 = 3 sheets; "BBVA" has 3
        // movements and needs 2.
        EXPECT_EQ(split_sheets, (expected.size() / 11 + 1) / 2) << name;
    }
}

// Bank sheets sit between the fixed ones in byte order, so "BBVA" precedes "Banamex" because a
// capital B sorts before a small a. Banks without movements get a sheet too.
TEST_F(ConsolidatedWorkbook, SheetOrder) {
    struct Case { const char* file; std::vector<std::string> sheets; };
    for (const Case& c : {
             Case{"CONSOLIDADO.xlsx",
                  {"Resumen", "Movimientos", "Azteca", "BBVA", "Banamex", "Scotiabank", "Continuidad"}},
             Case{"vacio.xlsx", {"Resumen", "Movimientos", "Continuidad"}},
             // Bank names made safe, and told apart from the fixed sheets and each other.
             Case{"bancos.xlsx", {"Resumen", "Movimientos", "A B", "A B (2)", "MOVIMIENTOS (2)", "Continuidad"}},
         })
        EXPECT_EQ(sheet_names(book(c.file)), c.sheets) << c.file;
}

TEST_F(ConsolidatedWorkbook, SummaryHeadAndLayout) {
    const auto& s = sheet(book(), "Resumen");
    EXPECT_EQ(s.value("A1"), "Quelmora — Consolidado de estados de cuenta");
    EXPECT_TRUE(s.cell("A1")["bold"]);
    EXPECT_EQ(s.cell("A1")["size"], 14.0);
    // The title must not be spread over merged cells.
    EXPECT_TRUE(s.merged().empty());
    const char* headers[] = {"Archivo", "Banco", "Producto", "Cuenta", "Periodo", "Saldo anterior",
                             "Saldo final", "# Movs", "Σ Cargos", "Σ Abonos", "Validación", "Observaciones"};
    const double widths[] = {42, 10, 28, 14, 24, 16, 16, 8, 16, 16, 18, 60};
    for (int i = 0; i < 12; ++i) {
        // Turns 0 to 11 into the column letters A to L.
        const std::string col(1, char('A' + i));
        EXPECT_EQ(s.value(col + "3"), headers[i]);
        EXPECT_EQ(s.fill(col + "3"), "FF1F4E78") << col;
        EXPECT_TRUE(s.thin_border(col + "3")) << col;
        EXPECT_NEAR(s.width(col), widths[i], 0.01) << col;
    }
    EXPECT_EQ(s.freeze(), "A4");
    // Nine accounts fill rows 4 to 12 and two skipped files rows 13 and 14, so the filter ends at
    // L14. With no data it still covers the header row, unlike the other sheets, which then have
    // no filter.
    EXPECT_EQ(s.filter(), "A3:L14");
    EXPECT_EQ(sheet(book("vacio.xlsx"), "Resumen").filter(), "A3:L3");
}

TEST_F(ConsolidatedWorkbook, SummaryRowsSortedByNumberThenDateThenFile) {
    const auto& s = sheet(book(), "Resumen");
    struct Row { const char* archivo; const char* banco; const char* producto; const char* cuenta; const char* periodo; };
    // The sort key is the account number as upper-cased text, then the date, then the file name.
    // Numbers therefore compare digit by digit: "10", "1111", "9", "ABC".
    const Row rows[] = {
        {"Azteca.pdf", "Azteca", "Guardadito", "10", nullptr},  // "10" < "1111" as text
        {"Ene.pdf", "BBVA", "Cheques", "1111", "2026-01-01 a 2026-01-31"},  // January before February
        {"Feb.pdf", "BBVA", "Cheques", "1111", "2026-02-01 a 2026-02-28"},
        {"ABRIL.pdf", "BBVA", "Libretón", "9", nullptr},  // same number and date: by file name, any case
        {"Nueve.pdf", "BBVA", "Libretón", "9", "2025-12-01 a 2025-12-31"},
        {"Banamex.pdf", "Banamex", "Nómina", "abc", nullptr},  // upper-cased: after the digits
        {"viejo.pdf", "Scotiabank", "Básica", nullptr, nullptr},  // without number: after all with one
        {"Banamex.pdf", "Banamex", "Inversión", nullptr, nullptr},
        {"Azteca.pdf", "Azteca", "Sin número", "  ", nullptr},  // blanks only, and no date: last
    };
    // The title is in row 1 and the header in row 3, so accounts start in row 4.
    int row = 4;
    for (const Row& r : rows) {
        const std::string n = std::to_string(row++);
        SCOPED_TRACE("row " + n);
        // A null pointer becomes a JSON null, the value of an empty cell; it cannot be turned into
        // a JSON string.
        auto text = [](const char* v) { return v ? nlohmann::json(v) : nlohmann::json(); };
        EXPECT_EQ(s.value("A" + n), r.archivo);
        EXPECT_EQ(s.value("B" + n), r.banco);
        EXPECT_EQ(s.value("C" + n), r.producto);
        EXPECT_EQ(s.value("D" + n), text(r.cuenta));
        EXPECT_EQ(s.value("E" + n), text(r.periodo));
        for (char col = 'A'; col <= 'J'; ++col) EXPECT_TRUE(s.thin_border(col + n)) << col;
        // The money format is expected even where a balance is missing and the cell is empty.
        for (char col : {'F', 'G', 'I', 'J'}) EXPECT_EQ(s.format(col + n), kMoneyFormat) << col;
    }
}

TEST_F(ConsolidatedWorkbook, SummaryAmountsAndCounts) {
    const auto& s = sheet(book(), "Resumen");
    // The amounts are JSON values so that one field can hold either a number or null. A missing
    // balance leaves its cell empty, while counts and totals are written as 0.
    struct Row { int row; nlohmann::json anterior, final_, movs, cargos, abonos; };
    // Adding 0.10 and 0.20 as doubles gives slightly more than 0.3 and would fail the equality for
    // row 9.
    for (const Row& r : {Row{6, 100.0, 50.0, 1, 50.0, 0.0}, Row{5, nullptr, nullptr, 1, 0.0, 100.0},
                         Row{9, nullptr, nullptr, 2, 0.3, 0.0},  // 0.10 + 0.20 summed exactly
                         Row{4, nullptr, nullptr, 0, 0.0, 0.0}}) {
        const std::string n = std::to_string(r.row);
        EXPECT_EQ(s.value("F" + n), r.anterior) << n;
        EXPECT_EQ(s.value("G" + n), r.final_) << n;
        EXPECT_EQ(s.value("H" + n), r.movs) << n;
        EXPECT_EQ(s.value("I" + n), r.cargos) << n;
        EXPECT_EQ(s.value("J" + n), r.abonos) << n;
    }
}

TEST_F(ConsolidatedWorkbook, ValidationStatusPerAccount) {
    const auto& s = sheet(book(), "Resumen");
    struct Row { int row; const char* status; const char* fill; const char* issues; };
    // Rows 9 and 11 come from the same Banamex statement: the failed account shows the statement's
    // score and its issues joined by "; ", while the other one passes. Row 7 scores 90 and still
    // shows no figure.
    for (const Row& r : {Row{5, "✔ cuadra", "FFE2EFDA", nullptr}, Row{7, "✔ cuadra", "FFE2EFDA", nullptr},
                         Row{9, "⚠ revisar (55/100)", "FFFCE4EC", "Saldo final no cuadra; Total de cargos no cuadra"},
                         Row{11, "✔ cuadra", "FFE2EFDA", nullptr}}) {
        const std::string n = std::to_string(r.row);
        SCOPED_TRACE("row " + n);
        EXPECT_EQ(s.value("K" + n), r.status);
        EXPECT_EQ(s.fill("K" + n), r.fill);
        EXPECT_EQ(s.value("L" + n), r.issues ? nlohmann::json(r.issues) : nlohmann::json());
        // Just the status cell is coloured for an account; the observations stay plain, unlike
        // those of a skipped file.
        EXPECT_EQ(s.fill("L" + n), "");
        EXPECT_TRUE(s.thin_border("K" + n));
        EXPECT_TRUE(s.thin_border("L" + n));
    }
    // Statements without validation: K and L empty and unbordered.
    for (const char* n : {"4", "10", "12"}) {
        // The cell itself is absent from the dump, which is stricter than having an empty value.
        EXPECT_TRUE(s.cell(std::string("K") + n).is_null()) << n;
        EXPECT_TRUE(s.cell(std::string("L") + n).is_null()) << n;
    }
}

TEST_F(ConsolidatedWorkbook, SkippedFilesBelowTheAccounts) {
    const auto& s = sheet(book(), "Resumen");
    for (int i = 0; i < 2; ++i) {
        // The first skipped file follows the ninth account, in row 13, and the order of kOmitidos
        // is kept.
        const std::string n = std::to_string(13 + i);
        SCOPED_TRACE("row " + n);
        EXPECT_EQ(s.value("A" + n), kOmitidos[i].first);
        // The cells between the name and the status are empty but still bordered, so the row looks
        // complete.
        for (char col = 'B'; col <= 'J'; ++col) EXPECT_EQ(s.value(col + n), nullptr) << col;
        EXPECT_EQ(s.value("K" + n), "✗ NO PROCESADO");
        EXPECT_TRUE(s.cell("K" + n)["bold"]);
        EXPECT_EQ(s.fill("K" + n), "FFFCE4EC");
        EXPECT_EQ(s.value("L" + n), kOmitidos[i].second);
        EXPECT_EQ(s.fill("L" + n), "FFFCE4EC");
        for (char col = 'A'; col <= 'L'; ++col) EXPECT_TRUE(s.thin_border(col + n)) << col;
    }
    // Nothing, such as a totals row, follows the last skipped file.
    EXPECT_TRUE(s.cell("A15").is_null());
}

// What a movements sheet should show in one row. A null cuenta stands for an empty cell, and cargo
// and abono hold a number or null, since a movement here fills just one of them.
struct MovementRow {
    const char* fecha;
    const char* banco;
    const char* cuenta;
    const char* descripcion;
    nlohmann::json cargo, abono;
    const char* archivo;
};

// Checks a movements sheet in full: header, widths, filter, row count and each expected row from
// row 2 on. It serves the general sheet and the bank sheets alike, because both share one layout.
void expect_movements(const DumpedSheet& s, const std::vector<MovementRow>& rows) {
    SCOPED_TRACE(s.name());
    const char* headers[] = {"Fecha", "Banco", "Cuenta", "Producto", "Descripción", "Referencia",
                             "Tipo", "Cargo", "Abono", "Saldo", "Archivo"};
    const double widths[] = {12, 10, 14, 26, 80, 14, 16, 15, 15, 16, 40};
    for (int i = 0; i < 11; ++i) {
        const std::string col(1, char('A' + i));
        EXPECT_EQ(s.value(col + "1"), headers[i]);
        EXPECT_EQ(s.fill(col + "1"), "FF1F4E78") << col;
        EXPECT_NEAR(s.width(col), widths[i], 0.01) << col;
    }
    EXPECT_EQ(s.freeze(), "A2");
    // A sheet with just a header gets no filter. Six movements give "A1:K7", since the header
    // takes the first row.
    EXPECT_EQ(s.filter(), rows.empty() ? "" : "A1:K" + std::to_string(rows.size() + 1));
    EXPECT_EQ(s.data["max_row"], rows.size() + 1);
    int row = 2;
    for (const MovementRow& r : rows) {
        const std::string n = std::to_string(row++);
        SCOPED_TRACE("row " + n);
        EXPECT_EQ(s.value("A" + n), r.fecha);
        // The date has to be a real date cell, not text that looks like one, or sorting and
        // filtering by date would not work in a spreadsheet.
        EXPECT_EQ(s.cell("A" + n)["type"], "d");
        EXPECT_EQ(s.format("A" + n), kDateFormat);
        EXPECT_EQ(s.value("B" + n), r.banco);
        EXPECT_EQ(s.value("C" + n), r.cuenta ? nlohmann::json(r.cuenta) : nlohmann::json());
        EXPECT_EQ(s.value("E" + n), r.descripcion);
        EXPECT_EQ(s.cell("E" + n)["vertical"], "top");
        // Long descriptions must not wrap, which would make the rows uneven in height.
        EXPECT_FALSE(s.cell("E" + n)["wrap"]);
        EXPECT_EQ(s.value("H" + n), r.cargo);
        EXPECT_EQ(s.value("I" + n), r.abono);
        EXPECT_EQ(s.value("K" + n), r.archivo);
        for (char col : {'H', 'I', 'J'}) EXPECT_EQ(s.format(col + n), kMoneyFormat) << col;
        for (char col = 'A'; col <= 'K'; ++col) EXPECT_TRUE(s.no_border(col + n)) << col;
    }
}

// On 2026-01-15 and 2026-02-10 BBVA goes before Banamex, the same byte order as the sheets. SPEI
// UNO and SPEI DOS tie on all three keys and stay in the order of the statement.
TEST_F(ConsolidatedWorkbook, MovementsSortedByDateBankAndAccount) {
    const MovementRow retiro{"2025-12-05", "BBVA", "9", "RETIRO", 10.0, nullptr, "Nueve.pdf"};
    const MovementRow deposito{"2026-01-15", "BBVA", "1111", "DEPÓSITO", nullptr, 100.0, "Ene.pdf"};
    const MovementRow interes{"2026-01-15", "Banamex", nullptr, "INTERÉS", nullptr, 1.0, "Banamex.pdf"};
    const MovementRow compra{"2026-02-10", "BBVA", "1111", "COMPRA", 50.0, nullptr, "Feb.pdf"};
    const MovementRow uno{"2026-02-10", "Banamex", "abc", "SPEI UNO", 0.1, nullptr, "Banamex.pdf"};
    const MovementRow dos{"2026-02-10", "Banamex", "abc", "SPEI DOS", 0.2, nullptr, "Banamex.pdf"};
    struct Case { const char* sheet; std::vector<MovementRow> rows; };
    // Each bank sheet holds its own part of the general list in the same order; banks without
    // movements show just the header.
    for (const Case& c : {Case{"Movimientos", {retiro, deposito, interes, compra, uno, dos}},
                          Case{"BBVA", {retiro, deposito, compra}}, Case{"Banamex", {interes, uno, dos}},
                          Case{"Azteca", {}}, Case{"Scotiabank", {}}})
        expect_movements(sheet(book(), c.sheet), c.rows);
    expect_movements(sheet(book("vacio.xlsx"), "Movimientos"), {});
}

TEST_F(ConsolidatedWorkbook, MovementTextColumns) {
    const auto& s = sheet(book(), "Movimientos");
    // Row 5 is the COMPRA of February, the fourth movement after sorting, and the one that has a
    // reference, a type and a running balance.
    EXPECT_EQ(s.value("D5"), "Cheques");
    EXPECT_EQ(s.value("F5"), "R-9");
    EXPECT_EQ(s.value("G5"), "COMPRA");
    EXPECT_EQ(s.value("J5"), -50.0);
    // Row 2 is the RETIRO, which has no reference, so its cell must be empty.
    EXPECT_EQ(s.value("F2"), nullptr);
}

// LibreOffice opens the workbook without complaint and reads its first sheet.
TEST(ConsolidatedWorkbookFile, LibreOfficeOpensIt) {
    // The shell's command -v returns non-zero when the program is not in the path, and the test is
    // then skipped instead of failing.
    if (std::system("command -v libreoffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "libreoffice is not installed";
    const fs::path dir = fresh_temp_dir("libreoffice");
    export_consolidated(batch(), dir / "CONSOLIDADO.xlsx", kOmitidos);
    // A profile inside the temporary folder keeps this run apart from the user's own LibreOffice.
    // The time limit turns a hang into a non-zero status, which the check below reports.
    const std::string command = "timeout 180 libreoffice -env:UserInstallation=file://" + (dir / "perfil").string() +
                                " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir '" +
                                (dir / "csv").string() + "' '" + (dir / "CONSOLIDADO.xlsx").string() +
                                "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // LibreOffice names the converted file after the workbook.
    std::ifstream csv(dir / "csv" / "CONSOLIDADO.csv");
    std::stringstream text;
    text << csv.rdbuf();
    EXPECT_NE(text.str().find("Quelmora — Consolidado de estados de cuenta"), std::string::npos) << text.str();
    // Four neighbouring cells in one string also show that the columns keep their order.
    EXPECT_NE(text.str().find("Banamex.pdf,Banamex,Nómina,abc"), std::string::npos);
    EXPECT_NE(text.str().find("✗ NO PROCESADO"), std::string::npos);
    fs::remove_all(dir);
}

// One row per account and month; accounts without number or statements
// without a date take no part.
TEST_F(ConsolidatedWorkbook, ContinuitySheetListsEveryAccountAndMonth) {
    const auto& s = sheet(book(), "Continuidad");
    const std::vector<std::string> headers = {"Banco",       "Cuenta", "Producto", "Periodo",
                                              "Saldo anterior", "Saldo final", "Estado", "Archivo"};
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const std::string ref = std::string(1, char('A' + i)) + "1";
        EXPECT_EQ(s.value(ref), headers[i]);
        EXPECT_EQ(s.fill(ref), "FF1F4E78") << ref;
    }
    struct Row { const char* banco; const char* cuenta; const char* periodo; nlohmann::json anterior, final_;
                 const char* estado; const char* archivo; };
    // January has no month before it. February does, but January lacks a closing balance. The two
    // statements of account 9 fall in the same month with different movements, so both rows are
    // marked; they stand in batch order here, not by file name as in the summary.
    const std::vector<Row> rows = {
        {"BBVA", "1111", "2026-01", nullptr, nullptr, "— sin mes anterior para comparar", "Ene.pdf"},
        {"BBVA", "1111", "2026-02", 100.0, 50.0, "— sin saldos para comparar", "Feb.pdf"},
        {"BBVA", "9", "2025-12", nullptr, nullptr, "⚠ periodo repetido con cifras distintas", "Nueve.pdf"},
        {"BBVA", "9", "2025-12", nullptr, nullptr, "⚠ periodo repetido con cifras distintas", "ABRIL.pdf"},
        {"Banamex", "abc", "2026-02", nullptr, nullptr, "— sin mes anterior para comparar", "Banamex.pdf"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The header takes row 1, so the first expected row is in row 2.
        const std::string r = std::to_string(i + 2);
        EXPECT_EQ(s.value("A" + r), rows[i].banco) << r;
        EXPECT_EQ(s.value("B" + r), rows[i].cuenta) << r;
        EXPECT_EQ(s.value("D" + r), rows[i].periodo) << r;
        EXPECT_EQ(s.value("E" + r), rows[i].anterior) << r;
        EXPECT_EQ(s.value("F" + r), rows[i].final_) << r;
        EXPECT_EQ(s.format("E" + r), kMoneyFormat) << r;
        EXPECT_EQ(s.value("G" + r), rows[i].estado) << r;
        EXPECT_EQ(s.value("H" + r), rows[i].archivo) << r;
    }
    // Five rows and no more: the unnumbered Banamex, Scotiabank and Azteca accounts are left out,
    // and so is Azteca's account 10, whose statement has no date.
    EXPECT_TRUE(s.cell("A7").is_null());
    // A month that cannot be compared gets the same fill as a passing account in the summary; the
    // warning fill is kept for the repeated month.
    EXPECT_EQ(s.fill("G3"), "FFE2EFDA");
    EXPECT_EQ(s.fill("G4"), "FFFCE4EC");
    EXPECT_EQ(s.freeze(), "A2");
    // Five rows below the header end at H6.
    EXPECT_EQ(s.filter(), "A1:H6");
    EXPECT_EQ(sheet(book("vacio.xlsx"), "Continuidad").filter(), "");
}

}  // namespace
}  // namespace quelmora
