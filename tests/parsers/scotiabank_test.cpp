/*
 * Drives ScotiabankParser from recognising the bank in plain text to the movements of a parsed
 * PDF. The account tests fill a ScotiaCuenta, let the fixture writer turn it into a PDF in a
 * temporary directory and compare the parsed Statement with fixed values. The geometry tests place
 * words at exact coordinates instead, because they probe limits a point or two wide. There the
 * drawing has to be finished before the builder is saved, since the parser reads the saved file.
 */
#include "parsers/scotiabank.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/errors.h"
#include "parsers/base.h"
#include "pdf/builder/pdf_builder.h"
#include "pipeline/process.h"
#include "support/scotiabank_statement.h"
#include "support/temp_dir.h"
#include "support/values.h"

namespace quelmora {
namespace {

using fixtures::ScotiaCuenta;
using fixtures::ScotiaMovimiento;
using testing::TempDir;

using testing::dec;
using testing::ymd;

// Expectations built on this round trip cover the fixture writer and the parser together.
// Exceptions from parse() pass through to the caller, which the tests for impossible header dates
// rely on.
Statement parse_cuenta(const ScotiaCuenta& c) {
    TempDir dir;
    auto path = dir.path("scotia.pdf");
    fixtures::write_scotia_cuenta(c, path);
    return ScotiabankParser().parse(path);
}

// The bare name "Scotiabank" must not match, since other banks' statements can mention it in a
// transfer. Case, blanks and line breaks are ignored, so "SCOTIA BANK\nINVER LAT" still counts as
// the full name, while "scotiabank.com" lacks the rest of the domain.
TEST(ScotiabankDetect, BankNameOrWebDomainWithoutRegardToBlanks) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"Scotiabank Inverlat, S.A.", true},
        {"SCOTIA BANK\nINVER LAT", true},
        {"Consulte www.scotiabank.com.mx", true},
        {"WWW.SCOTIABANK.COM. MX", true},
        {"Scotiabank", false},
        {"scotiabank.com", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ScotiabankParser::detect(c.text), c.expected) << c.text;
}

TEST(ScotiabankDetect, DomainIsASettingOfTheEnvironment) {
    ::setenv(ScotiabankParser::kHostEnv, "estados.banco-ejemplo.mx", 1);
    // The variable is set after earlier tests may already have called detect(), so its value has
    // to be read on each call and not cached.
    EXPECT_TRUE(ScotiabankParser::detect("visite ESTADOS.BANCO-EJEMPLO.MX"));
    // The configured domain replaces the built-in one; it is not an additional match.
    EXPECT_FALSE(ScotiabankParser::detect("www.scotiabank.com.mx"));
    ::setenv(ScotiabankParser::kHostEnv, "  ", 1);
    // Blanks don't count in matching, so a host of two spaces would shrink to an empty string, and
    // an empty string is found in any text. A blank setting must therefore match nothing.
    EXPECT_FALSE(ScotiabankParser::detect("cualquier texto sin la firma"));
    ::unsetenv(ScotiabankParser::kHostEnv);
    // The environment belongs to the whole process, so the variable has to be removed again or
    // later detection tests would look for the wrong domain.
    EXPECT_TRUE(ScotiabankParser::detect("www.scotiabank.com.mx"));
}

TEST(ScotiabankDetect, EarlierIssuersInTheRegistryWin) {
    // Padding that takes the short samples over the minimum length for a text layer; without it
    // the choice of parser could fail before any bank is looked at.
    const std::string relleno = " texto de relleno para superar el umbral de capa de texto ";
    auto elegido = [&](const std::string& t) { return std::string(get_parser_for_text(t + relleno)->name()); };
    EXPECT_EQ(elegido("Scotiabank Inverlat"), "Scotiabank");
    // A BBVA statement that mentions a transfer to Scotiabank stays with BBVA.
    EXPECT_EQ(elegido("GRUPO FINANCIERO BBVA MEXICO SPEI ENVIADO SCOTIABANK INVERLAT"), "BBVA");
}

