// Santander parser: detection, doubled bold glyphs, header, account blocks, folios and totals.
#include "parsers/santander.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "pdf/text_layer.h"
#include "pipeline/process.h"
#include "support/money_text.h"
#include "support/santander_statement.h"
#include "support/temp_dir.h"
#include "support/values.h"

namespace quelmora {
namespace {

using fixtures::SantanderCuenta;
using fixtures::SantanderEstado;
using fixtures::SantanderMovimiento;
using testing::TempDir;

using testing::dec;
using testing::ymd;

// Calls the parser directly, so neither detection nor validation takes part, and a ParseError
// reaches the test unchanged.
Statement parse(const SantanderEstado& e) {
    TempDir dir;
    auto path = dir.path("santander.pdf");
    fixtures::write_santander(e, path);
    return SantanderParser().parse(path);
}

// The amounts go in the order deposit, withdrawal, balance, and nullopt leaves a column blank. The
// strings in detalle are the lines printed below the movement, which the parser joins to its
// description.
SantanderMovimiento mov(std::string fecha, std::string folio, std::string desc, std::optional<std::string> dep,
                        std::optional<std::string> ret, std::optional<std::string> saldo,
                        std::vector<std::string> detalle = {}) {
    return {std::move(fecha), std::move(folio), std::move(desc), std::move(dep), std::move(ret), std::move(saldo),
            std::move(detalle)};
}
// A line with no date or folio, which therefore cannot begin a movement. The tests use it for
// totals, balance labels and page noise inside a block.
SantanderMovimiento linea(std::string texto, std::optional<std::string> dep = std::nullopt,
                          std::optional<std::string> ret = std::nullopt) {
    return {"", "", std::move(texto), std::move(dep), std::move(ret), std::nullopt, {}};
}

// Two accounts; the first with movements, totals and continuation lines.
SantanderEstado estado_de_junio() {
    // Both accounts add up, so edit the amounts together: 10,000.00 + 12,000.00 - 299.00 -
    // 1,701.00 = 20,000.00, with withdrawals of 2,000.00, and 250,000.00 + 1,000.00 = 251,000.00.
    // The header, and the first account's title and numbers, keep the fixture's defaults.
    SantanderEstado e;
    SantanderCuenta pyme;
    pyme.saldo_anterior = "10,000.00";
    pyme.movimientos = {
        mov("03-JUN-2026", "1234567", "ABONO TRANSFERENCIA SPEI", "12,000.00", std::nullopt, "22,000.00",
            {"DE COMERCIAL DEL CENTRO SA DE CV", "CONCEPTO FACTURA 1187"}),
        mov("10-JUN-2026", "0000000", "COMISION MEMBRESIA PYME", std::nullopt, "299.00", "21,701.00"),
        mov("28-JUN-2026", "7654321", "PAGO TRANSFERENCIA SPEI", std::nullopt, "1,701.00", "20,000.00"),
    };
    pyme.total_depositos = "12,000.00";
    pyme.total_retiros = "2,000.00";
    pyme.saldo_final = "20,000.00";
    SantanderCuenta inversion;
    inversion.producto = "INVERSION CRECIENTE";
    inversion.numero = "56-78123456-0";
    inversion.clabe = "014 180 56781234560 9";
    inversion.saldo_anterior = "250,000.00";
    inversion.movimientos = {mov("30-JUN-2026", "2222222", "INTERESES GANADOS", "1,000.00", std::nullopt, "251,000.00")};
    inversion.total_depositos = "1,000.00";
    inversion.total_retiros = "0.00";
    inversion.saldo_final = "251,000.00";
    e.cuentas = {pyme, inversion};
    return e;
}

TEST(SantanderDetect, LegalNameOrGroupWithAnySpacing) {
    // The legal name needs "S.A." with its dots after "México", so "SA DE CV" is refused. The
    // group name is enough by itself. Spaces may even separate single letters.
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"Banco Santander México, S.A., Institución de Banca Múltiple", true},
        {"BANCO SANTANDER MEXICO S.A.", true},
        {"B A N C O  S A N T A N D E R\nM E X I C O ,  S . A .", true},
        {"Grupo Financiero Santander México", true},
        {"grupo   financiero\nsantander", true},
        {"BANCO SANTANDER MEXICO SA DE CV", false},
        {"BANCO SANTANDER", false},
        {"SANTANDER CONSUMO", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SantanderParser::detect(c.text), c.expected) << c.text;
}

TEST(SantanderDedupe, BoldTextReadsDoubledWithoutTheMergeAndOnceWithIt) {
    TempDir dir;
    auto path = dir.path("s.pdf");
    fixtures::write_santander(estado_de_junio(), path);
    // Returns the first word of the line holding the commission. The search text is found in both
    // modes, so that description is not doubled, while the date before it is.
    auto primera_palabra = [&](bool dedupe) {
        for (const auto& l : pdf::extract_lines(path, dedupe))
            if (l.text().find("COMISION MEMBRESIA") != std::string::npos) return l.words.at(0).text;
        // A placeholder that matches neither expected value, so a missing line fails the checks.
        return std::string("(no está)");
    };
    // Every glyph of the date appears twice: "10" reads "1100" and "JUN" reads "JJUUNN".
    EXPECT_EQ(primera_palabra(false), "1100--JJUUNN--22002266");
    EXPECT_EQ(primera_palabra(true), "10-JUN-2026");
    // The parser has to ask for the merge itself; with the doubled date the second movement could
    // not be read as 10 June.
    const auto m = SantanderParser().parse(path).cuentas.at(0).movimientos;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[1].fecha, ymd(2026, 6, 10));
}

