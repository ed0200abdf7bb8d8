/*
 * Tests the Banregio statement parser by drawing PDFs and checking the fields read back from them.
 * Sample data is written to a file in a temporary directory, parsed, and compared with the figures
 * that went in; two tests send the file through the whole processing pipeline and expect a
 * validation score of 100. Checking accounts come first, then column geometry drawn word by word,
 * then the business credit card. The sample statements add up, so a test that changes a row or a
 * total must consider whether the figures still need to agree.
 */
#include "parsers/banregio.h"

#include <gtest/gtest.h>

#include "parsers/base.h"
#include "pdf/builder/pdf_builder.h"
#include "pipeline/process.h"
#include "support/banregio_statement.h"
#include "support/temp_dir.h"
#include "support/values.h"

namespace quelmora {
namespace {

using fixtures::BanregioChequera;
using fixtures::BanregioCuenta;
using fixtures::BanregioFila;
using fixtures::BanregioTarjeta;
using fixtures::BanregioTcFila;
using testing::TempDir;

using testing::dec;
using testing::ymd;
// Stands for a cell that prints nothing, which is different from a printed zero.
const std::optional<std::string> no;

// Writes the fixture to a PDF and parses it back, so expectations cover text extraction as well as
// the parsing rules. The directory is a local declared before the parse, so it is still alive
// while the parser reads the file.
Statement parse_chequera(const BanregioChequera& e) {
    TempDir dir;
    auto path = dir.path("banregio.pdf");
    fixtures::write_banregio_chequera(e, path);
    return BanregioParser().parse(path);
}

Statement parse_tarjeta(const BanregioTarjeta& t) {
    TempDir dir;
    auto path = dir.path("banregio_tc.pdf");
    fixtures::write_banregio_tarjeta(t, path);
    return BanregioParser().parse(path);
}

// Letter case does not matter, but the wording does: "Banco Regional S.A." fails where "banco
// regional, s.a." passes, the comma being the only difference besides case. The short name
// "Banregio" alone is not enough either.
TEST(BanregioDetect, GroupOrBankNameInAnyCase) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"Banregio Grupo Financiero", true},
        {"BANCO REGIONAL, S.A., Institución de Banca Múltiple", true},
        {"banco regional, s.a.", true},
        {"Banco Regional S.A.", false},
        {"Banregio", false},
    };
    for (const auto& c : cases) EXPECT_EQ(BanregioParser::detect(c.text), c.expected) << c.text;
}

// A transfer description can name another bank. This text carries both names, so the parser lookup
// has to settle on Banregio although Scotiabank also appears.
TEST(BanregioDetect, RegisteredBeforeScotiabank) {
    const std::string texto =
        "Banregio Grupo Financiero ... SPEI RECIBIDO DE SCOTIABANK INVERLAT cuenta del cliente de prueba";
    EXPECT_EQ(get_parser_for_text(texto)->name(), "Banregio");
}

// Two accounts whose figures reconcile: 10,000.00 + 5,750.00 - 3,700.50 = 12,049.50 for the first,
// and 1,000.00 + 3.25 = 1,003.25 for the second. Keep the running balances and totals in step when
// editing a row, because the pipeline test expects a perfect score from this data.
BanregioChequera dos_cuentas() {
    BanregioChequera e;
    BanregioCuenta a;
    a.saldo_inicial = "10,000.00";
    // Each row holds day, concept, charge, credit, balance and then extra detail lines, which the
    // parser is expected to append to the description. Days carry no month; it comes from the
    // statement period.
    a.filas = {
        {"01", "DEPOSITO SPEI CLIENTE UNO", no, "5,000.00", "15,000.00", {"REF 0012345 FACTURA 88"}},
        {"03", "PAGO PROVEEDOR", "2,000.00", no, "13,000.00", {}},
        {"10", "CHEQUE 0045", "1,500.50", no, "11,499.50", {}},
        {"15", "DEPOSITO EFECTIVO", no, "750.00", "12,249.50", {"SUCURSAL CENTRO"}},
        {"30", "COMISION MANEJO DE CUENTA", "200.00", no, "12,049.50", {}},
    };
    a.total_cargos = "3,700.50";
    a.total_abonos = "5,750.00";
    a.total_saldo = "12,049.50";
    BanregioCuenta b;
    b.producto = "CUENTA INVERSION PLUS";
    b.numero = "123-45678-002-0";
    b.clabe = "058580001234567802";
    b.saldo_inicial = "1,000.00";
    b.filas = {{"20", "INTERESES", no, "3.25", "1,003.25", {}}};
    // With no charges in this account the total is left unprinted, and the parsed total must then
    // be empty, not zero.
    b.total_cargos = std::nullopt;
    b.total_abonos = "3.25";
    b.total_saldo = "1,003.25";
    e.cuentas = {a, b};
    return e;
}