// The figures balance and must be changed together: 10,000.00 + 15,000.00 + 5.00 - 5,250.50 -
// 100.00 - 16.00 = 19,638.50. The balance of each row also follows from the one before, for
// example 25,000.00 - 5,250.50 = 19,749.50. The test that expects a validation score of 100 uses
// this account.
ScotiaCuenta cuenta_de_junio() {
    ScotiaCuenta c;
    c.saldo_inicial = "10,000.00";
    c.depositos = "15,000.00";
    c.intereses = "5.00";
    c.retiros = "5,250.50";
    c.comisiones = "100.00";
    c.impuestos = "16.00";
    c.saldo_final = "19,638.50";
    // Each row gives day, month, concept, reference, deposit, withdrawal, balance and detail
    // lines. The trailing true on the second row prints its amounts one line lower.
    c.movimientos = {
        {"02", "JUN", "TRANSF INTERBANCARIA SPEI", "0048291", "15,000.00", std::nullopt, "25,000.00",
         {"CLIENTE UNO SA DE CV", "CONCEPTO PAGO FACTURA 118"}},
        {"05", "JUN", "PAGO A TERCEROS", std::nullopt, std::nullopt, "5,250.50", "19,749.50", {"PROVEEDOR DOS"}, true},
        {"30", "JUN", "COMISION MANEJO DE CUENTA", std::nullopt, std::nullopt, "100.00", "19,649.50", {}},
        {"30", "JUN", "IVA COMISION", std::nullopt, std::nullopt, "16.00", "19,633.50", {}},
        {"30", "JUN", "INTERESES GANADOS", std::nullopt, "5.00", std::nullopt, "19,638.50", {}},
    };
    return c;
}

// The same account is printed twice, with the header labels spaced and run together, and both must
// give identical fields. Values that cuenta_de_junio() doesn't set, such as the RFC and the CLABE,
// come from the defaults of ScotiaCuenta.
TEST(ScotiabankCuenta, HeaderLabelsWithOrWithoutBlanks) {
    for (bool juntas : {false, true}) {
        ScotiaCuenta c = cuenta_de_junio();
        c.etiquetas_juntas = juntas;
        Statement st = parse_cuenta(c);
        SCOPED_TRACE(juntas ? "juntas" : "con blancos");
        EXPECT_EQ(st.banco, "Scotiabank");
        EXPECT_EQ(st.periodo_inicio, ymd(2026, 6, 1));
        EXPECT_EQ(st.periodo_fin, ymd(2026, 6, 30));
        EXPECT_EQ(st.fecha_corte, ymd(2026, 6, 30));
        EXPECT_EQ(st.rfc, "CSU010203AB1");
        EXPECT_EQ(st.sucursal, "0123 POLANCO CDMX");
        EXPECT_EQ(st.titular, "COMERCIALIZADORA DEL SURESTE SA DE CV");
        EXPECT_FALSE(st.no_cliente);
        ASSERT_EQ(st.cuentas.size(), 1u);
        const Account& a = st.cuentas[0];
        EXPECT_EQ(a.nombre_producto, "Cuenta Única PyME");
        EXPECT_EQ(a.numero_cuenta, "01234567890");
        EXPECT_EQ(a.clabe, "044180012345678901");
        EXPECT_EQ(a.moneda, "MXN");
        EXPECT_EQ(a.saldo_anterior, dec("10000.00"));
        EXPECT_EQ(a.saldo_final, dec("19638.50"));
        // Interest counts as a credit: 15,000.00 + 5.00. The charges below add commissions and
        // taxes to the withdrawals: 5,250.50 + 100.00 + 16.00 = 5,366.50.
        EXPECT_EQ(a.total_abonos, dec("15005.00"));
        EXPECT_EQ(a.total_cargos, dec("5366.50"));
    }
}


