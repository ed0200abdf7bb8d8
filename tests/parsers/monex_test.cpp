// Banco Monex statements: detection, header, accounts per currency with the
// cover's totals, six-amount rows, loose lines by gray band or nearest row,
// and dates with the December rule. The statements are drawn in a Private
// Use font; a glyph table file made from the drawn font reads them here.
#include "parsers/monex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/unicode.h"
#include "parsers/base.h"
#include "pdf/temp_folder.h"
#include "validation/validate.h"
#include "support/monex_statement.h"
#include "support/typefaces.h"
#include "support/values.h"

namespace quelmora {
namespace {

using fixtures::MonexCuenta;
using fixtures::MonexEstado;
using fixtures::MonexMovimiento;
using quelmora::testing::dec;
using quelmora::testing::TempFolder;
using quelmora::testing::typeface;
using quelmora::testing::ymd;

// Sets an environment variable for the life of a scope and then puts back what was there, so one
// test's folder or glyph table cannot leak into the next.
class Entorno {
public:
    Entorno(const char* nombre, const std::string& valor) : nombre_(nombre) {
        // The old value is copied before setenv, which may invalidate the pointer getenv gave; the
        // comma keeps both assignments under the if.
        if (const char* v = std::getenv(nombre)) antes_ = v, habia_ = true;
        ::setenv(nombre, valor.c_str(), 1);
    }
    ~Entorno() {
        // A variable that was absent is removed again, since one set to an empty string is not the
        // same as one not set.
        if (habia_) ::setenv(nombre_, antes_.c_str(), 1);
        else ::unsetenv(nombre_);
    }

private:
    const char* nombre_;
    std::string antes_;
    bool habia_ = false;
};

// Turns a printed amount into the number the parser should report by dropping the thousands
// commas: "1,350.00" becomes 1350.00.
std::optional<Decimal> importe(const std::string& impreso) {
    std::string s;
    for (char ch : impreso)
        if (ch != ',') s.push_back(ch);
    return Decimal::from_string(s);
}

// Writes the statement and reads it back with its font's rows as the glyph
// table file; learned rows go to the scratch folder.
Statement lee(const MonexEstado& e, TempFolder& dir, const std::string& nombre = "m.pdf") {
    auto filas = fixtures::write_monex_statement(e, dir.file(nombre));
    nlohmann::json j = filas;
    std::ofstream(dir.file(nombre + ".json")) << j.dump();
    // Both guards must be alive while parse runs. The result is built before they are destroyed,
    // and the variables are restored on return.
    Entorno glifos("QUELMORA_GLIFOS", dir.file(nombre + ".json"));
    Entorno datos("QUELMORA_DATA", dir.file("datos"));
    return MonexParser().parse(dir.file(nombre));
}

TEST(MonexDetect, NombreDelBancoOTextoDeUsoPrivado) {
    // Builds n characters cycling through 90 private-use code points from U+E000. Each takes three
    // bytes in UTF-8, so the limits below hold only if characters are counted, not bytes.
    auto pua = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += unicode::encode(0xE000 + i % 90);
        return s;
    };
    EXPECT_TRUE(MonexParser::detect("Transferencia a banco monex s.a."));
    EXPECT_TRUE(MonexParser::detect("MONEX GRUPO FINANCIERO"));
    // 201 of 351 characters are private use, about 57%, so both conditions hold: more than 200 of
    // them and more than half of the text.
    EXPECT_TRUE(MonexParser::detect(pua(201) + std::string(150, 'a')));
    // The whole text is private use, but 200 is one short of the count needed.
    EXPECT_FALSE(MonexParser::detect(pua(200)));
    // 201 of 402 is exactly half, which also shows that line breaks count toward the length.
    EXPECT_FALSE(MonexParser::detect(pua(201) + std::string(201, '\n')));  // not above half
    EXPECT_FALSE(MonexParser::detect("MONEX sin más"));
}

TEST(MonexDetect, ElRegistroLoPoneDecimoYLoEligeParaUnEstadoMonex) {
    auto names = parser_names();
    ASSERT_GE(names.size(), 10u);
    EXPECT_EQ(names[9], "Monex");
    EXPECT_NE(parser_names_joined().find("Banregio, Monex, Scotiabank"), std::string::npos);
    TempFolder dir;
    fixtures::write_monex_statement(fixtures::monex_de_muestra(typeface("heros"), 3, 6), dir.file("m.pdf"));
    EXPECT_EQ(get_parser(dir.file("m.pdf"))->name(), "Monex");
}

TEST(Monex, DosDivisasConSusTotalesYLaClabeSoloEnPesos) {
    TempFolder dir;
    MonexEstado e = fixtures::monex_de_muestra(typeface("heros"), 5, 15, {"Peso Mexicano", "Dólar Americano"});
    e.cliente = "7654321";
    Statement st = lee(e, dir);
    EXPECT_EQ(st.banco, "Monex");
    EXPECT_EQ(st.titular, "COMERCIALIZADORA DEL BAJIO SA DE CV");
    EXPECT_EQ(st.no_cliente, "7654321");  // the client number replaces the contract
    EXPECT_EQ(st.rfc, "CBA010203XY9");
    EXPECT_EQ(st.sucursal, "SANTA FE");
    EXPECT_EQ(st.periodo_inicio, ymd(2026, 6, 1));
    EXPECT_EQ(st.periodo_fin, ymd(2026, 6, 30));
    EXPECT_EQ(st.fecha_corte, ymd(2026, 6, 30));
    ASSERT_EQ(st.cuentas.size(), 2u);
    const Account& mxn = st.cuentas[0];
    const Account& usd = st.cuentas[1];
    EXPECT_EQ(mxn.nombre_producto, "Cuenta Monex (MXN)");
    EXPECT_EQ(usd.nombre_producto, "Cuenta Monex (USD)");
    EXPECT_EQ(mxn.moneda, "MXN");
    EXPECT_EQ(usd.moneda, "USD");
    EXPECT_EQ(mxn.clabe, "112180000123456789");
    EXPECT_EQ(usd.clabe, std::nullopt);
    EXPECT_EQ(mxn.numero_cuenta, "7654321");
    for (std::size_t i = 0; i < 2; ++i) {
        const Account& a = st.cuentas[i];
        const MonexCuenta& c = e.cuentas[i];
        EXPECT_EQ(a.saldo_anterior, importe(c.saldo_inicial));
        EXPECT_EQ(a.saldo_final, importe(c.saldo_final));
        EXPECT_EQ(a.total_abonos, importe(c.total_abonos));
        EXPECT_EQ(a.total_cargos, importe(c.total_cargos));
        EXPECT_EQ(a.movimientos.size(), 15u);
    }
    ValidationResult v = validate(st);
    EXPECT_EQ(v.score, 100) << (v.cuentas.empty() ? "" : (v.cuentas[0].issues.empty() ? "" : v.cuentas[0].issues[0]));
}

MonexEstado un_movimiento_por_caso() {
    MonexEstado e;
    e.tipografia = typeface("heros");
    MonexCuenta c;
    c.saldo_inicial = "1,000.00";
    c.saldo_final = "1,350.00";
    c.total_abonos = "500.00";
    c.total_cargos = "150.00";
    c.movimientos = {
        {"02/jun(03/jun)", "SPEI RECIBIDO", "123456789", "500.00", "0.00", "1,500.00", {"DE CLIENTE"}, {"FACTURA 9"}},
        {"05/jun", "AJUSTE SIN IMPORTE", "", "0.00", "0.00", "1,500.00", {}, {}},
        {"09/jun", "PAGO PROVEEDOR F12A", "", "0.00", "150.00", "1,350.00", {}, {"ACEROS DEL NORTE"}},
    };
    e.cuentas = {c};
    return e;
}

TEST(Monex, FilasDeSeisImportesLeidasPorPosicion) {
    TempFolder dir;
    Statement st = lee(un_movimiento_por_caso(), dir);
    ASSERT_EQ(st.cuentas.size(), 1u);
    const auto& m = st.cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].fecha, ymd(2026, 6, 2));
    // The printed "02/jun(03/jun)" gives both dates: the first goes to fecha, the one in
    // parentheses to fecha_liq.
    EXPECT_EQ(m[0].fecha_liq, ymd(2026, 6, 3));
    EXPECT_EQ(m[0].abono, dec("500.00"));
    EXPECT_EQ(m[0].cargo, std::nullopt);
    EXPECT_EQ(m[0].referencia, "123456789");
    EXPECT_EQ(m[0].descripcion, "SPEI RECIBIDO DE CLIENTE FACTURA 9");
    EXPECT_EQ(m[1].abono, dec("0.00"));  // both zero: the credit stays, the charge goes
    EXPECT_EQ(m[1].cargo, std::nullopt);
    EXPECT_EQ(m[2].cargo, dec("150.00"));
    EXPECT_EQ(m[2].abono, std::nullopt);
    EXPECT_EQ(m[2].referencia, std::nullopt);  // "F12A" has letters: it stays in the description
    EXPECT_EQ(m[2].descripcion, "PAGO PROVEEDOR F12A ACEROS DEL NORTE");
    EXPECT_EQ(m[2].saldo, dec("1350.00"));
    EXPECT_EQ(validate(st).score, 100);
}

