// Inbursa statements drawn with the fixture builder.
#include "support/inbursa_statement.h"

#include <algorithm>

#include "pdf/builder/pdf_builder.h"

namespace quelmora::fixtures {
namespace {

using pdf::PageBuilder;
using pdf::TextStyle;

// Lays out an account as a PDF: the holder's data and summary first, then the movement table over
// as many pages as its rows need. One cursor, top, moves down the page, while filas counts the
// lines used against filas_por_pagina. Before a movement is drawn, fila makes room for its whole
// block, and may close the page and point p at a new one. The foot goes on a page when it is left,
// and on the last one after the loop.
const TextStyle kBody{"Helvetica", 8};
const TextStyle kBold{"Helvetica-Bold", 8};
const TextStyle kSmall{"Helvetica", 6};
const TextStyle kTitle{"Helvetica-Bold", 14};
constexpr double kRow = 12;
constexpr double kMesX = 30, kDiaX = 58, kConceptoX = 80;

void encabezado_tabla(PageBuilder& p, double top) {
    p.text(kMesX, top, "FECHA", kBold).text(kConceptoX, top, "REFERENCIA", kBold).text(150, top, "CONCEPTO", kBold);
    p.text_right(kInbursaCargosX1, top, "CARGOS", kBold).text_right(kInbursaAbonosX1, top, "ABONOS", kBold);
    p.text_right(kInbursaSaldoX1, top, "SALDO", kBold);
}

void pie(PageBuilder& p, int pagina) {
    p.text(40, 735, "BANCO INBURSA, S.A., INSTITUCIÓN DE BANCA MÚLTIPLE, GRUPO FINANCIERO INBURSA", kSmall);
    p.text(40, 745, "AVENIDA PASEO DE LAS PALMAS 736, LOMAS DE CHAPULTEPEC, CIUDAD DE MÉXICO", kSmall);
    p.text(500, 760, "PÁGINA: " + std::to_string(pagina), kSmall);
}

}  // namespace

void write_inbursa(const InbursaCuenta& c, const std::string& path) {
    pdf::PdfBuilder b;
    PageBuilder* p = &b.page();
    int pagina = 1;
    p->text(40, 30, "Inbursa", kTitle).text(360, 34, "ESTADO DE CUENTA", kBold);
    p->text(40, 70, "Cliente Inbursa: " + c.cliente, kBody);
    p->text(40, 84, c.titular, kBody).text(360, 84, "RFC: " + c.rfc, kBody);
    p->text(40, 98, c.domicilio, kBody);
    p->text(360, 112, "CUENTA " + c.cuenta, kBody);
    p->text(360, 126, "CLABE " + c.clabe, kBody);
    p->text(360, 140, c.periodo, kBody);
    if (c.fecha_corte) p->text(360, 154, *c.fecha_corte, kBody);
    double top = 180;
    // An absent figure takes no line, so the next one moves up. All four end with top at 228,
    // clear of the table title at 260.
    auto cifra = [&](const char* etiqueta, const std::optional<std::string>& v) {
        if (!v) return;
        p->text(40, top, etiqueta, kBody).text_right(260, top, *v, kBody);
        top += kRow;
    };
    cifra("SALDO ANTERIOR", c.saldo_anterior);
    cifra("ABONOS", c.abonos);
    cifra("CARGOS", c.cargos);
    cifra("SALDO ACTUAL", c.saldo_actual);

    p->text(40, 260, "DETALLE DE MOVIMIENTOS", kBold);
    encabezado_tabla(*p, 276);
    top = 292;
    int filas = 0;
    // Call this before drawing a movement, with its full line count, so that its lines stay
    // together. With a limit of 28 and 27 lines used, a block of 2 makes 29 and goes to a new
    // page. Only lines are counted, not height: 30 lines on the first page end at 640, above the
    // foot at 735.
    auto fila = [&](int bloque) {
        if (filas + bloque > c.filas_por_pagina) {
            // The foot must be drawn while p and pagina still refer to the page being left.
            pie(*p, pagina);
            p = &b.page();
            ++pagina;
            p->text(40, 40, "ESTADO DE CUENTA", kBold).text(360, 40, "CUENTA " + c.cuenta, kBody);
            encabezado_tabla(*p, 70);
            top = 86;
            filas = 0;
        }
    };
    for (const auto& m : c.movimientos) {
        // The day below and the first continuation share a line, hence the maximum and not the
        // sum: a day with two continuations takes 3 lines, a day alone takes 2.
        int lineas = 1 + int(std::max<std::size_t>(m.abajo.size(), m.dia_abajo ? 1 : 0));
        fila(lineas);
        p->text(kMesX, top, m.mes, kBody);
        if (m.dia) p->text(kDiaX, top, *m.dia, kBody);
        if (m.referencia) p->text(kConceptoX, top, *m.referencia, kBody);
        // Without a reference the concept starts in the reference column, as in the opening
        // balance row.
        if (!m.concepto.empty()) p->text(m.referencia ? 150 : kConceptoX, top, m.concepto, kBody);
        if (m.cargo) p->text_right(kInbursaCargosX1, top, *m.cargo, kBody);
        if (m.abono) p->text_right(kInbursaAbonosX1, top, *m.abono, kBody);
        if (m.saldo) p->text_right(kInbursaSaldoX1, top, *m.saldo, kBody);
        top += kRow;
        for (int i = 0; i + 1 < lineas; ++i) {
            if (i == 0 && m.dia_abajo) p->text(kDiaX, top, *m.dia_abajo, kBody);
            if (i < int(m.abajo.size())) p->text(kConceptoX, top, m.abajo[i], kBody);
            top += kRow;
        }
        filas += lineas;
    }
    pie(*p, pagina);
    b.save(path);
}

}  // namespace quelmora::fixtures
