// The per-statement workbook, read back with openpyxl.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/errors.h"
#include "export/workbook.h"
#include "export/fixtures.h"
#include "export/xlsx_dump.h"

namespace quelmora {
namespace {

using namespace quelmora::testing;
namespace fs = std::filesystem;

// 35 code points, 36 bytes: the cuts below must count code points.
const std::string kLongName = "Inversión Productiva Empresarial 35";

// Six accounts chosen to make sheet names clash: two end in the same four digits, one is called
// like the summary sheet, one consists of forbidden characters and two share an overlong name. Row
// numbers throughout the tests depend on this count and on the four movements of the first
// account.
Statement full_statement() {
    Statement st;
    st.banco = "BBVA";
    st.titular = "JUAN PÉREZ LÓPEZ";
    st.rfc = "PELJ800101AB1";
    st.no_cliente = "C-0099";
    st.sucursal = "0123 CENTRO";
    st.periodo_inicio = day(2026, 6, 1);
    st.periodo_fin = day(2026, 6, 30);
    st.fecha_corte = day(2026, 6, 30);
    st.archivo_origen = "/datos/ClienteA/BBVA.pdf";

    Account a = account("Cuenta", "0000001234");
    a.clabe = "012180000000012345";
    // The opening balance starts the chain the printed balances follow: 1000.50 + 500.00 =
    // 1500.50, then less 0.00, 0.10 and 0.20 it ends at 1500.20, the closing balance.
    a.saldo_anterior = D("1000.50");
    a.saldo_final = D("1500.20");
    Transaction t1 = mov(day(2026, 6, 2), "DEPÓSITO DE NÓMINA", std::nullopt, D("500.00"), D("1500.50"));
    t1.referencia = "REF001";
    t1.tipo = "DEPOSITO";
    // The last printed balance has its sign turned, -1500.20 where the chain gives 1500.20; the
    // diagnosis test relies on it. The zero charge in the second movement tells an amount of 0.00
    // from an absent one.
    a.movimientos = {t1,
                     mov(day(2026, 6, 3), "COMISIÓN\nEXENTA", D("0.00"), std::nullopt, D("1500.50")),
                     mov(day(2026, 6, 4), "PAGO SERVICIO", D("0.10"), std::nullopt, D("1500.40")),
                     mov(day(2026, 6, 5), "PAGO LUZ", D("0.20"), std::nullopt, D("-1500.20"))};
    st.cuentas = {a,
                  account("Cuenta", "5555551234"),
                  account("Resumen"),
                  account("[:*?/\\]"),
                  account(kLongName),
                  account(kLongName)};
    return st;
}

// Three issues over two accounts, with the entries in the order of the statement's accounts. The
// names join product and number, where there is one, and those with issues reappear in brackets in
// the observations.
ValidationResult issues_validation() {
    return {72,
            "media",
            {{"Cuenta 0000001234", false, {"Saldo final no cuadra", "Movimiento sin cargo ni abono"}},
             {"Cuenta 5555551234", true, {}},
             {"Resumen", false, {"Sin movimientos"}},
             {"[:*?/\\]", true, {}},
             {kLongName, true, {}},
             {kLongName, true, {}}}};
}

// A sparse statement: no holder, no source file, an empty description and no balances, so that
// absent fields are exported too.
Statement plain_statement() {
    Statement st;
    st.banco = "Banorte";
    st.periodo_inicio = day(2026, 5, 1);  // no end: the period stays empty
    Account a = account("Enlace", "12");
    a.movimientos = {mov(day(2026, 5, 3), "", D("10.00"), std::nullopt, std::nullopt)};
    st.cuentas = {a};
    return st;
}

// Writes and reads back three workbooks once for the suite; the tests then share the result as
// read-only data. A test that changed the files or the dump would affect the others.
class StatementWorkbook : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(fresh_temp_dir("estado"));
        // The two folders do not exist yet, so this export also has to create the missing parents.
        const fs::path full = *dir_ / "sub" / "carpeta" / "completo.xlsx";
        EXPECT_EQ(export_statement(full_statement(), full, issues_validation()), full);
        // Leaving out the validation differs from passing one with no issues, as the next export
        // does: the score row appears in the second case and not in the first.
        export_statement(plain_statement(), *dir_ / "sin_validacion.xlsx");
        export_statement(plain_statement(), *dir_ / "limpia.xlsx", ValidationResult{100, "alta", {{"Enlace 12", true, {}}}});
        books_ = new auto(dump_workbooks({full, *dir_ / "sin_validacion.xlsx", *dir_ / "limpia.xlsx"}));
        // Points into *books_ and owns nothing, so it is valid while that map lives.
        full_ = &books_->at(full);
    }
    // The folder goes first, since its path is read from *dir_ before that is deleted.
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete books_;
        delete dir_;
    }
    // Takes a file name relative to the suite's folder; at() throws if that path was not dumped.
    static const DumpedBook& book(const std::string& name) { return books_->at(*dir_ / name); }

    // Pointers, because the shared data is built in SetUpTestSuite and released in
    // TearDownTestSuite rather than at program start and exit.
    static fs::path* dir_;
    static std::map<fs::path, DumpedBook>* books_;
    static const DumpedBook* full_;
};
fs::path* StatementWorkbook::dir_ = nullptr;
std::map<fs::path, DumpedBook>* StatementWorkbook::books_ = nullptr;
const DumpedBook* StatementWorkbook::full_ = nullptr;

