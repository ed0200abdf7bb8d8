// Banca Mifel: detection and its web-address setting, the shared header, the
// demand account's column placement and blocks, and the card's signed amounts.
#include "parsers/mifel.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "pipeline/process.h"
#include "support/mifel_statement.h"
#include "support/temp_dir.h"
#include "support/values.h"

namespace quelmora {
namespace {

using fixtures::MifelMovimiento;
using fixtures::MifelOperacion;
using fixtures::MifelTarjeta;
using fixtures::MifelVista;
using testing::TempDir;

using testing::dec;
using testing::ymd;

Statement parse_vista(const MifelVista& c) {
    TempDir dir;
    auto path = dir.path("mifel.pdf");
    fixtures::write_mifel_vista(c, path);
    return MifelParser().parse(path);
}

// Calls the same parser as parse_vista with no hint about the kind of account, so the parser must
// tell a card from a demand account by what the pages print.
Statement parse_tarjeta(const MifelTarjeta& t) {
    TempDir dir;
    auto path = dir.path("mifel_tdc.pdf");
    fixtures::write_mifel_tarjeta(t, path);
    return MifelParser().parse(path);
}

// Sets an environment variable for one scope.
class EnvVar {
public:
    // Keeps the name as a bare pointer, so that text must outlive the object; the tests pass
    // string literals. The old value is copied before setenv, which may invalidate what getenv
    // returned.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~EnvVar() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was not set on entry, in which case the destructor unsets it.
    std::optional<std::string> old_;
};

// Builds one row by position. Missing text is passed as "" and a missing amount as nullopt;
// continuation lines and freely placed amounts are set afterwards on the result.
MifelMovimiento mov(const char* fecha, const char* ref, const char* desc, std::optional<std::string> retiro,
                    std::optional<std::string> deposito, std::optional<std::string> saldo) {
    MifelMovimiento m;
    m.fecha = fecha;
    m.referencia = ref;
    m.descripcion = desc;
    m.retiro = std::move(retiro);
    m.deposito = std::move(deposito);
    m.saldo = std::move(saldo);
    return m;
}

// The balance runs from an opening 10,000.00: +12,000.00 = 22,000.00, -5,000.00 = 17,000.00,
// +3,000.00 = 20,000.00, -250.50 = 19,749.50. A changed amount has to be carried through the later
// balances, the totals line and the closing balance.
MifelVista vista_de_junio() {
    MifelVista c;
    c.movimientos = {
        mov("02/06/2026", "SPR01-2291", "SPEI RECIBIDO BANORTE", std::nullopt, "12,000.00", "22,000.00"),
        mov("05/06/2026", "TRF22-0045", "SPEI ENVIADO SANTANDER", "5,000.00", std::nullopt, "17,000.00"),
        mov("15/06/2026", "", "DEPOSITO EN EFECTIVO", std::nullopt, "3,000.00", "20,000.00"),
        mov("30/06/2026", "", "COMISION POR MANEJO DE CUENTA", "250.50", std::nullopt, "19,749.50"),
    };
    c.movimientos[0].detalle = {"ORDENANTE: CLIENTE UNO SA DE CV", "CLAVE RASTREO 8846120"};
    c.suma = {{"5,250.50", "15,000.00"}};
    c.saldo_corte = "19,749.50";
    // The second line looks like a movement but stands after the end of the block, so reading it
    // would give a fifth row.
    c.despues = {"Cargos objetados: ninguno", "01/07/2026 MOVIMIENTO FUERA DEL BLOQUE 1.00"};
    return c;
}

MifelTarjeta tarjeta_de_junio() {
    MifelTarjeta t;
    t.resumen = {"+ Compras y cargos $3,300.00", "- Pagos y depósitos $3,500.00"};
    t.saldo_final = "$11,800.00";
    t.operaciones = {
        {"20/05/2026", "21/05/2026", "AMAZON MX MARKETPLACE", "(+)$1,200.00", {}},
        {"25/05/2026", "25/05/2026", "SU PAGO GRACIAS", "(-)$3,000.00", {}},
        {"01/06/2026", "", "OXXO GAS INSURGENTES", "$600.00", {"TARJETA ADICIONAL 1234"}},
        {"05/06/2026", "06/06/2026", "DEVOLUCION LIVERPOOL", "(-)$500.00", {}},
        {"15/06/2026", "15/06/2026", "COMISION ANUALIDAD", "(+)$1,500.00", {}},
    };
    return t;
}

// The bare name is not enough, nor is "Banca Mifel SA de CV" without the punctuation of "Banca
// Mifel, S.A."; the group's name or the web address also suffices.
TEST(MifelDetect, LegalNamesOrTheWebAddress) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"Banca Mifel, S.A., Institución de Banca Múltiple", true},
        {"grupo financiero mifel", true},
        {"Consulte www.mifel.com.mx", true},
        {"MIFEL", false},
        {"Banca Mifel SA de CV", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MifelParser::detect(c.text), c.expected) << c.text;
}

