// Diagnosis of accounts that do not balance: on BBVA statements drawn with one
// fault each (as a real PDF would carry it), and on small hand-built accounts
// for the cases a drawn statement cannot show.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/diagnose.h"
#include "pipeline/process.h"
#include "support/bbva_statement.h"
#include "support/temp_dir.h"

namespace quelmora {
namespace {

using fixtures::BbvaCuenta;
using fixtures::BbvaMovimiento;

// The one date fills both date columns and the one balance both balance columns. A case that
// alters a printed balance must therefore set saldo and saldo_liquidacion together, or the row
// would contradict itself.
BbvaMovimiento fila(const char* dia, const char* desc, std::optional<std::string> cargo,
                    std::optional<std::string> abono, const char* saldo) {
    return {dia, dia, desc, cargo, abono, saldo, saldo, {}, {}};
}

// June: opening 10,000.00, six movements, closing 15,000.00; every figure agrees.
BbvaCuenta junio() {
    BbvaCuenta c;
    c.saldo_inicial = "10,000.00";
    c.saldo_final = "15,000.00";
    // The running balance can be followed by hand: 10,000 + 5,000 = 15,000, - 1,200 = 13,800, -
    // 300 = 13,500, + 2,500 = 16,000, - 750 = 15,250, - 250 = 15,000. If a row changes, every
    // later balance, the closing one and the totals below must follow, or all the cases start with
    // a fault.
    c.movimientos = {
        fila("02/JUN", "T20 SPEI RECIBIDO CLIENTE UNO", std::nullopt, "5,000.00", "15,000.00"),
        fila("05/JUN", "S39 PAGO PROVEEDOR PAPELERIA", "1,200.00", std::nullopt, "13,800.00"),
        fila("10/JUN", "N06 PAGO TARJETA DE CREDITO", "300.00", std::nullopt, "13,500.00"),
        fila("15/JUN", "T20 SPEI RECIBIDO CLIENTE DOS", std::nullopt, "2,500.00", "16,000.00"),
        fila("20/JUN", "S39 COMISION MANEJO DE CUENTA", "750.00", std::nullopt, "15,250.00"),
        fila("25/JUN", "G30 RECIBO TELEFONO", "250.00", std::nullopt, "15,000.00"),
    };
    // Credits are 5,000 + 2,500 in 2 rows; charges are 1,200 + 300 + 750 + 250 = 2,500 in 4. Most
    // cases alter rows and leave these alone, so the totals act as a second witness beside the
    // balances.
    c.total_abonos = "7,500.00";
    c.num_abonos = "2";
    c.total_cargos = "2,500.00";
    c.num_cargos = "4";
    return c;
}

// One fault and the diagnosis it must lead to. The sentence is compared in full, so a change of
// wording in diagnose has to be made here too.
struct Caso {
    const char* nombre;
    // Changes a fresh copy of June before it is drawn, so the cases do not affect one another.
    std::function<void(BbvaCuenta&)> falla;
    std::optional<Causa> causa;  // absent: the statement balances and gets no diagnosis
    std::string texto;
    // Movement numbers start at 1, as in the sentence: changing movimientos[2] is reported as #3.
    std::vector<std::size_t> movimientos;
};

class DiagnoseBbva : public ::testing::TestWithParam<Caso> {};

// Goes the whole way: the faulty June is drawn as a PDF, read back by process_pdf and only then
// diagnosed. A failure can therefore come from the extraction as well as from diagnose.
TEST_P(DiagnoseBbva, NamesTheSingleFaultOrSaysThereIsNone) {
    const Caso& caso = GetParam();
    testing::TempDir dir;
    BbvaCuenta c = junio();
    caso.falla(c);
    const std::string pdf = dir.path("junio.pdf");
    fixtures::write_bbva_cuenta(c, pdf);
    ProcessedFile r = process_pdf(pdf);
    // ASSERT, because the lines below dereference the statement and its validation.
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    ASSERT_EQ(r.statement->cuentas.size(), 1u);

    std::vector<Diagnostico> d = diagnose(*r.statement);
    if (!caso.causa) {
        // The message is evaluated only when the check fails, that is, when d has an element for
        // front() to return.
        EXPECT_TRUE(d.empty()) << d.front().texto;
        EXPECT_EQ(r.validation->nivel, "alta");
        return;
    }
    // Validation and diagnosis must agree: "alta" goes with no diagnosis, any other level with
    // exactly one.
    EXPECT_NE(r.validation->nivel, "alta");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].causa, *caso.causa);
    EXPECT_EQ(d[0].texto, caso.texto);
    EXPECT_EQ(d[0].movimientos, caso.movimientos);
    // The report line is the same sentence with product name and account number in brackets before
    // it.
    EXPECT_EQ(diagnosis_lines(*r.statement),
              std::vector<std::string>{"[MAESTRA PYME BBVA 0123456789] " + caso.texto});
}

