// Banamex: detection, classic statements with several accounts, Priority,
// the movement table's geometry and year rules, and credit cards.
#include "parsers/banamex.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/errors.h"
#include "pdf/builder/pdf_builder.h"
#include "pipeline/process.h"
#include "support/banamex_statement.h"
#include "support/temp_dir.h"
#include "support/values.h"

namespace quelmora {
namespace {

using fixtures::BanamexClasica;
using fixtures::BanamexCuenta;
using fixtures::BanamexMovimiento;
using fixtures::BanamexPriority;
using fixtures::BanamexTarjeta;
using fixtures::BanamexTarjetaMov;
using testing::TempDir;

using testing::dec;
using testing::ymd;
// "1,234.50" as printed -> 1234.50.
std::optional<Decimal> dinero(std::string s) {
    // The parameter is a copy, so the commas can be erased in place. 1,234,567.89 loses both of
    // its commas before the conversion.
    std::erase(s, ',');
    return Decimal::from_string(s);
}

// The type of the writer is a template parameter so that the classic, Priority and card fixtures
// can share one helper. It only needs to be callable with the description and a path.
template <class E, class W>
Statement parse_with(const E& e, W write) {
    TempDir dir;
    auto path = dir.path("banamex.pdf");
    write(e, path);
    return BanamexParser().parse(path);
}
Statement parse_clasica(const BanamexClasica& e) { return parse_with(e, fixtures::write_banamex_clasica); }
Statement parse_priority(const BanamexPriority& e) { return parse_with(e, fixtures::write_banamex_priority); }
Statement parse_tarjeta(const BanamexTarjeta& e) { return parse_with(e, fixtures::write_banamex_tarjeta); }

// The same route as parse_with(), but through process_pdf(), which adds detection and validation.
// A failed parse comes back in the result's error text instead of as an exception, so callers look
// at ok() first.
template <class E, class W>
ProcessedFile process_with(const E& e, W write) {
    TempDir dir;
    auto path = dir.path("banamex.pdf");
    write(e, path);
    return process_pdf(path);
}

// ---- Detection ----------------------------------------------------------------------

TEST(BanamexDetect, EachRuleOnPlainText) {
    // The accepted texts satisfy different rules, so a broken one shows up on its own line.
    // Citibanamex needs the words of a dated statement beside it, and the CLABE rule needs its
    // label, the prefix 002 and exactly 18 digits; the label may be split over lines.
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"Cargo por Domiciliación Banamex", true},
        {"DOMICILIACION BANAMEX", true},
        {"Citibanamex ... Estado de cuenta al 31 de enero", true},
        {"CITIBANAMEX sin fecha de estado", false},
        {"clabe interbancaria 002180700123456789", true},
        {"CLABE\nInterbancaria\n002180700123456789", true},
        {"CLABE Interbancaria 012180700123456789", false},  // another bank's CLABE
        {"CLABE Interbancaria 00218070012345678", false},   // 17 digits
        {"CLABE Interbancaria 0021807001234567890", false}, // 19 digits
        {"Tarjetas Banamex, S.A. de C.V.", true},
        {"Grupo Financiero Banamex", true},
        {"Banco Nacional de México, S.A.", true},
        {"BANCO NACIONAL DE MEXICO", true},
        {"banco nacional de méxico", true},
        {"Banco Nacional del Norte", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(BanamexParser::detect(c.text), c.expected) << c.text;
}

// The first check proves that the Banamex text is accepted by itself. The second adds BBVA's name
// to it, so the change of parser comes from the order of the registry.
TEST(BanamexDetect, AnEarlierIssuerWinsATextBothAccept) {
    const std::string banamex = "Transferencia a Banco Nacional de México, S.A. cuenta destino 7001234567";
    EXPECT_EQ(get_parser_for_text(banamex)->name(), "Banamex");
    // A BBVA statement that names Banamex's legal name goes to BBVA, registered first.
    EXPECT_EQ(get_parser_for_text(banamex + "\nBBVA México, S.A., Grupo Financiero BBVA México")->name(), "BBVA");
}

// ---- Classic statements -------------------------------------------------------------------

// Two listed accounts: the second's product name is broken over two summary
// lines and its section prints no balances, so the summary row's stand.
BanamexClasica dos_cuentas() {
    BanamexClasica e;
    BanamexCuenta a;
    a.saldo_anterior = "9,999.00";  // the section's figures replace the summary's
    a.saldo_final = "9,999.00";
    // The section agrees with its rows: 10,000.00 + 5,000.00 - 2,000.00 = 13,000.00. The 9,999.00
    // of the summary fits nothing, so using it by mistake is noticed at once.
    a.seccion_saldo_anterior = "10,000.00";
    a.seccion_saldo_final = "13,000.00";
    a.num_depositos = "1", a.total_depositos = "5,000.00";
    a.num_retiros = "1", a.total_retiros = "2,000.00";
    // The final flag of a movement moves its amounts from the dated line to its last detail line.
    // The second movement uses it, so its 2,000.00 stands beside FACTURA A-12.
    a.movimientos = {
        {"02 ENE", "DEPOSITO SPEI RECIBIDO", std::nullopt, "5,000.00", "15,000.00", {"DE BBVA REF 0012345"}, false},
        {"05 ENE", "PAGO SPEI ENVIADO", "2,000.00", std::nullopt, "13,000.00", {"A BANORTE", "FACTURA A-12"}, true},
    };
    BanamexCuenta b;
    b.producto_arriba = "INVERSION";
    b.producto = "EMPRESARIAL PLUS";
    b.contrato = "7009876543";
    b.saldo_anterior = "50,000.00";
    b.saldo_final = "50,100.00";
    // 50,000.00 + 100.00 = 50,100.00. No withdrawals are set for this account, and its total of
    // charges is later expected to be absent rather than zero.
    b.num_depositos = "1", b.total_depositos = "100.00";
    b.movimientos = {{"31 ENE", "INTERESES GANADOS", std::nullopt, "100.00", "50,100.00", {}, false}};
    // The line printed after the listing to end it. Without one, the lines that follow would still
    // be candidates for the last movement.
    b.cierre = "COMISIONES COBRADAS EN EL PERIODO $0.00";
    e.cuentas = {a, b};
    return e;
}

// The period is read from the RESUMEN DEL line and the cut-off date from the ESTADO DE CUENTA AL
// line; they are separate sources that happen to agree here.
TEST(BanamexClasica, ReadsTheHeader) {
    Statement st = parse_clasica(dos_cuentas());
    EXPECT_EQ(st.banco, "Banamex");
    EXPECT_EQ(st.periodo_inicio, ymd(2026, 1, 1));
    EXPECT_EQ(st.periodo_fin, ymd(2026, 1, 31));
    EXPECT_EQ(st.fecha_corte, ymd(2026, 1, 31));
    EXPECT_EQ(st.no_cliente, "12345678");
    EXPECT_EQ(st.rfc, "CVA010203AB1");
    EXPECT_EQ(st.sucursal, "870 POLANCO");
    // The margin folio before the name is dropped.
    EXPECT_EQ(st.titular, "COMERCIALIZADORA DEL VALLE SA DE CV");
}

// The first account's section prints balances, and these replace the 9,999.00 of the summary. The
// second prints none and keeps the summary's 50,000.00 and 50,100.00. A total that the section
// does not print stays absent.
TEST(BanamexClasica, OneAccountPerSummaryRowWithItsSectionFigures) {
    Statement st = parse_clasica(dos_cuentas());
    ASSERT_EQ(st.cuentas.size(), 2u);
    const Account& a = st.cuentas[0];
    EXPECT_EQ(a.nombre_producto, "CUENTA INTEGRAL EMPRESARIAL");
    EXPECT_EQ(a.numero_cuenta, "7001234567");
    EXPECT_EQ(a.clabe, "002180700123456789");
    EXPECT_FALSE(a.es_credito);
    EXPECT_EQ(a.saldo_anterior, dec("10000.00"));
    EXPECT_EQ(a.saldo_final, dec("13000.00"));
    EXPECT_EQ(a.total_abonos, dec("5000.00"));
    EXPECT_EQ(a.num_abonos, 1);
    EXPECT_EQ(a.total_cargos, dec("2000.00"));
    EXPECT_EQ(a.num_cargos, 1);

    const Account& b = st.cuentas[1];
    EXPECT_EQ(b.nombre_producto, "INVERSION EMPRESARIAL PLUS");
    EXPECT_EQ(b.numero_cuenta, "7009876543");
    EXPECT_FALSE(b.clabe);  // the CLABE belongs to the first account only
    EXPECT_EQ(b.saldo_anterior, dec("50000.00"));
    EXPECT_EQ(b.saldo_final, dec("50100.00"));
    EXPECT_EQ(b.total_abonos, dec("100.00"));
    EXPECT_FALSE(b.total_cargos);
}

// The contract of each section decides which account receives the rows below it. Detail lines are
// joined to the description with a blank, and REF 0012345 is left there.
TEST(BanamexClasica, MovementsLandInTheirOwnAccounts) {
    Statement st = parse_clasica(dos_cuentas());
    const auto& a = st.cuentas[0].movimientos;
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].fecha, ymd(2026, 1, 2));
    EXPECT_EQ(a[0].descripcion, "DEPOSITO SPEI RECIBIDO DE BBVA REF 0012345");
    EXPECT_EQ(a[0].abono, dec("5000.00"));
    EXPECT_EQ(a[0].saldo, dec("15000.00"));
    EXPECT_FALSE(a[0].cargo);
    EXPECT_EQ(a[1].descripcion, "PAGO SPEI ENVIADO A BANORTE FACTURA A-12");
    EXPECT_EQ(a[1].cargo, dec("2000.00"));
    EXPECT_EQ(a[1].saldo, dec("13000.00"));
    // The parser does not fill the reference for this table; whatever number a detail line carries
    // stays in the description.
    EXPECT_FALSE(a[1].referencia);
    const auto& b = st.cuentas[1].movimientos;
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].fecha, ymd(2026, 1, 31));
    EXPECT_EQ(b[0].descripcion, "INTERESES GANADOS");
    EXPECT_EQ(b[0].abono, dec("100.00"));
}

