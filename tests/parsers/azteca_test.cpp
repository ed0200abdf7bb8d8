// Banco Azteca business accounts: detection, header labels, anchor rows with
// value dates, detail lines, column edges and the reading without columns.
#include "parsers/azteca.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "pipeline/process.h"
#include "support/azteca_statement.h"
#include "support/temp_dir.h"
#include "support/values.h"

namespace quelmora {
namespace {

using fixtures::AztecaCuenta;
using fixtures::AztecaMovimiento;
using fixtures::kAztecaAbonoX1;
using fixtures::kAztecaCargoX1;
using fixtures::kAztecaSaldoX1;
using testing::TempDir;

using testing::dec;
using testing::ymd;

// The PDF is written and read back while dir is in scope; the Statement is returned by value, so
// nothing from the temporary directory is needed once the function ends.
Statement parse(const AztecaCuenta& c) {
    TempDir dir;
    auto path = dir.path("azteca.pdf");
    fixtures::write_azteca_cuenta(c, path);
    return AztecaParser().parse(path);
}

// Goes through at(0), so a statement without accounts throws std::out_of_range and the test fails
// instead of reading past the end of the vector. The movements are copied out before the temporary
// Statement is destroyed.
std::vector<Transaction> movimientos(const AztecaCuenta& c) { return parse(c).cuentas.at(0).movimientos; }

// Amounts are given as text, the way the statement prints them, and std::nullopt stands for an
// amount that is not there. The value date, the detail lines and otros_importes keep the fixture's
// defaults; a test that needs them sets them on the result.
AztecaMovimiento mov(const char* fecha, const char* concepto, std::optional<std::string> cargo,
                     std::optional<std::string> abono, std::optional<std::string> saldo) {
    AztecaMovimiento m;
    m.fecha = fecha;
    m.concepto = concepto;
    m.cargo = std::move(cargo);
    m.abono = std::move(abono);
    m.saldo = std::move(saldo);
    return m;
}

// The figures agree with each other: 10,000.00 + 15,000.00 - 5,250.50 = 19,749.50, the two credits
// add up to 15,000.00, the two charges to 5,250.50, and each row's balance follows from the one
// before. The conversion test expects a score of 100 from this account, so a change to one amount
// has to be carried through the totals and the later balances.
AztecaCuenta cuenta_de_marzo() {
    AztecaCuenta c;
    c.saldo_inicial = "10,000.00";
    c.saldo_final = "19,749.50";
    c.num_abonos = "2";
    c.total_abonos = "15,000.00";
    c.num_cargos = "2";
    c.total_cargos = "5,250.50";
    c.movimientos = {
        mov("2026/03/02", "DEPOSITO SPEI BANORTE", std::nullopt, "12,000.00", "22,000.00"),
        mov("2026/03/05", "PAGO A PROVEEDOR", "5,000.00", std::nullopt, "17,000.00"),
        mov("2026/03/16", "ABONO TRASPASO", std::nullopt, "3,000.00", "20,000.00"),
        mov("2026/03/31", "COMISION MANEJO DE CUENTA", "250.50", std::nullopt, "19,749.50"),
    };
    // Only the first row gets a value date and the last two get no detail, so one account covers
    // rows with and without each of them.
    c.movimientos[0].fecha_valor = "2026/03/03";
    c.movimientos[0].detalle = {"REFERENCIA: 0048291", "CLIENTE: COMERCIAL DEL GOLFO SA"};
    c.movimientos[1].detalle = {"CONCEPTO: FACTURA A-118"};
    return c;
}

// Case does not matter, but the wording does. The bank's name counts with exactly one blank
// between its words, since the text with two is refused, and neither AZTECA alone nor a similar
// trade name is enough.
TEST(AztecaDetect, BankNameOrProductNameInAnyCase) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"Banco Azteca, S.A., Institución de Banca Múltiple", true},
        {"estado de cuenta azteca empresarial", true},
        {"AZTECA", false},
        {"BANCO  AZTECA", false},
        {"Tienda Azteca Empresas", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AztecaParser::detect(c.text), c.expected) << c.text;
}

