// Banorte parser: detection, header, summary accounts and the movement walk, on drawn statements.
#include "parsers/banorte.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/errors.h"
#include "parsers/bbva.h"
#include "parsers/santander.h"
#include "pdf/builder/pdf_builder.h"
#include "pdf/text_layer.h"
#include "pipeline/process.h"
#include "support/banorte_statement.h"
#include "support/money_text.h"
#include "support/temp_dir.h"
#include "support/values.h"

namespace quelmora {
namespace {

using fixtures::BanorteCuenta;
using fixtures::BanorteEstado;
using fixtures::BanorteMovimiento;
using testing::TempDir;

using testing::dec;
using testing::ymd;

// Draws the statement as a PDF in a temporary directory and runs the real parser on that file, so
// a test built on this helper covers text extraction and layout as well as the parsing rules.
// ParseError and ValueError pass straight through to the caller.
Statement parse(const BanorteEstado& e) {
    TempDir dir;
    auto path = dir.path("banorte.pdf");
    fixtures::write_banorte(e, path);
    return BanorteParser().parse(path);
}

// Amounts are given as printed text, in the order deposit, withdrawal, balance. Swapping dep and
// ret still compiles and turns an abono into a cargo. A nullopt stands for a column with no amount
// in that row.
BanorteMovimiento mov(std::string fecha, std::string desc, std::optional<std::string> dep,
                      std::optional<std::string> ret, std::optional<std::string> saldo,
                      std::vector<std::string> detalle = {}) {
    return {std::move(fecha), std::move(desc), std::move(dep), std::move(ret), std::move(saldo), std::move(detalle)};
}
// The empty fecha makes this an undated line, which the walk cannot take as the start of a
// movement. It serves for continuation lines, titles and end markers placed between two dated
// rows.
BanorteMovimiento linea(std::string texto, std::optional<std::string> dep = std::nullopt) {
    return {"", std::move(texto), std::move(dep), std::nullopt, std::nullopt, {}};
}

// Two accounts: a checking account with three movements and an investment account.
BanorteEstado estado_de_junio() {
    // The balances form a chain that the validation test relies on: 150,000.00 + 25,000.00 =
    // 175,000.00, less 4,512.50 = 170,487.50, less 10,007.50 = 160,480.00. Changing one amount
    // means changing each balance after it and saldo_final.
    BanorteEstado e;
    BanorteCuenta enlace;
    enlace.saldo_anterior = "150,000.00";
    enlace.saldo_final = "160,480.00";
    enlace.movimientos = {
        mov("03-JUN-26", "SPEI RECIBIDO DE BBVA", "25,000.00", std::nullopt, "175,000.00",
            {"DISTRIBUIDORA DEL GOLFO SA DE CV", "REF 0048812"}),
        mov("10-JUN-26", "PAGO DE SERVICIO CFE", std::nullopt, "4,512.50", "170,487.50"),
        mov("28-JUN-26", "CHEQUE PAGADO NO 0001523", std::nullopt, "10,007.50", "160,480.00"),
    };
    BanorteCuenta inversion;
    inversion.producto = "INVERSION ENLACE NEGOCIOS";
    inversion.numero = "0987654321";
    // The CLABE is printed in groups of 3, 3, 11 and 1 digits. The parser must join them into the
    // 18 digits 072580009876543217.
    inversion.clabe = "072 580 00987654321 7";
    // The table title carries an accent that the product name in the summary lacks, so matching a
    // title to its account has to work across that difference.
    inversion.titulo = "INVERSIÓN ENLACE NEGOCIOS 0987654321";
    inversion.pesos_en_resumen = false;
    inversion.saldo_anterior = "500,000.00";
    // Here too the chain closes: 500,000.00 + 1,843.12 = 501,843.12, less 92.16 = 501,750.96.
    inversion.saldo_final = "501,750.96";
    inversion.movimientos = {
        mov("30-JUN-26", "INTERESES GANADOS", "1,843.12", std::nullopt, "501,843.12"),
        mov("30-JUN-26", "RETENCION ISR", std::nullopt, "92.16", "501,750.96"),
    };
    e.cuentas = {enlace, inversion};
    return e;
}

// ---- Detection -------------------------------------------------------------------

TEST(BanorteDetect, FourRules) {
    // The legal name and the host name are matched in one exact letter case, while the Enlace
    // Global text and the account heading are also accepted in lower case. The heading needs the
    // slash, then ENLACE as a whole word with at most two ordinary words before it, and a line
    // break counts as a space.
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"Banco Mercantil del Norte, S.A., Institución de Banca Múltiple", true},
        {"BANCO MERCANTIL DEL NORTE, S.A.", false},  // the legal name in capitals is no trace
        {"banco mercantil del norte", false},
        {"Consulte www.banorte.com", true},
        {"CONSULTE WWW.BANORTE.COM", false},
        {"BANCO MERCANTIL DEL NORTE cuenta enlace global pm", true},
        {"ESTADO DE CUENTA / ENLACE", true},
        {"BANCO MERCANTIL DEL NORTE estado de cuenta/inversión enlace negocios", true},
        {"Estado de Cuenta /\nMi Cuenta\nEnlace", true},
        {"ESTADO DE CUENTA / UNO DOS TRES ENLACE", false},  // three words before ENLACE
        {"ESTADO DE CUENTA / A ENLACE", false},             // a one-letter word
        {"ESTADO DE CUENTA / PALABRAMUYLARGA ENLACE", false},
        {"ESTADO DE CUENTA / ENLACES", false},
        {"ESTADO DE CUENTA ENLACE", false},
    };
    // The text is streamed into the failure message because the loop carries on after a mismatch,
    // and the message is what tells the rows apart.
    for (const auto& c : cases) EXPECT_EQ(BanorteParser::detect(c.text), c.expected) << c.text;
}

