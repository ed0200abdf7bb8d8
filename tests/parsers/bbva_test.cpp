/*
 * Writes BBVA statements as PDF files and checks what the parser reads back from them. Fixture
 * structs describe a checking account or a credit card, a writer draws them into a temporary
 * directory, and the parser turns the file into a Statement whose fields are compared one by one.
 * The tests start from a consistent June statement for each layout and change the few fields a
 * rule depends on. Placement rules are tested on pages drawn by hand, where each word's
 * coordinates are chosen. Two tests run the whole pipeline instead, so that detection and
 * validation take part too.
 */
#include "parsers/bbva.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "pdf/builder/pdf_builder.h"
#include "pipeline/process.h"
#include "support/bbva_statement.h"
#include "support/temp_dir.h"
#include "support/values.h"

namespace quelmora {
namespace {

using fixtures::BbvaCuenta;
using fixtures::BbvaMovimiento;
using fixtures::BbvaTarjeta;
using fixtures::TdcMovimiento;
using testing::TempDir;

using testing::dec;
using testing::ymd;

// Round trip through a real file. The Statement is fully built before dir leaves scope, so the
// parser has finished with the PDF by then.
Statement parse_cuenta(const BbvaCuenta& c) {
    TempDir dir;
    auto path = dir.path("bbva.pdf");
    fixtures::write_bbva_cuenta(c, path);
    return BBVAParser().parse(path);
}

// The parser is called exactly as for a checking account, with a path and no hint of the layout,
// so it has to recognise a card statement from the printed page.
Statement parse_tarjeta(const BbvaTarjeta& t) {
    TempDir dir;
    auto path = dir.path("tdc.pdf");
    fixtures::write_bbva_tarjeta(t, path);
    return BBVAParser().parse(path);
}

// The bare bank name is not enough, because other banks' statements mention BBVA in transfers. The
// group name is accepted in any case, but it loses to a Banorte mark: the last two texts contain
// the group name and must still be refused.
TEST(BbvaDetect, NeedsTheGroupNameAndRefusesBanorteTexts) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"BBVA México, S.A., Grupo Financiero BBVA México", true},
        {"grupo financiero bbva", true},
        {"BBVA", false},
        {"GRUPO FINANCIERO BBVA ... ENLACE GLOBAL", false},
        {"Banco Mercantil del Norte ... Grupo Financiero BBVA", false},
    };
    for (const auto& c : cases) EXPECT_EQ(BBVAParser::detect(c.text), c.expected) << c.text;
}

// The figures agree with each other, and tests that change one of them should keep that in mind:
// 10,000.00 + 15,000.00 - 5,250.50 = 19,749.50. The credits are 12,000.00 + 3,000.00 and the
// charges 5,000.00 + 250.50, two of each, as the counts say.
BbvaCuenta cuenta_de_junio() {
    BbvaCuenta c;
    c.saldo_inicial = "10,000.00";
    c.saldo_final = "19,749.50";
    c.num_abonos = "2";
    c.total_abonos = "15,000.00";
    c.num_cargos = "2";
    c.total_cargos = "5,250.50";
    // Each row gives the operation and settlement dates, the text, the charge, the credit and the
    // two balances; the last list holds the continuation lines printed under the row. The second
    // row settles a day after its operation date, so a mix-up of the two dates would show.
    c.movimientos = {
        {"02/JUN", "02/JUN", "T20 SPEI RECIBIDOBANORTE", std::nullopt, "12,000.00", "22,000.00", "22,000.00",
         {}, {"0048291001 Ref. 1234567", "CLIENTE UNO SA DE CV"}},
        {"05/JUN", "06/JUN", "T17 SPEI ENVIADO SANTANDER", "5,000.00", std::nullopt, "17,000.00", "17,000.00", {}, {}},
        {"15/JUN", "15/JUN", "N06 PAGO CUENTA DE TERCERO", std::nullopt, "3,000.00", "20,000.00", "20,000.00", {}, {}},
        {"30/JUN", "30/JUN", "S39 SERV BANCA INTERNET", "250.50", std::nullopt, "19,749.50", "19,749.50", {}, {}},
    };
    return c;
}