// The summary holds Resumen before the accounts are named, so the account of that name becomes
// "Resumen (2)". Account sheets add the last four digits of the number. For the repeated long name
// the cut falls at 27 code points to make room for " (2)" within 31.
TEST_F(StatementWorkbook, SheetsFollowTheAccountsWithSafeDistinctNames) {
    EXPECT_EQ(sheet_names(*full_),
              (std::vector<std::string>{"Resumen", "Cuenta 1234", "Cuenta 1234 (2)", "Resumen (2)", "Hoja",
                                        "Inversión Productiva Empresaria", "Inversión Productiva Empres (2)"}));
    EXPECT_EQ(sheet_names(book("sin_validacion.xlsx")), (std::vector<std::string>{"Resumen", "Enlace 12"}));
}

TEST_F(StatementWorkbook, SummaryTitleAndHeaderData) {
    const auto& s = sheet(*full_, "Resumen");
    EXPECT_EQ(s.value("A1"), "Quelmora — Estado de cuenta");
    EXPECT_TRUE(s.cell("A1")["bold"]);
    EXPECT_EQ(s.cell("A1")["size"], 14.0);
    EXPECT_EQ(s.merged(), std::vector<std::string>{"A1:D1"});
    struct Row { int row; const char* label; const char* value; };
    for (const Row& r : {Row{3, "Banco", "BBVA"}, Row{4, "Titular", "JUAN PÉREZ LÓPEZ"}, Row{5, "RFC", "PELJ800101AB1"},
                         Row{6, "No. de cliente", "C-0099"}, Row{7, "Sucursal", "0123 CENTRO"},
                         Row{8, "Periodo", "2026-06-01 a 2026-06-30"}, Row{9, "Fecha de corte", "2026-06-30"},
                         Row{10, "Archivo origen", "/datos/ClienteA/BBVA.pdf"}, Row{11, "Validación", "72/100 (media)"}}) {
        std::string n = std::to_string(r.row);
        EXPECT_EQ(s.value("A" + n), r.label) << n;
        EXPECT_TRUE(s.cell("A" + n)["bold"]) << n;
        EXPECT_EQ(s.value("B" + n), r.value) << n;
        EXPECT_EQ(s.cell("B" + n)["type"], "s") << "header dates are text: " << n;
    }
}

