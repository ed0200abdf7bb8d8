/*
 * Checks how BajioParser recognises a Banco del Bajío statement and turns it into accounts with
 * dated movements. A BajioEstado describes the statement; parse_estado() draws it as a PDF in a
 * temporary directory and parses that file, so the printed positions take part in the result. The
 * tests on statements start from dos_cuentas(), change what they are about and compare the fields
 * read back. Detection works on plain text without a PDF, and the validation test hands the file
 * to process_pdf() instead of calling the parser.
 */
#include "parsers/bajio.h"

#include <gtest/gtest.h>

#include "parsers/base.h"
#include "pipeline/process.h"
#include "support/bajio_statement.h"
#include "support/temp_dir.h"
#include "support/values.h"

namespace quelmora {
namespace {

using fixtures::BajioColumnas;
using fixtures::BajioCuenta;
using fixtures::BajioEstado;
using fixtures::BajioMovimiento;
using testing::TempDir;

using testing::dec;
using testing::ymd;
// An absent value under a short name, for the blank amount columns and the missing expectations in
// the brace lists below.
const std::optional<std::string> no;

Statement parse_estado(const BajioEstado& e) {
    TempDir dir;
    auto path = dir.path("bajio.pdf");
    fixtures::write_bajio_estado(e, path);
    return BajioParser().parse(path);
}

// Blanks are optional and may be a line break, the accent may be missing and case is ignored, but
// the legal form has to be there with its full stops: SA de CV does not pass. The trade name
// BanBajío alone is not accepted either.
TEST(BajioDetect, IssuerNameWithOrWithoutBlanksAndAccent) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"Banco del Bajío, S.A., Institución de Banca Múltiple", true},
        {"BANCO DEL BAJIO S.A.", true},
        {"BANCODELBAJIO,S.A.", true},
        {"banco del\nbajío , s.a.", true},
        {"Banco del Bajio SA de CV", false},
        {"BanBajío", false},
    };
    for (const auto& c : cases) EXPECT_EQ(BajioParser::detect(c.text), c.expected) << c.text;
}

// The first expectation shows that the base text by itself is BanBajío's. The other two add
// another bank's name to that same text, so only the order of the registry can explain the change
// of parser.
TEST(BajioDetect, EarlierIssuersInTheRegistryWin) {
    const std::string bajio = "BANCO DEL BAJIO, S.A. estado de cuenta con texto suficiente ";
    auto elegido = [](const std::string& t) { return std::string(get_parser_for_text(t)->name()); };
    EXPECT_EQ(elegido(bajio), "BanBajío");
    EXPECT_EQ(elegido(bajio + "SPEI ENVIADO SCOTIABANK INVERLAT"), "Scotiabank");
    EXPECT_EQ(elegido(bajio + "TRASPASO A BANCO REGIONAL, S.A."), "Banregio");
}

// Both accounts add up: 10,000.00 + 5,000.00 - 2,500.00 = 12,500.00 for the first and 200.00 +
// 0.00 - 700.00 = -500.00 for the second, with the row balances following. The validation test
// needs these sums to hold. The second account also covers a foreign currency and a negative
// closing balance.
BajioEstado dos_cuentas() {
    BajioEstado e;
    BajioCuenta a;
    // The order is opening balance, deposits, withdrawals and closing balance, as in the control
    // row of the cover.
    a.control = {"10,000.00", "5,000.00", "2,500.00", "12,500.00"};
    a.saldo_inicial_tabla = "10,000.00";
    a.movimientos = {
        {"02", "JUN", "0012345SPEI RECIBIDO", "5,000.00", no, "15,000.00",
         {"ORDENANTE: CLIENTE MAYORISTA SA", "CONCEPTO: PAGO FACTURA 881", "TEXTO ENVUELTO SIN PREFIJO"}},
        {"10", "JUN", "PAGO DE SERVICIO CFE", no, "2,000.00", "13,000.00", {"REFERENCIA: 998877"}},
        {"30", "JUN", "COMISION MANEJO DE CUENTA", no, "500.00", "12,500.00", {}},
    };
    a.saldo_total = "12,500.00";
    BajioCuenta b;
    b.producto = "INVERSION DOLARES";
    // The cover prints the number with a leading zero and the table heading prints it without. The
    // two have to be matched as one account, or the movements would end up in a third.
    b.numero_portada = "09876543210";
    b.numero_detalle = "9876543210";
    b.clabe = "030180098765432109";
    b.moneda = "DOLARES AMERICANOS";
    b.control = {"200.00", "0.00", "700.00", "-500.00"};
    b.movimientos = {{"15", "JUN", "CARGO POR SOBREGIRO", no, "700.00", "-500.00", {}}};
    b.saldo_total = "-500.00";
    e.cuentas = {a, b};
    return e;
}

