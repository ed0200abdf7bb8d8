// Mercado Pago parser: detection and its address setting, first-page summary, two-line movements, commissions.
#include "parsers/mercadopago.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "parsers/base.h"
#include "pipeline/process.h"
#include "support/mercadopago_statement.h"
#include "support/temp_dir.h"
#include "support/values.h"

namespace quelmora {
namespace {

using fixtures::MpEstado;
using fixtures::MpMovimiento;
using testing::TempDir;

using testing::dec;
using testing::ymd;

// Hands the rendered PDF straight to the Mercado Pago parser, so registry detection plays no part
// here. The directory object has to live until parse returns, since the path points inside it.
Statement parse(const MpEstado& e) {
    TempDir dir;
    auto path = dir.path("mp.pdf");
    fixtures::write_mercadopago(e, path);
    return MercadoPagoParser().parse(path);
}

// Sets the wallet address for one test and restores the environment after it.
class HostOverride {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may stop being valid once the variable changes.
    explicit HostOverride(const char* value) {
        if (const char* old = getenv(MERCADOPAGO_HOST_ENV)) old_ = old;
        setenv(MERCADOPAGO_HOST_ENV, value, 1);
    }
    // A variable that was unset before is removed again, not left behind as an empty string.
    ~HostOverride() {
        if (old_) setenv(MERCADOPAGO_HOST_ENV, old_->c_str(), 1);
        else unsetenv(MERCADOPAGO_HOST_ENV);
    }

private:
    std::optional<std::string> old_;
};

// The figures tie together: credits 1,500.00 + 10,800.00 = 12,300.00, charges 250.00 + 7,750.00 =
// 8,000.00, two commissions of 3.50 = 7.00, and 5,000.00 + 12,300.00 - 8,000.00 - 7.00 = 9,293.00.
// A changed amount has to be carried into the summary, because the validation test expects a score
// of 100.
MpEstado junio() {
    MpEstado e;
    e.resumen = std::vector<std::string>{"$5,000.00", "$12,300.00", "$7.00", "$9,293.00"};
    e.salidas = std::vector<std::string>{"$6,120.33", "$ 8,000.00", "$0.00"};
    e.movimientos = {
        {"02/jun/2026", "Transferencia recibida de", "123456789012", "+$1,500.00", "10:42:13", "JUAN PEREZ LOPEZ",
         "3.50"},
        {"05/jun/2026", "Pago con QR en", "123456789013", "-$ 250.00", "18:03:55", "OXXO CENTRO", std::nullopt},
        {"12/jun/2026", "Venta cobrada", "123456789014", "+$ 10,800.00", "09:15:00", "", "3.50"},
        {"20/jun/2026", "Transferencia enviada a", "123456789015", "-$7,750.00", "21:40:09", "MARIA LOPEZ",
         std::nullopt},
    };
    return e;
}

// The company name and the institution wording must both appear; either one alone is refused. The
// web address is enough by itself in either letter case, while the brand inside a purchase text is
// not.
TEST(MercadoPagoDetect, IssuerNamesOrTheWalletAddress) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"Mercadolibre, S.A. de C.V., Institución de Fondos de Pago Electrónico", true},
        {"MERCADOLIBRE", false},
        {"Institución de Fondos de Pago Electrónico", false},
        {"Consulta tus movimientos en www.mercadopago.com.mx", true},
        {"WWW.MERCADOPAGO.COM.MX", true},
        {"MERCADOPAGO *TIENDA", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MercadoPagoParser::detect(c.text), c.expected) << c.text;
}

// The two scopes expect different addresses within one process, so the setting has to be read
// again after the environment changes; a value cached at first use would fail. A configured
// address replaces the built-in one instead of adding to it.
TEST(MercadoPagoDetect, WalletAddressIsASetting) {
    {
        HostOverride h("billetera.ejemplo.mx");
        EXPECT_EQ(mercadopago_host(), "billetera.ejemplo.mx");
        EXPECT_TRUE(MercadoPagoParser::detect("visita BILLETERA.EJEMPLO.MX"));
        EXPECT_FALSE(MercadoPagoParser::detect("visita www.mercadopago.com.mx"));
    }
    {
        // An empty setting would match every text: the built-in address stays.
        HostOverride h("  ");
        EXPECT_EQ(mercadopago_host(), MERCADOPAGO_HOST);
        EXPECT_FALSE(MercadoPagoParser::detect("Banco cualquiera, estado de cuenta"));
    }
}

// The second text satisfies both issuers and must go to BBVA, so moving Mercado Pago ahead of it
// in the registry would break this. Lookup by name ignores letter case and surrounding spaces.
TEST(MercadoPagoDetect, RegistryOrderDecidesOverlaps) {
    const std::string mp = "Mercadolibre, S.A. de C.V., Institución de Fondos de Pago Electrónico";
    EXPECT_EQ(get_parser_for_text(mp)->name(), "Mercado Pago");
    EXPECT_EQ(get_parser_for_text(mp + " Grupo Financiero BBVA")->name(), "BBVA");
    EXPECT_EQ(get_parser_by_name(" mercado pago ")->name(), "Mercado Pago");
}

