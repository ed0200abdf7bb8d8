// HSBC statements: detection, the checking layout (header, anchors, columns,
// table limits), the card layout, netted refunds, and readable and EBCDIC
// prints of one statement giving the same result.
#include "parsers/hsbc.h"

#include <gtest/gtest.h>

#include "pdf/builder/pdf_builder.h"
#include "pipeline/process.h"
#include "support/hsbc_statement.h"
#include "support/temp_dir.h"
#include "support/values.h"

namespace quelmora {
namespace {

using fixtures::HsbcCuenta;
using fixtures::HsbcFilaTc;
using fixtures::HsbcMovimiento;
using fixtures::HsbcTarjeta;
using fixtures::HsbcTexto;
using testing::TempDir;

// Tests that loop over this run the same expectations on both prints, which keeps the two reading
// paths from drifting apart.
constexpr HsbcTexto kAmbos[] = {HsbcTexto::legible, HsbcTexto::ebcdic};
// Stands for a blank cell in the movement rows below.
const std::optional<std::string> no;

using testing::dec;
using testing::ymd;
const char* nombre(HsbcTexto t) { return t == HsbcTexto::ebcdic ? "ebcdic" : "legible"; }

// As in the other helpers here, the file is written and read inside one call, and the Statement is
// complete before dir goes out of scope.
Statement parse_cuenta(const HsbcCuenta& c) {
    TempDir dir;
    auto path = dir.path("hsbc.pdf");
    fixtures::write_hsbc_cuenta(c, path);
    return HsbcParser().parse(path);
}

Statement parse_tarjeta(const HsbcTarjeta& t) {
    TempDir dir;
    auto path = dir.path("tdc.pdf");
    fixtures::write_hsbc_tarjeta(t, path);
    return HsbcParser().parse(path);
}

// ---- Detection -------------------------------------------------------------------------

std::string ofuscado() {
    // A long text with no bank name in it at all. Detection has to accept it on the character
    // patterns alone, which the repetitions make frequent enough to stand out.
    std::string t;
    for (int i = 0; i < 300; ++i) t += "Ã@È@(cid:137)";
    for (int i = 0; i < 100; ++i) t += "Ñ ";
    return t;
}

// The legal name is matched with some strictness. Case does not matter and the unaccented "HSBC
// MEXICO S.A." passes by itself, while "HSBC MÉXICO, S.A." without the rest of the legal name does
// not. A name without HSBC is refused even when its ending matches.
TEST(HsbcDetect, SignatureFirstThenTheLegalNames) {
    struct Case {
        std::string text;
        bool expected;
    } cases[] = {
        {ofuscado(), true},
        {"HSBC México, S.A., Institución de Banca Múltiple, Grupo Financiero HSBC", true},
        {"hsbc méxico s.a. institución de banca múltiple", true},
        {"HSBC MEXICO S.A.", true},
        {"HSBC MÉXICO, S.A.", false},
        {"HSBC estado de cuenta", false},
        {"Banco de México S.A.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HsbcParser::detect(c.text), c.expected) << c.text;
}

// Several detectors can accept one text, and the first in the registry gets it. A transfer line
// naming the BBVA group is enough to send an HSBC text to BBVA, whereas a mention of Nu does not.
// Reordering the registry would change these results.
TEST(HsbcDetect, RegistryOrderDecidesOverlaps) {
    const std::string hsbc = "HSBC México, S.A., Institución de Banca Múltiple, Grupo Financiero HSBC ";
    auto elegido = [](const std::string& t) { return std::string(get_parser_for_text(t)->name()); };
    EXPECT_EQ(elegido(hsbc), "HSBC");
    EXPECT_EQ(elegido(hsbc + "TRASPASO GRUPO FINANCIERO BBVA MEXICO"), "BBVA");
    EXPECT_EQ(elegido(hsbc + "Nu México Financiera, S.A. de C.V."), "HSBC");
    EXPECT_EQ(elegido(ofuscado()), "HSBC");
}

// ---- Checking layout ----------------------------------------------------------------

HsbcCuenta cuenta_de_junio(HsbcTexto texto) {
    // Consistent figures, as validation needs them: 10,000.00 + 15,000.00 - 5,250.50 = 19,749.50,
    // with credits of 12,000.00 + 3,000.00 and charges of 5,000.00 + 250.50.
    HsbcCuenta c;
    c.texto = texto;
    c.saldo_inicial = "10,000.00";
    c.depositos = "15,000.00";
    c.retiros = "5,250.50";
    c.saldo_final = "19,749.50";
    // A row prints the day without its month, then text, charge, credit and balance. The first
    // list is the reference, cut into pieces on successive lines; the second holds the
    // continuation lines of the description.
    c.movimientos = {
        {"02", "TRANSFERENCIA RECIBIDA", no, "12,000.00", "22,000.00", {"HS0012", "34AB"},
         {"CLIENTE UNO SA DE CV", "FACTURA 1187"}},
        {"05", "PAGO A PROVEEDOR", "5,000.00", no, "17,000.00", {"HS0099"}, {}},
        {"15", "DEPOSITO EN EFECTIVO", no, "3,000.00", "20,000.00", {}, {}},
        {"30", "COMISION MANEJO DE CUENTA", "250.50", no, "19,749.50", {}, {}},
    };
    return c;
}

TEST(HsbcCuenta, ReadsEveryHeaderField) {
    for (HsbcTexto texto : kAmbos) {
        SCOPED_TRACE(nombre(texto));
        Statement st = parse_cuenta(cuenta_de_junio(texto));
        EXPECT_EQ(st.banco, "HSBC");
        // The period and the client data come from the defaults of HsbcCuenta, not from
        // cuenta_de_junio.
        EXPECT_EQ(st.periodo_inicio, ymd(2026, 6, 1));
        EXPECT_EQ(st.periodo_fin, ymd(2026, 6, 30));
        EXPECT_EQ(st.fecha_corte, ymd(2026, 6, 30));
        EXPECT_EQ(st.rfc, "CNO010203AB1");
        EXPECT_EQ(st.no_cliente, "12345678");
        EXPECT_EQ(st.sucursal, "0456");
        EXPECT_EQ(st.titular, "COMERCIALIZADORA DEL NORTE, S.A. DE C.V");
        ASSERT_EQ(st.cuentas.size(), 1u);
        const Account& a = st.cuentas[0];
        EXPECT_EQ(a.nombre_producto, "CUENTA FLEXIBLE");
        EXPECT_EQ(a.numero_cuenta, "4061234567");
        EXPECT_EQ(a.clabe, "021580040612345678");
        EXPECT_FALSE(a.es_credito);
        EXPECT_EQ(a.saldo_anterior, dec("10000.00"));
        EXPECT_EQ(a.saldo_final, dec("19749.50"));
        EXPECT_EQ(a.total_abonos, dec("15000.00"));
        EXPECT_EQ(a.total_cargos, dec("5250.50"));
        // Movement counts are left absent for this layout; they are not filled in by counting the
        // rows that were read.
        EXPECT_FALSE(a.num_cargos);
        EXPECT_FALSE(a.num_abonos);
    }
}

TEST(HsbcCuenta, MovementsTakeColumnsReferencesAndContinuationLines) {
    for (HsbcTexto texto : kAmbos) {
        SCOPED_TRACE(nombre(texto));
        const auto m = parse_cuenta(cuenta_de_junio(texto)).cuentas[0].movimientos;
        ASSERT_EQ(m.size(), 4u);
        EXPECT_EQ(m[0].fecha, ymd(2026, 6, 2));
        // The control number in the right margin never joins a movement.
        EXPECT_EQ(m[0].descripcion, "TRANSFERENCIA RECIBIDA CLIENTE UNO SA DE CV FACTURA 1187");
        // The pieces "HS0012" and "34AB" are joined without a separator, because they are one
        // reference wrapped over two lines. Description lines, in contrast, are joined with a
        // space.
        EXPECT_EQ(m[0].referencia, "HS001234AB");
        EXPECT_EQ(m[0].abono, dec("12000.00"));
        EXPECT_FALSE(m[0].cargo);
        EXPECT_EQ(m[0].saldo, dec("22000.00"));
        EXPECT_EQ(m[1].cargo, dec("5000.00"));
        EXPECT_EQ(m[1].referencia, "HS0099");
        EXPECT_FALSE(m[2].referencia);
        EXPECT_EQ(m[3].fecha, ymd(2026, 6, 30));
        EXPECT_EQ(m[3].descripcion, "COMISION MANEJO DE CUENTA");
    }
}

TEST(HsbcCuenta, ConvertsWithHighValidation) {
    for (HsbcTexto texto : kAmbos) {
        // A fresh directory for each print, so the second file cannot be confused with the first.
        // process_pdf has to choose the HSBC parser by itself in both cases.
        TempDir dir;
        auto path = dir.path("hsbc.pdf");
        fixtures::write_hsbc_cuenta(cuenta_de_junio(texto), path);
        ProcessedFile r = process_pdf(path);
        ASSERT_TRUE(r.ok()) << nombre(texto) << ": " << r.error.value_or("");
        EXPECT_EQ(r.statement->banco, "HSBC");
        EXPECT_EQ(r.validation->score, 100) << nombre(texto) << ::testing::PrintToString(r.validation->issues());
    }
}

// The first movement has three lines, the row and two continuations, so the remaining ones start
// on a new page. Text from the footer or the repeated header would show up in the descriptions
// checked here.
TEST(HsbcCuenta, PagesClosedByTheFooterAndReopenedByTheirHeader) {
    HsbcCuenta c = cuenta_de_junio(HsbcTexto::legible);
    c.filas_por_pagina = 3;  // the first movement fills page 1
    const auto m = parse_cuenta(c).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].descripcion, "TRANSFERENCIA RECIBIDA CLIENTE UNO SA DE CV FACTURA 1187");
    EXPECT_EQ(m[1].descripcion, "PAGO A PROVEEDOR");
    // "Información" ends the table: the amount printed after it is nobody's.
    EXPECT_EQ(m[3].descripcion, "COMISION MANEJO DE CUENTA");
    EXPECT_EQ(m[3].cargo, dec("250.50"));
    EXPECT_FALSE(m[3].abono);
}

// Covers the product name and the period dates. An impossible date does not reject the file, as it
// does in the BBVA checking layout, but the two ends are not treated alike.
TEST(HsbcCuenta, HeaderFallbacks) {
    HsbcCuenta c = cuenta_de_junio(HsbcTexto::legible);
    c.producto = "";  // "DETALLE MOVIMIENTOS No. ..." names no product
    Statement st = parse_cuenta(c);
    EXPECT_EQ(st.cuentas[0].nombre_producto, "Cuenta HSBC");
    EXPECT_EQ(st.cuentas[0].numero_cuenta, "4061234567");  // from the account box

    c = cuenta_de_junio(HsbcTexto::legible);
    // A bad end leaves the start in place, and the cut-off date goes missing along with the end.
    c.periodo_al = "31/06/2026";
    st = parse_cuenta(c);
    EXPECT_EQ(st.periodo_inicio, ymd(2026, 6, 1));
    EXPECT_FALSE(st.periodo_fin);
    EXPECT_FALSE(st.fecha_corte);

    // A bad start takes the end with it, even though the end is valid again. The previous line of
    // the fixture is restored below so that the start is the one thing wrong.
    c.periodo_del = "00/06/2026";
    c.periodo_al = "30/06/2026";
    st = parse_cuenta(c);
    EXPECT_FALSE(st.periodo_inicio);
    EXPECT_FALSE(st.periodo_fin);
}

// The month is found by trying the day within the period. From 15 December to 14 January, day 20
// can only be December 2025 and day 05 only January 2026. Day 31 fits nowhere in a November
// statement. When the end is unreadable, the start's month and year are used.
TEST(HsbcCuenta, DaysTakeTheMonthOfThePeriodTheyFallIn) {
    struct Case {
        const char* del;
        const char* al;
        const char* dia;
        std::optional<Date> esperada;
    } cases[] = {
        {"15/12/2025", "14/01/2026", "20", ymd(2025, 12, 20)},
        {"15/12/2025", "14/01/2026", "05", ymd(2026, 1, 5)},
        {"01/11/2026", "30/11/2026", "30", ymd(2026, 11, 30)},
        {"01/11/2026", "30/11/2026", "31", std::nullopt},
        {"01/06/2026", "31/06/2026", "12", ymd(2026, 6, 12)},  // only the start is known
    };
    for (const auto& k : cases) {
        HsbcCuenta c;
        c.periodo_del = k.del;
        c.periodo_al = k.al;
        // The first row is always datable. It is there to receive the continuation line when the
        // second row has no date.
        c.movimientos = {{"01", "PRIMERO", "1.00", no, no, {}, {}},
                         {k.dia, "MOVIMIENTO", "2.00", no, no, {}, {"CONTINUACION"}}};
        const auto m = parse_cuenta(c).cuentas[0].movimientos;
        if (!k.esperada) {
            // The undated line is skipped; its continuation joins the movement before.
            ASSERT_EQ(m.size(), 1u) << k.dia;
            EXPECT_EQ(m[0].descripcion, "PRIMERO CONTINUACION");
            continue;
        }
        ASSERT_EQ(m.size(), 2u) << k.dia << " in " << k.al;
        EXPECT_EQ(m[1].fecha, *k.esperada) << k.dia << " in " << k.al;
    }
}

// The rows add up to charges of 1,100.00 and credits of 600.00. When both printed totals fall
// short by the same amount, here 100.00, the refund is put back on both sides. Shortfalls of
// 100.00 and 50.00 do not match, so the printed totals stand. In the last case the differences are
// equal but the printed totals are the larger ones, which means rows are missing and not that
// refunds were netted.
TEST(HsbcCuenta, RefundsNettedByTheBankArePutBackIntoBothTotals) {
    struct Case {
        const char* retiros;
        const char* depositos;
        const char* esperado_retiros;
        const char* esperado_depositos;
    } cases[] = {
        {"1,000.00", "500.00", "1100.00", "600.00"},   // a refund of 100.00 netted on both sides
        {"1,000.00", "550.00", "1000.00", "550.00"},   // differences that do not match
        {"1,100.00", "600.00", "1100.00", "600.00"},   // nothing netted
        {"1,200.00", "700.00", "1200.00", "700.00"},   // extracted short of the bank: left alone
    };
    for (const auto& k : cases) {
        HsbcCuenta c;
        c.retiros = k.retiros;
        c.depositos = k.depositos;
        c.movimientos = {{"03", "PAGO", "1,100.00", no, no, {}, {}}, {"04", "DEPOSITO", no, "600.00", no, {}, {}}};
        const Account a = parse_cuenta(c).cuentas[0];
        EXPECT_EQ(a.total_cargos, dec(k.esperado_retiros)) << k.retiros << " / " << k.depositos;
        EXPECT_EQ(a.total_abonos, dec(k.esperado_depositos)) << k.retiros << " / " << k.depositos;
    }
}

// A one-page checking statement drawn by hand, for the geometry rules.
class HsbcGeometria : public ::testing::Test {
protected:
    pdf::PdfBuilder b;
    // p is a page of b, so b has to be declared first.
    pdf::PageBuilder& p = b.page();
    pdf::TextStyle body{"Helvetica", 8};
    TempDir dir;
    // The height of the next row. renglon moves it down; text drawn directly through p does not.
    double top = 140;