// Deposits and withdrawals are the main figures; interest, commissions and taxes are only added to
// them. A missing extra counts as zero, so 50.00 + 10.00 + 1.60 gives 61.60. A missing main figure
// leaves the total empty, because 5.00 of interest alone would pass for a complete total.
TEST(ScotiabankCuenta, TotalsNeedTheirMainFigure) {
    struct Case {
        std::optional<std::string> depositos, intereses, retiros, comisiones, impuestos;
        std::optional<Decimal> abonos, cargos;
    } cases[] = {
        {"100.00", "5.00", "50.00", std::nullopt, std::nullopt, dec("105.00"), dec("50.00")},
        {"100.00", std::nullopt, "50.00", "10.00", "1.60", dec("100.00"), dec("61.60")},
        {std::nullopt, "5.00", std::nullopt, "10.00", "1.60", std::nullopt, std::nullopt},
    };
    for (const auto& k : cases) {
        ScotiaCuenta c;
        c.depositos = k.depositos;
        c.intereses = k.intereses;
        c.retiros = k.retiros;
        c.comisiones = k.comisiones;
        c.impuestos = k.impuestos;
        const Account a = parse_cuenta(c).cuentas[0];
        EXPECT_EQ(a.total_abonos, k.abonos) << k.depositos.value_or("-");
        EXPECT_EQ(a.total_cargos, k.cargos) << k.retiros.value_or("-");
    }
}

// Anything other than the word for dollars falls back to MXN, and that includes the code "USD".
// Case doesn't matter.
TEST(ScotiabankCuenta, CurrencyIsDollarsOnlyForTheDollarWord) {
    struct Case {
        const char* moneda;
        const char* esperada;
    } cases[] = {{"DOLARES AMERICANOS", "USD"}, {"Dolares", "USD"}, {"PESOS", "MXN"}, {"USD", "MXN"}};
    for (const auto& k : cases) {
        ScotiaCuenta c;
        c.moneda = k.moneda;
        EXPECT_EQ(parse_cuenta(c).cuentas[0].moneda, k.esperada) << k.moneda;
    }
}

// Detail lines are joined to the concept with single blanks, and the reference is taken out of the
// description.
TEST(ScotiabankCuenta, MovementsWithDetailLinesReferencesAndAmountsBelow) {
    const auto m = parse_cuenta(cuenta_de_junio()).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].fecha, ymd(2026, 6, 2));
    EXPECT_EQ(m[0].descripcion, "TRANSF INTERBANCARIA SPEI CLIENTE UNO SA DE CV CONCEPTO PAGO FACTURA 118");
    EXPECT_EQ(m[0].referencia, "0048291");
    EXPECT_EQ(m[0].abono, dec("15000.00"));
    EXPECT_FALSE(m[0].cargo);
    EXPECT_EQ(m[0].saldo, dec("25000.00"));
    // Amounts printed on the line below the anchor still belong to it.
    EXPECT_EQ(m[1].descripcion, "PAGO A TERCEROS PROVEEDOR DOS");
    EXPECT_EQ(m[1].cargo, dec("5250.50"));
    EXPECT_EQ(m[1].saldo, dec("19749.50"));
    EXPECT_FALSE(m[1].referencia);
    EXPECT_EQ(m[4].abono, dec("5.00"));
}

TEST(ScotiabankCuenta, ConvertsWithHighValidation) {
    TempDir dir;
    auto path = dir.path("scotia.pdf");
    fixtures::write_scotia_cuenta(cuenta_de_junio(), path);
    ProcessedFile r = process_pdf(path);
    // Stops here on failure, because the next lines dereference the statement and the validation.
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.statement->banco, "Scotiabank");
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
}

// Five movements against a limit of four force a second page. The full descriptions show that no
// footer or header text was joined to the first two rows.
TEST(ScotiabankCuenta, TableContinuesAfterTheFooterOnTheNextPage) {
    ScotiaCuenta c = cuenta_de_junio();
    c.filas_por_pagina = 4;  // the footer closes the table, the next page's header opens it
    const auto m = parse_cuenta(c).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].descripcion, "TRANSF INTERBANCARIA SPEI CLIENTE UNO SA DE CV CONCEPTO PAGO FACTURA 118");
    EXPECT_EQ(m[1].descripcion, "PAGO A TERCEROS PROVEEDOR DOS");
    EXPECT_EQ(m[1].cargo, dec("5250.50"));
}