// Changing the address affects just that one signal: the printed address stops matching while the
// group's name goes on working. The host must be looked up again after the environment changes,
// because the scopes expect different values.
TEST(MifelDetect, WebAddressIsASetting) {
    {
        EnvVar host("QUELMORA_MIFEL_HOST", "estados.bancoprueba.mx");
        EXPECT_EQ(mifel_host(), "estados.bancoprueba.mx");
        EXPECT_TRUE(MifelParser::detect("Consulte ESTADOS.BANCOPRUEBA.MX"));
        EXPECT_FALSE(MifelParser::detect("Consulte www.mifel.com.mx"));
        EXPECT_TRUE(MifelParser::detect("GRUPO FINANCIERO MIFEL"));
    }
    // A blank setting would accept every text; the printed address stays in force.
    for (const char* blank : {"", "   "}) {
        EnvVar host("QUELMORA_MIFEL_HOST", blank);
        EXPECT_EQ(mifel_host(), "mifel.com.mx");
        EXPECT_FALSE(MifelParser::detect("ESTADO DE CUENTA DE OTRO BANCO"));
    }
}

// Both texts name Mifel in full and differ in the bank that receives the transfer. A mention of
// Banco Azteca is enough for Azteca, which is asked first, while Banorte in the same place leaves
// the statement with Mifel.
TEST(MifelDetect, RegisteredAfterAzteca) {
    EXPECT_EQ(get_parser_for_text("Banca Mifel, S.A. estado de cuenta, SPEI enviado a Banco Azteca")->name(), "Azteca");
    EXPECT_EQ(get_parser_for_text("Banca Mifel, S.A. estado de cuenta, SPEI enviado a Banorte")->name(), "Mifel");
}

TEST(MifelVista, ReadsTheHeader) {
    Statement st = parse_vista(vista_de_junio());
    EXPECT_EQ(st.banco, "Mifel");
    EXPECT_EQ(st.periodo_inicio, ymd(2026, 6, 1));
    EXPECT_EQ(st.periodo_fin, ymd(2026, 6, 30));
    EXPECT_EQ(st.fecha_corte, ymd(2026, 6, 30));
    EXPECT_EQ(st.rfc, "CNO990101AB1");
    EXPECT_EQ(st.no_cliente, "20481357");
    EXPECT_EQ(st.sucursal, "045");
    EXPECT_EQ(st.titular, "COMERCIALIZADORA DEL NORTE SA DE CV");
    ASSERT_EQ(st.cuentas.size(), 1u);
    const Account& a = st.cuentas[0];
    EXPECT_EQ(a.nombre_producto, "Cuenta a la vista");
    EXPECT_EQ(a.numero_cuenta, "1600123456");
    EXPECT_EQ(a.clabe, "042180016001234567");
    EXPECT_EQ(a.moneda, "MXN");
    EXPECT_FALSE(a.es_credito);
    EXPECT_EQ(a.saldo_anterior, dec("10000.00"));
    EXPECT_EQ(a.saldo_final, dec("19749.50"));
    // Both totals come from the line with the sums of withdrawals and deposits, charges first. No
    // count of movements is derived from the rows.
    EXPECT_EQ(a.total_cargos, dec("5250.50"));
    EXPECT_EQ(a.total_abonos, dec("15000.00"));
    EXPECT_FALSE(a.num_cargos);
    EXPECT_FALSE(a.num_abonos);
}