    // Opens the table but leaves out the column headings, so that each test decides between
    // headings of its own and the default cuts.
    void SetUp() override {
        p.text(40, 20, "Grupo Financiero HSBC", body);
        p.text(330, 40, "Periodo del 01/06/2026 al 30/06/2026", body);
        p.text(40, 100, "DETALLE MOVIMIENTOS CUENTA No. 1234567", body);
    }
    // Drawn at a fixed height above the first row, without touching top.
    void encabezado() {
        p.text(40, 120, "Día", body).text(70, 120, "Descripción", body);
        p.text(360, 120, "Retiros", body).text(430, 120, "Depósitos", body).text(520, 120, "Saldo", body);
    }
    // Places a word by its centre, because the column rules under test compare centres. Half the
    // measured width is subtracted, so the same cx works for a word of any length.
    void en(double cx, const std::string& word) {
        p.text(cx - pdf::PdfBuilder::text_width(word, body) / 2, top, word, body);
    }
    // The words of one call share a height and form one printed line; the next call starts 12
    // points lower.
    void renglon(std::initializer_list<std::pair<double, std::string>> words) {
        for (const auto& [cx, w] : words) en(cx, w);
        top += 12;
    }
    std::vector<Transaction> movimientos() {
        auto path = dir.path("g.pdf");
        b.save(path);
        return HsbcParser().parse(path).cuentas[0].movimientos;
    }
};

// A centre at 58 still starts a movement and one at 61 does not. In the rejected row the day joins
// the description as an ordinary word, while its amount is discarded.
TEST_F(HsbcGeometria, DayWordMustSitAtTheLeftEdge) {
    renglon({{50, "02"}, {100, "PRIMERO"}, {380, "1.00"}});
    renglon({{58, "05"}, {100, "ANCLADO"}, {380, "2.00"}});
    renglon({{61, "07"}, {100, "SEGUIDO"}, {380, "3.00"}});
    auto m = movimientos();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].fecha, ymd(2026, 6, 5));
    EXPECT_EQ(m[1].descripcion, "ANCLADO 07 SEGUIDO");
    EXPECT_EQ(m[1].cargo, dec("2.00"));  // the continuation's amount finds the slot taken
}

