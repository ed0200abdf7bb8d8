// Nu parser: detection, both layouts, card number, description cleaning and the year of application rows.
#include "parsers/nu.h"

#include <gtest/gtest.h>

#include <chrono>

#include "parsers/base.h"
#include "pipeline/process.h"
#include "support/nu_statement.h"
#include "support/temp_dir.h"
#include "support/values.h"

namespace quelmora {
namespace {

using fixtures::NuEstado;
using fixtures::NuFila;
using testing::TempDir;

using testing::dec;
using testing::ymd;

// Writes the described statement as a PDF in a directory that lives only for this call, then reads
// it back, so the tests go through text extraction and not only text matching. The result is
// returned by value and must not need the file afterwards.
Statement parse(const NuEstado& e) {
    TempDir dir;
    auto path = dir.path("nu.pdf");
    fixtures::write_nu(e, path);
    return NuParser().parse(path);
}

// Each row changes one thing in the signature: white space between or inside words, letter case,
// or the accent, which may be missing. "Nu México" without "Financiera" is too little, because a
// short name could turn up in other issuers' text.
TEST(NuDetect, IssuerNameWithAnyWhiteSpaceOrTheCardName) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"Nu México Financiera, S.A. de C.V.", true},
        {"NU\nMEXICO   FINANCIERA", true},
        {"n u  m é x i c o\tfinanciera", true},
        {"Tarjeta de Crédito Nu, emitida por ...", true},
        {"TARJETA DE CREDITO\nNU , CAT 85%", true},
        {"Tarjeta de Crédito Nu emitida", false},  // the comma is part of the signature
        {"Nu México", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NuParser::detect(c.text), c.expected) << c.text;
}

// Every text here carries the Nu signature plus another issuer's, and the registry takes the first
// class that accepts. The last check needs a process where nothing was registered after Nu;
// registry_test.cpp adds parsers at run time.
TEST(NuDetect, RegisteredLastSoEarlierIssuersWin) {
    const std::string nu = "Nu México Financiera, S.A. de C.V., S.F.P. estado de cuenta de tarjeta de crédito";
    EXPECT_EQ(get_parser_for_text(nu)->name(), "Nu");
    EXPECT_EQ(get_parser_for_text(nu + " BBVA México, Grupo Financiero BBVA")->name(), "BBVA");
    EXPECT_EQ(get_parser_for_text(nu + " Banco Inbursa, S.A.")->name(), "Inbursa");
    EXPECT_EQ(get_parser_for_text(nu + " MercadoLibre, fondos de pago")->name(), "Mercado Pago");
    EXPECT_EQ(parser_names().back(), "Nu");
}

// ---- Regulated layout ----------------------------------------------------------