// The first two texts name a second bank as well, so the parser chosen depends on the order in
// which the registry asks them. Moving a parser in that order can change these results without any
// change to the detection rules.
TEST(AztecaDetect, RegistryOrderDecidesOverlaps) {
    // BBVA is tried first; Azteca before Mifel.
    struct Case {
        const char* text;
        const char* chosen;
    } cases[] = {
        {"BANCO AZTECA ESTADO DE CUENTA SPEI RECIBIDO GRUPO FINANCIERO BBVA MEXICO", "BBVA"},
        {"BANCO AZTECA ESTADO DE CUENTA SPEI ENVIADO BANCA MIFEL, S.A. 0012", "Azteca"},
        {"BANCO AZTECA ESTADO DE CUENTA AZTECA EMPRESARIAL MARZO 2026", "Azteca"},
    };
    for (const auto& c : cases) EXPECT_EQ(get_parser_for_text(c.text)->name(), c.chosen) << c.text;
}

// Fields that cuenta_de_marzo() leaves alone, such as the account number, the RFC and the cut-off
// line, come from the fixture's defaults. The holder and the branch are expected to be absent, not
// empty strings.
TEST(AztecaCuenta, ReadsEveryHeaderField) {
    Statement st = parse(cuenta_de_marzo());
    EXPECT_EQ(st.banco, "Azteca");
    EXPECT_EQ(st.fecha_corte, ymd(2026, 3, 31));
    EXPECT_EQ(st.periodo_inicio, ymd(2026, 3, 1));
    EXPECT_EQ(st.periodo_fin, ymd(2026, 3, 31));
    EXPECT_EQ(st.no_cliente, "45873210");
    EXPECT_EQ(st.rfc, "DSU050607KT3");
    EXPECT_FALSE(st.titular);
    EXPECT_FALSE(st.sucursal);
    // ASSERT stops the test here when the count is wrong, because the next line indexes the vector
    // without a check.
    ASSERT_EQ(st.cuentas.size(), 1u);
    const Account& a = st.cuentas[0];
    EXPECT_EQ(a.nombre_producto, "Cuenta Empresarial Azteca");
    EXPECT_EQ(a.numero_cuenta, "0123456789012345");
    EXPECT_EQ(a.clabe, "127180001234567891");
    EXPECT_EQ(a.moneda, "MXN");
    EXPECT_FALSE(a.es_credito);
    EXPECT_EQ(a.saldo_anterior, dec("10000.00"));
    EXPECT_EQ(a.saldo_final, dec("19749.50"));
    EXPECT_EQ(a.num_abonos, 2);
    EXPECT_EQ(a.total_abonos, dec("15000.00"));
    EXPECT_EQ(a.num_cargos, 2);
    EXPECT_EQ(a.total_cargos, dec("5250.50"));
}

// The period is derived from the cut-off line alone: it starts on the first day of that month and
// ends on the cut-off day, so 15 March 2026 gives 1 to 15 March, and a cut-off on 1 September
// gives a period of a single day. The first number has 22 digits once its blanks are gone and
// loses the last two. The RFC label may have blanks between its letters, but with full stops it is
// not recognised and the field stays absent.
TEST(AztecaCuenta, HeaderLabelsWithInnerBlanksAndVariants) {
    struct Case {
        const char* numero;
        const char* etiqueta_rfc;
        const char* corte;
        std::optional<std::string> cuenta;
        std::optional<std::string> rfc;
        // One expected value serves both the cut-off date and the end of the period, which have to
        // be equal or absent together.
        std::optional<Date> inicio, corte_esperado;
    } cases[] = {
        // Groups of digits become one run, cut to 20 characters.
        {"1234 5678 9012 3456 7890 12", "RFC", "FECHA CORTE 15 DE MARZO DE 2026", "12345678901234567890", "DSU050607KT3",
         ymd(2026, 3, 1), ymd(2026, 3, 15)},
        {"0123456789", "R F C", "Fecha Corte 28 de febrero de 2026", "0123456789", "DSU050607KT3", ymd(2026, 2, 1),
         ymd(2026, 2, 28)},
        {"0123456789", "R.F.C.", "FECHACORTE 1 DE SEPTIEMBRE DE 2025", "0123456789", std::nullopt, ymd(2025, 9, 1),
         ymd(2025, 9, 1)},
        // A month that is not a full month name leaves the period absent.
        {"0123456789", "RFC", "FECHA CORTE 31 DE MZO DE 2026", "0123456789", "DSU050607KT3", std::nullopt,
         std::nullopt},
    };
    for (const auto& k : cases) {
        AztecaCuenta c;
        c.numero = k.numero;
        c.etiqueta_rfc = k.etiqueta_rfc;
        c.corte = k.corte;
        Statement st = parse(c);
        EXPECT_EQ(st.cuentas[0].numero_cuenta, k.cuenta) << k.numero;
        EXPECT_EQ(st.rfc, k.rfc) << k.etiqueta_rfc;
        EXPECT_EQ(st.periodo_inicio, k.inicio) << k.corte;
        EXPECT_EQ(st.fecha_corte, k.corte_esperado) << k.corte;
        EXPECT_EQ(st.periodo_fin, k.corte_esperado) << k.corte;
    }
}