TEST(BbvaCuenta, ReadsEveryHeaderField) {
    Statement st = parse_cuenta(cuenta_de_junio());
    EXPECT_EQ(st.banco, "BBVA");
    // The period, the client data and the account numbers are not set by cuenta_de_junio; these
    // expectations rest on the default values of BbvaCuenta, so changing a default there changes
    // this test.
    EXPECT_EQ(st.periodo_inicio, ymd(2026, 6, 1));
    EXPECT_EQ(st.periodo_fin, ymd(2026, 6, 30));
    EXPECT_EQ(st.fecha_corte, ymd(2026, 6, 30));
    EXPECT_EQ(st.no_cliente, "D1234567");
    EXPECT_EQ(st.rfc, "CDB010203AB1");
    EXPECT_EQ(st.sucursal, "0123 POLANCO CDMX");
    EXPECT_EQ(st.titular, "COMERCIALIZADORA DEL BAJIO SA DE CV");
    ASSERT_EQ(st.cuentas.size(), 1u);
    const Account& a = st.cuentas[0];
    EXPECT_EQ(a.nombre_producto, "MAESTRA PYME BBVA");
    EXPECT_EQ(a.moneda, "MXN");
    EXPECT_EQ(a.numero_cuenta, "0123456789");
    EXPECT_EQ(a.clabe, "012180001234567895");
    EXPECT_EQ(a.saldo_anterior, dec("10000.00"));
    EXPECT_EQ(a.saldo_final, dec("19749.50"));
    // The totals after the table win over the front-page summary.
    EXPECT_EQ(a.total_cargos, dec("5250.50"));
    EXPECT_EQ(a.num_cargos, 2);
    EXPECT_EQ(a.total_abonos, dec("15000.00"));
    EXPECT_EQ(a.num_abonos, 2);
}

TEST(BbvaCuenta, MovementsWithContinuationLinesAndReferences) {
    Statement st = parse_cuenta(cuenta_de_junio());
    const auto& m = st.cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].fecha, ymd(2026, 6, 2));
    // Continuation lines are appended in printed order with " | " between them, which keeps the
    // original line breaks visible in the description.
    EXPECT_EQ(m[0].descripcion, "T20 SPEI RECIBIDOBANORTE | 0048291001 Ref. 1234567 | CLIENTE UNO SA DE CV");
    // The reference is the number after "Ref.", not the longer number that opens the same line.
    // The text stays in the description as well.
    EXPECT_EQ(m[0].referencia, "1234567");
    EXPECT_EQ(m[0].abono, dec("12000.00"));
    // A movement has a charge or a credit, and the other side is absent rather than zero.
    EXPECT_FALSE(m[0].cargo);
    EXPECT_EQ(m[0].saldo, dec("22000.00"));
    EXPECT_EQ(m[1].fecha_liq, ymd(2026, 6, 6));
    EXPECT_EQ(m[1].cargo, dec("5000.00"));
    EXPECT_EQ(m[1].descripcion, "T17 SPEI ENVIADO SANTANDER");
    EXPECT_FALSE(m[1].referencia);
    EXPECT_EQ(m[3].cargo, dec("250.50"));
}

TEST(BbvaCuenta, ConvertsWithHighValidation) {
    TempDir dir;
    auto path = dir.path("bbva.pdf");
    fixtures::write_bbva_cuenta(cuenta_de_junio(), path);
    // process_pdf receives just a path, so this also covers choosing the BBVA parser from the
    // text. The assertion after it must stay ahead of the lines that dereference validation and
    // statement.
    ProcessedFile r = process_pdf(path);
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
    // The printed text runs two words together, "RECIBIDOBANORTE", and the movement must still be
    // classified as a received SPEI.
    EXPECT_EQ(r.statement->cuentas[0].movimientos[0].tipo, "SPEI RECIBIDO");
}

// Without the totals block after the table, the same four figures have to come from the front
// page. The opening balance is left absent when no label gives it: it is not worked back from
// 19,749.50 + 5,250.50 - 15,000.00, although that would give 10,000.00.
TEST(BbvaCuenta, FrontPageSummaryIsTheFallbackForTotals) {
    BbvaCuenta c = cuenta_de_junio();
    c.totales_al_final = false;
    c.saldo_inicial = std::nullopt;  // no "Saldo de Operación Inicial" line either
    // The account is copied because the Statement is a temporary; a reference into it would dangle
    // after this line.
    const Account a = parse_cuenta(c).cuentas[0];
    EXPECT_EQ(a.total_cargos, dec("5250.50"));
    EXPECT_EQ(a.num_cargos, 2);
    EXPECT_EQ(a.total_abonos, dec("15000.00"));
    EXPECT_EQ(a.num_abonos, 2);
    EXPECT_FALSE(a.saldo_anterior);
}