TEST(SantanderHeader, ReadsEveryField) {
    Statement st = parse(estado_de_junio());
    EXPECT_EQ(st.banco, "Santander");
    EXPECT_EQ(st.periodo_inicio, ymd(2026, 6, 1));
    EXPECT_EQ(st.periodo_fin, ymd(2026, 6, 30));
    EXPECT_EQ(st.fecha_corte, ymd(2026, 6, 30));
    EXPECT_EQ(st.rfc, "EDN010203AB1");
    EXPECT_EQ(st.no_cliente, "12345678");
    EXPECT_EQ(st.sucursal, "0123 POLANCO CDMX");
    EXPECT_EQ(st.titular, "EMPRESA DEL NORTE SA DE CV");
}

// A date of the right shape with a known month but an impossible day is an error. An unknown
// month, or one that does not have three letters, is simply not recognised and leaves the fields
// absent. The Nu parser differs: there an impossible date is never an error.
TEST(SantanderHeader, ImpossibleOrUnknownDates) {
    SantanderEstado e;
    e.periodo = "PERIODO DEL 01-JUN-2026 AL 31-JUN-2026";
    EXPECT_THROW(parse(e), ParseError);
    // Starts again from the defaults, so the bad period above cannot cause the second exception.
    e = SantanderEstado{};
    e.corte = "FECHA DE CORTE AL 30-FEB-2026";
    EXPECT_THROW(parse(e), ParseError);
    e = SantanderEstado{};
    e.periodo = "PERIODO DEL 01-JUN-2026 AL 30-JUNIO-2026";
    e.corte = "FECHA DE CORTE AL 30-XYZ-2026";
    Statement st = parse(e);
    EXPECT_FALSE(st.periodo_inicio || st.periodo_fin || st.fecha_corte);
}

// Four letters are too few for a holder name, so the field stays absent instead of taking a stray
// fragment.
TEST(SantanderHeader, ShortTextBeforeTheClientCodeIsNoHolder) {
    SantanderEstado e;
    e.titular = "ABCD";
    EXPECT_FALSE(parse(e).titular);
}