// Each single fault leaves its own mark on computed against printed balances. Errata: 13,050 is
// off, yet 16,000 fits again. Wrong sign: 15,000 + 1,200 = 16,200 against 13,800, a gap of 2,400
// or twice the amount. Missing credit: 13,500 - 750 = 12,750 against 15,250, a lasting gap of
// 2,500. Read twice: 13,500 - 300 = 13,200 against 13,500, the amount itself. Bank total: the
// balances agree and 2,500 - 2,250 = 250 equals movement #6.
INSTANTIATE_TEST_SUITE_P(
    Faltas, DiagnoseBbva,
    ::testing::Values(
        Caso{"Cuadra", [](BbvaCuenta&) {}, std::nullopt, "", {}},
        Caso{"ErrataEnUnSaldo",
             [](BbvaCuenta& c) { c.movimientos[2].saldo = c.movimientos[2].saldo_liquidacion = "13,050.00"; },
             Causa::errata_saldo,
             "El saldo impreso en el movimiento #3 (2026-06-10 N06 PAGO TARJETA DE CREDITO) parece una errata del "
             "banco: dice 13050.00 y por los movimientos debería ser 13500.00, y el renglón siguiente vuelve a "
             "cuadrar.",
             {3}},
        Caso{"SignoAlReves",
             [](BbvaCuenta& c) { std::swap(c.movimientos[1].cargo, c.movimientos[1].abono); },
             Causa::signo,
             "El movimiento #2 (2026-06-05 S39 PAGO PROVEEDOR PAPELERIA) parece leído con el signo al revés: se "
             "extrajo como abono de 1200.00, pero los saldos impresos lo tratan como cargo y desde ahí difieren en "
             "2400.00, el doble de su importe.",
             {2}},
        Caso{"MovimientoFaltante",
             [](BbvaCuenta& c) { c.movimientos.erase(c.movimientos.begin() + 3); },
             Causa::faltante,
             "Parece faltar un abono de 2500.00 que no se extrajo, entre el movimiento #3 (2026-06-10 N06 PAGO "
             "TARJETA DE CREDITO) y el #4 (2026-06-20 S39 COMISION MANEJO DE CUENTA): desde ahí cada saldo impreso "
             "difiere en esa cantidad, y los totales del banco también.",
             {3, 4}},
        Caso{"MovimientoDuplicado",
             [](BbvaCuenta& c) { c.movimientos.insert(c.movimientos.begin() + 3, c.movimientos[2]); },
             Causa::duplicado,
             "El movimiento #4 (2026-06-10 N06 PAGO TARJETA DE CREDITO) parece leído dos veces: es idéntico al #3 "
             "(misma fecha, importe y descripción) y los saldos impresos difieren desde ahí justo en su importe, "
             "300.00.",
             {3, 4}},
        Caso{"TotalDelBancoSinUnMovimiento",
             [](BbvaCuenta& c) { c.total_cargos = "2,250.00"; },
             Causa::total_banco,
             "El total de cargos impreso por el banco (2250.00) difiere de la suma de sus movimientos (2500.00) "
             "exactamente en el importe del movimiento #6 (2026-06-25 G30 RECIBO TELEFONO), 250.00, mientras el "
             "saldo corrido cuadra: el total impreso parece omitir ese movimiento.",
             {6}},
        Caso{"DosFallasNoSonUna",
             [](BbvaCuenta& c) {
                 // First fault: #2 prints 100.00 too much and #3 agrees again, so the gap changes
                 // at both.
                 c.movimientos[1].saldo = c.movimientos[1].saldo_liquidacion = "13,900.00";
                 // Second fault: the charge of 750.00 is gone and the phone bill moves up to #5,
                 // where 16,000 - 250 = 15,750 stands against 15,000. With changes at #2, #3 and
                 // #5, no single fault fits.
                 c.movimientos.erase(c.movimientos.begin() + 4);
             },
             Causa::sin_explicacion,
             "No hay una explicación única para el descuadre: la diferencia con los saldos impresos cambia en el "
             "movimiento #2, el #3 y el #5 y ninguna falla sola (errata, signo, movimiento faltante o repetido, "
             "total del banco) lo explica; conviene revisar esos renglones en el PDF.",
             {2, 3, 5}}),
    [](const auto& info) { return std::string(info.param.nombre); });