// The figures of dos_cuentas() have to balance for this score. The tipo checked at the end matches
// words inside the first movement's description, DEPOSITO SPEI RECIBIDO.
TEST(BanamexClasica, ConvertsWithHighValidation) {
    ProcessedFile r = process_with(dos_cuentas(), fixtures::write_banamex_clasica);
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
    EXPECT_EQ(r.validation->nivel, "alta");
    EXPECT_EQ(r.statement->cuentas[0].movimientos[0].tipo, "SPEI RECIBIDO");
}

TEST(BanamexClasica, PageBreaksInsideAMovementKeepItWhole) {
    // The second movement's last line (with its amounts) falls on the next page
    // for some of these page sizes; page headers and footers never join it.
    for (int filas : {33, 34, 35, 36, 60}) {
        // Only the page size changes, so the expected values are the same in each round. The size
        // is added to the messages to tell which break caused a failure.
        BanamexClasica e = dos_cuentas();
        e.filas_por_pagina = filas;
        Statement st = parse_clasica(e);
        ASSERT_EQ(st.cuentas.size(), 2u) << filas;
        const auto& a = st.cuentas[0].movimientos;
        ASSERT_EQ(a.size(), 2u) << filas;
        EXPECT_EQ(a[0].descripcion, "DEPOSITO SPEI RECIBIDO DE BBVA REF 0012345") << filas;
        EXPECT_EQ(a[1].descripcion, "PAGO SPEI ENVIADO A BANORTE FACTURA A-12") << filas;
        EXPECT_EQ(a[1].cargo, dec("2000.00")) << filas;
        EXPECT_EQ(a[1].saldo, dec("13000.00")) << filas;
        EXPECT_EQ(st.cuentas[1].movimientos.size(), 1u) << filas;
    }
}

// A line above the summary row is taken as the first half of the name if it holds no digits, and
// runs of blanks shrink to one: INVERSION  A   PLAZO becomes INVERSION A PLAZO. When the line is
// refused or empty, the name is what the row itself prints.
TEST(BanamexClasica, ProductBrokenOverTwoSummaryLines) {
    struct Case {
        const char* arriba;
        const char* esperado;
    } cases[] = {
        {"INVERSION", "INVERSION EMPRESARIAL PLUS"},
        {"INVERSION  A   PLAZO", "INVERSION A PLAZO EMPRESARIAL PLUS"},
        {"PLAZO 28 DIAS", "EMPRESARIAL PLUS"},  // a line with a digit is not part of the name
        {"", "EMPRESARIAL PLUS"},
    };
    for (const auto& c : cases) {
        BanamexClasica e = dos_cuentas();
        e.cuentas[1].producto_arriba = c.arriba;
        // With the title gone from the section, the product name can come only from the summary
        // lines under test.
        e.cuentas[1].titulo = false;
        Statement st = parse_clasica(e);
        ASSERT_EQ(st.cuentas.size(), 2u) << c.arriba;
        EXPECT_EQ(st.cuentas[1].nombre_producto, c.esperado) << c.arriba;
    }
}