TEST(BanorteDetect, HostNameIsASetting) {
    const char* otro = "banca.ejemplo.mx";
    ASSERT_EQ(::setenv("QUELMORA_BANORTE_HOST", otro, 1), 0);
    // The variable is read again on each call and not cached: the same process sees the new host
    // here and the default again further down. The new host replaces the default one, so the usual
    // address stops being a trace.
    EXPECT_EQ(banorte_host(), otro);
    EXPECT_TRUE(BanorteParser::detect("visite banca.ejemplo.mx"));
    EXPECT_FALSE(BanorteParser::detect("visite www.banorte.com"));
    // An empty value counts as no setting. If it were taken literally, the search would be for an
    // empty host name instead of the default.
    ASSERT_EQ(::setenv("QUELMORA_BANORTE_HOST", "", 1), 0);
    EXPECT_TRUE(BanorteParser::detect("visite www.banorte.com"));
    ::unsetenv("QUELMORA_BANORTE_HOST");
    // The environment belongs to the whole process, so the variable is removed before the test
    // ends; otherwise later detection tests would look for the wrong host.
    EXPECT_EQ(banorte_host(), "www.banorte.com");
}

TEST(BanorteDetect, StatementWhoseOnlyTraceIsTheLegalNameInCapitals) {
    struct Case {
        const char* estado_de_cuenta;
        bool expected;
    } cases[] = {
        {"ESTADO DE CUENTA", false},
        {"Estado de Cuenta / Inversión Enlace", true},
    };
    for (const auto& c : cases) {
        // Each trace but the heading is taken away: the web address is cleared and the footer has
        // the legal name in capitals, which does not count. The heading alone then decides, and
        // the second row passes with one word, Inversión, between the slash and Enlace.
        BanorteEstado e;
        e.estado_de_cuenta = c.estado_de_cuenta;
        e.pie = "BANCO MERCANTIL DEL NORTE, S.A., INSTITUCION DE BANCA MULTIPLE";
        e.web.clear();
        // The default product is an Enlace Global account, and that name is itself a trace. Left
        // in place, it would make the first row detect as Banorte.
        e.cuentas[0].producto = "INVERSION ENLACE NEGOCIOS";
        TempDir dir;
        auto path = dir.path("b.pdf");
        fixtures::write_banorte(e, path);
        EXPECT_EQ(BanorteParser::detect(pdf::extract_full_text(path)), c.expected) << c.estado_de_cuenta;
    }
}

