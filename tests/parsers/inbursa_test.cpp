// Inbursa parser: header, column edges, anchors, late days, continuation lines and references.
#include "parsers/inbursa.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/errors.h"
#include "parsers/base.h"
#include "pdf/builder/pdf_builder.h"
#include "pipeline/process.h"
#include "support/inbursa_statement.h"
#include "support/temp_dir.h"
#include "support/values.h"

namespace quelmora {
namespace {

using fixtures::InbursaCuenta;
using fixtures::InbursaMovimiento;
using fixtures::kInbursaAbonosX1;
using fixtures::kInbursaCargosX1;
using fixtures::kInbursaSaldoX1;
using testing::TempDir;

using testing::dec;
using testing::ymd;

// The current year in UTC, for the case where a statement prints no period and the parser has to
// take the year from the clock. The time is cut to whole days first because a calendar date can't
// be built from a finer time point.
int anio_actual() {
    auto hoy = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    return int(hoy.year());
}

// Draws the statement into a real PDF and reads it back, so each test covers text extraction and
// layout as well as the parsing rules.
Statement parse(const InbursaCuenta& c) {
    TempDir dir;
    auto path = dir.path("inbursa.pdf");
    fixtures::write_inbursa(c, path);
    return InbursaParser().parse(path);
}

// A movement with no amounts or reference; callers add what they need. A day of nullopt leaves the
// day off the row, which is how the late and missing day cases are made.
InbursaMovimiento mov(std::optional<std::string> dia, std::string concepto) {
    InbursaMovimiento m;
    m.dia = std::move(dia);
    m.concepto = std::move(concepto);
    return m;
}

// The running balance has to add up, because a later test demands a full validation score:
// 25,000.00 + 18,500.00 = 43,500.00, then - 10,000.00 = 33,500.00, then - 2,345.60 = 31,154.40.
// The two charges also sum to the printed 12,345.60. Change one figure and the others must follow.
InbursaCuenta cuenta_junio() {
    InbursaCuenta c;
    c.abonos = "18,500.00";
    c.cargos = "12,345.60";
    c.saldo_actual = "31,154.40";
    InbursaMovimiento balance = mov("01", "BALANCE INICIAL");
    balance.saldo = "25,000.00";
    InbursaMovimiento deposito = mov("03", "DEPOSITO SPEI");
    deposito.referencia = "1029384756";
    deposito.abono = "18,500.00";
    deposito.saldo = "43,500.00";
    deposito.abajo = {"BANAMEX 0012 CLIENTE UNO"};
    InbursaMovimiento pago = mov(std::nullopt, "PAGO PROVEEDOR");  // its day on the line below
    pago.referencia = "2038475610";
    pago.cargo = "10,000.00";
    pago.saldo = "33,500.00";
    pago.dia_abajo = "15";
    pago.abajo = {"TRANSFERENCIA A BBVA"};
    InbursaMovimiento comision = mov("20", "COMISION MANEJO DE CUENTA");
    comision.cargo = "2,345.60";
    comision.saldo = "31,154.40";
    c.movimientos = {balance, deposito, pago, comision};
    return c;
}

// The group name matches in any case and is enough by itself. The bank name needs its comma, so
// "BANCO INBURSA S.A." is refused, and a client label that mentions the bank doesn't count either.
TEST(InbursaDetect, GroupOrBankName) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"Banco Inbursa, S.A., Institución de Banca Múltiple, Grupo Financiero Inbursa", true},
        {"grupo financiero inbursa", true},
        {"BANCO INBURSA, S.A.", true},
        {"BANCO INBURSA S.A.", false},
        {"Cliente Inbursa: 123", false},
    };
    for (const auto& c : cases) EXPECT_EQ(InbursaParser::detect(c.text), c.expected) << c.text;
}

// A statement can name other institutions, for instance in a transfer. When several parsers could
// match, the order of the registry settles it: here BBVA wins over Inbursa, while Inbursa keeps a
// text that also names Mercadolibre. Reordering the registry can break this.
TEST(InbursaDetect, RegistryOrderDecidesOverlaps) {
    const std::string inbursa = "Banco Inbursa, S.A., Institución de Banca Múltiple, Grupo Financiero Inbursa";
    EXPECT_EQ(get_parser_for_text(inbursa)->name(), "Inbursa");
    EXPECT_EQ(get_parser_for_text(inbursa + " Grupo Financiero BBVA")->name(), "BBVA");
    EXPECT_EQ(get_parser_for_text(inbursa + " Mercadolibre, Institución de Fondos de Pago")->name(), "Inbursa");
}