TEST(BbvaCuenta, CountTooLongForANumberIsLeftAbsent) {
    BbvaCuenta c = cuenta_de_junio();
    c.totales_al_final = false;  // read from the front-page summary
    // Twenty nines do not fit even in an unsigned 64-bit integer. The overflow must cost this one
    // field: no exception, no clamped value, and the total and the other count are still read.
    c.num_cargos = "99999999999999999999";
    const Account a = parse_cuenta(c).cuentas[0];
    EXPECT_FALSE(a.num_cargos);
    EXPECT_EQ(a.total_cargos, dec("5250.50"));
    EXPECT_EQ(a.num_abonos, 2);
}

// Each case prints one spelling of the opening and closing labels, on a page with nothing else but
// the group name. The page has no period and no table, and the parser must still return an account
// with both balances.
TEST(BbvaCuenta, BalanceLabelsHaveFallbacks) {
    struct Case {
        const char* inicial;
        const char* final_;
        const char* anterior;
        const char* saldo_final;
    } cases[] = {
        {"Saldo de Operación Inicial 1,000.00", "Saldo de Operación Final 2,000.00", "1000.00", "2000.00"},
        {"Saldo Anterior 1,500.00", "Saldo Final (+) 2,500.00", "1500.00", "2500.00"},
        {"Saldo Anterior\n3,000.00", "Saldo Final 4,000.00", "3000.00", "4000.00"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        pdf::PdfBuilder b;
        auto& p = b.page();
        p.text(40, 20, "GRUPO FINANCIERO BBVA");
        std::string inicial = c.inicial;
        // A newline in the case marks where to split the text; it is never drawn. For "Saldo
        // Anterior\n3,000.00" the label goes at 60 and the amount at 75, as two separate lines of
        // the page.
        auto nl = inicial.find('\n');
        if (nl == std::string::npos) {
            p.text(40, 60, inicial);
        } else {  // the value on the next line
            p.text(40, 60, inicial.substr(0, nl)).text(40, 75, inicial.substr(nl + 1));
        }
        p.text(40, 100, c.final_);
        auto path = dir.path("s.pdf");
        b.save(path);
        const Account a = BBVAParser().parse(path).cuentas[0];
        EXPECT_EQ(a.saldo_anterior, dec(c.anterior)) << c.inicial;
        EXPECT_EQ(a.saldo_final, dec(c.saldo_final)) << c.final_;
    }
}

// The cases trace the choice. A line is cut at a label, so "JUAN PEREZ LOPEZ" counts 16
// characters; 22 beat 21; of two lines with 18 the first wins; a longer name on page 2 is ignored.
// Fewer than 15 characters, lower case or digits rule a line out, and so do statement headings and
// fillers such as "N/A". With no candidate left the holder is absent.
TEST(BbvaCuenta, HolderIsTheLongestUpperCaseLineOfTheFirstPage) {
    struct Case {
        std::vector<std::string> pagina1, pagina2;
        std::optional<std::string> titular;
    } cases[] = {
        {{"JUAN PEREZ LOPEZ No. de Cliente D1234567", "R.F.C PELJ800101AB1 ROSA MARIA DIAZ"}, {}, "JUAN PEREZ LOPEZ"},
        {{"ANA MARIA ROJAS ORTIZ", "JOSE LUIS PEREZ GARCIA"}, {}, "JOSE LUIS PEREZ GARCIA"},
        {{"ALFA BETA GAMMA DE", "ALFA BETA GAMMA DO"}, {}, "ALFA BETA GAMMA DE"},
        {{"ANA MARIA ROJAS ORTIZ"}, {"JOSE LUIS PEREZ GARCIA DE LA CRUZ"}, "ANA MARIA ROJAS ORTIZ"},
        {{"ANA ROJAS ORTIZ"}, {}, "ANA ROJAS ORTIZ"},  // 15 characters is enough
        {{"Juan Perez Lopez Garcia", "CALLE 5 DE MAYO NUMERO", "ANA ROJAS ORTI"}, {}, std::nullopt},
        {{"SALDO PROMEDIO DEL MES", "ESTADO DE CUENTA PYME", "N/A S/N - X NA SN, N/A."}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        pdf::PdfBuilder b;
        auto& p1 = b.page();
        double top = 40;
        // top grows before each line is drawn, so the first line sits at 60 and every line gets
        // its own height. It is not reset for the second page.
        for (const auto& l : c.pagina1) p1.text(40, top += 20, l);
        if (!c.pagina2.empty()) {
            auto& p2 = b.page();
            for (const auto& l : c.pagina2) p2.text(40, top += 20, l);
        }
        auto path = dir.path("t.pdf");
        b.save(path);
        EXPECT_EQ(BBVAParser().parse(path).titular, c.titular) << c.pagina1.front();
    }
}

// Rows print a day and a month, so the year has to come from the period. A December row in a
// January statement belongs to the year before, and a January row in a December statement to the
// year after. Far from the turn of the year nothing shifts: December in a June 2026 statement
// stays in 2026.
TEST(BbvaCuenta, YearOfDecemberAndJanuaryRowsFollowsThePeriod) {
    struct Case {
        const char* del;
        const char* al;
        const char* fila;
        Date esperada;
    } cases[] = {
        {"01/01/2026", "31/01/2026", "31/DIC", ymd(2025, 12, 31)},
        {"01/12/2025", "31/12/2025", "02/ENE", ymd(2026, 1, 2)},
        {"01/06/2026", "30/06/2026", "02/DIC", ymd(2026, 12, 2)},
    };
    for (const auto& k : cases) {
        BbvaCuenta c;
        c.periodo_del = k.del;
        c.periodo_al = k.al;
        c.movimientos = {{k.fila, k.fila, "X01 MOVIMIENTO", "1.00", std::nullopt, std::nullopt, std::nullopt, {}, {}}};
        auto m = parse_cuenta(c).cuentas[0].movimientos;
        ASSERT_EQ(m.size(), 1u) << k.fila;
        EXPECT_EQ(m[0].fecha, k.esperada) << k.fila << " in " << k.al;
    }
}

// In the checking layout an impossible period date, here 31 June, rejects the whole file. The card
// layout behaves differently: there such a date is just left absent.
TEST(BbvaCuenta, HeaderWithImpossibleDateFailsTheParse) {
    BbvaCuenta c;
    c.periodo_al = "31/06/2026";
    EXPECT_THROW(parse_cuenta(c), ParseError);
}

// The currency is taken from the product name, whatever its case or accents. "MAESTRA PYME BBVA"
// in the June statement has none of these words and gives MXN.
TEST(BbvaCuenta, DollarProductsAreInUsd) {
    for (const char* producto : {"CUENTA EN DOLARES", "Libretón Dólar", "INVERSION USD", "CHEQUES DLS"}) {
        BbvaCuenta c;
        c.producto = producto;
        EXPECT_EQ(parse_cuenta(c).cuentas[0].moneda, "USD") << producto;
    }
}

TEST(BbvaCuenta, HeaderOnEveryPageReopensTheTableAndTotalsCloseIt) {
    BbvaCuenta c = cuenta_de_junio();
    // Four rows alone would fit on a page of five; the two continuation lines bring the table to
    // six, which is what forces the break.
    c.filas_por_pagina = 5;  // the movements run over two pages
    Statement st = parse_cuenta(c);
    const auto& m = st.cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 4u);
    // The first movement's continuation lines stay with it; nothing from page
    // headers, footers or the totals joins a description.
    EXPECT_EQ(m[0].descripcion, "T20 SPEI RECIBIDOBANORTE | 0048291001 Ref. 1234567 | CLIENTE UNO SA DE CV");
    for (const auto& t : m) EXPECT_EQ(t.descripcion.find("TOTAL"), std::string::npos) << t.descripcion;
    EXPECT_EQ(m[3].descripcion, "S39 SERV BANCA INTERNET");
}

// A one-page statement drawn by hand, for the geometry rules.
class BbvaGeometry : public ::testing::Test {
protected:
    pdf::PdfBuilder b;
    // p refers to a page owned by b, and members are initialised in declaration order, so b has to
    // stay above it.
    pdf::PageBuilder& p = b.page();
    pdf::TextStyle body{"Helvetica", 8};
    TempDir dir;

    // Draws what the table needs before any row can be read: the group name, a period that
    // supplies the year 2026, and the column headings at 120. Tests add their rows from 140
    // downwards.
    void SetUp() override {
        p.text(40, 20, "GRUPO FINANCIERO BBVA MEXICO", body);
        p.text(40, 40, "Estado de Cuenta").text(40, 54, "MAESTRA PYME");
        p.text(360, 80, "Periodo DEL 01/06/2026 AL 30/06/2026", body);
        p.text(30, 120, "OPER", body).text(62, 120, "LIQ", body).text(130, 120, "DESCRIPCIÓN", body);
        // Headings are right-aligned on the same constants the tests use for amounts, so an offset
        // such as kBbvaCargosX1 - 40 is a distance between right edges.
        p.text_right(fixtures::kBbvaCargosX1, 120, "CARGOS", body).text_right(fixtures::kBbvaAbonosX1, 120, "ABONOS", body);
        p.text_right(fixtures::kBbvaOperacionX1, 120, "OPERACIÓN", body);
        p.text_right(fixtures::kBbvaLiquidacionX1, 120, "LIQUIDACIÓN", body);
    }
    // Starts a movement at x: the two dates 32 points apart and the text 65 points in. With x = 30
    // the dates line up with the OPER and LIQ headings at 30 and 62. Both dates are the same, so
    // tests that need different ones draw the words themselves.
    void anchor(double x, double top, const std::string& desc) {
        p.text(x, top, "03/JUN", body).text(x + 32, top, "03/JUN", body).text(x + 65, top, desc, body);
    }
    // Saves the page as drawn so far and reads it back, so all drawing has to come before this
    // call.
    std::vector<Transaction> parse() {
        auto path = dir.path("g.pdf");
        b.save(path);
        return BBVAParser().parse(path).cuentas[0].movimientos;
    }
};

// The limit of 40 is inclusive. An amount beyond it is not dropped but stays in the text, and the
// row is kept as a movement even though it has neither charge nor credit.
TEST_F(BbvaGeometry, AmountsFurtherThanFortyPointsFromEveryEdgeAreDescription) {
    anchor(30, 140, "A01 UNO");
    p.text_right(fixtures::kBbvaCargosX1 - 40, 140, "10.00", body);  // exactly 40 from the charge edge
    anchor(30, 160, "A02 DOS");
    p.text_right(fixtures::kBbvaCargosX1 - 40.5, 160, "20.00", body);  // 40.5 from every edge
    auto m = parse();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].cargo, dec("10.00"));
    EXPECT_EQ(m[0].descripcion, "A01 UNO");
    EXPECT_FALSE(m[1].cargo);
    EXPECT_EQ(m[1].descripcion, "A02 DOS 20.00");
}