// The kind of line decides whether its count and total are charges or credits, so a plus sign
// before the withdrawals changes nothing. The deposits keep their count of 1, which shows that the
// two lines do not overwrite each other. The long total also covers two thousands separators.
TEST(BanamexClasica, ControlLinesOfASection) {
    struct Case {
        const char* signo;
        const char* conteo;
        const char* total;
    } cases[] = {{"-", "12", "3,400.00"}, {"+", "3", "1,234,567.89"}};  // the sign is not consulted
    for (const auto& c : cases) {
        BanamexClasica e = dos_cuentas();
        e.cuentas[0].signo_retiros = c.signo;
        e.cuentas[0].num_retiros = c.conteo;
        e.cuentas[0].total_retiros = c.total;
        const Account a = parse_clasica(e).cuentas[0];
        EXPECT_EQ(a.num_cargos, std::stoll(c.conteo)) << c.signo;
        EXPECT_EQ(a.total_cargos, dinero(c.total)) << c.signo;
        EXPECT_EQ(a.num_abonos, 1);
    }
}


TEST(BanamexClasica, SectionOfAnUnlistedContractSetsNothing) {
    BanamexClasica e = dos_cuentas();
    e.cuentas[1].en_resumen = false;  // its CONTRATO number matches no account
    e.cuentas[1].total_retiros = "777.00";
    e.cuentas[1].num_retiros = "7";
    e.cuentas[1].seccion_saldo_final = "1.00";
    Statement st = parse_clasica(e);
    ASSERT_EQ(st.cuentas.size(), 1u);
    EXPECT_EQ(st.cuentas[0].total_cargos, dec("2000.00"));
    EXPECT_EQ(st.cuentas[0].num_cargos, 1);
    EXPECT_EQ(st.cuentas[0].saldo_final, dec("13000.00"));
}

// A default account is created so that the movements have somewhere to go. Its number and balances
// stay absent, as the contract in the section matches no account, while the CLABE, read from
// outside the section, is still set.
TEST(BanamexClasica, WithoutSummaryOneDefaultAccountGetsTheMovements) {
    BanamexClasica e = dos_cuentas();
    e.cuentas.resize(1);
    e.cuentas[0].en_resumen = false;
    Statement st = parse_clasica(e);
    ASSERT_EQ(st.cuentas.size(), 1u);
    const Account& a = st.cuentas[0];
    EXPECT_EQ(a.nombre_producto, "Cuenta Banamex");
    EXPECT_FALSE(a.numero_cuenta);
    EXPECT_EQ(a.clabe, "002180700123456789");
    EXPECT_FALSE(a.saldo_anterior);  // the section's contract is not an account
    EXPECT_EQ(a.movimientos.size(), 2u);
}

TEST(BanamexClasica, ANewSectionNeverAddsToThePreviousAccountsMovement) {
    BanamexClasica e = dos_cuentas();
    // With neither a closing line nor a title between the sections, the contract line alone has to
    // end the open movement. Otherwise the AVISO line would be added after FACTURA A-12.
    e.cuentas[0].cierre = std::nullopt;  // the listing runs on into the next section
    e.cuentas[1].titulo = false;
    e.cuentas[1].lineas_tras_contrato = {"AVISO DE LA SIGUIENTE CUENTA"};
    Statement st = parse_clasica(e);
    ASSERT_EQ(st.cuentas.size(), 2u);
    ASSERT_EQ(st.cuentas[0].movimientos.size(), 2u);
    EXPECT_EQ(st.cuentas[0].movimientos[1].descripcion, "PAGO SPEI ENVIADO A BANORTE FACTURA A-12");
    ASSERT_EQ(st.cuentas[1].movimientos.size(), 1u);
    EXPECT_EQ(st.cuentas[1].movimientos[0].descripcion, "INTERESES GANADOS");
}

TEST(BanamexClasica, ATitleSharedWithTheCurrentAccountKeepsIt) {
    // Two accounts with one product name: the title printed inside the second
    // account's section does not send its movements to the first.
    BanamexClasica e = dos_cuentas();
    // Clearing the upper half leaves the two product names identical, so looking up a title by
    // name finds the first account as well as the second.
    e.cuentas[1].producto_arriba.clear();
    e.cuentas[1].producto = e.cuentas[0].producto;
    e.cuentas[1].titulo = false;
    e.cuentas[1].lineas_tras_contrato = {e.cuentas[0].producto};
    Statement st = parse_clasica(e);
    ASSERT_EQ(st.cuentas.size(), 2u);
    EXPECT_EQ(st.cuentas[0].movimientos.size(), 2u);
    ASSERT_EQ(st.cuentas[1].movimientos.size(), 1u);
    EXPECT_EQ(st.cuentas[1].movimientos[0].descripcion, "INTERESES GANADOS");
}

// A known month with an impossible day, such as 31 June, stops the parse, be it in the period or
// in the cut-off date. Names that are no month, such as XYZ or ENERI, only leave the dates absent.
TEST(BanamexClasica, ImpossibleHeaderDatesFailTheParse) {
    struct Case {
        const char* periodo;
        const char* corte;
        bool falla;
    } cases[] = {
        {"RESUMEN DEL: 31/JUN/2026 AL 30/JUL/2026", "ESTADO DE CUENTA AL 30 DE JULIO DE 2026", true},
        {"RESUMEN DEL: 01/JUN/2026 AL 30/JUN/2026", "ESTADO DE CUENTA AL 31 DE JUNIO DE 2026", true},
        {"RESUMEN DEL: 01/XYZ/2026 AL 31/FOO/2026", "ESTADO DE CUENTA AL 31 DE ENERI DE 2026", false},
    };
    for (const auto& c : cases) {
        BanamexClasica e = dos_cuentas();
        e.periodo = c.periodo;
        e.corte = c.corte;
        if (c.falla) {
            EXPECT_THROW(parse_clasica(e), ParseError) << c.periodo;
            // The same input through the pipeline must not throw: the exception is turned into
            // text that starts with its type and then the message. Only the beginning is compared,
            // since the rest depends on the date that failed.
            ProcessedFile r = process_with(e, fixtures::write_banamex_clasica);
            EXPECT_FALSE(r.ok());
            EXPECT_TRUE(r.error.value_or("").starts_with("ParseError: Fecha imposible en ")) << r.error.value_or("");
        } else {
            Statement st = parse_clasica(e);
            EXPECT_FALSE(st.periodo_inicio);
            EXPECT_FALSE(st.fecha_corte);
        }
    }
}

// ---- Movement table geometry ----------------------------------------------------------

// A one-page classic statement drawn by hand: one default account, a listing
// opened at top 80 and the column header at top 90 unless a test draws its own.
class Hoja {
public:
    // An empty string leaves the period line out altogether, which the test on years uses.
    std::string periodo = "RESUMEN DEL: 01/ENE/2026 AL 31/ENE/2026";
    bool encabezado = true;