// Dates may use dashes or slashes. An impossible end such as 31/06/2026 is dropped alone, but an
// impossible start loses the end too, although 30/07/2026 is valid. The last case, with a
// lower-case "del", yields no period, yet its cut-off date is still read, as the two are found
// separately.
TEST(MifelVista, PeriodFormsAndCutOffDates) {
    struct Case {
        const char* periodo;
        std::optional<std::string> corte;
        std::optional<Date> inicio, fin, fecha_corte;
    } cases[] = {
        {"Periodo 01-06-2026 al 30-06-2026", "30-06-2026", ymd(2026, 6, 1), ymd(2026, 6, 30), ymd(2026, 6, 30)},
        {"Periodo DEL 01/06/2026 AL 31/06/2026", "31-06-2026", ymd(2026, 6, 1), std::nullopt, std::nullopt},
        {"Periodo DEL 31/06/2026 AL 30/07/2026", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"Periodo del 01/06/2026 al 30/06/2026", "15-06-2026", std::nullopt, std::nullopt, ymd(2026, 6, 15)},
    };
    for (const auto& k : cases) {
        MifelVista c;
        c.periodo = k.periodo;
        c.fecha_corte = k.corte;
        Statement st = parse_vista(c);
        EXPECT_EQ(st.periodo_inicio, k.inicio) << k.periodo;
        EXPECT_EQ(st.periodo_fin, k.fin) << k.periodo;
        EXPECT_EQ(st.fecha_corte, k.fecha_corte) << k.periodo;
    }
}

// A labelled name is used when it is long enough. Without the label, a general rule looks for a
// line that resembles a name; it accepts the company but not the bank's own "Grupo Mifel".
TEST(MifelVista, HolderFromTheClientLabelElseTheNameRule) {
    struct Case {
        const char* titular;
        bool con_etiqueta;
        std::optional<std::string> esperado;
    } cases[] = {
        {"Juan Perez Lopez", true, "Juan Perez Lopez"},  // whatever stands before the label
        {"COMERCIAL DEL NORTE SA", false, "COMERCIAL DEL NORTE SA"},
        {"ABC", true, std::nullopt},  // too short; the name rule finds no line either
        {"Grupo Mifel", false, std::nullopt},
    };
    for (const auto& k : cases) {
        MifelVista c;
        c.titular = k.titular;
        c.titular_con_etiqueta = k.con_etiqueta;
        EXPECT_EQ(parse_vista(c).titular, k.esperado) << k.titular;
    }
}

TEST(MifelVista, DollarAccounts) {
    MifelVista c;
    c.dolares = true;
    EXPECT_EQ(parse_vista(c).cuentas[0].moneda, "USD");
}

// Detail lines below a row join its description in printed order, separated by a space. The
// amounts carry no sign, so their column decides between charge and credit.
TEST(MifelVista, MovementsReferencesAndContinuationLines) {
    const auto m = parse_vista(vista_de_junio()).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 4u);  // nothing after "Cargos objetados" counts
    EXPECT_EQ(m[0].fecha, ymd(2026, 6, 2));
    EXPECT_EQ(m[0].referencia, "SPR01-2291");
    EXPECT_EQ(m[0].descripcion, "SPEI RECIBIDO BANORTE ORDENANTE: CLIENTE UNO SA DE CV CLAVE RASTREO 8846120");
    EXPECT_EQ(m[0].abono, dec("12000.00"));
    EXPECT_FALSE(m[0].cargo);
    EXPECT_EQ(m[0].saldo, dec("22000.00"));
    EXPECT_EQ(m[1].referencia, "TRF22-0045");
    EXPECT_EQ(m[1].cargo, dec("5000.00"));
    EXPECT_FALSE(m[2].referencia);
    EXPECT_EQ(m[2].descripcion, "DEPOSITO EN EFECTIVO");
    EXPECT_EQ(m[3].cargo, dec("250.50"));
    EXPECT_FALSE(m[3].fecha_liq);
}