// The centres 360 and 395 both fall in the charges column. The second amount is dropped: it does
// not move over to the credits, and neither it nor the loose "$" reaches the description.
TEST_F(HsbcGeometria, FirstAmountOfAColumnWins) {
    encabezado();
    renglon({{50, "02"}, {100, "DOS"}, {360, "10.00"}, {395, "20.00"}, {450, "$"}, {540, "90.00"}});
    auto m = movimientos();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].cargo, dec("10.00"));
    EXPECT_FALSE(m[0].abono);
    EXPECT_EQ(m[0].saldo, dec("90.00"));
    EXPECT_EQ(m[0].descripcion, "DOS");
}

// The cuts are midpoints between heading centres: (420 + 480) / 2 = 450 and (480 + 550) / 2 = 515.
// The amounts at 440 and 505 are chosen to tell the rules apart, since the default cuts of 412 and
// 494 would make them a credit and a balance.
TEST_F(HsbcGeometria, ColumnHeaderPlacesTheCutsBetweenItsWords) {
    top = 120;
    renglon({{50, "Día"}, {420, "RETIROS"}, {480, "DEPÓSITOS"}, {550, "Saldo"}});  // cuts 450 and 515
    renglon({{50, "02"}, {100, "A"}, {440, "1.00"}});
    renglon({{50, "03"}, {100, "B"}, {505, "2.00"}});
    // The charge at 300 is needed to keep the row, which would otherwise have just a balance and
    // not count as a movement.
    renglon({{50, "04"}, {100, "C"}, {525, "3.00"}, {300, "4.00"}});
    auto m = movimientos();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].cargo, dec("1.00"));
    EXPECT_EQ(m[1].abono, dec("2.00"));
    EXPECT_EQ(m[2].saldo, dec("3.00"));
    EXPECT_EQ(m[2].cargo, dec("4.00"));
}