// Header data ends at row 11 with the validation score, the headings stand in row 14 and the six
// accounts fill rows 15 to 20.
TEST_F(StatementWorkbook, SummaryAccountTable) {
    const auto& s = sheet(*full_, "Resumen");
    const char* headers[] = {"Producto", "No. Cuenta", "CLABE", "Saldo anterior", "Saldo final", "# Movs"};
    for (int i = 0; i < 6; ++i) {
        std::string ref = std::string(1, char('A' + i)) + "14";
        EXPECT_EQ(s.value(ref), headers[i]);
        EXPECT_EQ(s.fill(ref), "FF1F4E78") << ref;
        EXPECT_TRUE(s.cell(ref)["bold"]) << ref;
        EXPECT_EQ(s.cell(ref)["colour"], "FFFFFFFF") << ref;
        EXPECT_EQ(s.cell(ref)["horizontal"], "center") << ref;
        EXPECT_TRUE(s.thin_border(ref)) << ref;
    }
    EXPECT_TRUE(s.cell("G14").is_null());

    EXPECT_EQ(s.value("A15"), "Cuenta");
    EXPECT_EQ(s.value("B15"), "0000001234") << "account numbers stay text";
    EXPECT_EQ(s.value("C15"), "012180000000012345");
    EXPECT_EQ(s.value("D15"), 1000.5);
    EXPECT_EQ(s.value("E15"), 1500.2);
    EXPECT_EQ(s.value("F15"), 4);
    // Second account: no CLABE, no balances, no movements.
    EXPECT_EQ(s.value("C16"), nullptr);
    EXPECT_EQ(s.value("D16"), nullptr);
    EXPECT_EQ(s.format("D16"), kMoneyFormat) << "an absent amount keeps the money format";
    EXPECT_EQ(s.value("F16"), 0);
    EXPECT_EQ(s.value("A20"), kLongName);
    for (int row = 15; row <= 20; ++row)
        for (char col = 'A'; col <= 'F'; ++col) {
            std::string ref = col + std::to_string(row);
            EXPECT_TRUE(s.thin_border(ref)) << ref;
            if (col == 'D' || col == 'E') {
                EXPECT_EQ(s.format(ref), kMoneyFormat) << ref;
            }
        }
    EXPECT_TRUE(s.cell("A21").is_null());
}

// With the last account in row 20, row 21 stays blank and the title lands in row 22. Accounts
// without issues add no line, so the three issues fill rows 23 to 25.
TEST_F(StatementWorkbook, ObservationsListEveryIssueWithItsAccount) {
    const auto& s = sheet(*full_, "Resumen");
    EXPECT_EQ(s.value("A22"), "Observaciones de validación:");
    EXPECT_TRUE(s.cell("A22")["bold"]);
    const char* issues[] = {"[Cuenta 0000001234] Saldo final no cuadra",
                            "[Cuenta 0000001234] Movimiento sin cargo ni abono", "[Resumen] Sin movimientos"};
    for (int i = 0; i < 3; ++i) {
        std::string ref = "A" + std::to_string(23 + i);
        EXPECT_EQ(s.value(ref), issues[i]);
        EXPECT_EQ(s.fill(ref), "FFFFF2CC") << ref;
    }
    EXPECT_TRUE(s.cell("A26").is_null());
}

TEST_F(StatementWorkbook, DiagnosisFollowsTheObservationsOneRowApart) {
    const auto& s = sheet(*full_, "Resumen");
    EXPECT_EQ(s.value("A27"), "Diagnóstico:");
    EXPECT_TRUE(s.cell("A27")["bold"]);
    // The movement before leaves 1500.40 and this one charges 0.20, so 1500.20 is due where
    // -1500.20 is printed. Movements are counted from 1, which makes this one #4.
    EXPECT_EQ(s.value("A28"),
              "[Cuenta 0000001234] El saldo impreso en el movimiento #4 (2026-06-05 PAGO LUZ) parece una errata del "
              "banco: dice -1500.20 y por los movimientos debería ser 1500.20, y el renglón siguiente vuelve a "
              "cuadrar.");
    EXPECT_EQ(s.fill("A28"), "FFFFF2CC");
    EXPECT_TRUE(s.cell("A29").is_null());
    // Without a validation there are no observations, and no diagnosis either.
    const auto& plain = sheet(book("sin_validacion.xlsx"), "Resumen");
    for (int row = 14; row <= 30; ++row) EXPECT_NE(plain.value("A" + std::to_string(row)), "Diagnóstico:");
}

// The score row pushes the table down by one: headings in row 13 without a validation, in row 14
// with one. A null row11 stands for a row that must be empty.
TEST_F(StatementWorkbook, AccountTableRowDependsOnValidation) {
    struct Case { const char* file; int header_row; const char* row11; };
    for (const Case& c : {Case{"sin_validacion.xlsx", 13, nullptr}, Case{"limpia.xlsx", 14, "100/100 (alta)"}}) {
        SCOPED_TRACE(c.file);
        const auto& s = sheet(book(c.file), "Resumen");
        const std::string h = std::to_string(c.header_row), first = std::to_string(c.header_row + 1);
        EXPECT_EQ(s.value("A" + h), "Producto");
        EXPECT_EQ(s.value("A" + first), "Enlace");
        EXPECT_EQ(s.value("B" + first), "12");
        EXPECT_EQ(s.value("B8"), nullptr) << "period needs both dates";
        EXPECT_EQ(s.value("B4"), nullptr) << "absent holder";
        if (c.row11) {
            EXPECT_EQ(s.value("B11"), c.row11);
        } else {
            EXPECT_TRUE(s.cell("A11").is_null());
        }
        // No observations: nothing below the account row.
        EXPECT_EQ(s.data["max_row"], c.header_row + 1);
    }
}