// April has 30 days. A known month with an impossible day throws, whereas an unknown month name
// such as MZO only leaves the dates empty; the two cases must not be merged.
TEST(AztecaCuenta, ImpossibleCutOffDateFailsTheParse) {
    AztecaCuenta c;
    c.corte = "FECHA CORTE 31 DE ABRIL DE 2026";
    EXPECT_THROW(parse(c), ParseError);
}

// The second date of a row goes to fecha_liq, and the detail lines are appended to the description
// in printed order with " | " between them. A row without a second date keeps fecha_liq empty
// rather than repeating the first date.
TEST(AztecaCuenta, MovementsWithValueDatesAndDetailLines) {
    const auto m = movimientos(cuenta_de_marzo());
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].fecha, ymd(2026, 3, 2));
    EXPECT_EQ(m[0].fecha_liq, ymd(2026, 3, 3));
    EXPECT_EQ(m[0].descripcion, "DEPOSITO SPEI BANORTE | REFERENCIA: 0048291 | CLIENTE: COMERCIAL DEL GOLFO SA");
    EXPECT_EQ(m[0].abono, dec("12000.00"));
    EXPECT_FALSE(m[0].cargo);
    EXPECT_EQ(m[0].saldo, dec("22000.00"));
    EXPECT_FALSE(m[1].fecha_liq);
    EXPECT_EQ(m[1].descripcion, "PAGO A PROVEEDOR | CONCEPTO: FACTURA A-118");
    EXPECT_EQ(m[1].cargo, dec("5000.00"));
    EXPECT_EQ(m[3].descripcion, "COMISION MANEJO DE CUENTA");
    // The parser leaves these two fields empty even when a detail line starts with REFERENCIA:,
    // whose number stays inside the description.
    for (const auto& t : m) {
        EXPECT_FALSE(t.referencia);
        EXPECT_FALSE(t.tipo);
    }
}

// The second date is taken off the row before its validity matters: 2026/02/30 and month 13 give
// no fecha_liq, yet they do not turn up in the description either. The movement itself stays,
// because its first date is good.
TEST(AztecaCuenta, SecondDateOfARowIsTheValueDateEvenWhenImpossible) {
    struct Case {
        const char* segunda;
        std::optional<Date> valor;
    } cases[] = {{"2026/03/06", ymd(2026, 3, 6)}, {"2026/02/30", std::nullopt}, {"2026/13/01", std::nullopt}};
    for (const auto& k : cases) {
        AztecaCuenta c;
        c.movimientos = {mov("2026/03/05", "PAGO SERVICIO", "10.00", std::nullopt, "9,990.00")};
        c.movimientos[0].fecha_valor = k.segunda;
        auto m = movimientos(c);
        ASSERT_EQ(m.size(), 1u) << k.segunda;
        EXPECT_EQ(m[0].fecha, ymd(2026, 3, 5));
        EXPECT_EQ(m[0].fecha_liq, k.valor) << k.segunda;
        EXPECT_EQ(m[0].descripcion, "PAGO SERVICIO") << k.segunda;
    }
}

// An impossible first date means that the row opens no movement. Its text must not leak into the
// movement before it, and its amounts must not replace that movement's figures.
TEST(AztecaCuenta, RowsWhoseFirstDateIsNotARealDayAreNotMovements) {
    AztecaCuenta c;
    c.movimientos = {mov("2026/03/05", "PAGO UNO", "10.00", std::nullopt, "9,990.00"),
                     mov("2026/02/30", "PAGO DOS", "20.00", std::nullopt, "9,970.00")};
    auto m = movimientos(c);
    ASSERT_EQ(m.size(), 1u);
    // The impossible row carries amounts, so it is not a detail line either.
    EXPECT_EQ(m[0].descripcion, "PAGO UNO");
}