TEST(MercadoPagoCuenta, HeaderAndFirstPageSummary) {
    Statement st = parse(junio());
    EXPECT_EQ(st.banco, "Mercado Pago");
    EXPECT_EQ(st.titular, "LAURA MÉNDEZ ORTIZ");
    EXPECT_EQ(st.no_cliente, "187265430");
    EXPECT_EQ(st.periodo_inicio, ymd(2026, 6, 1));
    EXPECT_EQ(st.periodo_fin, ymd(2026, 6, 30));
    EXPECT_EQ(st.fecha_corte, ymd(2026, 6, 30));
    EXPECT_FALSE(st.rfc);
    ASSERT_EQ(st.cuentas.size(), 1u);
    const Account& a = st.cuentas[0];
    EXPECT_EQ(a.nombre_producto, "Cuenta Mercado Pago");
    EXPECT_EQ(a.clabe, "722969010012345678");
    // The expected number is the last ten digits of the CLABE, and it goes missing together with
    // the CLABE in MissingFiguresStayAbsent.
    EXPECT_EQ(a.numero_cuenta, "0012345678");
    EXPECT_EQ(a.saldo_anterior, dec("5000.00"));
    EXPECT_EQ(a.total_abonos, dec("12300.00"));
    EXPECT_EQ(a.saldo_final, dec("9293.00"));
    // Charges as printed plus the commissions printed beside the opening balance.
    EXPECT_EQ(a.total_cargos, dec("8007.00"));
    EXPECT_FALSE(a.num_cargos);
}

// Four printed movements become six, because a commission turns into a charge of its own right
// after its movement, with the same date and transaction id. The name on the second line is
// appended to the description.
TEST(MercadoPagoCuenta, TwoLineMovementsAndTheirCommissions) {
    const auto m = parse(junio()).cuentas[0].movimientos;
    struct Case {
        Date fecha;
        const char* descripcion;
        const char* referencia;
        const char* cargo;
        const char* abono;
    } cases[] = {
        {ymd(2026, 6, 2), "Transferencia recibida de JUAN PEREZ LOPEZ", "123456789012", nullptr, "1500.00"},
        {ymd(2026, 6, 2), "Comisión", "123456789012", "3.50", nullptr},
        {ymd(2026, 6, 5), "Pago con QR en OXXO CENTRO", "123456789013", "250.00", nullptr},
        {ymd(2026, 6, 12), "Venta cobrada", "123456789014", nullptr, "10800.00"},
        {ymd(2026, 6, 12), "Comisión", "123456789014", "3.50", nullptr},
        {ymd(2026, 6, 20), "Transferencia enviada a MARIA LOPEZ", "123456789015", "7750.00", nullptr},
    };
    ASSERT_EQ(m.size(), std::size(cases));
    for (std::size_t i = 0; i < m.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(m[i].fecha, c.fecha) << i;
        EXPECT_EQ(m[i].descripcion, c.descripcion) << i;
        EXPECT_EQ(m[i].referencia, c.referencia) << i;
        // A null pointer in the table stands for an absent amount, which is different from an
        // amount of zero.
        EXPECT_EQ(m[i].cargo, c.cargo ? dec(c.cargo) : std::nullopt) << i;
        EXPECT_EQ(m[i].abono, c.abono ? dec(c.abono) : std::nullopt) << i;
        EXPECT_FALSE(m[i].saldo) << i;
    }
}

// Runs the whole pipeline instead of the parser alone. Three movements per page split the four
// printed ones over two pages, so a row lost or repeated at the break would change the count of
// six.
TEST(MercadoPagoCuenta, ConvertsWithHighValidationOverSeveralPages) {
    MpEstado e = junio();
    e.movimientos_por_pagina = 3;
    TempDir dir;
    auto path = dir.path("mp.pdf");
    fixtures::write_mercadopago(e, path);
    ProcessedFile r = process_pdf(path);
    // The statement and validation are dereferenced below, so a failed conversion has to end the
    // test here.
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.statement->banco, "Mercado Pago");
    EXPECT_EQ(r.statement->cuentas[0].movimientos.size(), 6u);
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
}