TEST(ScotiabankCuenta, EndKeywordsCloseTheTableUntilTheNextHeader) {
    // Carries a withdrawal on purpose: a row without a deposit or withdrawal is dropped anyway, so
    // its absence would prove nothing about the closed table.
    const ScotiaMovimiento tardio{"30", "JUN", "NO ES UN MOVIMIENTO", std::nullopt, std::nullopt, "1.00", std::nullopt, {}};
    for (const char* fin : {"LASTASASDEINTERES", "Totaldecomisiones cobradas", "SelloDigital:abc", "CadenaOriginal||",
                            "Deconformidad con la ley", "ENELCASODEENVIO", "CoDiESUNAMARCAREGISTRADA",
                            "Advertencias"}) {
        ScotiaCuenta c = cuenta_de_junio();
        c.fin_tabla = fin;
        c.despues_del_fin = {tardio};
        const auto m = parse_cuenta(c).cuentas[0].movimientos;
        ASSERT_EQ(m.size(), 5u) << fin;
        // The last description must also stay free of the closing line, which could otherwise be
        // read as one more detail line.
        EXPECT_EQ(m[4].descripcion, "INTERESES GANADOS") << fin;
    }
}

// Rows print no year. December goes back to 2025 when the period ends in January 2026, but stays
// in 2026 for a June period, so the month alone doesn't decide. The row of 20 January lies after
// the period's end on the 14th and is still kept.
TEST(ScotiabankCuenta, DecemberRowsOfAJanuaryPeriodBelongToThePreviousYear) {
    struct Case {
        const char* periodo;
        const char* mes;
        Date esperada;
    } cases[] = {
        {"15-DIC-25/14-ENE-26", "DIC", ymd(2025, 12, 20)},
        {"15-DIC-25/14-ENE-26", "ENE", ymd(2026, 1, 20)},
        {"01-JUN-26/30-JUN-26", "DIC", ymd(2026, 12, 20)},
    };
    for (const auto& k : cases) {
        ScotiaCuenta c;
        c.periodo = k.periodo;
        c.movimientos = {{"20", k.mes, "MOVIMIENTO", std::nullopt, "1.00", std::nullopt, std::nullopt, {}}};
        const auto m = parse_cuenta(c).cuentas[0].movimientos;
        ASSERT_EQ(m.size(), 1u) << k.periodo << " " << k.mes;
        EXPECT_EQ(m[0].fecha, k.esperada) << k.periodo << " " << k.mes;
    }
}

TEST(ScotiabankCuenta, ImpossibleHeaderDatesFailTheParse) {
    ScotiaCuenta c;
    c.periodo = "01-FEB-26/30-FEB-26";
    EXPECT_THROW(parse_cuenta(c), ParseError);
    // Resets the period, so that the second exception can come only from the cut-off date.
    c = ScotiaCuenta{};
    c.fecha_corte = "31-ABR-26";
    EXPECT_THROW(parse_cuenta(c), ParseError);
}

// A one-page statement drawn by hand, for the geometry rules.
class ScotiabankGeometry : public ::testing::Test {
protected:
    pdf::PdfBuilder b;
    // Refers to a page obtained from b, so b has to be declared first: members are initialised in
    // order of declaration.
    pdf::PageBuilder& p = b.page();
    pdf::TextStyle body{"Helvetica", 8};
    TempDir dir;
    // Expected right edges of the amounts, 21 points to the right of where each column label ends.
    // Tolerances in the tests are measured from here.
    static constexpr double kDep = fixtures::kScotiaDepositoX1 + 21;
    static constexpr double kRet = fixtures::kScotiaRetiroX1 + 21;
    static constexpr double kSal = fixtures::kScotiaSaldoX1 + 21;