// The sample sets none of these values itself; they come from the fixture's own data, so a change
// there shows up here. The cut-off date is expected to equal the end of the period.
TEST(BanregioChequera, HeaderFields) {
    Statement st = parse_chequera(dos_cuentas());
    EXPECT_EQ(st.banco, "Banregio");
    EXPECT_EQ(st.periodo_inicio, ymd(2025, 4, 1));
    EXPECT_EQ(st.periodo_fin, ymd(2025, 4, 30));
    EXPECT_EQ(st.fecha_corte, ymd(2025, 4, 30));
    EXPECT_EQ(st.rfc, "TIN010203AB1");
    EXPECT_EQ(st.no_cliente, "00123456-7");
    EXPECT_EQ(st.titular, "TALLERES INDUSTRIALES DEL NORTE SA DE CV");
}

TEST(BanregioChequera, TwoAccountsWithTheirOwnFigures) {
    // Both page sizes must give identical results, so a page break may neither lose a movement nor
    // change a description.
    for (int por_pagina : {40, 9}) {  // 9: the first table continues on the next page
        BanregioChequera e = dos_cuentas();
        e.filas_por_pagina = por_pagina;
        Statement st = parse_chequera(e);
        SCOPED_TRACE(por_pagina);
        // The fatal form stops the test here if an account is missing, before the indexing below
        // would run past the end.
        ASSERT_EQ(st.cuentas.size(), 2u);
        const Account& a = st.cuentas[0];
        EXPECT_EQ(a.nombre_producto, "CUENTA CHEQUES EMPRESARIAL");
        EXPECT_EQ(a.numero_cuenta, "123-45678-001-2");
        EXPECT_EQ(a.clabe, "058580001234567891");
        EXPECT_FALSE(a.es_credito);
        EXPECT_EQ(a.saldo_anterior, dec("10000.00"));
        EXPECT_EQ(a.saldo_final, dec("12049.50"));
        EXPECT_EQ(a.total_cargos, dec("3700.50"));
        EXPECT_EQ(a.total_abonos, dec("5750.00"));
        ASSERT_EQ(a.movimientos.size(), 5u);
        EXPECT_EQ(a.movimientos[0].fecha, ymd(2025, 4, 1));
        EXPECT_EQ(a.movimientos[0].descripcion, "DEPOSITO SPEI CLIENTE UNO REF 0012345 FACTURA 88");
        EXPECT_EQ(a.movimientos[0].abono, dec("5000.00"));
        EXPECT_EQ(a.movimientos[0].saldo, dec("15000.00"));
        EXPECT_EQ(a.movimientos[2].cargo, dec("1500.50"));
        // The repeated account line of a continuation page joins no description.
        EXPECT_EQ(a.movimientos[2].descripcion, "CHEQUE 0045");
        EXPECT_EQ(a.movimientos[3].descripcion, "DEPOSITO EFECTIVO SUCURSAL CENTRO");
        EXPECT_EQ(a.movimientos[4].descripcion, "COMISION MANEJO DE CUENTA");

        const Account& b = st.cuentas[1];
        EXPECT_EQ(b.nombre_producto, "CUENTA INVERSION PLUS");
        EXPECT_EQ(b.clabe, "058580001234567802");
        EXPECT_EQ(b.saldo_anterior, dec("1000.00"));
        EXPECT_FALSE(b.total_cargos);  // no charge amount on its TOTAL line
        EXPECT_EQ(b.total_abonos, dec("3.25"));
        ASSERT_EQ(b.movimientos.size(), 1u);
        EXPECT_EQ(b.movimientos[0].fecha, ymd(2025, 4, 20));
    }
}