// Texts that two issuers' rules accept go to the one registered first.
TEST(BanorteDetect, RegistryOrderDecidesOverlaps) {
    struct Case {
        const char* text;
        const char* chosen;
    } cases[] = {
        // BBVA refuses the capital legal name and "ENLACE GLOBAL", but not the host name.
        {"BBVA MEXICO, S.A., GRUPO FINANCIERO BBVA MEXICO. Transferencias: www.banorte.com", "Banorte"},
        {"Grupo Financiero Santander México. ESTADO DE CUENTA / CUENTA ENLACE", "Banorte"},
        {"GRUPO FINANCIERO SANTANDER MEXICO. SPEI RECIBIDO GRUPO FINANCIERO BBVA MEXICO", "BBVA"},
    };
    for (const auto& c : cases) {
        // Adding the three results proves that the row really is an overlap. If only one parser
        // accepted the text, the name check below would pass without saying anything about the
        // order of registration.
        int accepting = int(BanorteParser::detect(c.text)) + int(BBVAParser::detect(c.text)) +
                        int(SantanderParser::detect(c.text));
        EXPECT_EQ(accepting, 2) << c.text;
        // Taken together, the rows fix the order: Banorte comes before BBVA and Santander, and
        // BBVA comes before Santander. Registering the parsers in another order changes the answer
        // for these texts.
        EXPECT_EQ(get_parser_for_text(c.text)->name(), c.chosen) << c.text;
    }
}

// ---- Header ----------------------------------------------------------------------

TEST(BanorteHeader, ReadsEveryField) {
    // The header must read the same whether or not the statement is drawn with this option, so the
    // whole set of checks runs for both.
    for (bool informacion : {false, true}) {
        BanorteEstado e = estado_de_junio();
        e.informacion_del_periodo = informacion;
        Statement st = parse(e);
        EXPECT_EQ(st.banco, "Banorte");
        // estado_de_junio sets only the accounts. The dates, RFC, client number, branch and holder
        // expected here are the defaults of the BanorteEstado fixture and have to change together
        // with them.
        EXPECT_EQ(st.periodo_inicio, ymd(2026, 6, 1));
        EXPECT_EQ(st.periodo_fin, ymd(2026, 6, 30));
        EXPECT_EQ(st.fecha_corte, ymd(2026, 6, 30));
        EXPECT_EQ(st.rfc, "CNO010203AB1");
        EXPECT_EQ(st.no_cliente, "12345678");
        EXPECT_EQ(st.sucursal, "0456 MONTERREY CENTRO");
        EXPECT_EQ(st.titular, "COMERCIALIZADORA DEL NORTE SA DE CV") << informacion;
    }
}

TEST(BanorteHeader, MonthWordsMustBeCapitalisedNames) {
    // The first row also shows that a day of one digit is accepted. In the other rows the month
    // word is not recognised, which leaves the three dates empty but does not stop the parse.
    struct Case {
        const char* periodo;
        const char* corte;
        bool found;
    } cases[] = {
        {"Del 1/Julio/2026 al 31/Julio/2026", "Fecha de corte 31/Julio/2026", true},
        {"Del 01/JULIO/2026 al 31/JULIO/2026", "Fecha de corte 31/JULIO/2026", false},
        {"Del 01/julio/2026 al 31/julio/2026", "Fecha de corte 31/julio/2026", false},
        {"Del 01/Jul/2026 al 31/Jul/2026", "Fecha de corte 31/Jul/2026", false},
    };
    for (const auto& c : cases) {
        BanorteEstado e;
        e.periodo = c.periodo;
        e.fecha_corte = c.corte;
        Statement st = parse(e);
        EXPECT_EQ(st.periodo_inicio.has_value(), c.found) << c.periodo;
        EXPECT_EQ(st.periodo_fin.has_value(), c.found) << c.periodo;
        EXPECT_EQ(st.fecha_corte.has_value(), c.found) << c.corte;
        if (c.found) {
            EXPECT_EQ(st.periodo_fin, ymd(2026, 7, 31));
        }
    }
}

// A date of the right shape that is not in the calendar is an error, unlike an unknown month word,
// which just leaves the field empty. June has 30 days, so 31/Junio throws.
TEST(BanorteHeader, ImpossibleHeaderDateFailsTheParse) {
    BanorteEstado e;
    e.periodo = "Del 01/Junio/2026 al 31/Junio/2026";
    EXPECT_THROW(parse(e), ParseError);
    // Starting again from a fresh statement removes the bad period, so the second throw can only
    // come from the cut-off date.
    e = BanorteEstado{};
    e.fecha_corte = "Fecha de corte 30/Febrero/2026";
    EXPECT_THROW(parse(e), ParseError);
}

// ---- Summary accounts ---------------------------------------------------------------