TEST(Monex, SinFranjasCadaLineaSueltaVaALaFilaMasCercana) {
    TempFolder dir;
    MonexEstado e = un_movimiento_por_caso();
    // With no gray bands to group by, distance to the rows must give the same descriptions as in
    // the banded statement.
    e.franjas = false;
    Statement st = lee(e, dir);
    ASSERT_EQ(st.cuentas.size(), 1u);
    const auto& m = st.cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].descripcion, "SPEI RECIBIDO DE CLIENTE FACTURA 9");
    EXPECT_EQ(m[2].descripcion, "PAGO PROVEEDOR F12A ACEROS DEL NORTE");
}

TEST(Monex, DiciembreEnUnPeriodoQueTerminaEnEnero) {
    TempFolder dir;
    MonexEstado e = un_movimiento_por_caso();
    // The printed days carry no year. With a period ending in January 2026, "dic" belongs to 2025
    // and "ene" to 2026, decided date by date: the first row's two dates fall in different years.
    e.periodo = "Del 1 diciembre 2025 al 5 enero 2026";
    e.cuentas[0].movimientos[0].fecha = "30/dic(02/ene)";
    e.cuentas[0].movimientos[1].fecha = "31/dic";
    e.cuentas[0].movimientos[2].fecha = "03/ene";
    Statement st = lee(e, dir);
    EXPECT_EQ(st.periodo_inicio, ymd(2025, 12, 1));
    EXPECT_EQ(st.periodo_fin, ymd(2026, 1, 5));
    ASSERT_EQ(st.cuentas.size(), 1u);
    const auto& m = st.cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].fecha, ymd(2025, 12, 30));
    EXPECT_EQ(m[0].fecha_liq, ymd(2026, 1, 2));
    EXPECT_EQ(m[1].fecha, ymd(2025, 12, 31));
    EXPECT_EQ(m[2].fecha, ymd(2026, 1, 3));
}