    // Draws text from a left edge and a distance from the top of the page, both in points. It
    // returns the object so that the calls for one line can be chained.
    Hoja& linea(double x, double top, const std::string& t) {
        p_.text(x, top, t, body_);
        return *this;
    }
    // Draws the start of a movement, with the date at the left margin and the text in the concept
    // column. An empty text is skipped, leaving a line with just a date.
    Hoja& ancla(double top, const std::string& fecha, const std::string& texto) {
        linea(20, top, fecha);
        if (!texto.empty()) linea(fixtures::kBanamexConceptoX, top, texto);
        return *this;
    }
    // cx is the centre of the amount, because this table is matched by centres. Half the width is
    // taken off to find the left edge: a text 30 points wide centred on 250 starts at 235. The
    // width is measured in the style used for drawing, or the distances in the tests would be off
    // by a fraction.
    Hoja& importe(double cx, double top, const std::string& t) {
        p_.text(cx - pdf::PdfBuilder::text_width(t, body_) / 2, top, t, body_);
        return *this;
    }
    // Adds the bank's name, the period, the heading and the column header, then saves and parses.
    // They are drawn after the test's rows although they stand above them, so the tests rely on
    // lines being read by position and not in the order of drawing. Call it once per object, since
    // a second call would draw these lines again on the same page.
    std::vector<Transaction> parse() {
        linea(40, 20, "Banco Nacional de México, S.A.");
        if (!periodo.empty()) linea(40, 40, periodo);
        linea(40, 80, "DETALLE DE OPERACIONES");
        if (encabezado) {
            linea(20, 90, "FECHA").linea(fixtures::kBanamexConceptoX, 90, "CONCEPTO");
            importe(fixtures::kBanamexRetirosCx, 90, "RETIROS").importe(fixtures::kBanamexDepositosCx, 90, "DEPOSITOS");
            importe(fixtures::kBanamexSaldoCx, 90, "SALDO");
        }
        auto path = dir_.path("hoja.pdf");
        b_.save(path);
        Statement st = BanamexParser().parse(path);
        // EXPECT rather than ASSERT, because the fatal macros can only be used in functions that
        // return void. If there is no account, at(0) throws and ends the test.
        EXPECT_EQ(st.cuentas.size(), 1u);
        return st.cuentas.at(0).movimientos;
    }

private:
    // b_ has to be declared before p_, because members are initialised in this order and p_ refers
    // to a page that b_ owns.
    pdf::PdfBuilder b_;
    pdf::PageBuilder& p_ = b_.page();
    pdf::TextStyle body_{"Helvetica", 8};
    TempDir dir_;
};

// Centres of the three amount columns, meant for importe(), which places its text around them;
// linea() would take them as left edges.
constexpr double RET = fixtures::kBanamexRetirosCx;
constexpr double DEP = fixtures::kBanamexDepositosCx;
constexpr double SAL = fixtures::kBanamexSaldoCx;

// A movement stays open until something ends it, so amounts printed three lines below the date
// still belong to it. The text on that same line is kept in the description and only the amounts
// are taken out.
TEST(BanamexMovimientos, AmountsMayStandOnALaterLineOfTheMovement) {
    Hoja h;
    h.ancla(110, "03 ENE", "PAGO A PROVEEDOR").linea(70, 122, "FACTURA A-100").linea(70, 134, "REF 7781");
    h.linea(70, 146, "CONCEPTO FINAL").importe(RET, 146, "1,500.00").importe(SAL, 146, "8,500.00");
    auto m = h.parse();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].fecha, ymd(2026, 1, 3));
    EXPECT_EQ(m[0].descripcion, "PAGO A PROVEEDOR FACTURA A-100 REF 7781 CONCEPTO FINAL");
    EXPECT_EQ(m[0].cargo, dec("1500.00"));
    EXPECT_EQ(m[0].saldo, dec("8500.00"));
    EXPECT_FALSE(m[0].abono);
}

// The first amount of a column stands and a later one does not replace it. The second 200.00 is
// discarded entirely: it does not appear in the description either.
TEST(BanamexMovimientos, ASecondAmountOfAFilledColumnIsDropped) {
    Hoja h;
    h.ancla(110, "03 ENE", "RETIRO").importe(RET, 110, "100.00");
    h.linea(70, 122, "OTRO").importe(RET, 122, "200.00");
    auto m = h.parse();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].cargo, dec("100.00"));
    EXPECT_EQ(m[0].descripcion, "RETIRO OTRO");
}

// The limit is inclusive: 45 points from the centre still counts and 45.5 does not. Halfway
// between two columns the one on the left wins, so the middle of withdrawals and deposits is a
// charge. An amount that fits no column is not lost but stays in the description as text, which
// gives MOV 10.00 FIJO.
TEST(BanamexMovimientos, AmountGoesToTheNearestColumnWithin45Points) {
    enum Campo { Cargo, Abono, Saldo, Texto };
    struct Case {
        double cx;
        Campo campo;
    } cases[] = {
        {RET - 45, Cargo},          {RET - 45.5, Texto},        {SAL + 45, Saldo},
        {SAL + 45.5, Texto},        {(RET + DEP) / 2, Cargo},   {(DEP + SAL) / 2, Abono},
        {DEP, Abono},
    };
    for (const auto& c : cases) {
        Hoja h;
        h.ancla(110, "03 ENE", "MOV").importe(c.cx, 110, "10.00");
        // A second line gives every movement a charge or credit of its own.
        h.linea(70, 122, "FIJO").importe(c.campo == Cargo ? DEP : RET, 122, "5.00");
        auto m = h.parse();
        ASSERT_EQ(m.size(), 1u) << c.cx;
        const auto& t = m[0];
        // No field holds the amount in this case, so the description is the only thing to compare.
        if (c.campo == Texto) {
            EXPECT_EQ(t.descripcion, "MOV 10.00 FIJO") << c.cx;
            continue;
        }
        EXPECT_EQ(t.descripcion, "MOV FIJO") << c.cx;
        const auto& campo = c.campo == Cargo ? t.cargo : c.campo == Abono ? t.abono : t.saldo;
        EXPECT_EQ(campo, dec("10.00")) << c.cx;
    }
}

// A line below the date is joined according to where its first word starts, both limits included.
// At 44 or 240.5 points it is ignored, while the movement itself is left as it was.
TEST(BanamexMovimientos, ContinuationLinesStartBetween45And240Points) {
    struct Case {
        double x0;
        bool absorbida;
    } cases[] = {{240, true}, {240.5, false}, {45, true}, {44, false}};
    for (const auto& c : cases) {
        Hoja h;
        h.ancla(110, "03 ENE", "MOV").importe(RET, 110, "1.00");
        h.linea(c.x0, 122, "SIGUE");
        auto m = h.parse();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].descripcion, c.absorbida ? "MOV SIGUE" : "MOV") << c.x0;
    }
}