// Amounts are placed 0.2 points to either side of each cut. The default cuts are fixed numbers,
// not midpoints, so deriving them from heading centres would move the second one and break the
// third or fourth row.
TEST_F(HsbcGeometria, WithoutAHeaderTheCutsAre412And494) {
    renglon({{50, "02"}, {100, "A"}, {411.8, "1.00"}});
    renglon({{50, "03"}, {100, "B"}, {412.2, "2.00"}});
    renglon({{50, "04"}, {100, "C"}, {493.8, "3.00"}});  // 494.5 would be the midpoint of the default centres
    renglon({{50, "05"}, {100, "D"}, {494.2, "4.00"}, {300, "9.00"}});
    renglon({{50, "06"}, {100, "E"}, {569, "5.00"}, {571, "6.00"}});
    auto m = movimientos();
    ASSERT_EQ(m.size(), 4u);  // the fifth row has no charge or credit
    EXPECT_EQ(m[0].cargo, dec("1.00"));
    EXPECT_EQ(m[1].abono, dec("2.00"));
    EXPECT_EQ(m[2].abono, dec("3.00"));
    EXPECT_EQ(m[3].saldo, dec("4.00"));
    EXPECT_EQ(m[3].cargo, dec("9.00"));
}

// The column runs from about 290 to 345, and words are placed 0.2 points inside and outside both
// limits. Position is not sufficient: "ref-1" lies well inside but has lower-case letters and a
// hyphen, so it stays in the description.
TEST_F(HsbcGeometria, ReferenceColumnTakesCapitalsAndDigitsOnly) {
    renglon({{50, "02"}, {100, "PAGO"}, {290.2, "AB12"}, {380, "1.00"}});
    renglon({{344.8, "CD34"}, {320, "ref-1"}});
    renglon({{289.8, "XX"}, {345.2, "YY"}});
    auto m = movimientos();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].referencia, "AB12CD34");
    EXPECT_EQ(m[0].descripcion, "PAGO ref-1 XX YY");
}