// Number and CLABE share one line, with a dash for whichever is absent. The movement headings
// follow in row 4, with movements from row 5.
TEST_F(StatementWorkbook, AccountSheetHeadAndMovements) {
    const auto& s = sheet(*full_, "Cuenta 1234");
    EXPECT_EQ(s.value("A1"), "Cuenta");
    EXPECT_TRUE(s.cell("A1")["bold"]);
    EXPECT_EQ(s.cell("A1")["size"], 13.0);
    EXPECT_EQ(s.value("A2"), "Cuenta: 0000001234    CLABE: 012180000000012345");
    EXPECT_TRUE(s.cell("A2")["italic"]);
    EXPECT_EQ(s.cell("A2")["colour"], "FF595959");
    EXPECT_EQ(sheet(*full_, "Cuenta 1234 (2)").value("A2"), "Cuenta: 5555551234    CLABE: -");
    EXPECT_EQ(sheet(*full_, "Resumen (2)").value("A2"), "Cuenta: -    CLABE: -");

    const char* headers[] = {"Fecha", "Descripción", "Referencia", "Tipo", "Cargo", "Abono", "Saldo"};
    for (int i = 0; i < 7; ++i) {
        std::string ref = std::string(1, char('A' + i)) + "4";
        EXPECT_EQ(s.value(ref), headers[i]);
        EXPECT_EQ(s.fill(ref), "FF1F4E78") << ref;
    }
    // The json fields let one comparison cover text, numbers and empty cells: nullptr matches an
    // empty cell, whereas 0.0 in row 6 requires a stored zero.
    struct Row { int row; const char* fecha; const char* desc; nlohmann::json ref, tipo, cargo, abono, saldo; };
    const Row rows[] = {
        {5, "2026-06-02", "DEPÓSITO DE NÓMINA", "REF001", "DEPOSITO", nullptr, 500.0, 1500.5},
        {6, "2026-06-03", "COMISIÓN\nEXENTA", nullptr, nullptr, 0.0, nullptr, 1500.5},
        {7, "2026-06-04", "PAGO SERVICIO", nullptr, nullptr, 0.1, nullptr, 1500.4},
        {8, "2026-06-05", "PAGO LUZ", nullptr, nullptr, 0.2, nullptr, -1500.2},
    };
    for (const Row& r : rows) {
        const std::string n = std::to_string(r.row);
        SCOPED_TRACE("row " + n);
        EXPECT_EQ(s.value("A" + n), r.fecha);
        EXPECT_EQ(s.cell("A" + n)["type"], "d") << "a real date cell";
        EXPECT_EQ(s.format("A" + n), kDateFormat);
        EXPECT_EQ(s.value("B" + n), r.desc);
        EXPECT_TRUE(s.cell("B" + n)["wrap"]);
        EXPECT_EQ(s.cell("B" + n)["vertical"], "top");
        EXPECT_EQ(s.value("C" + n), r.ref);
        EXPECT_EQ(s.value("D" + n), r.tipo);
        EXPECT_EQ(s.value("E" + n), r.cargo);
        EXPECT_EQ(s.value("F" + n), r.abono);
        EXPECT_EQ(s.value("G" + n), r.saldo);
        for (char col = 'A'; col <= 'G'; ++col) EXPECT_TRUE(s.thin_border(col + n)) << col;
        for (char col = 'E'; col <= 'G'; ++col) EXPECT_EQ(s.format(col + n), kMoneyFormat) << col;
    }
}