// A new movement needs a day of one or two digits and a month abbreviation in capitals that
// together form a real date. In this January period 31 DIC is accepted and falls in the year
// before.
TEST(BanamexMovimientos, AnchorLines) {
    struct Case {
        const char* fecha;
        std::optional<Date> esperada;  // nullopt: the line continues the movement before
    } cases[] = {
        {"5 ENE", ymd(2026, 1, 5)},
        {"31 DIC", ymd(2025, 12, 31)},
        {"05 Ene", std::nullopt},  // month in small letters
        {"31 FEB", std::nullopt},  // no such day
        {"05 XYZ", std::nullopt},
        {"123 ENE", std::nullopt},
    };
    for (const auto& c : cases) {
        Hoja h;
        h.ancla(110, "02 ENE", "PRIMERO").importe(RET, 110, "1.00");
        // The date is drawn at 50 points, inside the range for continuation lines. A refused date
        // is therefore joined to PRIMERO together with SEGUNDO, and the 2.00 fills that movement's
        // empty credit column.
        h.linea(50, 122, c.fecha).linea(90, 122, "SEGUNDO").importe(DEP, 122, "2.00");
        auto m = h.parse();
        if (c.esperada) {
            ASSERT_EQ(m.size(), 2u) << c.fecha;
            EXPECT_EQ(m[1].fecha, *c.esperada) << c.fecha;
            EXPECT_EQ(m[1].descripcion, "SEGUNDO") << c.fecha;
            EXPECT_EQ(m[1].abono, dec("2.00"));
        } else {
            ASSERT_EQ(m.size(), 1u) << c.fecha;
            EXPECT_EQ(m[0].descripcion, "PRIMERO " + std::string(c.fecha) + " SEGUNDO");
            EXPECT_EQ(m[0].abono, dec("2.00"));
        }
    }
}

// With a period that ends in January, December rows take the year before: 20 DIC is 2023 when the
// end is 14 January 2024, while 5 ENE keeps 2024. A period that ends in December shifts nothing.
// Without a period the current year is used for both months.
TEST(BanamexMovimientos, YearOfDecemberRowsInAJanuaryPeriod) {
    // The year is computed when the test runs, so the two cases without a period do not depend on
    // a fixed year. system_clock gives it in UTC.
    int este_anio = int(std::chrono::year_month_day(
                            std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()))
                            .year());
    struct Case {
        std::string periodo;
        const char* fila;
        Date esperada;
    } cases[] = {
        {"RESUMEN DEL: 15/DIC/2023 AL 14/ENE/2024", "20 DIC", ymd(2023, 12, 20)},
        {"RESUMEN DEL: 15/DIC/2023 AL 14/ENE/2024", "5 ENE", ymd(2024, 1, 5)},
        {"RESUMEN DEL: 01/DIC/2023 AL 31/DIC/2023", "20 DIC", ymd(2023, 12, 20)},
        {"", "20 DIC", ymd(este_anio, 12, 20)},
        {"", "5 ENE", ymd(este_anio, 1, 5)},
    };
    for (const auto& c : cases) {
        Hoja h;
        h.periodo = c.periodo;
        h.ancla(110, c.fila, "MOV").importe(RET, 110, "1.00");
        auto m = h.parse();
        ASSERT_EQ(m.size(), 1u) << c.periodo;
        EXPECT_EQ(m[0].fecha, c.esperada) << c.periodo << " / " << c.fila;
    }
}

// The opening balance row is no continuation line, although it starts where one could. It closes
// the current movement, so neither its 1,000.00 nor the text and the 9.00 on the next line reach
// MOV.
TEST(BanamexMovimientos, OpeningBalanceRowEndsTheMovementBefore) {
    Hoja h;
    h.ancla(110, "02 ENE", "MOV").importe(RET, 110, "1.00");
    h.linea(70, 122, "SALDO ANTERIOR").importe(SAL, 122, "1,000.00");
    h.linea(70, 134, "NO ES DEL MOVIMIENTO").importe(DEP, 134, "9.00");
    auto m = h.parse();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].descripcion, "MOV");
    EXPECT_FALSE(m[0].abono);
    EXPECT_FALSE(m[0].saldo);
}

// Page headers and footers are skipped without closing the movement, so SIGUE is still joined
// after four of them. The tax receipt's version line does close the listing, and after it even a
// row with a good date and an amount is ignored.
TEST(BanamexMovimientos, PageHeadersFootersAndEndOfDetail) {
    Hoja h;
    h.ancla(110, "02 ENE", "MOV").importe(RET, 110, "1.00");
    h.linea(60, 122, "ESTADO DE CUENTA AL 31 DE ENERO DE 2026");
    h.linea(60, 134, "Página: 2 de 3");
    h.linea(60, 146, "000123.B01CHQ.OD.0131.02");
    h.linea(60, 158, "Registro Federal de Contribuyentes: CVA010203AB1");
    h.linea(70, 170, "SIGUE");
    h.linea(30, 182, "Versión 4.0");  // tax receipt: the listing is over
    h.linea(70, 194, "NO SIGUE");
    h.ancla(206, "03 ENE", "FUERA DEL DETALLE").importe(RET, 206, "2.00");
    auto m = h.parse();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].descripcion, "MOV SIGUE");
}

// The centres of the labels that are present come from the header, here 250 and 470 instead of the
// usual places. Only the missing deposit label falls back to its default, so an amount at that
// centre is still a credit.
TEST(BanamexMovimientos, HeaderWithoutADepositLabelUsesTheDefaultCentre) {
    Hoja h;
    h.encabezado = false;
    h.linea(20, 90, "FECHA").linea(70, 90, "CONCEPTO").importe(250, 90, "RETIROS").importe(470, 90, "SALDO");
    h.ancla(110, "02 ENE", "UNO").importe(250, 110, "1.00").importe(470, 110, "99.00");
    h.ancla(122, "03 ENE", "DOS").importe(DEP, 122, "2.00");
    auto m = h.parse();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].cargo, dec("1.00"));
    EXPECT_EQ(m[0].saldo, dec("99.00"));
    EXPECT_EQ(m[1].abono, dec("2.00"));
}