TEST(AztecaCuenta, AmountsArePlacedByTheNearestRightEdgeWithin55Points) {
    struct Case {
        double x1;
        std::optional<Decimal> cargo, abono;
    } cases[] = {
        {kAztecaCargoX1 - 55.0, dec("7.00"), std::nullopt},
        {kAztecaCargoX1 - 55.5, std::nullopt, std::nullopt},
        {kAztecaCargoX1 + 20.0, dec("7.00"), std::nullopt},  // 20 from the charge edge, 50 from the credit edge
        // Halfway between two edges: charge before credit, credit before balance.
        {(kAztecaCargoX1 + kAztecaAbonoX1) / 2, dec("7.00"), std::nullopt},
        {(kAztecaCargoX1 + kAztecaAbonoX1) / 2 + 1, std::nullopt, dec("7.00")},
        {(kAztecaAbonoX1 + kAztecaSaldoX1) / 2, std::nullopt, dec("7.00")},
    };
    for (const auto& k : cases) {
        AztecaCuenta c;
        // The balance printed in its own column keeps the row in the reading by columns. Without
        // it, the case at 55.5 points would have no amount near an edge, and the fallback reading
        // would take the lone 7.00 as the balance.
        AztecaMovimiento m = mov("2026/03/05", "PAGO", std::nullopt, std::nullopt, "9,993.00");
        m.otros_importes = {{k.x1, "7.00"}};
        c.movimientos = {m};
        auto t = movimientos(c);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].cargo, k.cargo) << k.x1;
        EXPECT_EQ(t[0].abono, k.abono) << k.x1;
        EXPECT_EQ(t[0].saldo, dec("9993.00")) << k.x1;
        // A dropped amount never reaches the description.
        EXPECT_EQ(t[0].descripcion, "PAGO") << k.x1;
    }
}

// The third legend names the three columns as separate words, so its positions win over the real
// header further down. Both amounts are then out of reach of the edges, and the row is read by
// order instead: first amount as charge, last as balance. Plurals such as CARGOS do not count as
// the column names.
TEST(AztecaCuenta, ColumnEdgesComeFromTheFirstLineThatNamesThemAsWords) {
    // A credit of 5.00 on its column: read by the columns it stays a credit;
    // read without them, a description without ABONO makes it a charge.
    struct Case {
        std::optional<std::string> leyenda;
        std::optional<Decimal> cargo, abono;
    } cases[] = {
        {std::nullopt, std::nullopt, dec("5.00")},
        {"CONCEPTOS DE CARGOS, ABONOS Y SALDOS", std::nullopt, dec("5.00")},  // no word of its own: passed over
        {"CONCEPTO CARGO ABONO SALDO", dec("5.00"), std::nullopt},  // edges far left of the amounts
    };
    for (const auto& k : cases) {
        AztecaCuenta c;
        c.leyenda = k.leyenda;
        // TRASPASO contains neither ABONO nor DEPOSITO, so the two readings disagree about the
        // 5.00 and the test can tell which one was used. The balance comes out the same in both.
        c.movimientos = {mov("2026/03/05", "TRASPASO", std::nullopt, "5.00", "10,005.00")};
        auto t = movimientos(c);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].cargo, k.cargo) << k.leyenda.value_or("-");
        EXPECT_EQ(t[0].abono, k.abono) << k.leyenda.value_or("-");
        EXPECT_EQ(t[0].saldo, dec("10005.00")) << k.leyenda.value_or("-");
    }
}

// Both amounts are nearest to the balance edge, one on it and the other 30 points to its right.
// The row is read from left to right and the last amount assigned to a column stays.
TEST(AztecaCuenta, LaterAmountOfAColumnReplacesTheEarlier) {
    AztecaCuenta c;
    AztecaMovimiento m = mov("2026/03/05", "PAGO", std::nullopt, std::nullopt, "1.00");
    m.otros_importes = {{kAztecaSaldoX1 + 30, "2.00"}};
    c.movimientos = {m};
    EXPECT_EQ(movimientos(c)[0].saldo, dec("2.00"));
}