// 46 still starts a movement and 46.5 does not. The rejected row keeps all its words as text,
// including the 2.00 under the charges heading, and does not replace the charge of the row it
// joins.
TEST_F(BbvaGeometry, AnchorMustStartAtMost46PointsFromTheLeft) {
    anchor(46, 140, "A01 UNO");
    p.text_right(fixtures::kBbvaCargosX1, 140, "1.00", body);
    anchor(46.5, 200, "A02 DOS");
    p.text_right(fixtures::kBbvaCargosX1, 200, "2.00", body);
    auto m = parse();
    ASSERT_EQ(m.size(), 1u);
    // The second line becomes a continuation of the only anchor.
    EXPECT_EQ(m[0].descripcion, "A01 UNO | 03/JUN 03/JUN A02 DOS 2.00");
}

// The loose line at 160 is 20 points from both rows, at 140 and 180. The tie goes to the upper
// one, which is where a continuation line is normally printed.
TEST_F(BbvaGeometry, ContinuationHalfwayBetweenAnchorsGoesToTheUpperOne) {
    anchor(30, 140, "A01 UNO");
    p.text_right(fixtures::kBbvaCargosX1, 140, "1.00", body);
    p.text(130, 160, "A MEDIO CAMINO", body);
    anchor(30, 180, "A02 DOS");
    p.text_right(fixtures::kBbvaCargosX1, 180, "2.00", body);
    auto m = parse();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].descripcion, "A01 UNO | A MEDIO CAMINO");
    EXPECT_EQ(m[1].descripcion, "A02 DOS");
}