// Uses the small page size so that the pipeline also meets a table split across pages.
TEST(BanregioChequera, ConvertsWithHighValidation) {
    TempDir dir;
    auto path = dir.path("banregio.pdf");
    BanregioChequera e = dos_cuentas();
    e.filas_por_pagina = 9;
    fixtures::write_banregio_chequera(e, path);
    ProcessedFile r = process_pdf(path);
    // Must be fatal: the statement and the validation result are dereferenced right after it.
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.statement->banco, "Banregio");
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
}

// April has 30 days, so "31" cannot start a movement. The row is treated as a continuation line,
// and its day and concept are added to the text of the movement of the 29th.
TEST(BanregioChequera, DayOutsideTheMonthJoinsThePreviousMovement) {
    BanregioChequera e = dos_cuentas();
    e.cuentas.resize(1);
    e.cuentas[0].filas = {{"29", "PAGO", "10.00", no, no, {}}, {"31", "NO EXISTE", "20.00", no, no, {}}};
    // Taken by value because the parsed statement is a temporary that dies at the end of this
    // line; a reference to its movements would dangle.
    const auto m = parse_chequera(e).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].fecha, ymd(2025, 4, 29));
    EXPECT_EQ(m[0].descripcion, "PAGO 31 NO EXISTE");
    EXPECT_EQ(m[0].cargo, dec("10.00"));  // the second charge is dropped
}

// An impossible start date discards the whole period, even when the end is valid, as with 31 to 30
// April. An impossible end date loses only the end: 1 to 31 April keeps 1 April. An unknown month
// name leaves both empty, and the cut-off date follows the end in each case.
TEST(BanregioChequera, PeriodWithAnImpossibleDate) {
    struct Case {
        const char* periodo;
        std::optional<Date> inicio, fin;
    } cases[] = {
        {"del 31 al 30 de ABRIL 2025", std::nullopt, std::nullopt},
        {"del 01 al 31 de abril 2025", ymd(2025, 4, 1), std::nullopt},
        {"del 01 al 28 de Febrero 2026", ymd(2026, 2, 1), ymd(2026, 2, 28)},
        {"del 01 al 28 de FEBRERITO 2026", std::nullopt, std::nullopt},
    };
    for (const auto& k : cases) {
        BanregioChequera e = dos_cuentas();
        e.periodo = k.periodo;
        Statement st = parse_chequera(e);
        EXPECT_EQ(st.periodo_inicio, k.inicio) << k.periodo;
        EXPECT_EQ(st.periodo_fin, k.fin) << k.periodo;
        EXPECT_EQ(st.fecha_corte, k.fin) << k.periodo;
    }
}

// A statement with no account section parses to an empty list instead of failing or inventing a
// blank account.
TEST(BanregioChequera, WithoutAccountLinesThereIsNoAccount) {
    BanregioChequera e;
    EXPECT_TRUE(parse_chequera(e).cuentas.empty());
}

// A one-page checking statement drawn by hand, for the geometry rules.
class BanregioGeometry : public ::testing::Test {
protected:
    pdf::PdfBuilder b;
    // Refers to a page owned by the builder above, so the builder has to be declared first.
    pdf::PageBuilder& p = b.page();
    pdf::TextStyle body{"Helvetica", 8};
    TempDir dir;
    // Horizontal centre of the day heading. It is measured in SetUp, and tests offset from it to
    // probe the column's tolerance.
    double dia_cx = 0;