TEST_F(StatementWorkbook, TotalsRowSumsExactly) {
    const auto& s = sheet(*full_, "Cuenta 1234");
    EXPECT_EQ(s.value("B9"), "TOTALES");
    EXPECT_TRUE(s.cell("B9")["bold"]);
    // 0.00 + 0.10 + 0.20 summed in binary floating point would give 0.30000000000000004.
    EXPECT_EQ(s.value("E9"), 0.3);
    EXPECT_EQ(s.value("F9"), 500.0);
    // The last movement prints -1500.20, so a positive 1500.20 shows that the cell is taken from
    // saldo_final and not from the running balance.
    EXPECT_EQ(s.value("G9"), 1500.2) << "the account's closing balance";
    for (char col : {'E', 'F', 'G'}) {
        // The literal is wrapped in std::string because a char added to a bare literal would move
        // the pointer instead of joining text.
        std::string ref = col + std::string("9");
        EXPECT_EQ(s.format(ref), kMoneyFormat) << ref;
        EXPECT_TRUE(s.cell(ref)["bold"]) << ref;
        EXPECT_EQ(s.fill(ref), "FFD9E1F2") << ref;
    }
    for (char col = 'A'; col <= 'G'; ++col) EXPECT_TRUE(s.thin_border(col + std::string("9"))) << col;
    EXPECT_TRUE(s.cell("A10").is_null());
    // The range ends at row 8 so that sorting or filtering leaves the totals in row 9 out of it.
    EXPECT_EQ(s.filter(), "A4:G8");
    // Freezing at A5 keeps rows 1 to 4 in view while the movements scroll.
    EXPECT_EQ(s.freeze(), "A5");
}

// Sums over no movements are 0, but an unknown closing balance stays empty rather than becoming 0.
// The filter shrinks to the heading row.
TEST_F(StatementWorkbook, AccountWithoutMovementsHasTotalsInRow5) {
    const auto& s = sheet(*full_, "Cuenta 1234 (2)");
    EXPECT_EQ(s.value("B5"), "TOTALES");
    EXPECT_EQ(s.value("E5"), 0.0);
    EXPECT_EQ(s.value("F5"), 0.0);
    EXPECT_EQ(s.value("G5"), nullptr);
    EXPECT_EQ(s.format("G5"), kMoneyFormat);
    EXPECT_EQ(s.fill("G5"), "FFD9E1F2");
    EXPECT_EQ(s.filter(), "A4:G4");
    EXPECT_EQ(s.freeze(), "A5");
}

TEST_F(StatementWorkbook, ColumnWidths) {
    struct Case { const char* sheet; std::vector<double> widths; };
    // Hoja, the sheet of the account whose name had no usable character, stands for the account
    // layout of seven columns.
    for (const Case& c : {Case{"Resumen", {40, 18, 22, 18, 18, 10}}, Case{"Hoja", {13, 80, 14, 16, 15, 15, 16}}}) {
        const auto& s = sheet(*full_, c.sheet);
        for (std::size_t i = 0; i < c.widths.size(); ++i)
            EXPECT_NEAR(s.width(std::string(1, char('A' + i))), c.widths[i], 0.01) << c.sheet << " " << i;
    }
}

// Failures of the file system come back as ExportError and leave nothing behind.
TEST(StatementWorkbookFailure, UnwritableTargetsThrowAndLeaveNoTemporaryFile) {
    const fs::path dir = fresh_temp_dir("fallo");
    { std::ofstream(dir / "archivo") << "x"; }
    // The folder is not empty, so the later check can tell whether a failed export touched its
    // contents.
    fs::create_directories(dir / "ocupado" / "dentro");
    struct Case { const char* name; fs::path target; };
    for (const Case& c : {Case{"parent is a file", dir / "archivo" / "x.xlsx"},
                          Case{"target is a folder", dir / "ocupado"}}) {
        SCOPED_TRACE(c.name);
        try {
            export_statement(plain_statement(), c.target);
            ADD_FAILURE() << "no error";
        } catch (const ExportError& e) {
            EXPECT_STREQ(e.kind(), "ExportError");
            EXPECT_NE(std::string(e.what()).find("No se pudo"), std::string::npos) << e.what();
        }
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"archivo", "ocupado"}));
    EXPECT_TRUE(fs::exists(dir / "ocupado" / "dentro"));
    fs::remove_all(dir);
}

TEST(StatementWorkbookFailure, ReplacesAnExistingFile) {
    const fs::path dir = fresh_temp_dir("reemplazo");
    const fs::path target = dir / "estado.xlsx";
    { std::ofstream(target) << "anterior"; }
    export_statement(plain_statement(), target);
    std::ifstream in(target, std::ios::binary);
    std::string magic(2, '\0');
    in.read(magic.data(), 2);
    EXPECT_EQ(magic, "PK") << "a zip container replaced the old text";
    // One entry in the folder means that the target is there and no temporary file stayed beside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace quelmora