NuEstado regulado() {
    // The figures are tied together, so change them as a set. Row charges 235.50 + 1,121.00 give
    // the regular charges of 1,356.50, and rows of 1,000.00, 210.34 and 33.65 match the other
    // lines. Credits 5,000.00 + 500.00 give 5,500.00.
    NuEstado e;
    // The repeated spaces in the product line are deliberate: the parser has to return the name
    // with single spaces.
    e.encabezado = {"Periodo: 15 MAY 2026 al 14 JUN 2026", "Fecha de corte: 14 JUN 2026", "RFC: TOLM900215QK3",
                    "Producto:   Tarjeta   de Crédito Nu  Oro", "Número de tarjeta: •••• •••• •••• 4821",
                    "CLABE: 638180000123456789"};
    e.resumen = {"Adeudo del periodo anterior = $8,450.00",
                 "Cargos regulares (no a meses) + $1,356.50",
                 "Cargos y compras a meses + $1,000.00",
                 "Monto de intereses + $210.34",
                 "Monto de comisiones + $0.00",
                 "IVA de intereses y comisiones + $33.65",
                 "Pagos y abonos - $5,500.00",
                 "Saldo deudor total = $5,550.49"};
    // Two rows exist to be dropped. "Saldo revolvente" repeats the 8,450.00 already held as the
    // previous balance, so counting it would double the debt, and 31 June is not a date. The "|
    // RFC:" tails and the trailing "-" test the description cleaning.
    e.filas = {
        {"15 MAY 2026 16 MAY 2026", "OXXO INSURGENTES | RFC: CCO8605231N4", "+ $235.50"},
        {"20 MAY 2026 21 MAY 2026", "PAGO SPEI GRACIAS", "- $5,000.00"},
        {"22 MAY 2026 22 MAY 2026", "AMAZON MEXICO | RFC: ANE140618P37", "+ $1,121.00"},
        {"01 JUN 2026 01 JUN 2026", "LIVERPOOL 3 DE 6", "+ $1,000.00"},
        {"05 JUN 2026 05 JUN 2026", "Saldo revolvente", "+ $8,450.00"},
        {"09 JUN 2026 09 JUN 2026", "DEVOLUCION AMAZON -", "- $500.00"},
        {"14 JUN 2026 14 JUN 2026", "INTERESES ORDINARIOS", "+ $210.34"},
        {"14 JUN 2026 14 JUN 2026", "IVA INTERESES", "+ $33.65"},
        {"31 JUN 2026 30 JUN 2026", "FILA CON FECHA IMPOSIBLE", "+ $1.00"},
    };
    return e;
}

TEST(NuRegulado, HeaderCardAndControlFigures) {
    Statement st = parse(regulado());
    EXPECT_EQ(st.banco, "Nu");
    EXPECT_EQ(st.periodo_inicio, ymd(2026, 5, 15));
    EXPECT_EQ(st.periodo_fin, ymd(2026, 6, 14));
    EXPECT_EQ(st.fecha_corte, ymd(2026, 6, 14));
    EXPECT_EQ(st.rfc, "TOLM900215QK3");
    EXPECT_EQ(st.titular, "MARIANA TORRES LEDESMA");
    // A fatal check, because the next line indexes the first account.
    ASSERT_EQ(st.cuentas.size(), 1u);
    const Account& a = st.cuentas[0];
    EXPECT_TRUE(a.es_credito);
    EXPECT_EQ(a.nombre_producto, "Tarjeta de Crédito Nu Oro");
    // The masking bullets are dropped and only the printed digits remain.
    EXPECT_EQ(a.numero_cuenta, "4821");
    EXPECT_EQ(a.clabe, "638180000123456789");
    EXPECT_EQ(a.saldo_anterior, dec("8450.00"));
    EXPECT_EQ(a.total_abonos, dec("5500.00"));
    // Sum of the five summary lines marked "+": 1,356.50 + 1,000.00 + 210.34 + 0.00 + 33.65 =
    // 2,600.49.
    EXPECT_EQ(a.total_cargos, dec("2600.49"));
    // Computed from the printed figures: 8,450.00 + 2,600.49 - 5,500.00.
    EXPECT_EQ(a.saldo_final, dec("5550.49"));
}

TEST(NuRegulado, RowsCleanedSignedAndFiltered) {
    // Held as a copy, since the Statement it comes from is a temporary that ends with this line.
    const auto m = parse(regulado()).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 7u);  // no revolving-balance row, no impossible date
    // A null cargo or abono means that side must be absent, not zero. Only the first five
    // movements are compared field by field; the interest and tax rows are covered by the count of
    // seven.
    struct Case {
        std::size_t i;
        Date fecha;
        const char* descripcion;
        const char* cargo;
        const char* abono;
    } cases[] = {
        {0, ymd(2026, 5, 15), "OXXO INSURGENTES", "235.50", nullptr},
        {1, ymd(2026, 5, 20), "PAGO SPEI GRACIAS", nullptr, "5000.00"},
        {2, ymd(2026, 5, 22), "AMAZON MEXICO", "1121.00", nullptr},
        {3, ymd(2026, 6, 1), "LIVERPOOL 3 DE 6", "1000.00", nullptr},
        {4, ymd(2026, 6, 9), "DEVOLUCION AMAZON", nullptr, "500.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m[c.i].fecha, c.fecha) << c.i;
        EXPECT_EQ(m[c.i].descripcion, c.descripcion) << c.i;
        EXPECT_EQ(m[c.i].cargo, c.cargo ? dec(c.cargo) : std::nullopt) << c.i;
        EXPECT_EQ(m[c.i].abono, c.abono ? dec(c.abono) : std::nullopt) << c.i;
        // Each row prints two dates, the first being 15 MAY and 16 MAY, yet the parser keeps the
        // first as the date and leaves the settlement date unset.
        EXPECT_FALSE(m[c.i].fecha_liq) << c.i;
    }
}