TEST(BajioEstado, StatementHeader) {
    Statement st = parse_estado(dos_cuentas());
    EXPECT_EQ(st.banco, "BanBajío");
    EXPECT_EQ(st.periodo_inicio, ymd(2026, 6, 1));
    EXPECT_EQ(st.periodo_fin, ymd(2026, 6, 30));
    EXPECT_EQ(st.fecha_corte, ymd(2026, 6, 30));
    EXPECT_EQ(st.no_cliente, "7654321");
    EXPECT_EQ(st.rfc, "AFC020304KL5");
    EXPECT_EQ(st.titular, "ALIMENTOS FINOS DEL CENTRO SA DE CV");
    EXPECT_FALSE(st.sucursal);
}

// The printed cut-off date wins when it is a real day. June has 30 days, so 31 JUNIO is treated
// like a missing date and the end of the period takes its place; nothing is thrown.
TEST(BajioEstado, CutOffFallsBackToThePeriodEnd) {
    struct Case {
        std::optional<std::string> corte;
        Date esperada;
    } cases[] = {{"29 JUNIO 2026", ymd(2026, 6, 29)}, {std::nullopt, ymd(2026, 6, 30)}, {"31 JUNIO 2026", ymd(2026, 6, 30)}};
    for (const auto& k : cases) {
        BajioEstado e = dos_cuentas();
        e.fecha_corte = k.corte;
        EXPECT_EQ(parse_estado(e).fecha_corte, k.esperada) << k.corte.value_or("(sin corte)");
    }
}

// The count of two also proves that each table was joined to its cover despite the missing zero.
// The number kept is the cover's, because the cover was read first.
TEST(BajioEstado, EveryAccountWithItsCoverFigures) {
    Statement st = parse_estado(dos_cuentas());
    ASSERT_EQ(st.cuentas.size(), 2u);
    const Account& a = st.cuentas[0];
    EXPECT_EQ(a.nombre_producto, "CONECTA BANBAJIO");
    EXPECT_EQ(a.numero_cuenta, "01234567890");  // as the cover prints it
    EXPECT_EQ(a.clabe, "030180012345678901");
    EXPECT_EQ(a.moneda, "MXN");
    EXPECT_EQ(a.saldo_anterior, dec("10000.00"));
    EXPECT_EQ(a.total_abonos, dec("5000.00"));
    EXPECT_EQ(a.total_cargos, dec("2500.00"));
    EXPECT_EQ(a.saldo_final, dec("12500.00"));
    const Account& b = st.cuentas[1];
    EXPECT_EQ(b.nombre_producto, "INVERSION DOLARES");
    EXPECT_EQ(b.moneda, "USD");
    EXPECT_EQ(b.saldo_final, dec("-500.00"));  // "-$" before the last figure
    EXPECT_EQ(b.saldo_anterior, dec("200.00"));
    ASSERT_EQ(b.movimientos.size(), 1u);
    EXPECT_EQ(b.movimientos[0].saldo, dec("-500.00"));
}

// A line under a movement is kept only if it starts with a known label such as ORDENANTE:,
// CONCEPTO: or REFERENCIA:, and is joined with a blank. The referencia field is filled solely from
// the digits glued to the front of the description, so the second movement has none although its
// detail prints a reference.
TEST(BajioEstado, MovementsWithReferencesAndContinuationPrefixes) {
    const auto m = parse_estado(dos_cuentas()).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].fecha, ymd(2026, 6, 2));
    EXPECT_EQ(m[0].referencia, "0012345");
    // The wrapped line without a prefix is not kept.
    EXPECT_EQ(m[0].descripcion, "SPEI RECIBIDO ORDENANTE: CLIENTE MAYORISTA SA CONCEPTO: PAGO FACTURA 881");
    EXPECT_EQ(m[0].abono, dec("5000.00"));
    EXPECT_EQ(m[0].saldo, dec("15000.00"));
    EXPECT_EQ(m[1].descripcion, "PAGO DE SERVICIO CFE REFERENCIA: 998877");
    EXPECT_FALSE(m[1].referencia);
    EXPECT_EQ(m[1].cargo, dec("2000.00"));
    EXPECT_EQ(m[2].cargo, dec("500.00"));
}

TEST(BajioEstado, ConvertsWithHighValidation) {
    TempDir dir;
    auto path = dir.path("bajio.pdf");
    fixtures::write_bajio_estado(dos_cuentas(), path);
    ProcessedFile r = process_pdf(path);
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.statement->banco, "BanBajío");
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
}