// The two dates are not equally strict. 31/JUN as settlement date is tolerated, since the word
// still names a month; as operation date it leaves the row without a usable date, so the row is
// demoted to text of the movement above.
TEST_F(BbvaGeometry, ImpossibleSettlementDateOnlyLeavesItAbsent) {
    p.text(30, 140, "03/JUN", body).text(62, 140, "31/JUN", body).text(95, 140, "A01 UNO", body);
    p.text_right(fixtures::kBbvaCargosX1, 140, "1.00", body);
    p.text(30, 200, "31/JUN", body).text(62, 200, "03/JUN", body).text(95, 200, "A02 DOS", body);
    p.text_right(fixtures::kBbvaCargosX1, 200, "2.00", body);
    p.text(30, 260, "03/JUN", body).text(62, 260, "03/XYZ", body).text(95, 260, "A03 TRES", body);
    auto m = parse();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].fecha, ymd(2026, 6, 3));
    EXPECT_FALSE(m[0].fecha_liq);
    EXPECT_EQ(m[0].cargo, dec("1.00"));
    // An impossible operation date or a second word that names no month is no anchor.
    EXPECT_EQ(m[0].descripcion, "A01 UNO | 31/JUN 03/JUN A02 DOS 2.00 | 03/JUN 03/XYZ A03 TRES");
}