// ---- hand-built accounts ---------------------------------------------------

std::optional<Decimal> D(const char* text) {
    // nullptr stands for a figure that was not printed, which the diagnosis must not take for
    // zero.
    if (!text) return std::nullopt;
    return Decimal::from_string(text);
}

// Charge, credit and balance in the column order of a statement, with nullptr for a blank column.
// The date is dereferenced unchecked, so dia must be a day of June, 1 to 30.
Transaction mov(int dia, const char* desc, const char* cargo, const char* abono, const char* saldo) {
    Transaction t;
    t.fecha = *make_date(2026, 6, dia);
    t.descripcion = desc;
    t.cargo = D(cargo);
    t.abono = D(abono);
    t.saldo = D(saldo);
    return t;
}

// Sets no printed totals, so by default only the balances can show a fault; a test that needs a
// total adds it afterwards. With credito set, charges raise the balance instead of lowering it.
Account cuenta(const char* anterior, const char* final_, std::vector<Transaction> movs, bool credito = false) {
    Account a;
    a.nombre_producto = "CUENTA";
    a.numero_cuenta = "555";
    a.es_credito = credito;
    a.saldo_anterior = D(anterior);
    a.saldo_final = D(final_);
    a.movimientos = std::move(movs);
    return a;
}

// Like Caso, but the account is given directly, without a PDF. That allows missing balances and
// cards, which the June statement does not have.
struct CasoCuenta {
    const char* nombre;
    Account cuenta;
    std::optional<Causa> causa;
    std::string texto;
};

class DiagnoseAccount : public ::testing::TestWithParam<CasoCuenta> {};

// Calls diagnose_account, which gives at most one diagnosis for an account, and checks its cause
// and sentence but not its list of movements.
TEST_P(DiagnoseAccount, Explains) {
    const CasoCuenta& caso = GetParam();
    auto d = diagnose_account(caso.cuenta);
    if (!caso.causa) {
        EXPECT_FALSE(d) << d->texto;
        return;
    }
    // Stops here when there is no diagnosis, since the lines below dereference it.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->cuenta, "CUENTA 555");
    EXPECT_EQ(d->causa, *caso.causa);
    EXPECT_EQ(d->texto, caso.texto);
}