TEST(BanorteResumen, EveryRowIsAnAccountInOrder) {
    Statement st = parse(estado_de_junio());
    // The size is asserted, not just expected, because the references below index into the vector
    // and would be invalid if an account were lacking.
    ASSERT_EQ(st.cuentas.size(), 2u);
    const Account& a = st.cuentas[0];
    EXPECT_EQ(a.nombre_producto, "ENLACE GLOBAL PM C/INTERESES");
    EXPECT_EQ(a.numero_cuenta, "0123456789");
    EXPECT_EQ(a.clabe, "072580012345678901");
    EXPECT_EQ(a.saldo_anterior, dec("150000.00"));
    EXPECT_EQ(a.saldo_final, dec("160480.00"));
    EXPECT_EQ(a.moneda, "MXN");
    // The summary row gives only the two balances. Totals and counts of charges and deposits stay
    // empty instead of being set to zero, and the check passes only when all four are empty.
    EXPECT_FALSE(a.total_cargos || a.total_abonos || a.num_cargos || a.num_abonos);
    const Account& b = st.cuentas[1];  // amounts printed without "$"
    EXPECT_EQ(b.nombre_producto, "INVERSION ENLACE NEGOCIOS");
    EXPECT_EQ(b.numero_cuenta, "0987654321");
    EXPECT_EQ(b.clabe, "072580009876543217");
    EXPECT_EQ(b.saldo_anterior, dec("500000.00"));
    EXPECT_EQ(b.saldo_final, dec("501750.96"));
}

TEST(BanorteResumen, RowsOfAnotherShapeAreNotAccounts) {
    // Each value breaks the 3-3-11-1 grouping in its own way. The first two still hold 18 digits
    // but run two groups together, so counting digits is not enough; the third ends in two digits
    // and has 19.
    const char* clabes[] = {"072580 01234567890 1", "072 580 012345678901", "072 580 01234567890 12"};
    for (const char* clabe : clabes) {
        BanorteEstado e;
        e.cuentas[0].clabe = clabe;
        EXPECT_TRUE(parse(e).cuentas.empty()) << clabe;
    }
    BanorteEstado e;
    e.cuentas[0].numero = "123456789";  // nine digits
    EXPECT_TRUE(parse(e).cuentas.empty());
}

TEST(BanorteResumen, RowsAfterTheSummaryEndsAreIgnored) {
    for (const char* fin : {"DETALLE DE MOVIMIENTOS", "Detalle de movimientos", "Resumen del periodo"}) {
        BanorteEstado e = estado_de_junio();
        e.fin_de_resumen = fin;
        // The second account's row moves below the end of the summary, as a table's title would.
        e.cuentas[1].en_resumen = false;
        // This line has the full shape of a summary row: product, ten-digit number, grouped CLABE
        // and two amounts. Only its place below the end marker keeps it from becoming a second
        // account.
        e.cuentas[1].titulo = "INVERSION ENLACE NEGOCIOS 0987654321 072 580 00987654321 7 $1.00 $2.00";
        EXPECT_EQ(parse(e).cuentas.size(), 1u) << fin;
    }
}

TEST(BanorteResumen, WithoutSummaryNothingIsAnAccount) {
    BanorteEstado e = estado_de_junio();
    for (auto& c : e.cuentas) c.en_resumen = false;
    TempDir dir;
    auto path = dir.path("sin.pdf");
    fixtures::write_banorte(e, path);
    // The parser itself accepts a statement with no summary and returns no accounts. It is
    // process_pdf that turns the empty result into a failure, so the two are checked on the same
    // file.
    EXPECT_TRUE(BanorteParser().parse(path).cuentas.empty());
    ProcessedFile r = process_pdf(path);
    EXPECT_FALSE(r.ok());
    // The test depends on this fragment of the Spanish error text. value_or keeps the check from
    // reading an empty optional when no error was set.
    EXPECT_NE(r.error.value_or("").find("no se detectó ninguna cuenta"), std::string::npos) << r.error.value_or("");
}

// ---- Movements --------------------------------------------------------------------