// The settlement column is recognised so that its amount can be discarded. It must neither fill in
// for the missing operation balance nor leak into the description.
TEST_F(BbvaGeometry, SettlementBalanceIsNeverStored) {
    anchor(30, 140, "A01 UNO");
    p.text_right(fixtures::kBbvaAbonosX1, 140, "5.00", body);
    p.text_right(fixtures::kBbvaLiquidacionX1, 140, "999.00", body);
    auto m = parse();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].abono, dec("5.00"));
    EXPECT_FALSE(m[0].saldo);
    EXPECT_EQ(m[0].descripcion, "A01 UNO");
}

TEST_F(BbvaGeometry, NoColumnHeaderMeansNoMovements) {
    // A separate builder is needed because SetUp has already drawn the column headings on b. The
    // two dates would start a movement if the table were open; the account itself is still
    // returned, with no rows.
    pdf::PdfBuilder b2;
    auto& q = b2.page();
    q.text(40, 40, "GRUPO FINANCIERO BBVA").text(30, 140, "03/JUN", body).text(62, 140, "03/JUN", body);
    auto path = dir.path("sin.pdf");
    b2.save(path);
    EXPECT_TRUE(BBVAParser().parse(path).cuentas[0].movimientos.empty());
}

// ---- Credit cards ----------------------------------------------------------------

BbvaTarjeta tarjeta_de_junio() {
    // The summary adds up: payments and credits are 3,000.00 + 500.00 = 3,500.00, charges are
    // 1,800.00 + 29.00 + 172.41 + 27.59 = 2,029.00, and 12,000.00 - 3,500.00 + 2,029.00 =
    // 10,529.00. Signs and dollar marks vary from line to line on purpose of the reading rules
    // tested below.
    BbvaTarjeta t;
    t.saldo_inicial = "-$12,000.00";
    t.saldo_corte = "$10,529.00";
    t.resumen = {"Pagos: -$3,000.00", "Otros Abonos -$500.00", "Compras +$1,800.00", "Comisiones Cobradas +$29.00",
                 "Intereses Ordinarios (sin IVA) $172.41", "I.V.A. +$27.59"};
    // The flag places the amount in the credit column, and the last field is the masked card
    // number. Purchases of 1,200.00 + 600.00 match the summary's 1,800.00; the instalment detail
    // of 250.00 is outside that sum.
    t.movimientos = {
        {"20/05/26", "21/05/26", "AMAZON MX MARKETPLACE", "1,200.00", false, "******1234"},
        {"25/05/26", "25/05/26", "SU PAGO GRACIAS", "3,000.00", true, std::nullopt},
        {"28/05/26", "28/05/26", "03 DE 12 MESES SIN INTERESES", "250.00", false, std::nullopt},
        {"01/06/26", "02/06/26", "OXXO GAS", "600.00", false, std::nullopt},
        {"05/06/26", "05/06/26", "DEVOLUCION TIENDA", "-500.00", false, std::nullopt},
        {"15/06/26", "15/06/26", "COMISION ANUALIDAD", "29.00", false, std::nullopt},
    };
    return t;
}