// The line with "SPEI" and "ORDENANTE" opens another section. It must not join the movement above,
// and the well-formed row after it is skipped until a new detail heading reopens the table.
TEST_F(HsbcGeometria, EndKeywordsCloseTheTableUntilTheNextDetail) {
    renglon({{50, "02"}, {100, "UNO"}, {380, "1.00"}});
    renglon({{60, "SPEI"}, {100, "ORDENANTE"}});
    renglon({{50, "03"}, {100, "IGNORADO"}, {380, "2.00"}});
    p.text(40, top, "DETALLE MOVIMIENTOS CUENTA No. 1234567", body);
    // p.text does not advance top, so the step is made by hand to keep the next row off the
    // heading's line.
    top += 12;
    renglon({{50, "04"}, {100, "TRES"}, {380, "3.00"}});
    auto m = movimientos();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].descripcion, "UNO");
    EXPECT_EQ(m[1].descripcion, "TRES");
}

// ---- Card layout ---------------------------------------------------------------------

HsbcTarjeta tarjeta_de_junio(HsbcTexto texto) {
    // The charges are 1,800.00 + 1,000.00 + 172.41 + 29.00 + 32.23 = 3,033.64, and 12,000.00 +
    // 3,033.64 - 3,500.00 = 11,533.64, the payment that avoids interest. The debtor balance is
    // 4,000.00 higher, so the tests can tell which of the two was read.
    HsbcTarjeta t;
    t.texto = texto;
    t.adeudo_anterior = "12,000.00";
    t.cargos_regulares = "1,800.00";
    t.cargos_meses = "1,000.00";
    t.intereses = "172.41";
    t.comisiones = "29.00";
    t.iva = "32.23";
    t.pagos_abonos = "3,500.00";
    t.saldo_deudor = "15,533.64";
    t.pago_no_intereses = "11,533.64";
    // Just one of these becomes a movement: 31 February is no date, so the second instalment is
    // dropped. Its 100.00 is not part of cargos_meses either.
    t.mensualidades = {{"20-Mar-2026", "LIVERPOOL PERISUR", "6,000.00", "4,000.00", "1,000.00", "3", "6"},
                       {"31-Feb-2026", "FECHA IMPOSIBLE", "1,200.00", "600.00", "100.00", "2", "12"}};
    // The sign column decides between charge and credit. The fourth row has no text of its own and
    // carries the line printed above it; the third has a currency note; the last has an impossible
    // second date.
    t.filas = {
        {"18-May-2026", "19-May-2026", "AMAZON MX MARKETPLACE", "+", "1,200.00", {}, {}},
        {"22-May-2026", "22-May-2026", "SU PAGO GRACIAS", "-", "3,000.00", {}, {}},
        {"27-May-2026", "28-May-2026", "NETFLIX.COM", "+", "600.00", {}, "MONEDA EXTRANJERA: 35.00 USD TC 17.1429"},
        {"02-Jun-2026", "03-Jun-2026", "", "-", "500.00", "DEVOLUCION LIVERPOOL", {}},
        {"15-Jun-2026", "15-Jun-2026", "INTERESES ORDINARIOS", "+", "172.41", {}, {}},
        {"15-Jun-2026", "15-Jun-2026", "COMISION POR ANUALIDAD", "+", "29.00", {}, {}},
        {"15-Jun-2026", "31-Jun-2026", "IVA INTERESES Y COMISIONES", "+", "32.23", {}, {}},
    };
    return t;
}