    void SetUp() override {
        p.text(40, 20, "Banregio Grupo Financiero", body);
        p.text(40, 40, "Periodo: del 01 al 30 de ABRIL 2025", body);
        p.text(40, 100, "CUENTA DIGITAL 987-654321-000-1", body);
        encabezado(120);
        dia_cx = 40 + pdf::PdfBuilder::text_width("DIA", body) / 2;
    }
    // The amount headings are centred on the same fixture constants the tests use to place
    // amounts, so an offset from a constant is also the distance from that heading's centre.
    void encabezado(double top) {
        p.text(40, top, "DIA", body).text(80, top, "CONCEPTO", body);
        centrado(fixtures::kBanregioCargosCx, top, "CARGOS");
        centrado(fixtures::kBanregioAbonosCx, top, "ABONOS");
        centrado(fixtures::kBanregioSaldoCx, top, "SALDO");
    }
    // Text is placed by its left edge, so half the measured width is subtracted. Measuring with
    // the same style that draws it keeps the centre exact whatever the length of the text.
    void centrado(double cx, double top, const std::string& t) {
        p.text(cx - pdf::PdfBuilder::text_width(t, body) / 2, top, t, body);
    }
    void dia(double cx, double top, const std::string& d, const std::string& desc) {
        centrado(cx, top, d);
        p.text(80, top, desc, body);
    }
    // Saves the page and returns the movements of the first account. Call it after everything has
    // been drawn. If no account was recognised, at(0) throws and the test fails instead of reading
    // out of bounds.
    std::vector<Transaction> parse() {
        auto path = dir.path("g.pdf");
        b.save(path);
        return BanregioParser().parse(path).cuentas.at(0).movimientos;
    }
};

// An offset of 11.5 is accepted and one of 13 is not. The rejected row starts no movement, so its
// day and concept run on into the previous description, while its 2.00 does not appear there.
TEST_F(BanregioGeometry, DayWordMustBeWithinTwelvePointsOfTheDayColumn) {
    dia(dia_cx + 11.5, 140, "02", "UNO");
    centrado(fixtures::kBanregioCargosCx, 140, "1.00");
    dia(dia_cx - 13, 160, "03", "DOS");
    centrado(fixtures::kBanregioCargosCx, 160, "2.00");
    auto m = parse();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].fecha, ymd(2025, 4, 2));
    EXPECT_EQ(m[0].descripcion, "UNO 03 DOS");
}

// An amount goes to the column whose centre is nearest, up to a limit that lies between 44 and 46
// points. At 44 the 8.00 is still a charge; at 46 the 9.00 belongs to no column and stays in the
// description as plain text.
TEST_F(BanregioGeometry, AmountsByNearestCentreWithChargesWinningTies) {
    dia(dia_cx, 140, "02", "EMPATE");
    centrado(420.5, 140, "7.00");  // 38.5 from both the charge and the credit centre
    dia(dia_cx, 160, "03", "CERCA");
    centrado(fixtures::kBanregioCargosCx - 44, 160, "8.00");
    dia(dia_cx, 180, "04", "LEJOS");
    centrado(fixtures::kBanregioCargosCx - 46, 180, "9.00");
    centrado(fixtures::kBanregioAbonosCx, 180, "1.00");
    auto m = parse();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].cargo, dec("7.00"));
    EXPECT_FALSE(m[0].abono);
    EXPECT_EQ(m[1].cargo, dec("8.00"));
    EXPECT_EQ(m[2].descripcion, "LEJOS 9.00");
    EXPECT_EQ(m[2].abono, dec("1.00"));
    EXPECT_FALSE(m[2].cargo);
}