// Amounts are stored without the printed sign: "-$12,000.00" is a previous balance of 12000.00,
// and "-$3,000.00" adds to the credits. The direction comes from the label, not from the sign.
TEST(BbvaTarjeta, ReadsTheFrontPageSummaryIgnoringSigns) {
    Statement st = parse_tarjeta(tarjeta_de_junio());
    const Account& a = st.cuentas[0];
    EXPECT_TRUE(a.es_credito);
    EXPECT_EQ(a.nombre_producto, "TARJETA AZUL BBVA");
    EXPECT_EQ(a.numero_cuenta, "4152313300001234");
    EXPECT_EQ(st.periodo_inicio, ymd(2026, 5, 16));
    EXPECT_EQ(st.periodo_fin, ymd(2026, 6, 15));
    EXPECT_EQ(st.fecha_corte, ymd(2026, 6, 15));
    EXPECT_EQ(a.saldo_anterior, dec("12000.00"));
    EXPECT_EQ(a.saldo_final, dec("10529.00"));
    EXPECT_EQ(a.total_abonos, dec("3500.00"));
    EXPECT_EQ(a.total_cargos, dec("2029.00"));
    EXPECT_EQ(st.titular, "MARIA FERNANDA LOPEZ GARZA");
}

// Each date stands alone: a bad start leaves the end readable. The cut-off uses its own date when
// that is valid, as with 14 June, and the period end when it is missing or impossible, as with 31
// February.
TEST(BbvaTarjeta, ImpossibleDatesAreAbsentAndTheCutOffFallsBackToThePeriodEnd) {
    struct Case {
        const char* periodo;
        std::optional<std::string> corte;
        std::optional<Date> inicio, fin, fecha_corte;
    } cases[] = {
        {"Del 31/06/26 al 15/07/26", std::nullopt, std::nullopt, ymd(2026, 7, 15), ymd(2026, 7, 15)},
        {"Del 16/05/26 al 15/06/26", "31/02/26", ymd(2026, 5, 16), ymd(2026, 6, 15), ymd(2026, 6, 15)},
        {"Del 16/05/26 al 15/06/26", "14/06/26", ymd(2026, 5, 16), ymd(2026, 6, 15), ymd(2026, 6, 14)},
    };
    for (const auto& c : cases) {
        BbvaTarjeta t = tarjeta_de_junio();
        t.periodo = c.periodo;
        t.fecha_corte = c.corte;
        Statement st = parse_tarjeta(t);
        EXPECT_EQ(st.periodo_inicio, c.inicio) << c.periodo;
        EXPECT_EQ(st.periodo_fin, c.fin) << c.periodo;
        EXPECT_EQ(st.fecha_corte, c.fecha_corte) << c.corte.value_or("-");
    }
}

TEST(BbvaTarjeta, MovementTableCreditsInstalmentsAndReferences) {
    const auto m = parse_tarjeta(tarjeta_de_junio()).cuentas[0].movimientos;
    // Six table rows less the instalment detail, plus interest and tax on the cut-off date.
    ASSERT_EQ(m.size(), 7u);
    EXPECT_EQ(m[0].descripcion, "AMAZON MX MARKETPLACE");
    // Just the digits of "******1234" are kept as the reference.
    EXPECT_EQ(m[0].referencia, "1234");
    EXPECT_EQ(m[0].cargo, dec("1200.00"));
    EXPECT_EQ(m[1].descripcion, "SU PAGO GRACIAS");
    EXPECT_EQ(m[1].abono, dec("3000.00"));  // right of the boundary, no sign
    EXPECT_FALSE(m[1].cargo);
    // The instalment detail stood between the payment and this purchase. It is skipped because it
    // itemises a plan and would be counted as an extra charge, so the indexes shift by one from
    // here on.
    EXPECT_EQ(m[2].descripcion, "OXXO GAS");
    EXPECT_EQ(m[2].fecha_liq, ymd(2026, 6, 2));
    EXPECT_EQ(m[3].abono, dec("500.00"));  // negative in the charge column: a credit
    EXPECT_EQ(m[4].cargo, dec("29.00"));
    // The commission is already in the table; interest and tax are not.
    EXPECT_EQ(m[5].descripcion, "INTERESES ORDINARIOS");
    EXPECT_EQ(m[5].cargo, dec("172.41"));
    EXPECT_EQ(m[5].fecha, ymd(2026, 6, 15));
    EXPECT_EQ(m[6].descripcion, "IVA DE INTERESES Y COMISIONES");
    EXPECT_EQ(m[6].cargo, dec("27.59"));
}