// Runs of ten, twelve and fourteen digits are taken as the reference and cut from the description;
// the sign picks charge or credit. The peso sign is optional, but "+$" without digits is no amount
// and stays as text.
TEST(MercadoPagoCuenta, AnchorLineForms) {
    struct Case {
        MpMovimiento mov;
        const char* descripcion;
        std::optional<std::string> referencia;
        const char* cargo;
        const char* abono;
    } cases[] = {
        {{"3/jun/2026", "Pago", "123456789012", "-$ 99.90", "10:00:00", "", std::nullopt}, "Pago", "123456789012",
         "99.90", nullptr},
        {{"3/jun/2026", "Cobro", "1234567890", "+$1,000.00", "10:00:00", "", std::nullopt}, "Cobro", "1234567890",
         nullptr, "1000.00"},
        {{"3/jun/2026", "Sin pesos", "12345678901234", "+1,000.00", "10:00:00", "", std::nullopt}, "Sin pesos",
         "12345678901234", nullptr, "1000.00"},
        // Nine digits are not a transaction id; the second id is description.
        {{"3/jun/2026", "Folio 123456789", "", "-$5.00", "10:00:00", "", std::nullopt}, "Folio 123456789",
         std::nullopt, "5.00", nullptr},
        {{"3/jun/2026", "Doble 1111111111", "2222222222", "-$5.00", "10:00:00", "", std::nullopt},
         "Doble 2222222222", "1111111111", "5.00", nullptr},
        // A date line without an amount is still a movement.
        {{"3/jun/2026", "Aviso", "", "+$", "10:00:00", "", std::nullopt}, "Aviso +$", std::nullopt, nullptr, nullptr},
        // The commission is neither the charge nor description.
        {{"3/jun/2026", "Venta", "", "+$ 80.00", "10:00:00", "extra", "2.40"}, "Venta extra", std::nullopt, nullptr,
         "80.00"},
    };
    for (const auto& c : cases) {
        MpEstado e = junio();
        e.movimientos = {c.mov};
        const auto m = parse(e).cuentas[0].movimientos;
        ASSERT_GE(m.size(), 1u) << c.descripcion;
        EXPECT_EQ(m[0].descripcion, c.descripcion);
        EXPECT_EQ(m[0].referencia, c.referencia) << c.descripcion;
        EXPECT_EQ(m[0].cargo, c.cargo ? dec(c.cargo) : std::nullopt) << c.descripcion;
        EXPECT_EQ(m[0].abono, c.abono ? dec(c.abono) : std::nullopt) << c.descripcion;
        EXPECT_EQ(m.size(), c.mov.comision ? 2u : 1u) << c.descripcion;
    }
}

// 31 June and the month "xyz" fail as dates, so those lines give no movement and their own text is
// left out. Their time lines still carry B and C, which attach to the last good movement.
TEST(MercadoPagoCuenta, ImpossibleDateLineIsSkippedAndItsTimeLineContinuesThePrevious) {
    MpEstado e = junio();
    e.movimientos = {{"29/jun/2026", "Uno", "", "-$1.00", "10:00:00", "A", std::nullopt},
                     {"31/jun/2026", "Dos", "", "-$2.00", "11:00:00", "B", std::nullopt},
                     {"2/xyz/2026", "Tres", "", "-$3.00", "12:00:00", "C", std::nullopt}};
    const auto m = parse(e).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].descripcion, "Uno A B C");
}

// A start without a month takes the month of the end. When the start month falls later in the
// calendar than the end month, the start goes back a year: 16 December to 15 January 2026 begins
// in 2025. An impossible start drops both dates, whereas an impossible end leaves the start in
// place. The short month "jun" is refused here, although movement dates use it.
TEST(MercadoPagoCuenta, PeriodForms) {
    struct Case {
        const char* periodo;
        std::optional<Date> inicio, fin;
    } cases[] = {
        {"Período: Del 1 al 30 de junio de 2026", ymd(2026, 6, 1), ymd(2026, 6, 30)},
        {"periodo: del 1 de Junio al 30 de junio de 2026", ymd(2026, 6, 1), ymd(2026, 6, 30)},
        {"PERIODO: DEL 16 DE DICIEMBRE AL 15 DE ENERO DE 2026", ymd(2025, 12, 16), ymd(2026, 1, 15)},
        {"Período: Del 16 de mayo al 15 de junio de 2026", ymd(2026, 5, 16), ymd(2026, 6, 15)},
        {"Período: Del 31 al 30 de junio de 2026", std::nullopt, std::nullopt},
        {"Período: Del 1 al 31 de junio de 2026", ymd(2026, 6, 1), std::nullopt},
        {"Período: Del 1 al 30 de jun de 2026", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        MpEstado e = junio();
        e.periodo = c.periodo;
        Statement st = parse(e);
        EXPECT_EQ(st.periodo_inicio, c.inicio) << c.periodo;
        EXPECT_EQ(st.periodo_fin, c.fin) << c.periodo;
        // The cut-off date follows the end of the period, also when that end is absent.
        EXPECT_EQ(st.fecha_corte, c.fin) << c.periodo;
    }
}

// The movements are still printed, so the absent totals show that the parser neither adds them up
// nor puts zero in place of a missing figure.
TEST(MercadoPagoCuenta, MissingFiguresStayAbsent) {
    MpEstado e = junio();
    e.clabe = std::nullopt;
    e.resumen = std::nullopt;
    e.salidas = std::nullopt;
    const Account a = parse(e).cuentas[0];
    EXPECT_FALSE(a.clabe);
    EXPECT_FALSE(a.numero_cuenta);
    EXPECT_FALSE(a.saldo_anterior);
    EXPECT_FALSE(a.total_abonos);
    EXPECT_FALSE(a.saldo_final);
    EXPECT_FALSE(a.total_cargos);
}

}  // namespace
}  // namespace quelmora