// Card: 1100 - 200 = 900 against 1200 printed, and the gap of 300 stays to the end, so a charge is
// missing. No running balances: 100 - 10 = 90 against a close of 80. Two candidates: two credits
// make 120 against 100, and the gap of 20 is twice either amount. No opening balance: counting
// starts from the printed 150, and the second withdrawal gives 110 against 130, its own 20. With
// no printed balance at all there is nothing to compare and no diagnosis.
INSTANTIATE_TEST_SUITE_P(
    Casos, DiagnoseAccount,
    ::testing::Values(
        // A card: the debt grows with charges; a charge missing raises every printed balance.
        CasoCuenta{"TarjetaSinUnCargo",
                   cuenta("1000.00", "1400.00",
                          {mov(3, "COMPRA SUPER", "100.00", nullptr, "1100.00"),
                           mov(9, "PAGO", nullptr, "200.00", "1200.00"), mov(12, "COMPRA GAS", "50.00", nullptr, "1250.00"),
                           mov(20, "COMPRA FARMACIA", "150.00", nullptr, "1400.00")},
                          true),
                   Causa::faltante,
                   "Parece faltar un cargo de 300.00 que no se extrajo, entre el movimiento #1 (2026-06-03 COMPRA "
                   "SUPER) y el #2 (2026-06-09 PAGO): desde ahí cada saldo impreso difiere en esa cantidad."},
        // Without printed running balances only the closing balance shows the gap.
        CasoCuenta{"SinSaldosCorridos",
                   cuenta("100.00", "80.00", {mov(3, "RETIRO", "10.00", nullptr, nullptr)}),
                   Causa::faltante,
                   "Parece faltar un cargo de 10.00 que no se extrajo, en algún punto del periodo: el saldo final "
                   "impreso difiere en esa cantidad."},
        // An errata on the last printed row is confirmed by the closing balance.
        CasoCuenta{"ErrataEnElUltimoRenglon",
                   cuenta("100.00", "90.00", {mov(3, "RETIRO", "10.00", nullptr, "19.00")}),
                   Causa::errata_saldo,
                   "El saldo impreso en el movimiento #1 (2026-06-03 RETIRO) parece una errata del banco: dice 19.00 "
                   "y por los movimientos debería ser 90.00, y el renglón siguiente vuelve a cuadrar."},
        // Two movements of the same amount could each be the one read with the wrong sign: no guess.
        CasoCuenta{"DosCandidatosAlSigno",
                   cuenta("100.00", "100.00",
                          {mov(3, "RETIRO A", nullptr, "10.00", nullptr), mov(4, "DEPOSITO B", nullptr, "10.00", "100.00")}),
                   Causa::sin_explicacion,
                   "No hay una explicación única para el descuadre: la diferencia con los saldos impresos cambia en "
                   "el movimiento #2 y ninguna falla sola (errata, signo, movimiento faltante o repetido, total del "
                   "banco) lo explica; conviene revisar esos renglones en el PDF."},
        // Without an opening balance the first printed balance anchors the chain.
        CasoCuenta{"SinSaldoAnteriorSeAnclaEnElPrimero",
                   cuenta(nullptr, nullptr,
                          {mov(3, "DEPOSITO", nullptr, "50.00", "150.00"), mov(4, "RETIRO", "20.00", nullptr, "130.00"),
                           mov(4, "RETIRO", "20.00", nullptr, "130.00"), mov(6, "CUOTA", "5.00", nullptr, "125.00")}),
                   Causa::duplicado,
                   "El movimiento #3 (2026-06-04 RETIRO) parece leído dos veces: es idéntico al #2 (misma fecha, "
                   "importe y descripción) y los saldos impresos difieren desde ahí justo en su importe, 20.00."},
        CasoCuenta{"SinCifrasNoHayDiagnostico",
                   cuenta(nullptr, nullptr, {mov(3, "DEPOSITO", nullptr, "50.00", nullptr)}), std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(DiagnoseAccount, ATotalOffByNoSingleMovementIsNotExplained) {
    // The balances agree, 100 - 10 = 90, so only the total set next can raise a diagnosis.
    Account a = cuenta("100.00", "90.00", {mov(3, "RETIRO", "10.00", nullptr, "90.00")});
    // Off by 13.00 - 10.00 = 3.00, and no movement has that amount, so none can be named as left
    // out.
    a.total_cargos = D("13.00");
    auto d = diagnose_account(a);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->causa, Causa::sin_explicacion);
    EXPECT_EQ(d->texto,
              "No hay una explicación única para el descuadre: los totales impresos por el banco no coinciden con los "
              "movimientos y la diferencia no equivale a un solo movimiento; conviene revisar el PDF.");
}

// Running balances whose gaps leave the 64-bit form (a garbled text layer can
// read such figures): a plain sentence instead of an exception, which would
// have ended the window's conversion thread or the batch's closing report.
TEST(DiagnoseAccount, AmountsFarOutOfRangeAreSaidNotThrown) {
    // Either figure fits in 64 bits as cents, but the gap between the computed and the printed
    // balance is almost twice the largest value.
    Account a = cuenta("92233720368547758.07", "0.00",
                       {mov(3, "RETIRO", "1.00", nullptr, "-92233720368547758.07")});
    // Declared outside the macro because ASSERT_NO_THROW runs its statement in a block of its own,
    // and the result is needed after it.
    std::optional<Diagnostico> d;
    ASSERT_NO_THROW(d = diagnose_account(a));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->causa, Causa::sin_explicacion);
    EXPECT_EQ(d->texto, "Hay importes fuera de rango: no se puede diagnosticar esta cuenta.");
}

}  // namespace
}  // namespace quelmora