// Five leading letters, lower case, or a place after another word each rule a token out as
// reference. A refused token is kept in the description, so its text is not lost.
TEST(MifelVista, ReferenceOnlyRightAfterTheDateAndInItsShape) {
    struct Case {
        const char* ref;
        const char* desc;
        std::optional<std::string> referencia;
        const char* descripcion;
    } cases[] = {
        {"AB1-2", "PAGO", "AB1-2", "PAGO"},
        {"ABCDE1-2", "PAGO", std::nullopt, "ABCDE1-2 PAGO"},
        {"ab12-34", "PAGO", std::nullopt, "ab12-34 PAGO"},
        {"", "PAGO SPEI12-34", std::nullopt, "PAGO SPEI12-34"},
    };
    for (const auto& k : cases) {
        MifelVista c;
        c.movimientos = {mov("05/06/2026", k.ref, k.desc, "1.00", std::nullopt, "9,999.00")};
        auto m = parse_vista(c).cuentas[0].movimientos;
        ASSERT_EQ(m.size(), 1u) << k.ref;
        EXPECT_EQ(m[0].referencia, k.referencia) << k.ref;
        EXPECT_EQ(m[0].descripcion, k.descripcion) << k.ref;
    }
}

// With centres at 380, 450 and 525, x = 415 is 35 from charges and from credits, while 416 is 36
// from charges and 34 from credits, so it goes to credits. The limit is inclusive: 335 is exactly
// 45 away and is placed, 334 is 46 away and is not.
TEST(MifelVista, AmountsGoToTheNearestColumnCentreWithin45Points) {
    struct Case {
        double cx;
        std::optional<Decimal> cargo, abono;
        const char* descripcion;
    } cases[] = {
        {415, dec("7.00"), std::nullopt, "PAGO"},  // 35 from both: charges win the tie
        {416, std::nullopt, dec("7.00"), "PAGO"},
        {380 - 45, dec("7.00"), std::nullopt, "PAGO"},
        {380 - 46, std::nullopt, std::nullopt, "PAGO 7.00"},  // not placed: a description word
    };
    for (const auto& k : cases) {
        MifelVista c;
        c.retiros_cx = 380;
        c.depositos_cx = 450;
        c.saldo_cx = 525;
        // Withdrawal and deposit stay empty so that the amount at cx is the sole candidate for
        // either column.
        MifelMovimiento m = mov("05/06/2026", "", "PAGO", std::nullopt, std::nullopt, "9,993.00");
        m.otros_importes = {{k.cx, "7.00"}};
        c.movimientos = {m};
        auto t = parse_vista(c).cuentas[0].movimientos;
        ASSERT_EQ(t.size(), 1u) << k.cx;
        EXPECT_EQ(t[0].cargo, k.cargo) << k.cx;
        EXPECT_EQ(t[0].abono, k.abono) << k.cx;
        EXPECT_EQ(t[0].saldo, dec("9993.00")) << k.cx;
        EXPECT_EQ(t[0].descripcion, k.descripcion) << k.cx;
    }
}

// Charges move to 300 to show that a heading found on the page sets its own centre, while credits,
// whose heading is gone, are matched around the default position. A missing "Retiros" heading is
// different: it costs the whole table, as WithoutTheColumnHeaderThereAreNoMovements shows.
TEST(MifelVista, ColumnMissingFromTheHeaderKeepsItsDefaultCentre) {
    MifelVista c;
    c.depositos_cx = std::nullopt;  // the header still names Fecha, Retiros and Saldo
    c.retiros_cx = 300;
    c.movimientos = {mov("05/06/2026", "", "PAGO", std::nullopt, std::nullopt, std::nullopt)};
    c.movimientos[0].otros_importes = {{300, "1.00"}, {fixtures::kMifelDepositosCx, "2.00"}};
    auto t = parse_vista(c).cuentas[0].movimientos;
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].cargo, dec("1.00"));
    EXPECT_EQ(t[0].abono, dec("2.00"));
}