// The removal looks at the charge and the credit alone: a dated row with nothing but a balance
// goes too. Tests that want to see a row must therefore give it one of the two.
TEST(BanamexMovimientos, MovementsWithoutChargeOrCreditAreRemoved) {
    Hoja h;
    h.ancla(110, "02 ENE", "SOLO SALDO").importe(SAL, 110, "5.00");
    h.ancla(122, "03 ENE", "NADA");
    h.ancla(134, "04 ENE", "CON CARGO").importe(RET, 134, "1.00");
    auto m = h.parse();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].descripcion, "CON CARGO");
}

// Until a header is seen there are no centres to compare with. The 1.00 is not taken as a charge,
// and the movement is then removed for having neither charge nor credit, which leaves the list
// empty.
TEST(BanamexMovimientos, WithoutAColumnHeaderNoAmountIsAssigned) {
    Hoja h;
    h.encabezado = false;
    h.ancla(110, "02 ENE", "MOV").importe(RET, 110, "1.00");
    EXPECT_TRUE(h.parse().empty());
}

// ---- Priority -----------------------------------------------------------------------------

BanamexPriority priority_de_enero() {
    // The cover adds up: 10,000.00 + 5,000.00 - 1,000.00 - 500.00 = 13,500.00. The rows carry the
    // same amounts, and their balances go through 15,000.00 and 14,000.00 to that figure. The
    // validation test depends on this.
    BanamexPriority e;
    e.saldo_anterior = "10,000.00";
    e.depositos = "5,000.00";
    e.retiros_efectivo = "1,000.00";
    e.otros_cargos = "500.00";
    e.saldo_corte = "13,500.00";
    e.movimientos = {
        {"02 ENE", "DEPOSITO NOMINA", std::nullopt, "5,000.00", "15,000.00", {"EMPRESA DEL CENTRO SA"}, false},
        {"05 ENE", "RETIRO CAJERO AUTOMATICO", "1,000.00", std::nullopt, "14,000.00", {}, false},
        {"20 ENE", "PAGO SERVICIO", "500.00", std::nullopt, "13,500.00", {"TELMEX REF 55512345"}, true},
    };
    return e;
}

// The total of charges, 1,500.00, is not printed as such; it is the sum of the cash withdrawals
// and the other charges. The numbers of movements are left absent instead of being counted from
// the rows.
TEST(BanamexPriority, ReadsTheCover) {
    Statement st = parse_priority(priority_de_enero());
    EXPECT_EQ(st.banco, "Banamex");
    EXPECT_EQ(st.periodo_inicio, ymd(2026, 1, 1));
    EXPECT_EQ(st.periodo_fin, ymd(2026, 1, 31));
    EXPECT_EQ(st.fecha_corte, ymd(2026, 1, 31));
    EXPECT_EQ(st.no_cliente, "87654321");
    EXPECT_EQ(st.rfc, "TORM800101AB1");
    EXPECT_EQ(st.sucursal, "870");
    EXPECT_EQ(st.titular, "MARIA GUADALUPE TORRES RUIZ");
    ASSERT_EQ(st.cuentas.size(), 1u);
    const Account& a = st.cuentas[0];
    EXPECT_EQ(a.nombre_producto, "Cuenta Priority Plus");
    EXPECT_EQ(a.numero_cuenta, "1234567890");
    EXPECT_EQ(a.clabe, "002180012345678901");
    EXPECT_EQ(a.saldo_anterior, dec("10000.00"));
    EXPECT_EQ(a.saldo_final, dec("13500.00"));
    EXPECT_EQ(a.total_abonos, dec("5000.00"));
    EXPECT_EQ(a.total_cargos, dec("1500.00"));
    EXPECT_FALSE(a.num_abonos);
    EXPECT_FALSE(a.num_cargos);
}

// The last movement prints its amounts beside the detail line, so this layout also has to keep a
// movement open beyond its dated line.
TEST(BanamexPriority, MovementsAreReadLikeTheClassicTable) {
    const auto m = parse_priority(priority_de_enero()).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].descripcion, "DEPOSITO NOMINA EMPRESA DEL CENTRO SA");
    EXPECT_EQ(m[0].abono, dec("5000.00"));
    EXPECT_EQ(m[2].fecha, ymd(2026, 1, 20));
    EXPECT_EQ(m[2].descripcion, "PAGO SERVICIO TELMEX REF 55512345");
    EXPECT_EQ(m[2].cargo, dec("500.00"));
    EXPECT_EQ(m[2].saldo, dec("13500.00"));
}

TEST(BanamexPriority, ConvertsWithHighValidation) {
    ProcessedFile r = process_with(priority_de_enero(), fixtures::write_banamex_priority);
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
}

// A missing line counts as nothing in the sum, but when both are missing the total is absent and
// not 0.00, so that a figure that was not printed can be told from a real zero.
TEST(BanamexPriority, ChargesAreWhateverOfTheTwoWithdrawalLinesIsPrinted) {
    struct Case {
        std::optional<std::string> efectivo, otros;
        std::optional<Decimal> total;
    } cases[] = {
        {"1,000.00", "500.00", dec("1500.00")},
        {"1,000.00", std::nullopt, dec("1000.00")},
        {std::nullopt, "500.00", dec("500.00")},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        BanamexPriority e = priority_de_enero();
        e.retiros_efectivo = c.efectivo;
        e.otros_cargos = c.otros;
        EXPECT_EQ(parse_priority(e).cuentas[0].total_cargos, c.total)
            << c.efectivo.value_or("-") << " / " << c.otros.value_or("-");
    }
}