// The second page prints its columns at other positions. The bands taken from the first page's
// header must be replaced when the next header is met, not kept for the rest of the account.
TEST(BajioEstado, EachPageHeaderSetsItsOwnBands) {
    BajioEstado e = dos_cuentas();
    e.cuentas.resize(1);
    e.filas_por_pagina = 14;  // the last movement moves to the second page
    e.columnas_siguientes = BajioColumnas{360, 430, 500};
    const auto m = parse_estado(e).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 3u);
    // With the first page's bands the withdrawal would read as a deposit.
    EXPECT_EQ(m[2].descripcion, "COMISION MANEJO DE CUENTA");
    EXPECT_EQ(m[2].cargo, dec("500.00"));
    EXPECT_FALSE(m[2].abono);
    EXPECT_EQ(m[2].saldo, dec("12500.00"));
}

// The balances are read with their printed signs and not recomputed: 100.00 + 50.00 - 20.00 is
// 130.00, yet a printed -130.00 is kept. A row with three figures is ignored as a whole, since
// there is no telling which one is missing.
TEST(BajioEstado, ControlRowSignsAndMissingFigures) {
    struct Case {
        std::vector<std::string> control;
        std::optional<Decimal> anterior, final;
    } cases[] = {
        {{"100.00", "50.00", "20.00", "-130.00"}, dec("100.00"), dec("-130.00")},
        {{"100.00", "50.00", "20.00", "130.00"}, dec("100.00"), dec("130.00")},
        // An overdrawn opening balance keeps its own sign and leaves the closing one alone.
        {{"-500.00", "600.00", "0.00", "100.00"}, dec("-500.00"), dec("100.00")},
        {{"100.00", "50.00", "20.00"}, std::nullopt, std::nullopt},
    };
    for (const auto& k : cases) {
        BajioEstado e = dos_cuentas();
        e.cuentas.resize(1);
        e.cuentas[0].control = k.control;
        // The table's own opening balance would fill saldo_anterior when the control row gives
        // none, and the case with three figures could not show it as absent.
        e.cuentas[0].saldo_inicial_tabla.reset();
        const Account a = parse_estado(e).cuentas[0];
        EXPECT_EQ(a.saldo_anterior, k.anterior) << k.control.size();
        EXPECT_EQ(a.saldo_final, k.final) << k.control.size();
    }
}

// Table and cover are matched by number even in reverse order and become one account. The cover
// that comes later replaces the product name, while the number and the three movements already
// read stay as they were.
TEST(BajioEstado, TableSeenBeforeItsCoverIsRenamedByIt) {
    BajioEstado e = dos_cuentas();
    BajioCuenta tabla = e.cuentas[0];
    tabla.portada = false;
    BajioCuenta portada = e.cuentas[0];
    portada.producto = "CUENTA MAESTRA PYME";
    // The second entry is reduced to its cover, so the three movements and the opening balance can
    // come only from the table before it.
    portada.movimientos.clear();
    portada.saldo_inicial_tabla.reset();
    e.cuentas = {tabla, portada};
    Statement st = parse_estado(e);
    ASSERT_EQ(st.cuentas.size(), 1u);
    EXPECT_EQ(st.cuentas[0].nombre_producto, "CUENTA MAESTRA PYME");
    EXPECT_EQ(st.cuentas[0].numero_cuenta, "1234567890");  // as the table heading printed it
    EXPECT_EQ(st.cuentas[0].movimientos.size(), 3u);
    EXPECT_EQ(st.cuentas[0].saldo_anterior, dec("10000.00"));
}

// Without a cover there is no product to read. The account is still created from the table
// heading, under a fixed name, so its movements are not lost.
TEST(BajioEstado, TableHeadingAloneCreatesTheDefaultProduct) {
    BajioEstado e = dos_cuentas();
    e.cuentas.resize(1);
    e.cuentas[0].portada = false;
    Statement st = parse_estado(e);
    ASSERT_EQ(st.cuentas.size(), 1u);
    EXPECT_EQ(st.cuentas[0].nombre_producto, "Cuenta BanBajío");
    EXPECT_EQ(st.cuentas[0].saldo_anterior, dec("10000.00"));  // from the table's SALDO INICIAL
}

// Rows print no year. It is taken from whichever known date falls in the same month: with a
// December 2025 period and a cut-off on 5 January 2026, ENE means 2026. MAR matches none of them
// and gets the year of the period, 2025, not that of the cut-off. In a period from December to
// January, DIC follows the start and ENE the end.
TEST(BajioEstado, RowYearFollowsTheDateOfTheSameMonth) {
    struct Case {
        const char* periodo;
        std::optional<std::string> corte;
        const char* mes;
        std::optional<Date> esperada;
    } cases[] = {
        {"1 DE DICIEMBRE AL 31 DE DICIEMBRE DE 2025", "5 ENERO 2026", "ENE", ymd(2026, 1, 15)},
        {"1 DE DICIEMBRE AL 31 DE DICIEMBRE DE 2025", "5 ENERO 2026", "MAR", ymd(2025, 3, 15)},
        {"15 DE DICIEMBRE AL 14 DE ENERO DE 2026", std::nullopt, "DIC", ymd(2025, 12, 15)},
        {"15 DE DICIEMBRE AL 14 DE ENERO DE 2026", std::nullopt, "ENE", ymd(2026, 1, 15)},
    };
    for (const auto& k : cases) {
        BajioEstado e = dos_cuentas();
        e.periodo = k.periodo;
        e.fecha_corte = k.corte;
        e.cuentas.resize(1);
        e.cuentas[0].movimientos = {{"15", k.mes, "MOVIMIENTO", no, "1.00", no, {}}};
        const auto m = parse_estado(e).cuentas[0].movimientos;
        ASSERT_EQ(m.size(), 1u) << k.periodo << " " << k.mes;
        EXPECT_EQ(m[0].fecha, k.esperada) << k.periodo << " " << k.mes;
    }
}