TEST(SantanderCuentas, OneAccountPerOpeningLine) {
    Statement st = parse(estado_de_junio());
    ASSERT_EQ(st.cuentas.size(), 2u);
    const Account& a = st.cuentas[0];
    EXPECT_EQ(a.nombre_producto, "CUENTA SANTANDER PYME");
    EXPECT_EQ(a.numero_cuenta, "65-50123456-7");
    // The CLABE comes back as 18 digits without the spaces it may be printed with, as the second
    // account's "014 180 56781234560 9" shows.
    EXPECT_EQ(a.clabe, "014180655012345678");
    EXPECT_EQ(a.moneda, "MXN");
    EXPECT_EQ(a.saldo_anterior, dec("10000.00"));
    EXPECT_EQ(a.saldo_final, dec("20000.00"));
    EXPECT_EQ(a.total_abonos, dec("12000.00"));
    EXPECT_EQ(a.total_cargos, dec("2000.00"));
    // The parser reports the total amounts but leaves the number of charges and credits unset.
    EXPECT_FALSE(a.num_cargos || a.num_abonos);
    const Account& b = st.cuentas[1];
    EXPECT_EQ(b.nombre_producto, "INVERSION CRECIENTE");
    EXPECT_EQ(b.numero_cuenta, "56-78123456-0");
    EXPECT_EQ(b.clabe, "014180567812345609");
    EXPECT_EQ(b.saldo_final, dec("251000.00"));
    ASSERT_EQ(b.movimientos.size(), 1u);
}

TEST(SantanderCuentas, MovementsWithFoliosAndContinuations) {
    const auto m = parse(estado_de_junio()).cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].fecha, ymd(2026, 6, 3));
    EXPECT_EQ(m[0].referencia, "1234567");
    // The two detail lines are appended in print order, each after one space.
    EXPECT_EQ(m[0].descripcion, "ABONO TRANSFERENCIA SPEI DE COMERCIAL DEL CENTRO SA DE CV CONCEPTO FACTURA 1187");
    EXPECT_EQ(m[0].abono, dec("12000.00"));
    EXPECT_FALSE(m[0].cargo);
    EXPECT_EQ(m[0].saldo, dec("22000.00"));
    // A folio made only of zeros stands for no reference, so the field is absent rather than
    // "0000000".
    EXPECT_FALSE(m[1].referencia);  // seven zeros
    EXPECT_EQ(m[1].cargo, dec("299.00"));
    EXPECT_EQ(m[2].referencia, "7654321");
}

TEST(SantanderCuentas, ConvertsWithHighValidation) {
    TempDir dir;
    auto path = dir.path("santander.pdf");
    fixtures::write_santander(estado_de_junio(), path);
    ProcessedFile r = process_pdf(path);
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.statement->banco, "Santander");
    // Reaching 100 depends on the folios, continuation lines and totals having been read without
    // losing an amount.
    EXPECT_EQ(r.validation->score, 100) << ::testing::PrintToString(r.validation->issues());
}

TEST(SantanderCuentas, NothingBelongsToAnAccountAfterItsClosingLine) {
    SantanderEstado e = estado_de_junio();
    // Each of these lines would leave a trace if the block were still open: a fourth movement,
    // totals of 999.00 or a closing balance of 1.00.
    e.cuentas[0].tras_el_cierre = {mov("29-JUN-2026", "3333333", "FUERA DE BLOQUE", "5.00", std::nullopt, "5.00"),
                                   linea("TOTAL", "999.00", "999.00"), linea("SALDO FINAL DEL PERIODO 1.00")};
    Statement st = parse(e);
    ASSERT_EQ(st.cuentas.size(), 2u);
    EXPECT_EQ(st.cuentas[0].movimientos.size(), 3u);
    EXPECT_EQ(st.cuentas[0].total_abonos, dec("12000.00"));
    EXPECT_EQ(st.cuentas[0].saldo_final, dec("20000.00"));
    // The stray lines must not be taken as the title of the next account either.
    EXPECT_EQ(st.cuentas[1].nombre_producto, "INVERSION CRECIENTE");
}