TEST(MifelVista, LinesThatAreNotRows) {
    MifelVista c = vista_de_junio();
    c.movimientos.resize(1);
    c.movimientos[0].detalle = {};
    c.suma.reset();
    c.saldo_corte.reset();
    c.despues.clear();
    // An impossible date without amounts and an amount far from every column
    // continue the movement above.
    c.antes_de_la_suma = {"31/06/2026 AVISO", "NOTA 55.00"};
    Statement st = parse_vista(c);
    auto m = st.cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].descripcion, "SPEI RECIBIDO BANORTE 31/06/2026 AVISO NOTA 55.00");

    // This row starts with a word in place of a date and has an amount in the balance column, so
    // it is left out whole instead of joining the description above.
    MifelMovimiento solo_saldo = mov("", "", "", std::nullopt, std::nullopt, "1.00");
    solo_saldo.fecha = "TOTAL";
    c.antes_de_la_suma = {"Saldo inicial 99.00"};
    c.movimientos.push_back(solo_saldo);
    st = parse_vista(c);
    m = st.cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 1u);
    // The line with a placed amount is dropped; the second opening balance
    // changes nothing and joins the description.
    EXPECT_EQ(m[0].descripcion, "SPEI RECIBIDO BANORTE Saldo inicial 99.00");
    EXPECT_EQ(st.cuentas[0].saldo_anterior, dec("10000.00"));
}

// The dated line after the closing phrase would make a fifth movement if the table stayed open.
// The cut-off balance is left out so that the result rests on the phrase under test.
TEST(MifelVista, EndOfBlockLinesCloseTheTable) {
    for (const char* fin : {"Cargos objetados", "SPEI enviados", "Fondos de inversión", "Rendimientos y valuación"}) {
        MifelVista c = vista_de_junio();
        c.saldo_corte.reset();
        c.despues = {std::string(fin) + " del periodo", "01/07/2026 FUERA DEL BLOQUE"};
        EXPECT_EQ(parse_vista(c).cuentas[0].movimientos.size(), 4u) << fin;
    }
    // The counter-case: "Otros cargos" is not a closing phrase although it contains the word
    // "cargos", so the dated line after it still counts.
    MifelVista abierta = vista_de_junio();
    abierta.saldo_corte.reset();
    abierta.despues = {"Otros cargos del periodo", "01/07/2026 DENTRO DEL BLOQUE"};
    auto m = parse_vista(abierta).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 5u);
    // The totals line before it forgot the last movement.
    EXPECT_EQ(m[3].descripcion, "COMISION POR MANEJO DE CUENTA");
    EXPECT_EQ(m[4].descripcion, "DENTRO DEL BLOQUE");
    // A valid date is enough for a movement here, even without an amount; card rows also need an
    // amount.
    EXPECT_FALSE(m[4].cargo || m[4].abono || m[4].saldo);
}

// The second block prints no column header, so its row is accepted because the columns stay known
// from the first block. The account number keeps its first value, while totals and closing balance
// take the last ones read: 19,749.50 gives way to 3.00. The opening balance behaves like the
// number, as LinesThatAreNotRows checks.
TEST(MifelVista, LaterBlocksKeepTheColumnsAndReplaceTheFigures) {
    MifelVista c = vista_de_junio();
    c.despues = {"Detalle de la Cuenta a la vista 1600999999", "03/07/2026 SEGUNDO BLOQUE",
                 "Suma de retiros y depositos 1.00 2.00", "Saldo a fecha de corte 3.00"};
    const Account a = parse_vista(c).cuentas[0];
    ASSERT_EQ(a.movimientos.size(), 5u);
    EXPECT_EQ(a.movimientos[4].fecha, ymd(2026, 7, 3));
    EXPECT_EQ(a.movimientos[4].descripcion, "SEGUNDO BLOQUE");
    EXPECT_EQ(a.numero_cuenta, "1600123456");
    EXPECT_EQ(a.total_cargos, dec("1.00"));
    EXPECT_EQ(a.total_abonos, dec("2.00"));
    EXPECT_EQ(a.saldo_final, dec("3.00"));
}