TEST(MonexFecha, MesesCortosEspanolEInglesYFechasImposibles) {
    const auto fin = std::optional<Date>(ymd(2026, 6, 30));
    EXPECT_EQ(monex::_fecha(3, "Jun", fin), ymd(2026, 6, 3));
    EXPECT_EQ(monex::_fecha(3, "aug", fin), ymd(2026, 8, 3));
    // June has 30 days, so the result is empty rather than rolled over to 1 July.
    EXPECT_EQ(monex::_fecha(31, "jun", fin), std::nullopt);
    EXPECT_EQ(monex::_fecha(3, "xyz", fin), std::nullopt);
    // A period that ends in January sends December back a year; the next line shows that one
    // ending in February does not.
    EXPECT_EQ(monex::_fecha(15, "dec", ymd(2026, 1, 15)), ymd(2025, 12, 15));
    EXPECT_EQ(monex::_fecha(15, "dic", ymd(2026, 2, 15)), ymd(2026, 12, 15));
    EXPECT_EQ(monex::_fecha(1, "ene", std::nullopt)->year(), hoy().year());
}

TEST(MonexFranjas, BandasGrisesYBloques) {
    // Each rectangle is left, right, top, bottom and colour. The first two pass, at 540 wide; the
    // colour need not be a neutral gray, as 0.9, 0.95, 0.97 is accepted.
    std::vector<pdf::FilledRect> rects = {
        {36, 576, 200, 230, {0.93, 0.93, 0.93}}, {36, 576, 100, 130, {0.9, 0.95, 0.97}},
        {36, 300, 300, 330, {0.93, 0.93, 0.93}},  // too narrow
        {36, 576, 400, 430, {0.98, 0.98, 0.98}},  // too light
        {36, 576, 500, 530, {0.89, 0.93, 0.93}},  // one component too dark
    };
    auto f = monex::_franjas(rects);
    // The bands come back sorted by top, though the one at 200 was listed first.
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0], (monex::Franja{100, 130}));
    EXPECT_EQ(f[1], (monex::Franja{200, 230}));
    struct Caso {
        double top;
        int bloque;
    };
    // Band i is block 2i, the gap after it 2i+1, and what lies above the first band -1. A band
    // reaches one point past each edge: 100..130 takes 99 through 131, so 98.5 is still above it
    // and 131.5 is already in the gap.
    const Caso casos[] = {{50, -1}, {98.5, -1}, {99, 0}, {115, 0}, {131, 0}, {131.5, 1},
                          {198.5, 1}, {199, 2}, {231, 2}, {240, 3}};
    for (const auto& c : casos) EXPECT_EQ(monex::_banda_de(4, c.top, f), std::make_pair(4, c.bloque)) << c.top;
    EXPECT_EQ(monex::_banda_de(2, 10, {}), std::make_pair(2, -1));
}

TEST(Monex, UnaLineaSueltaAUnPuntoDeLaFranjaEsDeSuMovimientoAPuntoYMedioDelHueco) {
    // Rows at 150 (no band) and 200 (band 190..210); loose lines at 189 and 188.5.
    std::vector<monex::Franja> f = {{190, 210}};
    // The band's one-point margin starts at 189, so this line shares block 0 with the row at 200;
    // half a point higher it falls in -1, with the row at 150.
    EXPECT_EQ(monex::_banda_de(1, 189, f).second, 0);
    EXPECT_EQ(monex::_banda_de(1, 188.5, f).second, -1);
}

TEST(Monex, CuentaSinMovimientosConSusSaldos) {
    TempFolder dir;
    MonexEstado e = un_movimiento_por_caso();
    e.cuentas[0].movimientos.clear();
    Statement st = lee(e, dir);
    EXPECT_EQ(st.cuentas.size(), 1u);  // the heading is there; an account without rows
    EXPECT_TRUE(st.cuentas[0].movimientos.empty());
}

}  // namespace
}  // namespace quelmora