TEST(SantanderCuentas, TitleLines) {
    // A leading dot and repeated spaces are cleaned away, but a final colon, dot or digit means
    // the line is no title, and neither is "SALDO PROMEDIO". The account still opens then, with
    // the generic name and without number or CLABE, since those are read only along with a title.
    struct Case {
        const char* producto;
        const char* nombre;
        bool con_numero;
    } cases[] = {
        {"CUENTA SANTANDER PYME", "CUENTA SANTANDER PYME", true},
        {". CUENTA   SANTANDER PYME", "CUENTA SANTANDER PYME", true},
        {"CUENTA SANTANDER PYME:", "Cuenta Santander", false},
        {"CUENTA SANTANDER PYME.", "Cuenta Santander", false},
        {"SALDO PROMEDIO", "Cuenta Santander", false},
        {"CUENTA PYME 2", "Cuenta Santander", false},  // the text must end in a capital
        {"", "Cuenta Santander", false},
    };
    for (const auto& c : cases) {
        SantanderEstado e;
        e.cuentas[0].producto = c.producto;
        Statement st = parse(e);
        ASSERT_EQ(st.cuentas.size(), 1u) << c.producto;
        EXPECT_EQ(st.cuentas[0].nombre_producto, c.nombre) << c.producto;
        EXPECT_EQ(st.cuentas[0].numero_cuenta.has_value(), c.con_numero) << c.producto;
        EXPECT_EQ(st.cuentas[0].clabe.has_value(), c.con_numero) << c.producto;
    }
}

TEST(SantanderCuentas, OpeningLinesInsideABlock) {
    SantanderEstado e = estado_de_junio();
    auto& movs = e.cuentas[0].movimientos;
    // Placed after the first movement, where opening an account by mistake would split the block.
    movs.insert(movs.begin() + 1, linea("SALDO FINAL DEL PERIODO ANTERIOR"));
    Statement st = parse(e);
    ASSERT_EQ(st.cuentas.size(), 2u);  // a bare label neither opens nor closes
    EXPECT_EQ(st.cuentas[0].movimientos.size(), 3u);
    EXPECT_EQ(st.cuentas[0].saldo_final, dec("20000.00"));

    e = estado_de_junio();
    // With an amount the same label does open an account. The first one ends there with one
    // movement and no closing balance; the new one starts at 5,000.00 and takes the other two
    // movements and the 20,000.00. The path is written out from e again because the assignment
    // above may have replaced the element that movs referred to.
    e.cuentas[0].movimientos.insert(e.cuentas[0].movimientos.begin() + 1,
                                    linea("SALDO FINAL DEL PERIODO ANTERIOR 5,000.00"));
    st = parse(e);
    ASSERT_EQ(st.cuentas.size(), 3u);
    EXPECT_EQ(st.cuentas[0].movimientos.size(), 1u);
    EXPECT_FALSE(st.cuentas[0].saldo_final);
    // No new title was printed in between, so the last one seen, with its number, is used again.
    EXPECT_EQ(st.cuentas[1].nombre_producto, "CUENTA SANTANDER PYME");  // the same pending title
    EXPECT_EQ(st.cuentas[1].numero_cuenta, "65-50123456-7");
    EXPECT_EQ(st.cuentas[1].saldo_anterior, dec("5000.00"));
    EXPECT_EQ(st.cuentas[1].movimientos.size(), 2u);
    EXPECT_EQ(st.cuentas[1].saldo_final, dec("20000.00"));
}

// Balances that do not read as one amount are left absent; the lines still open and close.
TEST(SantanderCuentas, UnreadableBalancesAreAbsent) {
    SantanderEstado e = estado_de_junio();
    e.cuentas[0].saldo_anterior = "10,000.00 20.00";  // two amounts
    e.cuentas[0].saldo_final = "";                   // the bare label
    Statement st = parse(e);
    // Two accounts with all their movements show that a line can do its work as a boundary even
    // when its amount is unusable.
    ASSERT_EQ(st.cuentas.size(), 2u);
    EXPECT_FALSE(st.cuentas[0].saldo_anterior);
    EXPECT_FALSE(st.cuentas[0].saldo_final);
    EXPECT_EQ(st.cuentas[0].movimientos.size(), 3u);
    EXPECT_EQ(st.cuentas[1].nombre_producto, "INVERSION CRECIENTE");
}