TEST(BanorteMovimientos, EachTableFeedsTheAccountTitledAboveIt) {
    Statement st = parse(estado_de_junio());
    ASSERT_EQ(st.cuentas.size(), 2u);
    const auto& m = st.cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 3u);  // the "SALDO ANTERIOR" row is no movement
    EXPECT_EQ(m[0].fecha, ymd(2026, 6, 3));
    // Detail lines are added to the description of the dated row above them, each after one space.
    // The REF line is treated like the others and stays in the text.
    EXPECT_EQ(m[0].descripcion, "SPEI RECIBIDO DE BBVA DISTRIBUIDORA DEL GOLFO SA DE CV REF 0048812");
    EXPECT_EQ(m[0].abono, dec("25000.00"));
    EXPECT_FALSE(m[0].cargo);
    EXPECT_EQ(m[0].saldo, dec("175000.00"));
    EXPECT_EQ(m[1].cargo, dec("4512.50"));
    EXPECT_FALSE(m[1].abono);
    EXPECT_FALSE(m[1].referencia || m[1].tipo || m[1].fecha_liq);
    const auto& n = st.cuentas[1].movimientos;
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].descripcion, "INTERESES GANADOS");
    EXPECT_EQ(n[1].cargo, dec("92.16"));
}

TEST(BanorteMovimientos, ConvertsWithHighValidation) {
    TempDir dir;
    auto path = dir.path("banorte.pdf");
    fixtures::write_banorte(estado_de_junio(), path);
    ProcessedFile r = process_pdf(path);
    // This has to stop the test on failure, since the lines below dereference statement and
    // validation.
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.statement->banco, "Banorte");
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
    EXPECT_EQ(r.validation->nivel, "alta");
}

TEST(BanorteMovimientos, TablesRunningOverSeveralPages) {
    BanorteEstado e = estado_de_junio();
    auto& movs = e.cuentas[0].movimientos;
    movs.clear();
    Decimal saldo = Decimal::from_string("150000.00");
    for (int i = 0; i < 30; ++i) {
        // Each row has its own number, amount and running balance, and its detail line repeats the
        // number. A row lost, doubled or swapped at a page break, or a detail joined to the wrong
        // movement, then shows up in the comparison.
        saldo += Decimal(10000 + i, 2);
        movs.push_back(mov("15-JUN-26", "DEPOSITO " + std::to_string(i), fixtures::con_comas(Decimal(10000 + i, 2)),
                           std::nullopt, fixtures::con_comas(saldo), {"DETALLE " + std::to_string(i)}));
    }
    // The closing balance is taken from the running sum so that the account still adds up after
    // its movements were replaced.
    e.cuentas[0].saldo_final = fixtures::con_comas(saldo);
    e.fin_de_pagina = 400;  // a few rows a page
    Statement st = parse(e);
    ASSERT_EQ(st.cuentas.size(), 2u);
    const auto& m = st.cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 30u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(m[std::size_t(i)].descripcion, "DEPOSITO " + std::to_string(i) + " DETALLE " + std::to_string(i));
    // The second table comes after all the page breaks, so this also checks that the walk still
    // changes account once a long table has ended.
    EXPECT_EQ(st.cuentas[1].movimientos.size(), 2u);
}


// What the walk keeps of a table with one odd line in it.
TEST(BanorteMovimientos, LinesInsideATable) {
    struct Case {
        const char* name;
        BanorteMovimiento extra;
        std::vector<std::string> descripciones;  // of the first account, in order
    };
    const auto antes = mov("03-JUN-26", "PRIMERO", "1.00", std::nullopt, "150,001.00");
    const auto despues = mov("20-JUN-26", "ULTIMO", "2.00", std::nullopt, "150,003.00");
    // An odd line has one of four outcomes. It joins the description above (page header, unknown
    // product), is dropped while the table goes on (undated amount, impossible date), becomes a
    // movement of its own (dated, no amounts), or ends the table, so that ULTIMO is lost. A
    // catalogue account name ends it even inside a dated row with an amount.
    const Case cases[] = {
        {"continuation with an amount", linea("COMPLEMENTO", "9.00"), {"PRIMERO", "ULTIMO"}},
        {"page header line", linea("ESTADO DE CUENTA / ENLACE GLOBAL PM"),
         {"PRIMERO ESTADO DE CUENTA / ENLACE GLOBAL PM", "ULTIMO"}},
        {"title of an unknown product", linea("CUENTA MAESTRA DOLARES 0555555555"),
         {"PRIMERO CUENTA MAESTRA DOLARES 0555555555", "ULTIMO"}},
        {"impossible date", mov("31-JUN-26", "NO EXISTE", "5.00", std::nullopt, std::nullopt), {"PRIMERO", "ULTIMO"}},
        {"dated line without amounts", mov("10-JUN-26", "AVISO", std::nullopt, std::nullopt, std::nullopt),
         {"PRIMERO", "AVISO", "ULTIMO"}},
        {"sin movimientos", linea("SIN MOVIMIENTOS"), {"PRIMERO"}},
        {"end marker", linea("Línea Directa 81 8156 9600"), {"PRIMERO"}},
        {"movement naming a catalogue account",
         mov("10-JUN-26", "TRASPASO A ENLACE GLOBAL PM SIN INTERESES", std::nullopt, "5.00", "149,996.00"), {"PRIMERO"}},
        {"title of the second account", linea("INVERSION ENLACE NEGOCIOS"), {"PRIMERO"}},
    };
    for (const auto& c : cases) {
        BanorteEstado e = estado_de_junio();
        e.cuentas[0].movimientos = {antes, c.extra, despues};
        Statement st = parse(e);
        ASSERT_EQ(st.cuentas.size(), 2u) << c.name;
        std::vector<std::string> got;
        for (const auto& m : st.cuentas[0].movimientos) got.push_back(m.descripcion);
        EXPECT_EQ(got, c.descripciones) << c.name;
        // Ending the first table early must not disturb the next one. It also shows that ULTIMO is
        // not handed to the second account when that account's title is the line that ended the
        // table.
        EXPECT_EQ(st.cuentas[1].movimientos.size(), 2u) << c.name;
    }
}