// The period prints a single year, which belongs to its end. A start month later in the calendar
// than the end month therefore falls in the year before: 15 December 2025 to 14 January 2026.
TEST(BajioEstado, DecemberToJanuaryPeriodStartsInThePreviousYear) {
    BajioEstado e = dos_cuentas();
    e.periodo = "15 DE DICIEMBRE AL 14 DE ENERO DE 2026";
    e.fecha_corte.reset();
    Statement st = parse_estado(e);
    EXPECT_EQ(st.periodo_inicio, ymd(2025, 12, 15));
    EXPECT_EQ(st.periodo_fin, ymd(2026, 1, 14));
    EXPECT_EQ(st.fecha_corte, ymd(2026, 1, 14));
}

// June has no day 31, so the second row opens no movement, and neither its text nor its 2.00 is
// kept. The movement before it remains the current one, which is why the labelled line below is
// added to PRIMERO.
TEST(BajioEstado, ImpossibleRowDateLeavesItsLinesToThePreviousMovement) {
    BajioEstado e = dos_cuentas();
    e.cuentas.resize(1);
    e.cuentas[0].movimientos = {
        {"29", "JUN", "PRIMERO", no, "1.00", no, {}},
        {"31", "JUN", "NO EXISTE", no, "2.00", no, {"CONCEPTO: DEL QUE NO EXISTE"}},
    };
    const auto m = parse_estado(e).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].descripcion, "PRIMERO CONCEPTO: DEL QUE NO EXISTE");
    EXPECT_EQ(m[0].cargo, dec("1.00"));
}

// The reference is split off only at the start of the description, with six digits or more
// followed directly by capital letters, Ñ included. Five digits are too few, small letters do not
// count, and in the cases that do not qualify the text is left whole.
TEST(BajioEstado, ReferenceGluedToTheFirstDescriptionWord) {
    struct Case {
        const char* descripcion;
        std::optional<std::string> referencia;
        const char* esperada;
    } cases[] = {
        {"0012345SPEI RECIBIDO", "0012345", "SPEI RECIBIDO"},
        {"001234ÑANDU", "001234", "ÑANDU"},
        {"0012345S RECIBIDO", no, "0012345S RECIBIDO"},  // a capital alone is no text after the digits
        {"12345SPEI RECIBIDO", no, "12345SPEI RECIBIDO"},
        {"0012345spei", no, "0012345spei"},
        {"PAGO 0012345SPEI", no, "PAGO 0012345SPEI"},
    };
    for (const auto& k : cases) {
        BajioEstado e = dos_cuentas();
        e.cuentas.resize(1);
        e.cuentas[0].movimientos = {{"05", "JUN", k.descripcion, no, "1.00", no, {}}};
        const auto m = parse_estado(e).cuentas[0].movimientos;
        ASSERT_EQ(m.size(), 1u) << k.descripcion;
        EXPECT_EQ(m[0].referencia, k.referencia) << k.descripcion;
        EXPECT_EQ(m[0].descripcion, k.esperada) << k.descripcion;
    }
}

// A row may print several currency signs, and the balance stands last, so only the last one
// decides its sign. In the second row the minus belongs to the deposit, and the balance must stay
// at 9.00.
TEST(BajioEstado, BalanceSignFollowsTheLastCurrencyWord) {
    BajioEstado e = dos_cuentas();
    e.cuentas.resize(1);
    e.cuentas[0].movimientos = {
        {"05", "JUN", "NEGATIVO", no, "1.00", "-9.00", {}},
        {"06", "JUN", "POSITIVO", "-3.00", no, "9.00", {}},  // "-$" before the deposit, "$" before the balance
    };
    const auto m = parse_estado(e).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].saldo, dec("-9.00"));
    EXPECT_EQ(m[1].saldo, dec("9.00"));
    EXPECT_EQ(m[1].abono, dec("3.00"));  // only a balance takes the sign
}

}  // namespace
}  // namespace quelmora
