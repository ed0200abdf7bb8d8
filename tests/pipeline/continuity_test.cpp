// Continuity between monthly statements of one account.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pipeline/continuity.h"

namespace quelmora {
namespace {

// Lets the tables write nullptr for a balance that the statement does not print, which is kept
// apart from a balance of 0.00. Other text goes through Decimal::from_string.
std::optional<Decimal> D(const char* text) {
    if (!text) return std::nullopt;
    return Decimal::from_string(text);
}

// One statement of account 0123456789 for the month, with its balances.
Statement mes(int month, const char* anterior, const char* final_, std::string archivo, int movimientos = 0) {
    Statement st;
    st.banco = "BBVA";
    // Day 28 exists in every month, so the helper needs no table of month lengths. The days left
    // between the 28th and the next 1st do not break a series in the expected rows, where
    // continuity goes by month.
    st.periodo_inicio = make_date(2026, month, 1);
    st.periodo_fin = make_date(2026, month, 28);
    // The directory is there to be dropped: rows and findings are expected to show "abr.pdf", not
    // "/in/abr.pdf".
    st.archivo_origen = "/in/" + archivo;
    Account a;
    a.nombre_producto = "MAESTRA PYME BBVA";
    a.numero_cuenta = "0123 456789";  // blanks do not make another account
    a.saldo_anterior = D(anterior);
    a.saldo_final = D(final_);
    // The movements are filler and are not meant to add up to the balances. Their number is what
    // matters: it lets two statements with equal balances still count as different.
    for (int i = 0; i < movimientos; ++i) {
        Transaction t;
        // make_date gives an optional. It can be dereferenced here because day 2 exists in every
        // month.
        t.fecha = *make_date(2026, month, 2);
        t.descripcion = "MOV";
        t.cargo = D("1.00");
        a.movimientos.push_back(std::move(t));
    }
    st.cuentas = {a};
    return st;
}

// continuidad gets pointers into sts, so they hold only while that vector lives. The grouping test
// passes a temporary that is gone before the rows are read, so the result must keep its own text
// and not refer back to the statements.
Continuidad de(const std::vector<Statement>& sts) {
    std::vector<const Statement*> ptrs;
    for (const auto& s : sts) ptrs.push_back(&s);
    return continuidad(ptrs);
}

// The expected values that change from row to row. Bank and account are the same throughout the
// table, so the test checks them as constants.
struct Fila {
    std::string periodo;
    Situacion situacion;
    std::string estado;
    std::string archivo;
};

// The statements in the order they are handed in, then the rows in the order they must come out,
// then the report lines. Empty lineas means that nothing may be reported, even if some rows could
// not be compared.
struct Caso {
    // Becomes the last part of the test's name, so GoogleTest needs it unique within the table and
    // made of letters, digits and underscores only.
    const char* nombre;
    std::vector<Statement> estados;
    std::vector<Fila> filas;
    std::vector<std::string> lineas;
};

class Continuity : public ::testing::TestWithParam<Caso> {};

TEST_P(Continuity, RowsAndFindings) {
    const Caso& caso = GetParam();
    Continuidad c = de(caso.estados);
    // ASSERT, because the loop indexes both vectors by the expected size; with fewer actual rows
    // it would read past the end.
    ASSERT_EQ(c.filas.size(), caso.filas.size());
    for (std::size_t i = 0; i < caso.filas.size(); ++i) {
        // Adds the row number to a failure message, since all rows are checked by the same lines.
        SCOPED_TRACE(i);
        EXPECT_EQ(c.filas[i].banco, "BBVA");
        EXPECT_EQ(c.filas[i].cuenta, "0123456789");
        EXPECT_EQ(c.filas[i].periodo, caso.filas[i].periodo);
        EXPECT_EQ(c.filas[i].situacion, caso.filas[i].situacion);
        EXPECT_EQ(c.filas[i].estado, caso.filas[i].estado);
        EXPECT_EQ(c.filas[i].archivo, caso.filas[i].archivo);
    }
    // Compared as a whole, so order, wording and number of lines all count. It still runs when a
    // row above was wrong.
    EXPECT_EQ(continuity_lines(c), caso.lineas);
}

// Expected for the first month of a series and also for the month after a gap: with May missing,
// June opening at 1500.00 is not held against April's close of 1000.00.
const std::string kPrimero = "— sin mes anterior para comparar";
const std::string kContinua = "✔ continúa del mes anterior";

// The difference is the opening balance less the previous close: 1600.00 - 1500.00 = 100.00. A gap
// from March to June yields one row each for April and May, with no file name, but a single line
// naming both. Of two equal April statements the first file given is kept; the two for May differ
// only in having 1 and 2 movements, so both stay. In the out-of-range case the difference is about
// twice the largest amount that 64 bits hold in cents.
INSTANTIATE_TEST_SUITE_P(
    TresMeses, Continuity,
    ::testing::Values(
        // Given out of order: the series is put in month order.
        Caso{"Seguidos",
             {mes(6, "1500.00", "1700.00", "jun.pdf"), mes(4, "900.00", "1000.00", "abr.pdf"),
              mes(5, "1000.00", "1500.00", "may.pdf")},
             {{"2026-04", Situacion::sin_comparar, kPrimero, "abr.pdf"},
              {"2026-05", Situacion::continuo, kContinua, "may.pdf"},
              {"2026-06", Situacion::continuo, kContinua, "jun.pdf"}},
             {}},
        Caso{"FaltaElDeEnMedio",
             {mes(4, "900.00", "1000.00", "abr.pdf"), mes(6, "1500.00", "1700.00", "jun.pdf")},
             {{"2026-04", Situacion::sin_comparar, kPrimero, "abr.pdf"},
              {"2026-05", Situacion::falta, "✗ falta el estado de cuenta de este mes", ""},
              {"2026-06", Situacion::sin_comparar, kPrimero, "jun.pdf"}},
             {"✗ BBVA 0123456789: falta el estado de cuenta de 2026-05 (entre 2026-04 y 2026-06)."}},
        Caso{"FaltanDos",
             {mes(3, "900.00", "1000.00", "mar.pdf"), mes(6, "1500.00", "1700.00", "jun.pdf")},
             {{"2026-03", Situacion::sin_comparar, kPrimero, "mar.pdf"},
              {"2026-04", Situacion::falta, "✗ falta el estado de cuenta de este mes", ""},
              {"2026-05", Situacion::falta, "✗ falta el estado de cuenta de este mes", ""},
              {"2026-06", Situacion::sin_comparar, kPrimero, "jun.pdf"}},
             {"✗ BBVA 0123456789: faltan los estados de cuenta de 2026-04 y 2026-05 (entre 2026-03 y 2026-06)."}},
        Caso{"SaldoAnteriorDistinto",
             {mes(4, "900.00", "1000.00", "abr.pdf"), mes(5, "1000.00", "1500.00", "may.pdf"),
              mes(6, "1600.00", "1700.00", "jun.pdf")},
             {{"2026-04", Situacion::sin_comparar, kPrimero, "abr.pdf"},
              {"2026-05", Situacion::continuo, kContinua, "may.pdf"},
              {"2026-06", Situacion::saldo_distinto, "⚠ el saldo anterior difiere en 100.00 del cierre de 2026-05",
               "jun.pdf"}},
             {"⚠ BBVA 0123456789 2026-06: el saldo anterior 1600.00 no es el saldo final de 2026-05 (1500.00); "
              "diferencia 100.00."}},
        // The same statement given twice counts once; the same month with other figures is reported.
        Caso{"PeriodoRepetido",
             {mes(4, "900.00", "1000.00", "abr.pdf"), mes(4, "900.00", "1000.00", "abr copia.pdf"),
              mes(5, "1000.00", "1500.00", "may.pdf", 1), mes(5, "1000.00", "1500.00", "may otro.pdf", 2)},
             {{"2026-04", Situacion::sin_comparar, kPrimero, "abr.pdf"},
              {"2026-05", Situacion::repetido_distinto, "⚠ periodo repetido con cifras distintas", "may.pdf"},
              {"2026-05", Situacion::repetido_distinto, "⚠ periodo repetido con cifras distintas", "may otro.pdf"}},
             {"⚠ BBVA 0123456789 2026-05: el mismo periodo viene 2 veces con cifras distintas (may.pdf: saldo "
              "anterior 1000.00, saldo final 1500.00, 1 movimiento(s); may otro.pdf: saldo anterior 1000.00, saldo "
              "final 1500.00, 2 movimiento(s))."}},
        // Balances too far apart for the 64-bit form (read from a garbled
        // text layer) are a difference like any other; before, the report threw.
        Caso{"ImportesFueraDeRango",
             {mes(4, "0.00", "92233720368547758.07", "abr.pdf"), mes(5, "-92233720368547758.07", "0.00", "may.pdf")},
             {{"2026-04", Situacion::sin_comparar, kPrimero, "abr.pdf"},
              {"2026-05", Situacion::saldo_distinto,
               "⚠ el saldo anterior difiere en un importe fuera de rango del cierre de 2026-04", "may.pdf"}},
             {"⚠ BBVA 0123456789 2026-05: el saldo anterior -92233720368547758.07 no es el saldo final de 2026-04 "
              "(92233720368547758.07); diferencia un importe fuera de rango."}},
        // A month without balances cannot be compared, and says so.
        Caso{"SinSaldos",
             {mes(4, "900.00", nullptr, "abr.pdf"), mes(5, "1000.00", "1500.00", "may.pdf")},
             {{"2026-04", Situacion::sin_comparar, kPrimero, "abr.pdf"},
              {"2026-05", Situacion::sin_comparar, "— sin saldos para comparar", "may.pdf"}},
             {}}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Six statements give five rows: two take no part, and one counts twice because it holds two
// currencies.
TEST(ContinuityGroups, BankAndAccountMakeTheSeriesAndUndatedOrUnnumberedTakeNoPart) {
    // Same account number as the BBVA statement for April. Were the bank not part of the key, this
    // would pass for its following month.
    Statement otro_banco = mes(5, "0.00", "0.00", "banorte.pdf");
    otro_banco.banco = "Banorte";
    // June under another number: joined to the April series, it would produce a row for a missing
    // May.
    Statement otra_cuenta = mes(6, "0.00", "0.00", "otra.pdf");
    otra_cuenta.cuentas[0].numero_cuenta = "999";
    Statement sin_fecha = mes(5, "0.00", "0.00", "sin fecha.pdf");
    sin_fecha.periodo_inicio = sin_fecha.periodo_fin = std::nullopt;
    Statement sin_numero = mes(5, "0.00", "0.00", "sin numero.pdf");
    sin_numero.cuentas[0].numero_cuenta = std::nullopt;
    // Copied while the account number is already cleared, so only the CLABE can identify it; the
    // expected row shows the CLABE in place of the number.
    Statement con_clabe = sin_numero;
    con_clabe.cuentas[0].clabe = "012180001234567895";
    con_clabe.archivo_origen = "/in/clabe.pdf";
    // One contract with an account per currency under one number: two series.
    Statement dos_monedas = mes(4, "0.00", "0.00", "abr.pdf");
    // Pushing a vector's own element is allowed even if the storage has to grow, but a reference
    // to cuentas[0] taken earlier might not survive the call.
    dos_monedas.cuentas.push_back(dos_monedas.cuentas[0]);
    dos_monedas.cuentas[1].moneda = "USD";
    // Makes the two accounts differ in figures. If the currency were left out of the key, they
    // would be one month repeated with different figures, and a finding would appear.
    dos_monedas.cuentas[1].saldo_anterior = D("5.00");

    Continuidad c = de({dos_monedas, otro_banco, otra_cuenta, sin_fecha, sin_numero, con_clabe});
    std::vector<std::string> vistas;
    for (const auto& f : c.filas) vistas.push_back(f.banco + " " + f.cuenta + " " + f.periodo + " " + f.archivo);
    // Series come out in byte order of their key, so "BBVA" precedes "Banorte" (capital B sorts
    // before small a) and 0121... precedes 0123....
    EXPECT_EQ(vistas, (std::vector<std::string>{"BBVA 012180001234567895 2026-05 clabe.pdf",
                                                 "BBVA 0123456789 2026-04 abr.pdf", "BBVA 0123456789 USD 2026-04 abr.pdf",
                                                 "BBVA 999 2026-06 otra.pdf",
                                                 "Banorte 0123456789 2026-05 banorte.pdf"}));
    // No series here has a second month to compare with, so a finding would mean that two of them
    // were mixed.
    EXPECT_TRUE(c.hallazgos.empty());
}

}  // namespace
}  // namespace quelmora