// The cut-off date falls back to the end of the period when its line is missing or impossible: 31
// April gives way to 30 April. The period is read from its start, so in 1 to 31 June the first
// date is kept and the second is absent, while with an impossible start both are. An unknown month
// such as abrill leaves everything absent. The classic layout throws on such days; this one must
// not.
TEST(BanamexPriority, PeriodAndCutOffDates) {
    struct Case {
        const char* periodo;
        const char* corte;
        std::optional<Date> inicio, fin, fecha_corte;
    } cases[] = {
        {"PERÍODO DEL 1 AL 30 DE SEPTIEMBRE DEL 2026", "Fecha de corte 30 de septiembre de 2026", ymd(2026, 9, 1),
         ymd(2026, 9, 30), ymd(2026, 9, 30)},
        {"Período Del 1 al 28 de Febrero del 2026", "Sin fecha de corte", ymd(2026, 2, 1), ymd(2026, 2, 28),
         ymd(2026, 2, 28)},
        // An impossible day stops the period where it stands; nothing fails.
        {"Período Del 1 al 31 de junio del 2026", "Fecha de corte 30 de junio de 2026", ymd(2026, 6, 1), std::nullopt,
         ymd(2026, 6, 30)},
        {"Período Del 31 al 31 de junio del 2026", "Fecha de corte 31 de junio de 2026", std::nullopt, std::nullopt,
         std::nullopt},
        {"Período Del 1 al 30 de abril del 2026", "Fecha de corte 31 de abril de 2026", ymd(2026, 4, 1),
         ymd(2026, 4, 30), ymd(2026, 4, 30)},
        {"Período Del 1 al 30 de abrill del 2026", "Sin fecha de corte", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        BanamexPriority e = priority_de_enero();
        e.periodo = c.periodo;
        e.corte = c.corte;
        Statement st;
        // st is declared beforehand because the assignment happens inside the macro and the result
        // is needed after it.
        ASSERT_NO_THROW(st = parse_priority(e)) << c.periodo;
        EXPECT_EQ(st.periodo_inicio, c.inicio) << c.periodo;
        EXPECT_EQ(st.periodo_fin, c.fin) << c.periodo;
        EXPECT_EQ(st.fecha_corte, c.fecha_corte) << c.periodo << " / " << c.corte;
    }
}

// A number before the name is dropped and repeated blanks shrink to one, so 12  ANA   PAULA RIOS
// gives ANA PAULA RIOS. When the holder does not qualify the field stays absent, whereas the
// product falls back to a fixed name.
TEST(BanamexPriority, HolderAndProductFallbacks) {
    struct Case {
        const char* titular;
        const char* producto;
        std::optional<std::string> titular_esperado;
        const char* producto_esperado;
    } cases[] = {
        {"12  ANA   PAULA RIOS", "Cuenta Priority Plus", "ANA PAULA RIOS", "Cuenta Priority Plus"},
        {"Ana Paula Rios", "Priority Plus", std::nullopt, "Cuenta Banamex"},  // small letters: no holder
        {"ANA", "Cuenta 2026", std::nullopt, "Cuenta Banamex"},                // too short; digits in the product
    };
    for (const auto& c : cases) {
        BanamexPriority e = priority_de_enero();
        e.titular = c.titular;
        e.producto = c.producto;
        Statement st = parse_priority(e);
        EXPECT_EQ(st.titular, c.titular_esperado) << c.titular;
        EXPECT_EQ(st.cuentas[0].nombre_producto, c.producto_esperado) << c.producto;
    }
}

// ---- Credit cards ----------------------------------------------------------------------------

BanamexTarjeta tarjeta_de_enero() {
    // A card owes what it owed before plus charges minus payments: 12,000.00 + 3,559.50 - 6,000.00
    // = 9,559.50. The two purchases, 1,249.00 and 2,310.50, make up the charges. The third row has
    // no second date, which the parser has to accept.
    BanamexTarjeta t;
    t.adeudo_anterior = "$12,000.00";
    t.total_cargos = "$3,559.50";
    t.total_abonos = "$6,000.00";
    t.saldo_regular = "$9,559.50";
    t.movimientos = {
        {"18-dic-2025", "19-dic-2025", "AMAZON MEXICO", "+ $1,249.00"},
        {"22-dic-2025", "22-dic-2025", "LIVERPOOL PERISUR", "+ $2,310.50"},
        {"28-dic-2025", "", "SU PAGO GRACIAS", "- $6,000.00"},
    };
    return t;
}

// The account is marked as credit, and the printed amounts lose their currency sign and commas.
// The counts of charges and payments stay absent even though the rows could be counted.
TEST(BanamexTarjeta, ReadsTheCover) {
    Statement st = parse_tarjeta(tarjeta_de_enero());
    EXPECT_EQ(st.banco, "Banamex");
    EXPECT_EQ(st.periodo_inicio, ymd(2025, 12, 16));
    EXPECT_EQ(st.periodo_fin, ymd(2026, 1, 15));
    EXPECT_EQ(st.fecha_corte, ymd(2026, 1, 15));
    EXPECT_EQ(st.rfc, "MUPL750312KJ4");
    EXPECT_EQ(st.no_cliente, "44556677");
    EXPECT_EQ(st.sucursal, "4021");
    EXPECT_EQ(st.titular, "JOSÉ LUIS MUÑOZ PÉREZ");  // margin digit gone, "Ñ" repaired
    ASSERT_EQ(st.cuentas.size(), 1u);
    const Account& a = st.cuentas[0];
    EXPECT_TRUE(a.es_credito);
    EXPECT_EQ(a.nombre_producto, "Tarjeta de crédito SIMPLICITY");
    EXPECT_EQ(a.numero_cuenta, "5256780012345678");
    EXPECT_EQ(a.clabe, "002180452567800123");
    EXPECT_EQ(a.saldo_anterior, dec("12000.00"));
    EXPECT_EQ(a.total_cargos, dec("3559.50"));
    EXPECT_EQ(a.total_abonos, dec("6000.00"));
    EXPECT_EQ(a.saldo_final, dec("9559.50"));
    EXPECT_FALSE(a.num_cargos);
    EXPECT_FALSE(a.num_abonos);
}

TEST(BanamexTarjeta, ConvertsWithHighValidation) {
    ProcessedFile r = process_with(tarjeta_de_enero(), fixtures::write_banamex_tarjeta);
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
    EXPECT_EQ(r.statement->cuentas[0].movimientos.size(), 3u);
}

// A row is a movement if it starts with a real date, has some description and ends in an amount
// with a sign; plus is a charge and minus a payment. A second word that is a real date goes to
// fecha_liq. Without a sign, or with text after the amount, the line is ignored altogether.
TEST(BanamexTarjeta, CardRows) {
    struct Case {
        BanamexTarjetaMov fila;
        bool es_movimiento;
        std::optional<Date> fecha_liq;
        const char* descripcion;
        const char* cargo;  // or abono when empty
        const char* abono;
    } cases[] = {
        {{"16-dic-2025", "18-dic-2025", "AMAZON MX", "+ $1,200.00"}, true, ymd(2025, 12, 18), "AMAZON MX", "1200.00", ""},
        {{"16-dic-2025", "18-dic-2025", "AMAZON MX", "- $1,200.00"}, true, ymd(2025, 12, 18), "AMAZON MX", "", "1200.00"},
        {{"20-DIC-2025", "", "OXXO CENTRO", "+$50.00"}, true, std::nullopt, "OXXO CENTRO", "50.00", ""},
        {{"21-dic-2025", "", "3 MSI COMPRA", "+ $300.00"}, true, std::nullopt, "3 MSI COMPRA", "300.00", ""},
        // A second word that is no real date is part of the description.
        {{"05-ene-2026", "31-feb-2026", "TIENDA", "+ $1.00"}, true, std::nullopt, "31-feb-2026 TIENDA", "1.00", ""},
        {{"22-dic-2025", "", "SIN SIGNO", "$99.00"}, false, std::nullopt, "", "", ""},
        {{"23-dic-2025", "", "", "+$100.00"}, false, std::nullopt, "", "", ""},  // only two words
        {{"31-feb-2026", "", "FECHA IMPOSIBLE", "+ $1.00"}, false, std::nullopt, "", "", ""},
        {{"05-xyz-2026", "", "MES DESCONOCIDO", "+ $1.00"}, false, std::nullopt, "", "", ""},
        {{"05-ene-2026", "", "MONTO Y TEXTO", "+ $1.00 MXN"}, false, std::nullopt, "", "", ""},
    };
    for (const auto& c : cases) {
        BanamexTarjeta t = tarjeta_de_enero();
        // The row under test replaces the three of the fixture, so an empty list means that this
        // row was refused.
        t.movimientos = {c.fila};
        const auto m = parse_tarjeta(t).cuentas[0].movimientos;
        std::string fila = c.fila.operacion + " " + c.fila.descripcion + " " + c.fila.importe;
        if (!c.es_movimiento) {
            EXPECT_TRUE(m.empty()) << fila;
            continue;
        }
        ASSERT_EQ(m.size(), 1u) << fila;
        EXPECT_EQ(m[0].fecha_liq, c.fecha_liq) << fila;
        EXPECT_EQ(m[0].descripcion, c.descripcion) << fila;
        // *c.cargo is the first character of the text, which is zero for an empty string; an empty
        // expectation therefore means that the amount has to be absent.
        EXPECT_EQ(m[0].cargo, *c.cargo ? dec(c.cargo) : std::nullopt) << fila;
        EXPECT_EQ(m[0].abono, *c.abono ? dec(c.abono) : std::nullopt) << fila;
        EXPECT_FALSE(m[0].saldo);
    }
}

// When previous debt, charges and payments are all printed, the balance is computed from them,
// 12,000.00 + 3,559.50 - 6,000.00 = 9,559.50, and the printed $1.00 is passed over. Only when the
// payments are missing is the printed regular balance used, and without that the field stays
// absent.
TEST(BanamexTarjeta, ClosingBalance) {
    struct Case {
        std::optional<std::string> total_abonos, saldo_regular;
        std::optional<Decimal> saldo_final;
    } cases[] = {
        {"$6,000.00", "$1.00", dec("9559.50")},  // derived from the three printed figures
        {std::nullopt, "$9,559.50", dec("9559.50")},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        BanamexTarjeta t = tarjeta_de_enero();
        t.total_abonos = c.total_abonos;
        t.saldo_regular = c.saldo_regular;
        EXPECT_EQ(parse_tarjeta(t).cuentas[0].saldo_final, c.saldo_final) << c.saldo_regular.value_or("-");
    }
}

// One margin digit before the name is removed, and the two characters that take the place of Ñ in
// the text are put back into one letter. A name that still holds a digit is refused, and so is the
// heading that stands near the holder.
TEST(BanamexTarjeta, HolderWindow) {
    struct Case {
        const char* folio;
        const char* titular;
        std::optional<std::string> esperado;
    } cases[] = {
        {"1", "JOSÉ LUIS MU\u00B6\u2018OZ PÉREZ", "JOSÉ LUIS MUÑOZ PÉREZ"},
        {"", "ANA PAULA RIOS", "ANA PAULA RIOS"},
        {"1 2", "ANA PAULA RIOS", std::nullopt},  // the second margin digit stays and disqualifies it
        {"", "TARJETAHABIENTE TITULAR", std::nullopt},
    };
    for (const auto& c : cases) {
        BanamexTarjeta t = tarjeta_de_enero();
        t.folio_margen = c.folio;
        t.titular = c.titular;
        EXPECT_EQ(parse_tarjeta(t).titular, c.esperado) << c.folio << " " << c.titular;
    }
}

// The start of the period survives an impossible end. With no cut-off line, the cut-off date would
// come from that end and is absent as well.
TEST(BanamexTarjeta, PeriodWithAnImpossibleEnd) {
    BanamexTarjeta t = tarjeta_de_enero();
    t.periodo = "Periodo: 16-dic-2025 al 31-feb-2026";
    t.corte = std::nullopt;
    Statement st = parse_tarjeta(t);
    EXPECT_EQ(st.periodo_inicio, ymd(2025, 12, 16));
    EXPECT_FALSE(st.periodo_fin);
    EXPECT_FALSE(st.fecha_corte);

    // Only the cut-off line is added to the same statement, which shows that it is read by itself
    // and does not need a valid period.
    t.corte = "Fecha de corte: 15-feb-2026";
    EXPECT_EQ(parse_tarjeta(t).fecha_corte, ymd(2026, 2, 15));
}

// Rows are recognised by their form, not by their place, so the dated notice becomes a fourth
// movement after the three of the table. The total has a sign and an amount but no date in front,
// and it is left out.
TEST(BanamexTarjeta, DatedLinesAnywhereAreMovementsAndTotalsAreNot) {
    BanamexTarjeta t = tarjeta_de_enero();
    t.avisos = {"03-ene-2026 PAGO DOMICILIADO PROGRAMADO - $500.00", "Total cargos + $3,559.50"};
    const auto m = parse_tarjeta(t).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[3].descripcion, "PAGO DOMICILIADO PROGRAMADO");
    EXPECT_EQ(m[3].abono, dec("500.00"));
}