    // The period supplies the year for the rows, and the column labels at height 120 open the
    // table, so tests draw their rows below that height.
    void SetUp() override {
        p.text(40, 20, "Scotiabank Inverlat", body);
        p.text(330, 40, "Periodo 01-JUN-26/30-JUN-26", body);
        p.text(40, 120, "Fecha", body).text(90, 120, "Concepto", body);
        p.text_right(fixtures::kScotiaDepositoX1, 120, "Depósitos", body);
        p.text_right(fixtures::kScotiaRetiroX1, 120, "Retiros", body);
        p.text_right(fixtures::kScotiaSaldoX1, 120, "Saldo", body);
    }
    // Draws the start of a row dated 03 JUN, with the day's left edge at x; the description begins
    // 40 points further right.
    void anchor(double x, double top, const std::string& desc) {
        p.text(x, top, "03", body).text(x + 14, top, "JUN", body).text(x + 40, top, desc, body);
    }
    // Saves the page as drawn so far, so call it after the last text of a test.
    std::vector<Transaction> parse() {
        auto path = dir.path("g.pdf");
        b.save(path);
        return ScotiabankParser().parse(path).cuentas[0].movimientos;
    }
};

// A date starting at 80 opens a movement and one at 81 doesn't. The line at 81 is lost whole, so
// neither DOS nor its 2.00 reaches the result. Continuations are taken up to 380. The dots in
// "SIGUE." and "FUERA." keep those words from qualifying as references, which leaves position to
// decide.
TEST_F(ScotiabankGeometry, AnchorMarginAndContinuationWindow) {
    anchor(80, 140, "UNO");
    p.text_right(kRet, 140, "1.00", body);
    anchor(81, 160, "DOS");  // neither anchor nor continuation
    p.text_right(kRet, 160, "2.00", body);
    p.text(380, 180, "SIGUE.", body);  // continuation at the right limit
    p.text(381, 200, "FUERA.", body);  // past it
    auto m = parse();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].descripcion, "UNO SIGUE.");
    EXPECT_EQ(m[0].cargo, dec("1.00"));
}

TEST_F(ScotiabankGeometry, ImpossibleDateIsNoAnchorAndLaterDetailJoinsTheOpenMovement) {
    anchor(40, 140, "UNO");
    p.text_right(kRet, 140, "1.00", body);
    // 31 June doesn't exist, so this line opens nothing, and its text and amount are discarded. It
    // doesn't close UNO either, which is why DETALLE still lands there.
    p.text(40, 160, "31", body).text(54, 160, "JUN", body).text(80, 160, "NO EXISTE", body);
    p.text_right(kRet, 160, "2.00", body);
    p.text(90, 180, "DETALLE", body);
    auto m = parse();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].fecha, ymd(2026, 6, 3));
    EXPECT_EQ(m[0].descripcion, "UNO DETALLE");
    EXPECT_EQ(m[0].cargo, dec("1.00"));
}

TEST_F(ScotiabankGeometry, AmountsGoToTheNearestExpectedPlaceWithinFortyPoints) {
    anchor(40, 140, "RETIRO");
    p.text_right(kRet, 140, "10.00", body);
    anchor(40, 160, "LEJOS");
    p.text_right(kDep - 41, 160, "20.00", body);  // 41 left of the deposit place: description
    // Gives LEJOS a real deposit; without one the movement would be dropped and its description
    // couldn't be checked.
    p.text_right(kDep, 160, "2.00", body);
    anchor(40, 180, "CERCA");
    p.text_right(kDep - 39, 180, "30.00", body);
    auto m = parse();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].cargo, dec("10.00"));
    EXPECT_FALSE(m[0].abono);
    EXPECT_EQ(m[1].descripcion, "LEJOS 20.00");
    EXPECT_EQ(m[1].abono, dec("2.00"));
    EXPECT_EQ(m[2].abono, dec("30.00"));
    EXPECT_EQ(m[2].descripcion, "CERCA");
}