// Without a recognised header the dated rows belong to no table and are skipped. The balances come
// from lines of their own and survive.
TEST(MifelVista, WithoutTheColumnHeaderThereAreNoMovements) {
    MifelVista c = vista_de_junio();
    c.retiros_cx = std::nullopt;  // the header line lacks "Retiros"
    const Account a = parse_vista(c).cuentas[0];
    EXPECT_TRUE(a.movimientos.empty());
    EXPECT_EQ(a.saldo_anterior, dec("10000.00"));
    EXPECT_EQ(a.saldo_final, dec("19749.50"));
}

// The number in the block heading is a fallback; a labelled number takes precedence, as the
// previous tests with a second heading show.
TEST(MifelVista, AccountNumberFromTheBlockHeadingWhenNotLabelled) {
    MifelVista c;
    c.numero = std::nullopt;
    c.numero_en_encabezado = "1600998877";
    EXPECT_EQ(parse_vista(c).cuentas[0].numero_cuenta, "1600998877");
}

// At 40 rows per page the four movements fit together; at 3 the last one moves to another page,
// and the result must be the same.
TEST(MifelVista, ConvertsWithHighValidationOverSeveralPages) {
    for (int filas : {40, 3}) {
        MifelVista c = vista_de_junio();
        c.filas_por_pagina = filas;
        TempDir dir;
        auto path = dir.path("mifel.pdf");
        fixtures::write_mifel_vista(c, path);
        ProcessedFile r = process_pdf(path);
        ASSERT_TRUE(r.ok()) << r.error.value_or("");
        EXPECT_EQ(r.statement->banco, "Mifel");
        ASSERT_EQ(r.statement->cuentas[0].movimientos.size(), 4u) << filas;
        EXPECT_EQ(r.validation->score, 100) << filas << ::testing::PrintToString(r.validation->issues());
    }
}

TEST(MifelTarjeta, ReadsTheCardHeaderAndSummary) {
    Statement st = parse_tarjeta(tarjeta_de_junio());
    EXPECT_EQ(st.banco, "Mifel");
    EXPECT_EQ(st.periodo_inicio, ymd(2026, 5, 16));
    EXPECT_EQ(st.periodo_fin, ymd(2026, 6, 15));
    EXPECT_EQ(st.fecha_corte, ymd(2026, 6, 15));
    EXPECT_EQ(st.titular, "MARIA FERNANDA LOPEZ GARZA");
    ASSERT_EQ(st.cuentas.size(), 1u);
    const Account& a = st.cuentas[0];
    EXPECT_EQ(a.nombre_producto, "Tarjeta de crédito");
    EXPECT_TRUE(a.es_credito);
    EXPECT_EQ(a.numero_cuenta, "5470123456781234");
    EXPECT_EQ(a.clabe, "042180054701234567");
    EXPECT_EQ(a.saldo_anterior, dec("12000.00"));
    EXPECT_EQ(a.saldo_final, dec("11800.00"));
    EXPECT_EQ(a.total_abonos, dec("3500.00"));
    // The summary's line for purchases does not fill this total, while its line for payments fills
    // the credits.
    EXPECT_FALSE(a.total_cargos);
}