TEST(InbursaCuenta, ReadsTheHeaderAndSummary) {
    Statement st = parse(cuenta_junio());
    EXPECT_EQ(st.banco, "Inbursa");
    EXPECT_EQ(st.no_cliente, "4827160");
    EXPECT_EQ(st.rfc, "FAL0905127K2");
    EXPECT_EQ(st.titular, "FERRETERA LOS ALAMOS SA DE CV");
    EXPECT_EQ(st.periodo_inicio, ymd(2026, 6, 1));
    EXPECT_EQ(st.periodo_fin, ymd(2026, 6, 30));
    EXPECT_EQ(st.fecha_corte, ymd(2026, 6, 30));
    EXPECT_FALSE(st.sucursal);
    ASSERT_EQ(st.cuentas.size(), 1u);
    const Account& a = st.cuentas[0];
    EXPECT_EQ(a.nombre_producto, "Cuenta Inbursa");
    EXPECT_EQ(a.numero_cuenta, "50012345678");
    EXPECT_EQ(a.clabe, "036180500123456781");
    EXPECT_EQ(a.saldo_anterior, dec("25000.00"));
    EXPECT_EQ(a.saldo_final, dec("31154.40"));
    EXPECT_EQ(a.total_abonos, dec("18500.00"));
    EXPECT_EQ(a.total_cargos, dec("12345.60"));
    EXPECT_FALSE(a.es_credito);
}

// Four printed rows give three movements. Lines below a row are joined to its description with " |
// ", while a late day found there sets the date and stays out of the description.
TEST(InbursaCuenta, AnchorsLateDaysAndContinuations) {
    const auto m = parse(cuenta_junio()).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 3u);  // the opening-balance row is not a movement
    EXPECT_EQ(m[0].fecha, ymd(2026, 6, 3));
    EXPECT_EQ(m[0].referencia, "1029384756");
    EXPECT_EQ(m[0].descripcion, "DEPOSITO SPEI | BANAMEX 0012 CLIENTE UNO");
    EXPECT_EQ(m[0].abono, dec("18500.00"));
    EXPECT_EQ(m[0].saldo, dec("43500.00"));
    EXPECT_EQ(m[1].fecha, ymd(2026, 6, 15));  // the day stood on the line below
    EXPECT_EQ(m[1].descripcion, "PAGO PROVEEDOR | TRANSFERENCIA A BBVA");
    EXPECT_EQ(m[1].cargo, dec("10000.00"));
    EXPECT_EQ(m[2].fecha, ymd(2026, 6, 20));
    EXPECT_EQ(m[2].descripcion, "COMISION MANEJO DE CUENTA");
    // This row prints no reference, and none may be made up from its description.
    EXPECT_FALSE(m[2].referencia);
}

// Runs the whole pipeline from the file, including the choice of parser. A score of 100 depends on
// the balances and totals of cuenta_junio agreeing with its movements.
TEST(InbursaCuenta, ConvertsWithHighValidation) {
    TempDir dir;
    auto path = dir.path("inbursa.pdf");
    fixtures::write_inbursa(cuenta_junio(), path);
    ProcessedFile r = process_pdf(path);
    // The statement and the validation are dereferenced next, so a failed conversion has to end
    // the test here.
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.statement->banco, "Inbursa");
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
}

