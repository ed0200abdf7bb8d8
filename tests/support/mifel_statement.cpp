// Banca Mifel demand-account and credit-card statements drawn with the fixture builder.
#include "support/mifel_statement.h"

#include "pdf/builder/pdf_builder.h"

namespace quelmora::fixtures {
namespace {

using pdf::PageBuilder;
using pdf::PdfBuilder;
using pdf::TextStyle;

// Draws two kinds of statement that share fonts, line height and a few helpers. The demand account
// flows over pages: its lines go through linea, which asks reservar for room and moves the cursor,
// and the amounts are then centred at the height linea returns. The card statement stays on one
// page, with a cursor pushed down by each item. Amount columns in the demand account are placed by
// their centre, not their right edge.
const TextStyle kBody{"Helvetica", 8};
const TextStyle kBold{"Helvetica-Bold", 8};
const TextStyle kSmall{"Helvetica", 6};
const TextStyle kTitle{"Helvetica-Bold", 14};
constexpr double kRow = 12;
constexpr double kFondo = 740;
constexpr const char* kSitio = "www.mifel.com.mx";

// Shifts left by half the measured width: text 30 wide centred on 400 starts at 385. The width has
// to be measured in the style used for drawing.
PageBuilder& centred(PageBuilder& p, double cx, double top, const std::string& text, const TextStyle& style = kBody) {
    return p.text(cx - PdfBuilder::text_width(text, style) / 2, top, text, style);
}

std::string moneda(bool dolares) { return dolares ? "Moneda: dólares americanos" : "Moneda: pesos mexicanos"; }

// With con_etiqueta the label shares the name's line, to its right; otherwise it goes 12 above the
// name, so the caller must leave that space free.
void titular(PageBuilder& p, double top, const std::string& nombre, bool con_etiqueta) {
    if (con_etiqueta) {
        p.text(40, top, nombre, kBody).text(330, top, "Información del cliente", kBold);
        return;
    }
    p.text(40, top - 12, "Información del cliente", kBold);
    p.text(40, top, nombre, kBody);
}

// ---- Demand account ---------------------------------------------------------------

struct Centros {
    double retiros, depositos, saldo;
};

// A column without a centre of its own falls back to the default, so its amounts still have a
// place although encabezado_vista draws no heading for it.
Centros centros(const MifelVista& c) {
    return {c.retiros_cx.value_or(kMifelRetirosCx), c.depositos_cx.value_or(kMifelDepositosCx),
            c.saldo_cx.value_or(kMifelSaldoCx)};
}

void encabezado_vista(PageBuilder& p, double top, const MifelVista& c) {
    p.text(40, top, "Fecha", kBold).text(88, top, "Referencia", kBold).text(150, top, "Descripción", kBold);
    if (c.retiros_cx) centred(p, *c.retiros_cx, top, "Retiros", kBold);
    if (c.depositos_cx) centred(p, *c.depositos_cx, top, "Depósitos", kBold);
    if (c.saldo_cx) centred(p, *c.saldo_cx, top, "Saldo", kBold);
}

// Heights are fixed, so a missing cut-off date or account number leaves a gap and the other lines
// stay where they are.
void portada_vista(PageBuilder& p, const MifelVista& c) {
    p.text(500, 20, "Página 1", kSmall);
    p.text(40, 34, c.banco, kSmall);
    p.text(40, 46, kSitio, kSmall);
    p.text(40, 62, "Estado de cuenta", kTitle);
    titular(p, 90, c.titular, c.titular_con_etiqueta);
    p.text(40, 104, "AV CONSTITUCION 1500 COL CENTRO", kBody).text(330, 104, "RFC " + c.rfc, kBody);
    p.text(40, 118, "MONTERREY NL CP 64000", kBody).text(330, 118, "Número de cliente " + c.cliente, kBody);
    p.text(330, 132, "Sucursal " + c.sucursal, kBody);
    p.text(330, 146, c.periodo, kBody);
    if (c.fecha_corte) p.text(330, 160, "Fecha de corte " + *c.fecha_corte, kBody);
    if (c.numero) p.text(330, 174, "Número de cuenta " + *c.numero, kBody);
    p.text(330, 188, "CLABE " + c.clabe, kBody);
    p.text(330, 202, moneda(c.dolares), kBody);
}

void importes(PageBuilder& p, double top, const Centros& k, const MifelMovimiento& m) {
    if (m.retiro) centred(p, k.retiros, top, *m.retiro);
    if (m.deposito) centred(p, k.depositos, top, *m.deposito);
    if (m.saldo) centred(p, k.saldo, top, *m.saldo);
    // These bring their own centre and can therefore fall outside the three columns.
    for (const auto& [cx, texto] : m.otros_importes) centred(p, cx, top, texto);
}

}  // namespace

void write_mifel_vista(const MifelVista& c, const std::string& path) {
    PdfBuilder b;
    PageBuilder* p = &b.page();
    portada_vista(*p, c);
    const std::string encabezado = "Detalle de la Cuenta a la vista " + c.numero_en_encabezado;
    p->text(40, 230, encabezado, kBold);
    encabezado_vista(*p, 246, c);
    const Centros k = centros(c);
    double top = 260;
    int filas = 0, pagina = 1;
    bool en_bloque = true;  // pages after the block's end carry no heading
    // Opens a new page when n more lines would pass the row limit or the bottom at 740. By height,
    // the first page takes 40 lines from 260, since 260 + 480 = 740 still fits; later pages start
    // at 50 and take 57. It may replace p, so code that draws afterwards must use p afresh.
    auto reservar = [&](int n) {
        if (filas + n <= c.filas_por_pagina && top + kRow * n <= kFondo) return;
        p = &b.page();
        ++pagina;
        p->text(500, 20, "Página " + std::to_string(pagina), kSmall);
        top = 50;
        filas = 0;
        if (!en_bloque) return;
        p->text(40, 20, encabezado, kBold);
        encabezado_vista(*p, 36, c);
    };
    // Returns the height of the line just drawn, not of the next one, so that callers can add the
    // other columns beside it.
    auto linea = [&](double x, const std::string& texto) {
        reservar(1);
        p->text(x, top, texto, kBody);
        top += kRow;
        ++filas;
        return top - kRow;
    };
    if (c.saldo_inicial) centred(*p, k.saldo, linea(150, "Saldo inicial"), *c.saldo_inicial);
    for (const auto& m : c.movimientos) {
        // Reserves the movement and its details together; the single-line checks inside linea then
        // find room, and the block is not split as long as it fits on a fresh page.
        reservar(1 + int(m.detalle.size()));
        double t = linea(40, m.fecha);
        if (!m.referencia.empty()) p->text(88, t, m.referencia, kBody);
        p->text(150, t, m.descripcion, kBody);
        importes(*p, t, k, m);
        for (const auto& d : m.detalle) linea(150, d);
    }
    for (const auto& l : c.antes_de_la_suma) linea(150, l);
    if (c.suma) {
        double t = linea(150, "Suma de retiros y depósitos");
        centred(*p, k.retiros, t, c.suma->first);
        centred(*p, k.depositos, t, c.suma->second);
    }
    if (c.saldo_corte) {
        centred(*p, k.saldo, linea(150, "Saldo a fecha de corte"), *c.saldo_corte);
        // From here on a new page gets its number but neither the table title nor the column
        // names. Without a cut-off balance the block stays open and the closing notes keep those
        // headings.
        en_bloque = false;
    }
    for (const auto& l : c.despues) linea(40, l);
    b.save(path);
}

// There is no page break here, so the lists together have to fit on one page.
void write_mifel_tarjeta(const MifelTarjeta& t, const std::string& path) {
    PdfBuilder b;
    PageBuilder& p = b.page();
    p.text(40, 20, "Banca Mifel, S.A., Institución de Banca Múltiple, Grupo Financiero Mifel", kSmall);
    p.text(40, 32, kSitio, kSmall);
    p.text(40, 52, "Estado de cuenta Tarjeta de crédito", kTitle);
    titular(p, 80, t.titular, true);
    p.text(330, 94, "Número de tarjeta " + t.numero, kBody);
    p.text(330, 108, t.periodo, kBody);
    if (t.fecha_corte) p.text(330, 122, "Fecha de corte " + *t.fecha_corte, kBody);
    p.text(330, 136, "CLABE " + t.clabe, kBody);
    p.text(330, 150, moneda(t.dolares), kBody);

    p.text(40, 176, "Resumen del periodo", kBold);
    double top = 190;
    // Without a previous balance the lines below move up. With it and three summary lines, the
    // final balance lands at 190 + 4 * 12 = 238 and the first operation at 290.
    if (t.saldo_anterior) {
        p.text(40, top, "Saldo anterior", kBody).text_right(300, top, *t.saldo_anterior, kBody);
        top += kRow;
    }
    for (const auto& r : t.resumen) {
        p.text(40, top, r, kBody);
        top += kRow;
    }
    p.text(40, top, "Saldo al final del periodo", kBold).text_right(300, top, t.saldo_final, kBold);

    top += 2 * kRow;
    p.text(40, top, "Detalle de operaciones", kBold);
    top += kRow + 4;
    p.text(40, top, "Fecha", kBold).text(100, top, "Aplicación", kBold).text(160, top, "Descripción", kBold);
    p.text_right(560, top, "Importe", kBold);
    top += kRow;
    for (const auto& o : t.operaciones) {
        p.text(40, top, o.fecha, kBody);
        // Empty fields are skipped, and the others keep their columns.
        if (!o.aplicacion.empty()) p.text(100, top, o.aplicacion, kBody);
        if (!o.descripcion.empty()) p.text(160, top, o.descripcion, kBody);
        if (!o.importe.empty()) p.text_right(560, top, o.importe, kBody);
        top += kRow;
        for (const auto& d : o.detalle) {
            p.text(160, top, d, kBody);
            top += kRow;
        }
    }
    top += 8;
    for (const auto& l : t.despues) {
        p.text(40, top, l, kBody);
        top += kRow;
    }
    b.save(path);
}

}  // namespace quelmora::fixtures