// The sum needs the sign: 150,000.00 less 200,000.00 is -50,000.00, printed as 50,000.00 with the
// minus behind it.
TEST(BanorteMovimientos, TrailingMinusIsNegative) {
    BanorteEstado e = estado_de_junio();
    e.cuentas[0].movimientos = {mov("05-JUN-26", "CHEQUE", std::nullopt, "200,000.00", "50,000.00-")};
    const auto m = parse(e).cuentas[0].movimientos;  // a copy: the statement is a temporary
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].saldo, dec("-50000.00"));
    EXPECT_EQ(m[0].cargo, dec("200000.00"));
}

TEST(BanorteMovimientos, BadlySignedAmountFailsTheParse) {
    BanorteEstado e = estado_de_junio();
    // A minus at both ends cannot be read as an amount. The ValueError leaves parse and the whole
    // statement fails, whereas a row with an impossible date is merely left out.
    e.cuentas[0].movimientos = {mov("05-JUN-26", "CHEQUE", std::nullopt, "-200.00-", std::nullopt)};
    EXPECT_THROW(parse(e), ValueError);
}

TEST(BanorteMovimientos, OpeningRowFillsOnlyAMissingOpeningBalance) {
    BanorteEstado e = estado_de_junio();
    e.cuentas[0].saldo_anterior = "150,000.00";
    e.cuentas[0].movimientos.clear();
    e.cuentas[0].fecha_saldo_anterior = std::nullopt;
    // The row carries 1.00, far from the 150,000.00 of the summary, so the check tells which of
    // the two was kept. The row is consumed as an opening balance and leaves no movement behind.
    e.cuentas[0].movimientos = {mov("01-JUN-26", "SALDO ANTERIOR", std::nullopt, std::nullopt, "1.00")};
    Statement st = parse(e);
    EXPECT_EQ(st.cuentas[0].saldo_anterior, dec("150000.00"));  // the summary's
    EXPECT_TRUE(st.cuentas[0].movimientos.empty());
}

TEST(BanorteMovimientos, WhichAccountATableFeeds) {
    // The first table has three movements and the second two. Counts of 5 and 0 mean the second
    // table stayed with the first account; 3 with no second account means its two movements were
    // dropped.
    struct Case {
        const char* name;
        std::optional<std::string> titulo;  // of the second table
        std::string producto;               // of the second account
        bool en_resumen;
        std::size_t primera, segunda;  // movements of the summary accounts
    } cases[] = {
        {"own title", std::nullopt, "INVERSION ENLACE NEGOCIOS", true, 3, 2},
        {"no title keeps the previous account", "", "INVERSION ENLACE NEGOCIOS", true, 5, 0},
        // The catalogue knows the title; the summary has no such account: the
        // movements belong to no account of the statement.
        {"catalogue title outside the summary", std::nullopt, "INVERSION ENLACE NEGOCIOS", false, 3, 0},
        // The other Enlace Global title finds the summary's Enlace Global account.
        {"sibling Enlace Global title", "ENLACE GLOBAL PM SIN INTERESES 0555555555", "INVERSION ENLACE NEGOCIOS", false,
         5, 0},
    };
    for (const auto& c : cases) {
        BanorteEstado e = estado_de_junio();
        e.cuentas[1].titulo = c.titulo;
        // A nullopt title is replaced by the product and number, while an empty string is kept and
        // gives a table without a title. The two must not be confused, as they lead to 3 and 2
        // against 5 and 0.
        if (!c.titulo) e.cuentas[1].titulo = c.producto + " 0987654321";
        e.cuentas[1].en_resumen = c.en_resumen;
        Statement st = parse(e);
        ASSERT_EQ(st.cuentas.size(), c.en_resumen ? 2u : 1u) << c.name;
        EXPECT_EQ(st.cuentas[0].movimientos.size(), c.primera) << c.name;
        if (c.en_resumen) {
            EXPECT_EQ(st.cuentas[1].movimientos.size(), c.segunda) << c.name;
        }
    }
}