// The order of fallbacks for a row's day: the day on the row, a late day on the line below, the
// last day seen, the first day of the period, and finally day 1. The month is printed on the row
// in all cases.
TEST(InbursaCuenta, DaysOfMovementsWithoutADayWord) {
    struct Case {
        const char* nombre;
        std::string periodo;
        std::vector<InbursaMovimiento> movimientos;
        std::vector<Date> fechas;
    } cases[] = {
        {"first row without a day takes the period's first day", "PERIODO Del 05 Jun. 2026 al 30 Jun. 2026",
         {mov(std::nullopt, "UNO")}, {ymd(2026, 6, 5)}},
        {"without a period the first row takes day 1 of the current year", "SIN PERIODO IMPRESO",
         {mov(std::nullopt, "UNO")}, {ymd(anio_actual(), 6, 1)}},
        {"a row without a day keeps the last day seen", "PERIODO Del 01 Jun. 2026 al 30 Jun. 2026",
         {mov("12", "UNO"), mov(std::nullopt, "DOS")}, {ymd(2026, 6, 12), ymd(2026, 6, 12)}},
        {"a late day is also the last day seen", "PERIODO Del 01 Jun. 2026 al 30 Jun. 2026",
         [] {
             // The late 18 replaces the earlier 2 as the last day seen, so DOS, which has no day
             // at all, lands on the 18th as well.
             auto a = mov(std::nullopt, "UNO");
             a.dia_abajo = "18";
             return std::vector<InbursaMovimiento>{mov("02", "CERO"), a, mov(std::nullopt, "DOS")};
         }(),
         {ymd(2026, 6, 2), ymd(2026, 6, 18), ymd(2026, 6, 18)}},
        {"an impossible late day leaves the date but is remembered", "PERIODO Del 01 Jun. 2026 al 31 Jul. 2026",
         [] {
             // June has no day 31, so this row keeps June 10 from the row before. The 31 is still
             // remembered, and the next row, printed with JUL, becomes July 31.
             auto a = mov(std::nullopt, "UNO");
             a.dia_abajo = "31";
             auto b = mov(std::nullopt, "DOS");
             b.mes = "JUL";
             return std::vector<InbursaMovimiento>{mov("10", "CERO"), a, b};
         }(),
         {ymd(2026, 6, 10), ymd(2026, 6, 10), ymd(2026, 7, 31)}},
    };
    for (const auto& c : cases) {
        InbursaCuenta cuenta;
        cuenta.periodo = c.periodo;
        // Without a cut-off date the year can come from the period or the clock alone, which is
        // what the cases tell apart.
        cuenta.fecha_corte = std::nullopt;
        cuenta.movimientos = c.movimientos;
        // All rows get the same charge, so the days are the one thing that varies.
        for (auto& m : cuenta.movimientos) m.cargo = "1.00";
        const auto m = parse(cuenta).cuentas[0].movimientos;
        ASSERT_EQ(m.size(), c.fechas.size()) << c.nombre;
        for (std::size_t i = 0; i < m.size(); ++i) EXPECT_EQ(m[i].fecha, c.fechas[i]) << c.nombre << " #" << i;
    }
}

// Rows print a day and a month but no year. In a period from 16 December 2025 to 15 January 2026,
// DIC. must take the starting year and ENE. the ending one; using one year for both would put a
// row almost a year off.
TEST(InbursaCuenta, DecemberRowsOfAJanuaryStatementBelongToTheYearBefore) {
    InbursaCuenta c;
    c.periodo = "PERIODO Del 16 Dic. 2025 al 15 Ene. 2026";
    c.fecha_corte = "FECHA DE CORTE 15 Ene. 2026";
    auto dic = mov("28", "DEPOSITO");
    dic.mes = "DIC.";
    dic.abono = "100.00";
    auto ene = mov("03", "RETIRO");
    ene.mes = "ENE.";
    ene.cargo = "50.00";
    c.movimientos = {dic, ene};
    const auto m = parse(c).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].fecha, ymd(2025, 12, 28));
    EXPECT_EQ(m[1].fecha, ymd(2026, 1, 3));
}

// The opening balance printed in the summary wins over the one on the balance row, which serves as
// a fallback.
TEST(InbursaCuenta, OpeningBalanceRowOnlyFillsAMissingFigure) {
    struct Case {
        std::optional<std::string> impreso;
        const char* esperado;
    } cases[] = {{"25,000.00", "25000.00"}, {std::nullopt, "24000.00"}};
    for (const auto& k : cases) {
        InbursaCuenta c = cuenta_junio();
        c.saldo_anterior = k.impreso;
        // Differs on purpose from the printed 25,000.00, so the result shows which source was
        // used.
        c.movimientos[0].saldo = "24,000.00";
        const Account a = parse(c).cuentas[0];
        EXPECT_EQ(a.saldo_anterior, dec(k.esperado));
        // The balance row is left out of the movements whether or not its figure was needed.
        EXPECT_EQ(a.movimientos.size(), 3u);
    }
}