// The page footer and minimum balance lines sit between a movement and its detail line, yet the
// detail must still be joined. The TOTAL line ends the movement, so text after it is left out and
// its 1.00 is not read as another movement.
TEST_F(BanregioGeometry, PageAndMinimumBalanceLinesAreSkipped) {
    dia(dia_cx, 140, "02", "UNO");
    centrado(fixtures::kBanregioCargosCx, 140, "1.00");
    p.text(80, 160, "Page 1 of 2", body);
    p.text(80, 180, "SALDO MÍNIMO REQUERIDO", body);
    p.text(80, 200, "DETALLE", body);
    p.text(80, 220, "TOTAL", body);
    centrado(fixtures::kBanregioCargosCx, 220, "1.00");
    p.text(80, 240, "DESPUES DEL TOTAL", body);
    auto m = parse();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].descripcion, "UNO DETALLE");
}

// Each "TOTAL " line sets both totals anew; its balance replaces the final
// balance only when it prints one.
TEST_F(BanregioGeometry, EachTotalLineReplacesTheTotalsOfTheOneBefore) {
    // The first three fields are what the second TOTAL line prints, the last three what the
    // account must end up with.
    struct Case {
        std::optional<std::string> cargos, abonos, saldo;
        std::optional<Decimal> total_cargos, total_abonos, saldo_final;
    } cases[] = {
        {"3.00", no, no, dec("3.00"), std::nullopt, dec("9.00")},
        {no, "4.00", "8.00", std::nullopt, dec("4.00"), dec("8.00")},
    };
    auto fila_total = [&](double top, const std::optional<std::string>& c, const std::optional<std::string>& a,
                          const std::optional<std::string>& s) {
        p.text(80, top, "TOTAL", body);
        if (c) centrado(fixtures::kBanregioCargosCx, top, *c);
        if (a) centrado(fixtures::kBanregioAbonosCx, top, *a);
        if (s) centrado(fixtures::kBanregioSaldoCx, top, *s);
    };
    // The fixture's first account takes the first case; one more account per further case.
    double top = 140;
    // Each account first prints totals of 1.00, 2.00 and 9.00, then a second TOTAL line from the
    // case. In the first case only 3.00 is printed: the 2.00 credit total is cleared, but the
    // balance stays 9.00. In the second the charge total is cleared and the balance becomes 8.00.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // SetUp has already drawn the account line and heading for the first account, so only
        // later ones need their own. The first fills 140 to 200, which puts the second account
        // line at 220, its heading at 240 and its row at 260.
        if (i > 0) {
            p.text(40, top, "CUENTA DIGITAL 987-654321-00" + std::to_string(i) + "-1", body);
            encabezado(top + 20);
            top += 40;
        }
        dia(dia_cx, top, "02", "UNO");
        centrado(fixtures::kBanregioCargosCx, top, "1.00");
        fila_total(top + 20, "1.00", "2.00", "9.00");
        encabezado(top + 40);
        fila_total(top + 60, cases[i].cargos, cases[i].abonos, cases[i].saldo);
        top += 80;
    }
    // Parsed here and not through the fixture's helper, which returns only the first account's
    // movements, while this test needs the totals of every account.
    auto path = dir.path("totales.pdf");
    b.save(path);
    const Statement st = BanregioParser().parse(path);
    ASSERT_EQ(st.cuentas.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Account& a = st.cuentas[i];
        EXPECT_EQ(a.total_cargos, cases[i].total_cargos) << i;
        EXPECT_EQ(a.total_abonos, cases[i].total_abonos) << i;
        EXPECT_EQ(a.saldo_final, cases[i].saldo_final) << i;
    }
}

// ---- Business credit card -------------------------------------------------------