// By order, the last amount is the balance and, when there are at least two, the first is the
// movement's own amount: a credit if the description has ABONO or DEPOSITO, otherwise a charge.
// With 5.00, 6.00 and 7.00 the middle one is dropped. A trailing minus makes the value negative
// but does not move it to the other side, so 1,500.00- is a charge of -1500.00.
TEST(AztecaCuenta, ReadingWithoutColumns) {
    struct Case {
        const char* concepto;
        std::vector<std::string> importes;
        bool con_encabezado;
        std::optional<Decimal> cargo, abono, saldo;
    } cases[] = {
        {"PAGO", {"100.00"}, false, std::nullopt, std::nullopt, dec("100.00")},
        {"PAGO", {"5.00", "6.00", "7.00"}, false, dec("5.00"), std::nullopt, dec("7.00")},
        {"ABONO NOMINA", {"5.00", "7.00"}, false, std::nullopt, dec("5.00"), dec("7.00")},
        {"DEPOSITO EFECTIVO", {"5.00", "7.00"}, false, std::nullopt, dec("5.00"), dec("7.00")},
        // With columns, amounts all beyond the tolerance fall back to this reading.
        {"DEPOSITO EFECTIVO", {"5.00", "7.00"}, true, std::nullopt, dec("5.00"), dec("7.00")},
        {"RETIRO", {"1,500.00-", "2,000.00"}, true, dec("-1500.00"), std::nullopt, dec("2000.00")},
    };
    for (const auto& k : cases) {
        AztecaCuenta c;
        c.encabezado_columnas = k.con_encabezado;
        AztecaMovimiento m = mov("2026/03/05", k.concepto, std::nullopt, std::nullopt, std::nullopt);
        // x1 grows before it is used, so the amounts end at 260, 300 and 340 points, in the order
        // of the list. With the column header printed, the two amounts at 260 and 300 have to stay
        // more than 55 points from the edges, or the row would be read by columns.
        double x1 = 220;
        for (const auto& i : k.importes) m.otros_importes.push_back({x1 += 40, i});
        c.movimientos = {m};
        auto t = movimientos(c);
        ASSERT_EQ(t.size(), 1u) << k.concepto;
        EXPECT_EQ(t[0].cargo, k.cargo) << k.concepto;
        EXPECT_EQ(t[0].abono, k.abono) << k.concepto;
        EXPECT_EQ(t[0].saldo, k.saldo) << k.concepto;
        EXPECT_EQ(t[0].descripcion, k.concepto);
    }
}

// The date alone makes the movement; missing amounts stay absent instead of becoming zero.
TEST(AztecaCuenta, DatedRowWithoutAmountsIsStillAMovement) {
    AztecaCuenta c;
    c.movimientos = {mov("2026/03/05", "AVISO SIN IMPORTE", std::nullopt, std::nullopt, std::nullopt)};
    auto m = movimientos(c);
    ASSERT_EQ(m.size(), 1u);
    // The condition asks whether the optionals hold a value, so an amount of 0.00 would fail it
    // too.
    EXPECT_FALSE(m[0].cargo || m[0].abono || m[0].saldo);
}

// A line without amounts joins the description whether or not it has a label. A line with an
// amount joins only if it starts with a known label, as REFERENCIA: does, and then it keeps the
// amount as text; TOTAL COMISION is left out. In neither case does the amount of such a line
// change the movement's charge.
TEST(AztecaCuenta, DetailLinesAndLinesWithAmounts) {
    AztecaCuenta c;
    AztecaMovimiento m = mov("2026/03/05", "SPEI ENVIADO", "10.00", std::nullopt, "9,990.00");
    m.detalle = {"REFERENCIA: 0099 1,250.00", "TOTAL COMISION 12.00", "FOLIO: 777", "ORDENANTE SIN IMPORTE"};
    c.movimientos = {m};
    auto t = movimientos(c);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].descripcion, "SPEI ENVIADO | REFERENCIA: 0099 1,250.00 | FOLIO: 777 | ORDENANTE SIN IMPORTE");
    EXPECT_EQ(t[0].cargo, dec("10.00"));
}