// With no printed holder, the line after it is tried as a name. A company name passes, a street
// address doesn't and leaves the holder empty, and a printed holder is kept even when a plausible
// company name follows.
TEST(InbursaCuenta, HolderFallsBackToTheNameHeuristic) {
    struct Case {
        std::string titular, domicilio;
        std::optional<std::string> esperado;
    } cases[] = {
        {"", "COMERCIAL DEL VALLE SA DE CV", "COMERCIAL DEL VALLE SA DE CV"},  // next line is only the RFC
        {"", "AV VALLARTA 3050", std::nullopt},
        {"Juan Pérez y Asociados", "COMERCIAL DEL VALLE SA DE CV", "Juan Pérez y Asociados"},
    };
    for (const auto& k : cases) {
        InbursaCuenta c = cuenta_junio();
        c.titular = k.titular;
        c.domicilio = k.domicilio;
        EXPECT_EQ(parse(c).titular, k.esperado) << k.domicilio;
    }
}

// Account numbers of 10 and 12 digits are read, but one of 13 is refused whole and not cut short.
// A period is set as a pair: with an unknown month in the start date, the end date stays empty too
// although it is readable.
TEST(InbursaCuenta, HeaderVariants) {
    struct Case {
        std::string cuenta, periodo;
        std::optional<std::string> corte;
        std::optional<std::string> numero;
        std::optional<Date> inicio, fin, fecha_corte;
    } cases[] = {
        // A longer run of digits is not an account number.
        {"5001234567890", "PERIODO Del 01 Jun. 2026 al 30 Jun. 2026", std::nullopt, std::nullopt, ymd(2026, 6, 1),
         ymd(2026, 6, 30), std::nullopt},
        // Card-style dates when the account forms are missing.
        {"5001234567", "Periodo: 01-Jun-2026 al 30-jun-2026", "Fecha de corte: 30-JUN-2026", "5001234567",
         ymd(2026, 6, 1), ymd(2026, 6, 30), ymd(2026, 6, 30)},
        // An unknown month sets nothing.
        {"500123456789", "PERIODO Del 01 Jnx. 2026 al 30 Jun. 2026", "FECHA DE CORTE 30 Xyz 2026", "500123456789",
         std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& k : cases) {
        InbursaCuenta c;
        c.cuenta = k.cuenta;
        c.periodo = k.periodo;
        c.fecha_corte = k.corte;
        Statement st = parse(c);
        EXPECT_EQ(st.cuentas[0].numero_cuenta, k.numero) << k.periodo;
        EXPECT_EQ(st.periodo_inicio, k.inicio) << k.periodo;
        EXPECT_EQ(st.periodo_fin, k.fin) << k.periodo;
        EXPECT_EQ(st.fecha_corte, k.fecha_corte) << k.periodo;
    }
}

// June 31 has the right form and a known month but doesn't exist, so the parse fails. That differs
// from an unknown month, which just leaves the date empty. Each pair spoils one of the two header
// dates.
TEST(InbursaCuenta, ImpossibleHeaderDatesFailTheParse) {
    for (auto [periodo, corte] : {std::pair{"PERIODO Del 01 Jun. 2026 al 31 Jun. 2026", "FECHA DE CORTE 30 Jun. 2026"},
                                  std::pair{"PERIODO Del 01 Jun. 2026 al 30 Jun. 2026", "FECHA DE CORTE 31 Jun. 2026"}}) {
        InbursaCuenta c;
        c.periodo = periodo;
        c.fecha_corte = corte;
        EXPECT_THROW(parse(c), ParseError) << periodo << " / " << corte;
    }
}

// The page limit splits the rows of the same statement over several pages, and the movements must
// come out as they do on one page.
TEST(InbursaCuenta, MovementsRunOverSeveralPages) {
    InbursaCuenta c = cuenta_junio();
    c.filas_por_pagina = 4;
    const auto m = parse(c).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[1].descripcion, "PAGO PROVEEDOR | TRANSFERENCIA A BBVA");
    EXPECT_EQ(m[2].descripcion, "COMISION MANEJO DE CUENTA");  // no footer or page heading joined
}

// A statement drawn by hand, for the geometry and line rules.
class InbursaGeometry : public ::testing::Test {
protected:
    pdf::PdfBuilder b;
    // Points into a page of b, so b has to be declared first. A test that starts a new page points
    // p at it, and the drawing helpers then follow.
    pdf::PageBuilder* p = &b.page();
    pdf::TextStyle body{"Helvetica", 8};
    TempDir dir;