// The title is looked for in the four lines above a column header, no further.
TEST(BanorteMovimientos, TitleWithinFourLinesAboveTheHeader) {
    struct Case {
        int lineas_de_nota;    // between the second title and its header
        std::size_t primera, segunda;  // movements of the two summary accounts
    } cases[] = {{0, 1, 1}, {3, 1, 1}, {4, 2, 0}};
    for (const auto& c : cases) {
        pdf::PdfBuilder b;
        auto& p = b.page();
        const pdf::TextStyle body{"Helvetica", 8};
        p.text(40, 80, "RESUMEN INTEGRAL", body);
        p.text(40, 92, "ENLACE GLOBAL PM C/INTERESES 0123456789 072 580 01234567890 1 $0.00 $0.00", body);
        p.text(40, 104, "INVERSION ENLACE NEGOCIOS 0987654321 072 580 00987654321 7 $0.00 $0.00", body);
        p.text(40, 116, "DETALLE", body);
        double top = 140;
        // Both lambdas move top down before drawing, so top is the position of the last line
        // drawn. Code that adds a line between calls must do the same or it will print over that
        // line.
        auto encabezado = [&] {
            top += 14;
            p.text(40, top, "FECHA", body).text(95, top, "DESCRIPCIÓN", body).text(390, top, "DEPOSITO", body);
            p.text(465, top, "RETIRO", body).text(530, top, "SALDO", body);
        };
        auto fila = [&](const char* fecha) {
            top += 14;
            p.text(40, top, fecha, body).text(95, top, "ABONO", body).text_right(425, top, "1.00", body);
        };
        p.text(40, top, "ENLACE GLOBAL PM C/INTERESES", body);
        encabezado();
        fila("05-JUN-26");
        p.text(40, top += 14, "INVERSION ENLACE NEGOCIOS", body);
        // With three notes the title is the fourth line above the header and is found, giving 1
        // and 1. With four it is the fifth, out of reach, so the second table's row goes to the
        // first account: 2 and 0.
        for (int i = 0; i < c.lineas_de_nota; ++i) p.text(40, top += 14, "NOTA " + std::string(1, char('A' + i)), body);
        encabezado();
        fila("06-JUN-26");
        TempDir dir;
        auto path = dir.path("cuatro.pdf");
        b.save(path);
        Statement st = BanorteParser().parse(path);
        ASSERT_EQ(st.cuentas.size(), 2u) << c.lineas_de_nota;
        EXPECT_EQ(st.cuentas[0].movimientos.size(), c.primera) << c.lineas_de_nota;
        EXPECT_EQ(st.cuentas[1].movimientos.size(), c.segunda) << c.lineas_de_nota;
    }
}

// A one-page statement drawn by hand, for the column geometry.
class BanorteGeometria : public ::testing::Test {
protected:
    pdf::PdfBuilder b;
    // This refers to a page inside b, and members are initialised in the order they are declared,
    // so b has to stay above it.
    pdf::PageBuilder& p = b.page();
    pdf::TextStyle body{"Helvetica", 8};
    TempDir dir;
    double top = 200;