TEST(SantanderCuentas, FolioAfterTheDate) {
    // Exactly seven digits right after the date form the folio, whether a space separates them or
    // not. Further digits go to the description: "05-JUN-20261234567890" gives folio 1234567 and
    // "890 PAGO". Six digits, or letters before the digits, give no folio, and everything stays in
    // the description.
    struct Case {
        const char* fecha;
        const char* folio;
        std::optional<std::string> referencia;
        const char* descripcion;
    } cases[] = {
        {"05-JUN-20261234567", "", "1234567", "PAGO"},
        {"05-JUN-20260000000", "", std::nullopt, "PAGO"},
        {"05-JUN-20261234567890", "", "1234567", "890 PAGO"},
        {"05-JUN-2026", "7654321", "7654321", "PAGO"},
        {"05-JUN-2026", "76543210", "7654321", "0 PAGO"},
        {"05-JUN-2026", "765432", std::nullopt, "765432 PAGO"},
        {"05-JUN-2026AB", "7654321", std::nullopt, "AB 7654321 PAGO"},
    };
    for (const auto& c : cases) {
        SantanderEstado e;
        // No balance is given, which shows that a movement is accepted with its amount alone.
        e.cuentas[0].movimientos = {mov(c.fecha, c.folio, "PAGO", std::nullopt, "1.00", std::nullopt)};
        auto m = parse(e).cuentas.at(0).movimientos;
        ASSERT_EQ(m.size(), 1u) << c.fecha << " " << c.folio;
        EXPECT_EQ(m[0].referencia, c.referencia) << c.fecha << " " << c.folio;
        EXPECT_EQ(m[0].descripcion, c.descripcion) << c.fecha << " " << c.folio;
        EXPECT_EQ(m[0].fecha, ymd(2026, 6, 5));
    }
}

TEST(SantanderCuentas, TotalsLines) {
    SantanderEstado e;
    auto& c = e.cuentas[0];
    // A totals line printed among the movements, ahead of the block's own totals line.
    c.movimientos = {linea("TOTAL", "100.00", "50.00")};
    c.total_depositos = "100.00";  // a later totals line with only the deposit column
    Statement st = parse(e);
    EXPECT_EQ(st.cuentas[0].total_abonos, dec("100.00"));
    // The later line replaces the earlier one as a whole. The 50.00 is not carried over, because
    // the last line has no withdrawal figure.
    EXPECT_FALSE(st.cuentas[0].total_cargos);

    // With the later line gone, the earlier one counts, with both its figures.
    c.total_depositos = std::nullopt;
    st = parse(e);
    EXPECT_EQ(st.cuentas[0].total_abonos, dec("100.00"));
    EXPECT_EQ(st.cuentas[0].total_cargos, dec("50.00"));
}

TEST(SantanderCuentas, AmountsWithSignsAndNoiseWords) {
    SantanderEstado e;
    // The currency sign and the bullet (the three escaped bytes) are stripped from the amounts.
    // The literal is split after the escape because a hexadecimal escape takes in every hex digit
    // that follows, and the "11" of the amount would become part of it. Noise words inside a
    // movement's own line are kept; only a separate page line is discarded.
    e.cuentas[0].movimientos = {
        mov("05-JUN-2026", "1111111", "DEPOSITO", "$1,000.00", std::nullopt, "\xE2\x80\xA2" "11,000.00"),
        mov("06-JUN-2026", "2222222", "PAGO BANCO SANTANDER PAGINA WEB", std::nullopt, "10.00", "10,990.00"),
        linea("ESTADO DE CUENTA PAGINA 2"),  // page noise: no continuation
    };
    auto m = parse(e).cuentas.at(0).movimientos;
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].abono, dec("1000.00"));
    EXPECT_EQ(m[0].saldo, dec("11000.00"));
    EXPECT_EQ(m[0].descripcion, "DEPOSITO");
    EXPECT_EQ(m[1].cargo, dec("10.00"));
    EXPECT_EQ(m[1].descripcion, "PAGO BANCO SANTANDER PAGINA WEB");
}