    // Supplies what the parser needs before any row: the bank name, a period that gives rows their
    // year, and the column heading at 100. Tests draw their rows below that.
    void SetUp() override {
        p->text(40, 20, "BANCO INBURSA, S.A.", body);
        p->text(360, 40, "PERIODO Del 01 Jun. 2026 al 30 Jun. 2026", body);
        heading(100);
    }
    // The amount headings are aligned by their right edges, because amounts are assigned to
    // columns by the right edge and not by where they start.
    void heading(double top) {
        p->text(30, top, "FECHA", body).text(80, top, "REFERENCIA", body).text(150, top, "CONCEPTO", body);
        p->text_right(kInbursaCargosX1, top, "CARGOS", body).text_right(kInbursaAbonosX1, top, "ABONOS", body);
        p->text_right(kInbursaSaldoX1, top, "SALDO", body);
    }
    // A month followed by a day at the left margin is what starts a new movement. The concept
    // stands under its own heading, away from the reference column.
    void anchor(double top, const std::string& concepto) {
        p->text(30, top, "JUN.", body).text(58, top, "05", body).text(150, top, concepto, body);
    }
    // Saves the document as it stands and parses it, so call it once everything has been drawn.
    std::vector<Transaction> movimientos() {
        auto path = dir.path("g.pdf");
        b.save(path);
        return InbursaParser().parse(path).cuentas[0].movimientos;
    }
};

// An amount goes to the column whose right edge is nearest, up to and including 45 points away. At
// 45.5 points it belongs to no column and stays in the description, as in "C1 10.00". Halfway
// between charges and credits, charges win.
TEST_F(InbursaGeometry, AmountColumnByNearestRightEdgeWithin45Points) {
    struct Case {
        double x1;
        const char* cargo;
        const char* abono;
        const char* descripcion;
    } cases[] = {
        {kInbursaCargosX1 - 45.0, "10.00", nullptr, "C0"},
        {kInbursaCargosX1 - 45.5, nullptr, nullptr, "C1 10.00"},
        {(kInbursaCargosX1 + kInbursaAbonosX1) / 2, "10.00", nullptr, "C2"},  // a tie goes to charges
        {kInbursaAbonosX1 + 10, nullptr, "10.00", "C3"},
    };
    double top = 120;
    for (std::size_t i = 0; i < std::size(cases); ++i, top += 20) {
        anchor(top, "C" + std::to_string(i));
        p->text_right(cases[i].x1, top, "10.00", body);
    }
    const auto m = movimientos();
    ASSERT_EQ(m.size(), std::size(cases));
    for (std::size_t i = 0; i < m.size(); ++i) {
        // A null expectation means the column must be empty, which also catches an amount assigned
        // to both columns.
        EXPECT_EQ(m[i].cargo, cases[i].cargo ? dec(cases[i].cargo) : std::nullopt) << i;
        EXPECT_EQ(m[i].abono, cases[i].abono ? dec(cases[i].abono) : std::nullopt) << i;
        EXPECT_EQ(m[i].descripcion, cases[i].descripcion) << i;
    }
}

// Of the four lines under the movement, just the last one joins it. A line with an amount in a
// column is dropped with its text, and so are a line with unreadable placeholders and the rates
// line. None of them closes the movement, or "SIGUE UNO" would be lost.
TEST_F(InbursaGeometry, LinesThatNeverJoinADescription) {
    anchor(120, "UNO");
    p->text_right(kInbursaCargosX1, 120, "1.00", body);
    p->text(150, 132, "OTRO TEXTO", body).text_right(kInbursaSaldoX1, 132, "500.00", body);  // amount in a column
    p->text(150, 144, "(cid:3)(cid:7) ILEGIBLE", body);
    p->text(150, 156, "N TASAS VIGENTES", body);
    p->text(150, 168, "SIGUE UNO", body);
    const auto m = movimientos();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].descripcion, "UNO | SIGUE UNO");
    // The 500.00 of the dropped line must not become the balance of the movement above it.
    EXPECT_FALSE(m[0].saldo);
}