// The first amount in a column wins. The later 99.99 neither overwrites the 10.00 nor spills into
// the description.
TEST_F(ScotiabankGeometry, SecondAmountOfAFilledFieldIsDropped) {
    anchor(40, 140, "DOBLE");
    p.text_right(kRet, 140, "10.00", body).text_right(kSal, 140, "90.00", body);
    p.text(90, 152, "DETALLE", body).text_right(kRet, 152, "99.99", body);
    auto m = parse();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].cargo, dec("10.00"));
    EXPECT_EQ(m[0].saldo, dec("90.00"));
    EXPECT_EQ(m[0].descripcion, "DOBLE DETALLE");
}

// Slash and underscore are allowed in a reference, hyphen and dot are not. AB starts one point too
// far left, and OTRA comes after the reference is already found, so both stay in the description,
// as do the refused REF-1 and F.2.
TEST_F(ScotiabankGeometry, ReferenceIsTheFirstPlainWordFrom240Points) {
    anchor(40, 140, "PAGO");
    p.text(239, 140, "AB", body).text(260, 140, "AB/12_3", body).text(320, 140, "OTRA", body);
    p.text_right(kDep, 140, "5.00", body);
    anchor(40, 160, "SPEI");
    p.text(260, 160, "REF-1", body).text(300, 160, "F.2", body).text(340, 160, "BUENA", body);
    p.text_right(kDep, 160, "6.00", body);
    auto m = parse();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].referencia, "AB/12_3");
    EXPECT_EQ(m[0].descripcion, "PAGO AB OTRA");
    EXPECT_EQ(m[1].referencia, "BUENA");
    EXPECT_EQ(m[1].descripcion, "SPEI REF-1 F.2");
}

// Name and cut-off date share one printed line. The leading 7 is dropped as well as the right-hand
// label.
TEST_F(ScotiabankGeometry, HolderLineIsCutAtTheRightColumnLabel) {
    p.text(40, 60, "7 INDUSTRIAS DEL GOLFO SA", body).text(330, 60, "Fechadecorte 30-JUN-26", body);
    anchor(40, 140, "X");
    p.text_right(kDep, 140, "1.00", body);
    // Saved and parsed here because the fixture's parse() returns movements and not the holder.
    auto path = dir.path("t.pdf");
    b.save(path);
    EXPECT_EQ(ScotiabankParser().parse(path).titular, "INDUSTRIAS DEL GOLFO SA");
}

// The first product line that qualifies wins; a later "Estado de Cuenta" line
// only counts when no earlier one gave a product.
TEST(ScotiabankProducto, RunTogetherLabelNeedsABlankBeforeTheName) {
    // SEGUNDO stands for the fallback line: it shows up when the first line yields no name, either
    // because no blank follows the run-together label or because nothing follows it. Repeated
    // blanks inside a name collapse to one.
    struct Case {
        const char* linea;
        const char* producto;
    } cases[] = {
        {"EstadodeCuenta Cuenta   Única PyME", "Cuenta Única PyME"},
        {"Estado de Cuenta Scotia Empresarial", "Scotia Empresarial"},
        {"EstadodeCuentaEmpresarial", "SEGUNDO"},
        {"EstadodeCuenta", "SEGUNDO"},
    };
    for (const auto& k : cases) {
        pdf::PdfBuilder b;
        b.page().text(40, 40, "Scotiabank Inverlat").text(40, 60, k.linea).text(40, 80, "Estado de Cuenta SEGUNDO");
        TempDir dir;
        auto path = dir.path("p.pdf");
        b.save(path);
        // These pages have no movement table, yet an account is still expected to carry the
        // product name.
        EXPECT_EQ(ScotiabankParser().parse(path).cuentas[0].nombre_producto, k.producto) << k.linea;
    }
}

// A balance alone doesn't make a movement; it needs a deposit or a withdrawal.
TEST_F(ScotiabankGeometry, MovementsWithoutAmountsAreDropped) {
    anchor(40, 140, "SIN IMPORTE");
    p.text_right(kSal, 140, "50.00", body);
    auto m = parse();
    EXPECT_TRUE(m.empty());
}

}  // namespace
}  // namespace quelmora