TEST(BbvaTarjeta, ConvertsAndBalancesAsACreditAccount) {
    TempDir dir;
    auto path = dir.path("tdc.pdf");
    fixtures::write_bbva_tarjeta(tarjeta_de_junio(), path);
    ProcessedFile r = process_pdf(path);
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
}

// Without headings there is no boundary between columns. Both amounts are drawn on the credit
// side, yet the unsigned one must be a charge and the negative one a credit.
TEST(BbvaTarjeta, WithoutColumnHeaderTheSignDecides) {
    BbvaTarjeta t = tarjeta_de_junio();
    t.encabezado_columnas = false;
    t.movimientos = {{"20/05/26", "21/05/26", "PAGO", "-3,000.00", true, std::nullopt},
                     {"21/05/26", "21/05/26", "COMPRA", "100.00", true, std::nullopt}};
    const auto m = parse_tarjeta(t).cuentas[0].movimientos;
    // A lower bound, because the June summary is still in place and its commission, interest and
    // tax follow these two rows.
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[0].abono, dec("3000.00"));
    EXPECT_EQ(m[1].cargo, dec("100.00"));
}

// An interest charge counts as already present when a table row has the same amount, even under a
// different description: "INTERESES" for 172.41 is enough. One fixture is altered step by step, so
// the order of the blocks matters.
TEST(BbvaTarjeta, FrontPageInterestIsAddedOnceAndOnlyWithACutOffDate) {
    BbvaTarjeta t = tarjeta_de_junio();
    t.resumen = {"Intereses Ordinarios (sin IVA) $172.41"};
    t.movimientos = {{"20/05/26", "21/05/26", "INTERESES", "172.41", false, std::nullopt}};
    auto m = parse_tarjeta(t).cuentas[0].movimientos;
    EXPECT_EQ(m.size(), 1u);  // the table already has that amount

    t.movimientos = {{"20/05/26", "21/05/26", "COMPRA", "10.00", false, std::nullopt}};
    m = parse_tarjeta(t).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].descripcion, "INTERESES ORDINARIOS");

    t.fecha_corte = std::nullopt;
    // The period has to be unreadable too, since its end would otherwise stand in for the cut-off
    // date. With no date to give it, the charge is not added.
    t.periodo = "sin periodo";
    m = parse_tarjeta(t).cuentas[0].movimientos;
    EXPECT_EQ(m.size(), 1u);
}

// The summary is compared with the rows of the table, not with charges added a moment before.
// Otherwise the commission of 29.00 would hide the tax of 29.00. The two added rows and the
// purchase make three; the zero interest adds none.
TEST(BbvaTarjeta, CutOffChargesOfEqualAmountsAreBothAddedAndZeroOnesSkipped) {
    BbvaTarjeta t = tarjeta_de_junio();
    t.resumen = {"Compras +$10.00", "Comisiones Cobradas +$29.00", "Intereses Moratorios (sin IVA) +$0.00",
                 "I.V.A. +$29.00"};
    t.movimientos = {{"20/05/26", "21/05/26", "COMPRA", "10.00", false, std::nullopt}};
    const auto m = parse_tarjeta(t).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[1].descripcion, "COMISIONES COBRADAS");
    EXPECT_EQ(m[2].descripcion, "IVA DE INTERESES Y COMISIONES");
    EXPECT_EQ(m[2].cargo, dec("29.00"));
}

// The label has to begin with "Compras", as in "Compras Diferidas". Were "Otros Compras" counted
// as well, the total would be 1,200.00.
TEST(BbvaTarjeta, OtrosComprasIsNotAPurchase) {
    BbvaTarjeta t = tarjeta_de_junio();
    t.resumen = {"Otros Compras +$900.00", "Compras Diferidas +$300.00"};
    Statement st = parse_tarjeta(t);
    EXPECT_EQ(st.cuentas[0].total_cargos, dec("300.00"));
}

}  // namespace
}  // namespace quelmora