TEST(HsbcTarjeta, ReadsHeaderSummaryAndRows) {
    for (HsbcTexto texto : kAmbos) {
        SCOPED_TRACE(nombre(texto));
        Statement st = parse_tarjeta(tarjeta_de_junio(texto));
        EXPECT_EQ(st.periodo_inicio, ymd(2026, 5, 16));
        EXPECT_EQ(st.periodo_fin, ymd(2026, 6, 15));
        EXPECT_EQ(st.fecha_corte, ymd(2026, 6, 15));
        EXPECT_EQ(st.rfc, "LOGM850312K20");
        EXPECT_EQ(st.titular, "MARIA FERNANDA LOPEZ GARZA");
        EXPECT_FALSE(st.no_cliente);
        const Account& a = st.cuentas.at(0);
        EXPECT_EQ(a.nombre_producto, "HSBC Zero");
        EXPECT_TRUE(a.es_credito);
        EXPECT_EQ(a.numero_cuenta, "4213123456789012");
        EXPECT_EQ(a.clabe, "021180065432109876");
        EXPECT_EQ(a.saldo_anterior, dec("12000.00"));
        // The closing balance is the payment that avoids interest, not the debtor balance of
        // 15,533.64. It is the one that agrees with the previous balance and the totals.
        EXPECT_EQ(a.saldo_final, dec("11533.64"));
        EXPECT_EQ(a.total_abonos, dec("3500.00"));
        EXPECT_EQ(a.total_cargos, dec("3033.64"));

        const auto& m = a.movimientos;
        // One valid instalment and seven rows. Instalments come first and keep their purchase
        // date, so the list is not in date order and may begin before the period.
        ASSERT_EQ(m.size(), 8u);
        EXPECT_EQ(m[0].fecha, ymd(2026, 3, 20));
        EXPECT_EQ(m[0].cargo, dec("1000.00"));
        // The amount charged is the month's share of 1,000.00; the original price and the position
        // in the plan are kept in the text.
        EXPECT_EQ(m[0].descripcion, "LIVERPOOL PERISUR (mensualidad 3 de 6 de $6,000.00)");
        EXPECT_EQ(m[1].descripcion, "AMAZON MX MARKETPLACE");
        EXPECT_EQ(m[1].fecha, ymd(2026, 5, 18));
        EXPECT_EQ(m[1].fecha_liq, ymd(2026, 5, 19));
        EXPECT_EQ(m[2].abono, dec("3000.00"));
        // A currency note is added in brackets to the row it belongs to and does not become a
        // movement.
        EXPECT_EQ(m[3].descripcion, "NETFLIX.COM (MONEDA EXTRANJERA: 35.00 USD TC 17.1429)");
        EXPECT_EQ(m[4].descripcion, "DEVOLUCION LIVERPOOL");
        EXPECT_EQ(m[4].abono, dec("500.00"));
        EXPECT_FALSE(m[7].fecha_liq);  // 31 June
        EXPECT_EQ(m[7].cargo, dec("32.23"));
    }
}