    void SetUp() override {
        p.text(40, 40, "ESTADO DE CUENTA / ENLACE GLOBAL PM", body);
        p.text(40, 80, "RESUMEN INTEGRAL", body);
        p.text(40, 92, "ENLACE GLOBAL PM C/INTERESES 0123456789 072 580 01234567890 1 $0.00 $0.00", body);
        p.text(40, 104, "DETALLE", body);
        p.text(40, 170, "ENLACE GLOBAL PM C/INTERESES", body);
        p.text(40, 184, "FECHA", body).text(95, 184, "DESCRIPCIÓN", body);
        // The three amount headings are centred on the same constants that the tests use to place
        // amounts, which makes a distance such as dep - 60 exact with respect to the heading.
        centrar(fixtures::kBanorteDepositoCx, 184, "DEPOSITO");
        centrar(fixtures::kBanorteRetiroCx, 184, "RETIRO");
        centrar(fixtures::kBanorteSaldoCx, 184, "SALDO");
    }
    void centrar(double cx, double t, const std::string& s) {
        // Text is placed by its left edge, so half its width is taken off to put its middle at cx.
        p.text(cx - pdf::PdfBuilder::text_width(s, body) / 2, t, s, body);
    }
    // An anchor line with amounts centred at the given x.
    void fila(const std::string& desc, std::vector<std::pair<double, std::string>> importes) {
        p.text(40, top, "05-JUN-26", body).text(95, top, desc, body);
        for (const auto& [cx, t] : importes) centrar(cx, top, t);
        // Here top moves after drawing, so it holds the position of the next free line and the
        // first row lands at 200.
        top += 14;
    }
    std::vector<Transaction> movimientos() {
        auto path = dir.path("g.pdf");
        b.save(path);
        auto st = BanorteParser().parse(path);
        // at throws when no account was found, which gives a clear test failure. The movements are
        // copied out because st ends with this function.
        return st.cuentas.at(0).movimientos;
    }
};

TEST_F(BanorteGeometria, SixtyPointsFromTheNearestCentreIsTheLimit) {
    const double dep = fixtures::kBanorteDepositoCx, ret = fixtures::kBanorteRetiroCx;
    // Row A lies exactly 60 points from the deposit centre and still counts. Row B, half a point
    // further, belongs to no column, so its amount stays in the text as "B 20.00".
    fila("A", {{dep - 60, "10.00"}});
    fila("B", {{dep - 60.5, "20.00"}});
    fila("C", {{(dep + ret) / 2, "30.00"}});
    // Both words lie 20 points from the deposit centre, one on each side, so they compete for the
    // same column and 50.00 replaces 40.00.
    fila("D", {{dep - 20, "40.00"}, {dep + 20, "50.00"}});
    auto m = movimientos();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].abono, dec("10.00"));
    EXPECT_EQ(m[0].descripcion, "A");
    EXPECT_FALSE(m[1].abono);
    EXPECT_EQ(m[1].descripcion, "B 20.00");
    EXPECT_EQ(m[2].abono, dec("30.00"));  // halfway: deposit wins
    EXPECT_FALSE(m[2].cargo);
    EXPECT_EQ(m[3].abono, dec("50.00"));  // the later word of one column stands
}

TEST_F(BanorteGeometria, HeaderWordsInThePluralKeepTheDefaultCentres) {
    // A second document is needed because SetUp has already drawn the singular headings on b, and
    // those would supply the centres.
    pdf::PdfBuilder b2;
    auto& q = b2.page();
    q.text(40, 80, "RESUMEN INTEGRAL", body);
    q.text(40, 92, "ENLACE GLOBAL PM C/INTERESES 0123456789 072 580 01234567890 1 0.00 0.00", body);
    q.text(40, 170, "ENLACE GLOBAL PM C/INTERESES", body);
    // The plural headings stand well to the left of the amounts. If they were used as centres, the
    // 1.00 ending at 425 would be nearest to RETIROS and be read as a withdrawal.
    q.text(40, 184, "FECHA DESCRIPCIÓN", body).text(300, 184, "DEPOSITOS", body).text(350, 184, "RETIROS", body);
    q.text(40, 200, "05-JUN-26", body).text(95, 200, "X", body);
    q.text_right(425, 200, "1.00", body).text_right(498, 200, "2.00", body).text_right(563, 200, "3.00", body);
    auto path = dir.path("plural.pdf");
    b2.save(path);
    auto m = BanorteParser().parse(path).cuentas.at(0).movimientos;
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].abono, dec("1.00"));
    EXPECT_EQ(m[0].cargo, dec("2.00"));
    EXPECT_EQ(m[0].saldo, dec("3.00"));
}

}  // namespace
}  // namespace quelmora