TEST(SantanderCuentas, WithoutColumnHeaderOnlyBalances) {
    SantanderEstado e = estado_de_junio();
    // The column headings are what tells deposits from withdrawals. Without them the parser
    // reports no movements and no totals, while the balances, which stand beside their own labels,
    // are still read.
    for (auto& c : e.cuentas) c.encabezado = false;
    Statement st = parse(e);
    ASSERT_EQ(st.cuentas.size(), 2u);
    for (const auto& c : st.cuentas) {
        EXPECT_TRUE(c.movimientos.empty());
        EXPECT_FALSE(c.total_abonos || c.total_cargos);
        EXPECT_TRUE(c.saldo_anterior && c.saldo_final);
    }
}

TEST(SantanderCuentas, DollarCurrencyWithinTheFirstEightyLines) {
    SantanderEstado e;
    e.moneda = "MONEDA: DOLARES AMERICANOS";
    EXPECT_EQ(parse(e).cuentas.at(0).moneda, "USD");

    // A currency notice printed as the 80th or the 81st line of the document.
    auto con_marca = [](int relleno) {
        // Puts the given number of filler notices before the currency notice, moving it down one
        // line for each.
        SantanderEstado e;
        for (int i = 0; i < relleno; ++i) e.avisos.push_back("AVISO " + std::to_string(i));
        e.avisos.push_back("MONEDA DOLAR");
        return e;
    };
    TempDir dir;
    auto path = dir.path("base.pdf");
    fixtures::write_santander(con_marca(0), path);
    // Finds where the notice falls without filler, with glyphs merged as the parser reads them, so
    // the test does not depend on how many lines the fixture prints above it.
    auto lines = pdf::extract_lines(path, true);
    int indice = -1;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].text() == "MONEDA DOLAR") indice = int(i);
    ASSERT_GE(indice, 0);
    // Keeps both filler counts below positive; a smaller count could not move the notice to the
    // limit.
    ASSERT_LT(indice, 79);
    // The position is zero-based: 79 - indice fillers put the notice at index 79, the 80th line,
    // and one more makes it the 81st. With indice at 5 that would be 74 and 75 fillers.
    EXPECT_EQ(parse(con_marca(79 - indice)).cuentas.at(0).moneda, "USD");
    EXPECT_EQ(parse(con_marca(80 - indice)).cuentas.at(0).moneda, "MXN");
}

TEST(SantanderCuentas, MovementsOverSeveralPages) {
    SantanderEstado e = estado_de_junio();
    auto& c = e.cuentas[0];
    // Only the first account is rebuilt; the second stays behind it to show that the block still
    // closes properly after the page breaks.
    c.movimientos.clear();
    Decimal saldo = Decimal::from_string("10000.00"), suma;
    for (int i = 0; i < 40; ++i) {
        // The amount changes with each row and the text is numbered, since the dates and folios
        // are all the same.
        Decimal imp(1000 + i, 2);
        saldo += imp, suma += imp;
        c.movimientos.push_back(mov("15-JUN-2026", "1000000", "DEPOSITO " + std::to_string(i), fixtures::con_comas(imp),
                                    std::nullopt, fixtures::con_comas(saldo), {"DETALLE " + std::to_string(i)}));
    }
    // The totals and the closing balance come from the same running sums as the rows, so they hold
    // if the number of rows changes.
    c.total_depositos = fixtures::con_comas(suma);
    c.total_retiros = "0.00";
    c.saldo_final = fixtures::con_comas(saldo);
    e.fin_de_pagina = 400;
    Statement st = parse(e);
    ASSERT_EQ(st.cuentas.size(), 2u);
    const auto& m = st.cuentas[0].movimientos;
    ASSERT_EQ(m.size(), 40u);
    // Each description must end in its own detail line, so a page break between a movement and its
    // continuation may neither lose the detail nor add header text to it.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(m[std::size_t(i)].descripcion, "DEPOSITO " + std::to_string(i) + " DETALLE " + std::to_string(i));
    EXPECT_EQ(st.cuentas[0].total_abonos, dec(fixtures::con_comas(suma).c_str()) );
}

}  // namespace
}  // namespace quelmora