// The EBCDIC print is used here, so detection, parsing and validation all work from text that has
// to be decoded first.
TEST(HsbcTarjeta, ConvertsWithHighValidation) {
    TempDir dir;
    auto path = dir.path("tdc.pdf");
    fixtures::write_hsbc_tarjeta(tarjeta_de_junio(HsbcTexto::ebcdic), path);
    ProcessedFile r = process_pdf(path);
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
}

// The summary lines are removed one group at a time. The closing balance falls back to the debtor
// balance, the cut-off date to the period end, and a product line with digits to the generic name.
TEST(HsbcTarjeta, SummaryFallbacks) {
    HsbcTarjeta t = tarjeta_de_junio(HsbcTexto::legible);
    t.pago_no_intereses.reset();
    t.fecha_corte.reset();
    t.producto = "HSBC 2Now";  // digits: not a product line
    t.cargos_regulares.reset();
    t.comisiones.reset();
    Statement st = parse_tarjeta(t);
    EXPECT_EQ(st.fecha_corte, ymd(2026, 6, 15));
    const Account& a = st.cuentas.at(0);
    EXPECT_EQ(a.saldo_final, dec("15533.64"));
    EXPECT_EQ(a.nombre_producto, "Tarjeta HSBC");
    // The total is the sum of the lines that are present: 1,000.00 + 172.41 + 32.23.
    EXPECT_EQ(a.total_cargos, dec("1204.64"));

    t.intereses.reset();
    t.cargos_meses.reset();
    t.iva.reset();
    // With all five charge lines gone the total is absent. Zero would claim that the statement
    // reported no charges.
    EXPECT_FALSE(parse_tarjeta(t).cuentas.at(0).total_cargos);
}