// Rules drawn with dashes or underscores are skipped and do not close the table, even when they
// stand where a detail line would. After the closing line both the dated row and the note are
// ignored, until DETALLE DE MOVIMIENTOS opens the table again. That makes three movements, and the
// first note must not end up in DOS.
TEST(AztecaCuenta, SeparatorsAndTheEndOfTheTable) {
    AztecaCuenta c;
    c.separadores = true;  // "-----" between rows leaves the table open
    AztecaMovimiento a = mov("2026/03/05", "UNO", "1.00", std::nullopt, "9,999.00");
    a.detalle = {"____________________", "- - - -"};
    c.movimientos = {a, mov("2026/03/06", "DOS", "2.00", std::nullopt, "9,997.00")};
    // After the closing "=====" line nothing counts until the table opens again.
    c.despues_de_tabla = {"2026/03/07 FUERA DE TABLA 3.00 9,994.00", "NOTA SIN IMPORTE", "DETALLE DE MOVIMIENTOS",
                          "2026/03/08 DENTRO DE TABLA 4.00 9,990.00", "NOTA DEL CUATRO"};
    auto t = movimientos(c);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].descripcion, "UNO");
    EXPECT_EQ(t[1].descripcion, "DOS");
    EXPECT_EQ(t[2].descripcion, "DENTRO DE TABLA | NOTA DEL CUATRO");
    EXPECT_EQ(t[2].cargo, dec("4.00"));  // read without columns: far from every edge
    EXPECT_EQ(t[2].saldo, dec("9990.00"));
}

// The dated opening row serves only as a substitute: 8,000.00 becomes the previous balance when
// the summary prints none, and the summary's 10,000.00 wins when both are there. Counted as a
// movement, it would precede PAGO and make the list two long.
TEST(AztecaCuenta, OpeningBalanceRowNeverBecomesAMovement) {
    struct Case {
        std::optional<std::string> resumen;
        std::optional<Decimal> esperado;
    } cases[] = {{std::nullopt, dec("8000.00")}, {"10,000.00", dec("10000.00")}};
    for (const auto& k : cases) {
        AztecaCuenta c;
        c.saldo_inicial = k.resumen;
        c.fila_saldo_inicial = {{"2026/03/01", "8,000.00"}};
        c.movimientos = {mov("2026/03/05", "PAGO", "1.00", std::nullopt, "7,999.00")};
        const Account a = parse(c).cuentas[0];
        EXPECT_EQ(a.saldo_anterior, k.esperado);
        ASSERT_EQ(a.movimientos.size(), 1u);
        EXPECT_EQ(a.movimientos[0].descripcion, "PAGO");
    }
}

// One minus sign, before or after the figure, is a negative amount; two are refused. The whole
// parse stops with a ValueError that quotes the printed text, so the wrong amount can be found in
// the PDF.
TEST(AztecaCuenta, AmountWithMinusAtBothEndsFailsTheParse) {
    AztecaCuenta c;
    c.movimientos = {mov("2026/03/05", "PAGO", std::nullopt, std::nullopt, "-5.00-")};
    // Written with try and catch because the message is compared too. If parse() returns normally,
    // ADD_FAILURE reports it; an exception of another type leaves the test body and GoogleTest
    // counts it as a failure.
    try {
        parse(c);
        ADD_FAILURE() << "no failure";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Importe no válido en el estado de cuenta: '-5.00-'");
    }
}

// Runs the whole pipeline with two page sizes. With 4 rows to a page the listing is broken up, and
// still the four movements and the first one's two detail lines have to come out as they do with
// 36.
TEST(AztecaCuenta, ConvertsWithHighValidationOverSeveralPages) {
    for (int filas : {36, 4}) {
        AztecaCuenta c = cuenta_de_marzo();
        c.filas_por_pagina = filas;
        TempDir dir;
        auto path = dir.path("azteca.pdf");
        fixtures::write_azteca_cuenta(c, path);
        ProcessedFile r = process_pdf(path);
        ASSERT_TRUE(r.ok()) << r.error.value_or("");
        EXPECT_EQ(r.statement->banco, "Azteca");
        ASSERT_EQ(r.statement->cuentas[0].movimientos.size(), 4u) << filas;
        EXPECT_EQ(r.statement->cuentas[0].movimientos[0].descripcion,
                  "DEPOSITO SPEI BANORTE | REFERENCIA: 0048291 | CLIENTE: COMERCIAL DEL GOLFO SA");
        // The list of issues is printed when the score falls short, which shows the rule that was
        // not met.
        EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
        EXPECT_EQ(r.validation->nivel, "alta");
    }
}

}  // namespace
}  // namespace quelmora