TEST(NuRegulado, RevolvingBalanceRowSkippedInAnyCapitalisation) {
    // The third spelling adds a double space and a trailing bar, so the row must be recognised
    // after cleaning, not by comparing raw text.
    for (const char* texto : {"saldo revolvente", "SALDO REVOLVENTE", "Saldo  Revolvente |"}) {
        NuEstado e = regulado();
        // The second row proves that skipping drops one row and does not end the table.
        e.filas = {{"05 JUN 2026 05 JUN 2026", texto, "+ $8,450.00"}, {"06 JUN 2026 06 JUN 2026", "UBER", "+ $90.00"}};
        const auto m = parse(e).cuentas[0].movimientos;
        ASSERT_EQ(m.size(), 1u) << texto;
        EXPECT_EQ(m[0].descripcion, "UBER");
    }
}

TEST(NuRegulado, ConvertsWithHighValidation) {
    TempDir dir;
    auto path = dir.path("nu.pdf");
    fixtures::write_nu(regulado(), path);
    // No bank is named here, so the file also has to pass automatic detection before it is parsed
    // and validated.
    ProcessedFile r = process_pdf(path);
    // Must be fatal: the statement and the validation are dereferenced below and are only
    // meaningful after a successful run.
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.statement->banco, "Nu");
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
    EXPECT_EQ(r.validation->nivel, "alta");
}

TEST(NuRegulado, MissingMovementShowsInValidation) {
    NuEstado e = regulado();
    // The remaining charges add up to 2,364.99 while the summary still says 2,600.49.
    e.filas.erase(e.filas.begin());  // the 235.50 charge is lost
    TempDir dir;
    auto path = dir.path("nu.pdf");
    fixtures::write_nu(e, path);
    ProcessedFile r = process_pdf(path);
    // A mismatch is reported through the score; the conversion itself still succeeds.
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.validation->score, 0);
}

TEST(NuRegulado, WithoutCreditsLineNoClosingBalance) {
    NuEstado e = regulado();
    // The repeated label gives 50.00 + 25.00 = 75.00. There is no "Pagos y abonos" line, so the
    // credits stay absent instead of becoming zero, and the closing balance, which is previous
    // balance plus charges minus credits, cannot be worked out.
    e.resumen = {"Adeudo del periodo anterior = $100.00", "Cargos regulares + $50.00", "Cargos regulares + $25.00"};
    const Account a = parse(e).cuentas[0];
    EXPECT_EQ(a.total_cargos, dec("75.00"));  // every occurrence counts
    EXPECT_FALSE(a.total_abonos);
    EXPECT_FALSE(a.saldo_final);
}

// ---- Card number ----------------------------------------------------------------