// The footer starts at the line with the bank name, and the line under it is skipped as well. On
// the next page, text above the repeated heading is ignored, and the first line below it continues
// the movement left open on page one.
TEST_F(InbursaGeometry, DescriptionContinuesAfterThePageBreak) {
    anchor(120, "UNO");
    p->text_right(kInbursaCargosX1, 120, "1.00", body);
    p->text(40, 700, "BANCO INBURSA, S.A. INSTITUCION DE BANCA MULTIPLE", body);
    p->text(40, 712, "TEXTO DEL PIE", body);
    p = &b.page();
    p->text(40, 40, "ESTADO DE CUENTA", body);
    heading(60);
    p->text(150, 80, "SIGUE EN LA PAGINA DOS", body);
    const auto m = movimientos();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].descripcion, "UNO | SIGUE EN LA PAGINA DOS");
}

// A reference can stand as its own word in the reference column or begin the description. Nine and
// ten digits are accepted; a longer run stays in the description, so no digits are lost.
TEST_F(InbursaGeometry, ReferenceFromTheFirstWordOrTheStartOfTheDescription) {
    p->text(30, 120, "JUN.", body).text(58, 120, "05", body).text(80, 120, "123456789", body);
    p->text(150, 120, "SPEI", body).text_right(kInbursaCargosX1, 120, "1.00", body);
    p->text(30, 140, "JUN.", body).text(58, 140, "06", body).text_right(kInbursaAbonosX1, 140, "2.00", body);
    // The row above has no concept, so its description comes from this line alone. The leading
    // digits are then moved out as the reference, leaving "DEPOSITO".
    p->text(80, 152, "9876543210 DEPOSITO", body);
    p->text(30, 172, "JUN.", body).text(58, 172, "07", body).text(80, 172, "1234567890123", body);
    p->text_right(kInbursaCargosX1, 172, "3.00", body);
    const auto m = movimientos();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].referencia, "123456789");
    EXPECT_EQ(m[0].descripcion, "SPEI");
    EXPECT_EQ(m[1].referencia, "9876543210");
    EXPECT_EQ(m[1].descripcion, "DEPOSITO");
    EXPECT_FALSE(m[2].referencia);  // thirteen digits are not a reference
    EXPECT_EQ(m[2].descripcion, "1234567890123");
}

// The sign is printed after the figure, so "1,250.00-" must read as -1250.00. The row has a
// balance but neither a charge nor a credit, and still counts as a movement.
TEST_F(InbursaGeometry, TrailingMinusAmountsAreNegative) {
    anchor(120, "AJUSTE");
    p->text_right(kInbursaSaldoX1, 120, "1,250.00-", body);
    const auto m = movimientos();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].saldo, dec("-1250.00"));
}

// Without a heading there are no column edges to assign amounts to, so the line that looks like a
// movement is ignored. The account itself is still returned, with the opening balance taken from
// the plain text.
TEST(InbursaSinEncabezado, NoColumnHeadingMeansNoMovements) {
    TempDir dir;
    pdf::PdfBuilder b;
    b.page().text(40, 40, "GRUPO FINANCIERO INBURSA SALDO ANTERIOR 10.00").text(30, 120, "JUN. 05 UNO 1.00");
    auto path = dir.path("s.pdf");
    b.save(path);
    Statement st = InbursaParser().parse(path);
    ASSERT_EQ(st.cuentas.size(), 1u);
    EXPECT_EQ(st.cuentas[0].saldo_anterior, dec("10.00"));
    EXPECT_TRUE(st.cuentas[0].movimientos.empty());
}

// The client label has no line after it to look at for the holder. The parser must cope with the
// end of the text and find the company name above the label instead.
TEST(InbursaSinEncabezado, ClientLabelOnTheLastLineLeavesTheHolderToTheHeuristic) {
    TempDir dir;
    pdf::PdfBuilder b;
    b.page()
        .text(40, 30, "GRUPO FINANCIERO INBURSA")
        .text(40, 50, "COMERCIAL DEL VALLE SA DE CV")
        .text(40, 70, "Cliente Inbursa: 4827160");
    auto path = dir.path("s.pdf");
    b.save(path);
    Statement st = InbursaParser().parse(path);
    EXPECT_EQ(st.no_cliente, "4827160");
    EXPECT_EQ(st.titular, "COMERCIAL DEL VALLE SA DE CV");
}

}  // namespace
}  // namespace quelmora
