// BBVA account and card statements drawn with the fixture builder.
#include "support/bbva_statement.h"

#include "pdf/builder/pdf_builder.h"

namespace quelmora::fixtures {
namespace {

using pdf::PageBuilder;
using pdf::PdfBuilder;
using pdf::TextStyle;

// Draws BBVA account and card statements. The account writer prints a fixed first page and then
// flows the movements through the fila lambda, which hands out line positions and opens a page
// with a repeated header when a block does not fit. The lambdas share the page pointer, the
// position and the line count by reference, so a page change is seen by whatever reads p
// afterwards. The card writer uses one page and needs none of this.
const TextStyle kBody{"Helvetica", 8};
const TextStyle kBold{"Helvetica-Bold", 8};
const TextStyle kSmall{"Helvetica", 6};
const TextStyle kTitle{"Helvetica-Bold", 16};
constexpr double kRow = 12;
constexpr const char* kPie = "BBVA MEXICO, S.A., INSTITUCION DE BANCA MULTIPLE, GRUPO FINANCIERO BBVA MEXICO.";

void pie(PageBuilder& p) { p.text(40, 760, kPie, kSmall); }

void encabezado_tabla(PageBuilder& p, double top) {
    p.text(30, top, "OPER", kBold).text(62, top, "LIQ", kBold).text(95, top, "COD.", kBold);
    p.text(130, top, "DESCRIPCIÓN", kBold).text(290, top, "REFERENCIA", kBold);
    p.text_right(kBbvaCargosX1, top, "CARGOS", kBold).text_right(kBbvaAbonosX1, top, "ABONOS", kBold);
    p.text_right(kBbvaOperacionX1, top, "OPERACIÓN", kBold).text_right(kBbvaLiquidacionX1, top, "LIQUIDACIÓN", kBold);
}

}  // namespace

void write_bbva_cuenta(const BbvaCuenta& c, const std::string& path) {
    PdfBuilder b;
    // An empty password leaves the builder's password unset.
    if (!c.password.empty()) b.set_password(c.password);
    // A pointer and not a reference, because fila points it at each new page.
    PageBuilder* p = &b.page();
    int pagina = 1;
    p->text(500, 20, "PAGINA 1", kSmall);
    p->text(40, 36, "BBVA", kTitle);
    p->text(40, 60, "Estado de Cuenta", kBold);
    p->text(40, 74, c.producto, kBold);
    p->text(40, 100, c.titular, kBody).text(360, 100, "No. de Cuenta " + c.numero, kBody);
    p->text(40, 114, c.domicilio, kBody).text(360, 114, "No. de Cliente " + c.cliente, kBody);
    p->text(360, 128, "Periodo DEL " + c.periodo_del + " AL " + c.periodo_al, kBody);
    p->text(360, 142, "Fecha de Corte " + c.fecha_corte, kBody);
    p->text(360, 156, "No. Cuenta CLABE " + c.clabe, kBody);
    p->text(360, 170, "R.F.C " + c.rfc, kBody);
    p->text(360, 184, "SUCURSAL: " + c.sucursal, kBody);

    double top = 215;
    auto resumen = [&](const std::string& etiqueta, const std::optional<std::string>& n, const std::optional<std::string>& v) {
        // Without an amount the whole line is dropped, its count included, and the next line moves
        // up.
        if (!v) return;
        p->text(40, top, etiqueta, kBody);
        if (n) p->text_right(220, top, *n, kBody);
        p->text_right(300, top, *v, kBody);
        top += kRow;
    };
    resumen("Saldo de Operación Inicial", std::nullopt, c.saldo_inicial);
    resumen("Depósitos / Abonos (+)", c.num_abonos, c.total_abonos);
    resumen("Retiros / Cargos (-)", c.num_cargos, c.total_cargos);
    resumen("Saldo de Operación Final", std::nullopt, c.saldo_final);

    p->text(40, 290, "Detalle de Movimientos Realizados", kBold);
    encabezado_tabla(*p, 317);
    pie(*p);
    // Shared with the summary lambda above, which is finished with it; from here it is the
    // position of the next table line.
    top = 332;
    int filas = 0;
    // bloque is the number of lines that must fit, counting this one, yet only one line is used
    // per call. With a limit of 40 and 38 lines used, a block of 3 opens a page while a block of 2
    // stays.
    auto fila = [&](int bloque = 1) {
        if (filas + bloque > c.filas_por_pagina) {
            p = &b.page();
            ++pagina;
            p->text(500, 20, "PAGINA " + std::to_string(pagina), kSmall);
            p->text(40, 60, "No. de Cuenta " + c.numero, kBody);
            encabezado_tabla(*p, 100);
            pie(*p);
            // Continuation pages start higher than the first page's 332, but the line limit is the
            // same on both.
            top = 115;
            filas = 0;
        }
        ++filas;
        double t = top;
        top += kRow;
        return t;
    };
    for (const auto& m : c.movimientos) {
        // A movement's lines stay on one page, and the next movement starts far
        // enough below that each continuation line is nearest to its own anchor.
        int n = int(m.arriba.size() + 1 + m.abajo.size());
        bool first = true;
        for (const auto& a : m.arriba) {
            p->text(130, fila(first ? n : 1), a, kBody);
            first = false;
        }
        // The position is taken before p is used, because fila can switch to another page. The
        // block size is passed only if no line above the anchor has already done so.
        double t = fila(first ? n : 1);
        p->text(30, t, m.oper, kBody).text(62, t, m.liq, kBody).text(95, t, m.descripcion, kBody);
        if (m.cargo) p->text_right(kBbvaCargosX1, t, *m.cargo, kBody);
        if (m.abono) p->text_right(kBbvaAbonosX1, t, *m.abono, kBody);
        if (m.saldo) p->text_right(kBbvaOperacionX1, t, *m.saldo, kBody);
        if (m.saldo_liquidacion) p->text_right(kBbvaLiquidacionX1, t, *m.saldo_liquidacion, kBody);
        for (const auto& a : m.abajo) p->text(130, fila(), a, kBody);
        // Adds empty space equal to the lines below the anchor, without counting it as lines. With
        // two of them the next line starts 60 points under this anchor, so the last continuation
        // is 24 from its own anchor and 36 from what follows.
        top += kRow * double(m.abajo.size());
    }
    if (c.totales_al_final) {
        // Called only for its page check. It also uses up a line, which the next two statements
        // give back so that the first total starts there.
        fila(4);  // the four total rows stay together
        top -= kRow;
        --filas;
        auto total = [&](const std::string& etiqueta, const std::optional<std::string>& v) {
            double t = fila();
            p->text(95, t, etiqueta, kBold).text_right(300, t, v.value_or("0.00"), kBold);
        };
        total("TOTAL IMPORTE CARGOS", c.total_cargos);
        // The count brings its own "0", since the fallback inside total is the amount form "0.00".
        total("TOTAL MOVIMIENTOS CARGOS", c.num_cargos.value_or("0"));
        total("TOTAL IMPORTE ABONOS", c.total_abonos);
        total("TOTAL MOVIMIENTOS ABONOS", c.num_abonos.value_or("0"));
    }
    b.save(path);
}

void write_bbva_tarjeta(const BbvaTarjeta& t, const std::string& path) {
    PdfBuilder b;
    PageBuilder& p = b.page();
    p.text(40, 36, "BBVA", kTitle);
    p.text(40, 60, "Estado de Cuenta", kBold);
    p.text(40, 74, t.producto, kBold);
    p.text(40, 100, t.titular, kBody);
    p.text(360, 114, "No. de Tarjeta " + t.numero, kBody);
    p.text(360, 128, "Periodo: " + t.periodo, kBody);
    // An absent date leaves its line empty; the positions around it are fixed.
    if (t.fecha_corte) p.text(360, 142, "Fecha de Corte " + *t.fecha_corte, kBody);
    double top = 160;
    p.text(40, top, "Saldo Inicial del Periodo " + t.saldo_inicial, kBody);
    top += kRow;
    // Summary lines are printed as given, signs and labels included. Six of them put the closing
    // balance at 244.
    for (const auto& r : t.resumen) {
        p.text(40, top, r, kBody);
        top += kRow;
    }
    p.text(40, top, "Saldo al Corte " + t.saldo_corte, kBold);

    // Fixed, so the table's place does not depend on how many summary lines there are.
    p.text(40, 330, "Movimientos Efectuados", kBold);
    top = 345;
    // Without the column header the rows start at 345 instead of 360.
    if (t.encabezado_columnas) {
        p.text(30, top, "OPER.", kBold).text(80, top, "APLIC.", kBold).text(130, top, "DESCRIPCIÓN", kBold);
        p.text_right(470, top, "CARGOS", kBold).text_right(560, top, "ABONOS", kBold);
        top += kRow + 3;
    }
    for (const auto& m : t.movimientos) {
        p.text(30, top, m.oper, kBody).text(80, top, m.aplicacion, kBody).text(130, top, m.descripcion, kBody);
        if (m.referencia) p.text(380, top, *m.referencia, kBody);
        // The flag alone picks the column: amounts end at 560 for credits and 470 for charges.
        p.text_right(m.en_columna_abonos ? 560 : 470, top, m.importe, kBody);
        top += kRow;
    }
    p.text(40, 760, kPie, kSmall);
    b.save(path);
}

}  // namespace quelmora::fixtures