TEST(NuTarjeta, CardNumberForms) {
    // Bullets and spaces are removed, while X masks and inner hyphens stay. Hyphens at either end
    // are trimmed, so "-5579 0000 1111 4821-" becomes "5579000011114821". When no digit is left,
    // the account number line is used, and without that the field is absent.
    struct Case {
        std::vector<std::string> encabezado;
        std::optional<std::string> numero;
    } cases[] = {
        {{"Número de tarjeta: •••• •••• •••• 4821"}, "4821"},
        {{"NÚMERO DE TARJETA: XXXX XXXX XXXX 4821"}, "XXXXXXXXXXXX4821"},
        {{"TARJETA: 5579-XXXX-XXXX-4821"}, "5579-XXXX-XXXX-4821"},
        {{"Tarjeta: -5579 0000 1111 4821-"}, "5579000011114821"},
        // Digits that begin the next line are not part of the number.
        {{"RFC: TOLM900215QK3", "CLABE: 638180000123456789", "Número de tarjeta: •••• 4821", "2026 CLIENTE DESDE"},
         "4821"},
        // Only bullets: the account number instead.
        {{"Número de tarjeta: •••• •••• ••••", "Número de cuenta: NU-00981"}, "NU-00981"},
        {{"Número de cuenta: 1234567"}, "1234567"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        NuEstado e = regulado();
        // Only the header changes; summary and rows stay regulated, so the layout does not vary
        // between cases.
        e.encabezado = c.encabezado;
        EXPECT_EQ(parse(e).cuentas[0].numero_cuenta, c.numero) << ::testing::PrintToString(c.encabezado);
    }
}

TEST(NuTarjeta, HeaderFallbacksAndImpossibleDates) {
    // The period is all or nothing: a valid start is discarded when the end is 31 June, and an
    // unknown month has the same effect. The cut-off falls back to the period end only if there is
    // one, so the last case ends with no date at all.
    struct Case {
        std::vector<std::string> encabezado;
        std::optional<Date> inicio, fin, corte;
        std::string producto;
    } cases[] = {
        // No cut-off: the end of the period; "-" between the dates; no product label.
        {{"PERIODO: 15 dic 2025 - 14 ene 2026"}, ymd(2025, 12, 15), ymd(2026, 1, 14), ymd(2026, 1, 14),
         "Tarjeta de Crédito Nu"},
        // An impossible date leaves the period unset, without failing.
        {{"Periodo: 15 MAY 2026 al 31 JUN 2026", "Fecha de corte: 30 JUN 2026"}, std::nullopt, std::nullopt,
         ymd(2026, 6, 30), "Tarjeta de Crédito Nu"},
        {{"Periodo: 15 XYZ 2026 al 14 JUN 2026", "Fecha de corte: 31 JUN 2026"}, std::nullopt, std::nullopt,
         std::nullopt, "Tarjeta de Crédito Nu"},
    };
    for (const auto& c : cases) {
        NuEstado e = regulado();
        e.encabezado = c.encabezado;
        Statement st = parse(e);
        // Indexing the first header line for the message requires every case to have at least one.
        EXPECT_EQ(st.periodo_inicio, c.inicio) << c.encabezado[0];
        EXPECT_EQ(st.periodo_fin, c.fin) << c.encabezado[0];
        EXPECT_EQ(st.fecha_corte, c.corte) << c.encabezado[0];
        EXPECT_EQ(st.cuentas[0].nombre_producto, c.producto);
        EXPECT_FALSE(st.cuentas[0].clabe);
    }
}

// ---- Application layout -----------------------------------------------------------

NuEstado app_enero() {
    // The balance closes: 4,200.00 + (1,250.00 + 129.00 + 579.75) - (2,000.00 + 87.75) = 4,071.00.
    // The impossible 31 FEB row must stay out, as its 1.00 would break the sum.
    NuEstado e;
    e.titular = "JORGE ALBERTO NUÑEZ RIOS";
    e.encabezado = {"Periodo: 15 DIC 2025 al 14 ENE 2026", "Número de tarjeta: •••• 7710"};
    e.resumen = {"Saldo inicial del periodo (15 DIC) $4,200.00", "Saldo actual al corte $4,071.00"};
    e.titulo_tabla = "TRANSACCIONES DE 15 DIC AL 14 ENE";
    // Rows carry no year, and the sign alone tells the side: "-$" and "- $" are credits, an
    // unsigned amount is a charge. A space after the "$" is accepted.
    e.filas = {
        {"18 DIC", "AMAZON MX | RFC: ANE140618P37", "$1,250.00"},
        {"24 DIC", "PAGO RECIBIDO", "-$2,000.00"},
        {"02 ENE", "SPOTIFY", "$ 129.00"},
        {"05 ENE", "REEMBOLSO UBER", "- $87.75"},
        {"10 ENE", "COSTCO GUADALAJARA", "$579.75"},
        {"31 FEB", "IMPOSIBLE", "$1.00"},
    };
    return e;
}

TEST(NuApp, RowsYearsAndSigns) {
    Statement st = parse(app_enero());
    const Account& a = st.cuentas[0];
    EXPECT_EQ(st.titular, "JORGE ALBERTO NUÑEZ RIOS");
    EXPECT_EQ(a.saldo_anterior, dec("4200.00"));
    EXPECT_EQ(a.saldo_final, dec("4071.00"));
    // This layout prints no totals, and the parser leaves them absent rather than adding up the
    // rows.
    EXPECT_FALSE(a.total_cargos);
    EXPECT_FALSE(a.total_abonos);
    EXPECT_EQ(a.numero_cuenta, "7710");
    ASSERT_EQ(a.movimientos.size(), 5u);
    // The period ends on 14 January 2026, so December rows belong to 2025 and January rows to
    // 2026.
    struct Case {
        Date fecha;
        const char* descripcion;
        const char* cargo;
        const char* abono;
    } cases[] = {
        {ymd(2025, 12, 18), "AMAZON MX", "1250.00", nullptr},
        {ymd(2025, 12, 24), "PAGO RECIBIDO", nullptr, "2000.00"},
        {ymd(2026, 1, 2), "SPOTIFY", "129.00", nullptr},
        {ymd(2026, 1, 5), "REEMBOLSO UBER", nullptr, "87.75"},
        {ymd(2026, 1, 10), "COSTCO GUADALAJARA", "579.75", nullptr},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(a.movimientos[i].fecha, c.fecha) << i;
        EXPECT_EQ(a.movimientos[i].descripcion, c.descripcion) << i;
        EXPECT_EQ(a.movimientos[i].cargo, c.cargo ? dec(c.cargo) : std::nullopt) << i;
        EXPECT_EQ(a.movimientos[i].abono, c.abono ? dec(c.abono) : std::nullopt) << i;
    }
}

TEST(NuApp, RowsBeforeTheTransactionsHeadingAreNotMovements) {
    NuEstado e = app_enero();
    // The line has the date, text and amount of a real row, so only its position above the heading
    // can exclude it.
    e.resumen.push_back("02 ENE SPOTIFY $129.00");  // a look-alike line above the table
    EXPECT_EQ(parse(e).cuentas[0].movimientos.size(), 5u);
}

TEST(NuApp, YearFromCutOffOrTheClock) {
    NuEstado e = app_enero();
    // With no period line, the cut-off serves as the reference: 18 December 2026 would fall after
    // 14 January 2026, so the row goes back to 2025.
    e.encabezado = {"Fecha de corte: 14 ENE 2026"};
    auto m = parse(e).cuentas[0].movimientos;
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0].fecha, ymd(2025, 12, 18));

    // Without either date the current year is used as it is, even when 18 December is still ahead.
    e.encabezado = {};
    m = parse(e).cuentas[0].movimientos;
    ASSERT_FALSE(m.empty());
    auto hoy = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    EXPECT_EQ(m[0].fecha, ymd(int(hoy.year()), 12, 18));  // no reference date: no year back
}

TEST(NuApp, ConvertsWithHighValidation) {
    TempDir dir;
    auto path = dir.path("nu.pdf");
    fixtures::write_nu(app_enero(), path);
    ProcessedFile r = process_pdf(path);
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    // The missing totals cost no points; the two balances and the rows agree on their own.
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
}

}  // namespace
}  // namespace quelmora