TEST(BanamexTarjeta, RowsWithTwoDatesChooseTheCardLayoutWithoutItsHeading) {
    // A Priority-looking text whose lines begin with two card dates is a card statement.
    TempDir dir;
    auto path = dir.path("t.pdf");
    pdf::PdfBuilder b;
    // The page is drawn by hand so that it carries no card heading. The second line offers the
    // words and the number of a cheque account, to tempt the choice towards the other layout.
    b.page()
        .text(40, 40, "Banco Nacional de México, S.A.")
        .text(40, 60, "Número de cuenta de cheques 1234567890")
        .text(40, 80, "16-dic-2025 18-dic-2025 AMAZON MX + $10.00");
    b.save(path);
    Statement st = BanamexParser().parse(path);
    ASSERT_EQ(st.cuentas.size(), 1u);
    EXPECT_TRUE(st.cuentas[0].es_credito);
    // With no heading to read, the product keeps only its general name, and the ten digits of the
    // cheque account are not taken for the card's number.
    EXPECT_EQ(st.cuentas[0].nombre_producto, "Tarjeta de crédito");
    EXPECT_FALSE(st.cuentas[0].numero_cuenta);
    ASSERT_EQ(st.cuentas[0].movimientos.size(), 1u);
    EXPECT_EQ(st.cuentas[0].movimientos[0].cargo, dec("10.00"));
}

}  // namespace
}  // namespace quelmora