BanregioTarjeta tarjeta_de_abril() {
    BanregioTarjeta t;
    t.adeudo_anterior = "12,000.00";
    t.total_cargos = "1,700.00";
    t.total_abonos = "3,000.00";
    t.filas = {
        {"18-mar-2025", "19-mar-2025", "GASOLINERA LOS PINOS", "+ $1,200.00"},
        {"25-mar-2025", std::nullopt, "PAGO RECIBIDO GRACIAS", "- $3,000.00"},
        {"02-abr-2025", "03-abr-2025", "PAPELERIA DEL CENTRO", "+ $500.00"},
        {"05-ABR-2025", std::nullopt, "MES EN MAYUSCULAS", "+ $9.00"},
    };
    return t;
}

// The final balance is computed from the other three figures: 12,000.00 + 1,700.00 - 3,000.00 =
// 10,700.00.
TEST(BanregioTarjeta, HeaderAndComputedFinalBalance) {
    Statement st = parse_tarjeta(tarjeta_de_abril());
    EXPECT_EQ(st.periodo_inicio, ymd(2025, 3, 16));
    EXPECT_EQ(st.periodo_fin, ymd(2025, 4, 15));
    EXPECT_EQ(st.fecha_corte, ymd(2025, 4, 15));
    EXPECT_EQ(st.rfc, "DVA050607XY9");
    EXPECT_EQ(st.titular, "DISTRIBUIDORA DEL VALLE SA DE CV");
    ASSERT_EQ(st.cuentas.size(), 1u);
    const Account& a = st.cuentas[0];
    EXPECT_EQ(a.nombre_producto, "Tarjeta Empresario");
    EXPECT_TRUE(a.es_credito);
    EXPECT_EQ(a.numero_cuenta, "5470123412345678");
    EXPECT_EQ(a.clabe, "058580009876543210");
    EXPECT_EQ(a.saldo_anterior, dec("12000.00"));
    EXPECT_EQ(a.total_cargos, dec("1700.00"));
    EXPECT_EQ(a.total_abonos, dec("3000.00"));
    EXPECT_EQ(a.saldo_final, dec("10700.00"));
}

// A missing credit total is not taken as zero. That would give a believable but wrong 13,700.00,
// so the balance is left empty.
TEST(BanregioTarjeta, FinalBalanceNeedsAllThreeFigures) {
    BanregioTarjeta t = tarjeta_de_abril();
    t.total_abonos = std::nullopt;
    EXPECT_FALSE(parse_tarjeta(t).cuentas[0].saldo_final);
}

// The sign picks the side, plus for a charge and minus for a credit, and the stored amount is
// positive. The second date is the settlement date and stays empty when the row prints only one.
TEST(BanregioTarjeta, RowsWithSignedAmountsAndLowerCaseDates) {
    const auto m = parse_tarjeta(tarjeta_de_abril()).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 3u);  // the capitalised month is no row; nothing after the list is read
    EXPECT_EQ(m[0].fecha, ymd(2025, 3, 18));
    EXPECT_EQ(m[0].fecha_liq, ymd(2025, 3, 19));
    EXPECT_EQ(m[0].descripcion, "GASOLINERA LOS PINOS");
    EXPECT_EQ(m[0].cargo, dec("1200.00"));
    EXPECT_FALSE(m[0].abono);
    EXPECT_FALSE(m[1].fecha_liq);
    EXPECT_EQ(m[1].descripcion, "PAGO RECIBIDO GRACIAS");
    EXPECT_EQ(m[1].abono, dec("3000.00"));
    EXPECT_EQ(m[2].cargo, dec("500.00"));
}

TEST(BanregioTarjeta, ConvertsAsACreditAccount) {
    BanregioTarjeta t = tarjeta_de_abril();
    // Drops the row with the capitalised month, leaving only rows that the printed totals account
    // for.
    t.filas.pop_back();
    TempDir dir;
    auto path = dir.path("tc.pdf");
    fixtures::write_banregio_tarjeta(t, path);
    ProcessedFile r = process_pdf(path);
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
}

}  // namespace
}  // namespace quelmora