// A (+) or no sign makes a charge, a (-) a credit. The second date is stored apart from the first;
// a row without one leaves it empty instead of repeating the operation date.
TEST(MifelTarjeta, SignedAmountsAndApplicationDates) {
    const auto m = parse_tarjeta(tarjeta_de_junio()).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 5u);
    struct Expected {
        Date fecha;
        std::optional<Date> liq;
        const char* descripcion;
        std::optional<Decimal> cargo, abono;
    } expected[] = {
        {ymd(2026, 5, 20), ymd(2026, 5, 21), "AMAZON MX MARKETPLACE", dec("1200.00"), std::nullopt},
        {ymd(2026, 5, 25), ymd(2026, 5, 25), "SU PAGO GRACIAS", std::nullopt, dec("3000.00")},
        {ymd(2026, 6, 1), std::nullopt, "OXXO GAS INSURGENTES TARJETA ADICIONAL 1234", dec("600.00"), std::nullopt},
        {ymd(2026, 6, 5), ymd(2026, 6, 6), "DEVOLUCION LIVERPOOL", std::nullopt, dec("500.00")},
        {ymd(2026, 6, 15), ymd(2026, 6, 15), "COMISION ANUALIDAD", dec("1500.00"), std::nullopt},
    };
    for (std::size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(m[i].fecha, expected[i].fecha) << i;
        EXPECT_EQ(m[i].fecha_liq, expected[i].liq) << i;
        EXPECT_EQ(m[i].descripcion, expected[i].descripcion) << i;
        EXPECT_EQ(m[i].cargo, expected[i].cargo) << i;
        EXPECT_EQ(m[i].abono, expected[i].abono) << i;
        EXPECT_FALSE(m[i].saldo) << i;
    }
}

// A dated line without an amount joins the movement above, its date included. An amount without a
// date, as in "IMPORTE SUELTO (+)$5.00", is dropped, and so is the two-word row with $7.00. A
// second word that fails as a date, 32/05/2026, stays in the description. "Promociones" ends the
// list, so the row after it is not read.
TEST(MifelTarjeta, RowsNeedADateThreeWordsAndAnAmount) {
    MifelTarjeta t = tarjeta_de_junio();
    t.operaciones = {
        {"20/05/2026", "", "COMPRA", "(+)$10.00", {"SIN IMPORTE", "IMPORTE SUELTO (+)$5.00"}},
        {"21/05/2026", "", "AVISO SIN MONTO", "", {}},
        {"22/05/2026", "", "", "$7.00", {}},                   // two words only
        {"31/05/2026", "32/05/2026", "COMPRA", "$8.00", {}},  // second word is not a date
        {"23/05/2026", "", "PAGO RECIBIDO", "(-)$9.00", {}},
    };
    t.despues = {"Promociones", "24/05/2026 FUERA DE LA LISTA (+)$1.00"};
    const auto m = parse_tarjeta(t).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].descripcion, "COMPRA SIN IMPORTE 21/05/2026 AVISO SIN MONTO");
    EXPECT_EQ(m[1].descripcion, "32/05/2026 COMPRA");
    EXPECT_FALSE(m[1].fecha_liq);
    EXPECT_EQ(m[1].cargo, dec("8.00"));
    EXPECT_EQ(m[2].abono, dec("9.00"));
}

// The balance has to be checked in the credit direction: 12,000.00 + 3,300.00 - 3,500.00 gives the
// printed 11,800.00, whereas the demand-account direction would give 12,200.00.
TEST(MifelTarjeta, ConvertsAndBalancesAsACreditAccount) {
    TempDir dir;
    auto path = dir.path("tdc.pdf");
    fixtures::write_mifel_tarjeta(tarjeta_de_junio(), path);
    ProcessedFile r = process_pdf(path);
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.statement->banco, "Mifel");
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
}

// The previous balance is what marks a statement as a card. Without it the same pages are read as
// a demand account, and the card operations yield no movements.
TEST(MifelTarjeta, WithoutPreviousBalanceItIsReadAsADemandAccount) {
    MifelTarjeta t = tarjeta_de_junio();
    t.saldo_anterior = std::nullopt;
    Statement st = parse_tarjeta(t);
    ASSERT_EQ(st.cuentas.size(), 1u);
    EXPECT_EQ(st.cuentas[0].nombre_producto, "Cuenta a la vista");
    EXPECT_FALSE(st.cuentas[0].es_credito);
    EXPECT_TRUE(st.cuentas[0].movimientos.empty());
}

}  // namespace
}  // namespace quelmora