// A label above the row must not be mistaken for its description, and neither must the row before
// it. In those cases the movement is kept with an empty description.
TEST(HsbcTarjeta, RowWithoutDescriptionTakesThePreviousLineUnlessItIsALabel) {
    struct Case {
        std::optional<std::string> arriba;
        std::string esperada;
    } cases[] = {
        {"PAGO SPEI RECIBIDO", "PAGO SPEI RECIBIDO"},
        {"TOTAL PAGOS", "TOTAL PAGOS"},  // only "Total" as written is a label
        {"Total pagos", ""},
        {"DESGLOSE ANTERIOR", ""},
        {"Tarjeta adicional 1234", ""},
        {std::nullopt, ""},  // the line before is itself a row
    };
    for (const auto& k : cases) {
        HsbcTarjeta t = tarjeta_de_junio(HsbcTexto::legible);
        t.filas = {{"01-Jun-2026", "01-Jun-2026", "ANTERIOR", "+", "5.00", {}, {}},
                   {"02-Jun-2026", "03-Jun-2026", "", "-", "500.00", k.arriba, {}}};
        const auto m = parse_tarjeta(t).cuentas.at(0).movimientos;
        // The order is the instalment, the "ANTERIOR" row and the row under test, which is why the
        // last one is checked.
        ASSERT_EQ(m.size(), 3u);  // with the valid installment
        EXPECT_EQ(m[2].descripcion, k.esperada) << k.arriba.value_or("(row)");
    }
}

// The previous balance is what marks a card statement. Without it the file is read as a checking
// account with the generic product name, and the card rows are not recognised as movements.
TEST(HsbcTarjeta, WithoutPreviousBalanceTheCheckingLayoutReadsIt) {
    HsbcTarjeta t = tarjeta_de_junio(HsbcTexto::legible);
    t.adeudo_anterior.reset();
    Statement st = parse_tarjeta(t);
    const Account& a = st.cuentas.at(0);
    EXPECT_FALSE(a.es_credito);
    EXPECT_EQ(a.nombre_producto, "Cuenta HSBC");
    EXPECT_TRUE(a.movimientos.empty());
}

// ---- Readable and EBCDIC prints ----------------------------------------------------------

Statement sin_archivo(Statement st) {
    // Takes the Statement by value, so the caller's copy keeps its origin. The two prints are read
    // from separate temporary files, and that difference is not the one being tested.
    st.archivo_origen.reset();
    return st;
}

TEST(HsbcImpresion, ReadableAndEbcdicPrintsGiveTheSameStatement) {
    HsbcCuenta cuenta = cuenta_de_junio(HsbcTexto::legible);
    // Three lines per page bring page breaks, footers and repeated headers into the comparison.
    cuenta.filas_por_pagina = 3;
    HsbcCuenta cuenta_ebcdic = cuenta;
    cuenta_ebcdic.texto = HsbcTexto::ebcdic;
    Statement legible = parse_cuenta(cuenta);
    // The counts are checked first because two empty readings would also compare equal.
    ASSERT_EQ(legible.cuentas.at(0).movimientos.size(), 4u);
    EXPECT_EQ(sin_archivo(legible), sin_archivo(parse_cuenta(cuenta_ebcdic)));

    Statement tarjeta = parse_tarjeta(tarjeta_de_junio(HsbcTexto::legible));
    ASSERT_EQ(tarjeta.cuentas.at(0).movimientos.size(), 8u);
    EXPECT_EQ(sin_archivo(tarjeta), sin_archivo(parse_tarjeta(tarjeta_de_junio(HsbcTexto::ebcdic))));
}

}  // namespace
}  // namespace quelmora
