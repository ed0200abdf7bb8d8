// Banco Azteca business-account statements drawn with the fixture builder.
#include "support/azteca_statement.h"

#include "pdf/builder/pdf_builder.h"

namespace quelmora::fixtures {
namespace {

using pdf::PageBuilder;
using pdf::PdfBuilder;
using pdf::TextStyle;

const TextStyle kBody{"Helvetica", 8};
const TextStyle kBold{"Helvetica-Bold", 8};
const TextStyle kSmall{"Helvetica", 6};
const TextStyle kTitle{"Helvetica-Bold", 16};
constexpr double kRow = 12;
constexpr double kFondo = 730;  // rows stop above the footer
const std::string kDobles(70, '=');
const std::string kSencillos(90, '-');

// Without columnas only the amount titles are left out; fila still draws the amounts on the same
// edges, which gives a table whose columns have no headings.
void encabezado_tabla(PageBuilder& p, double top, bool columnas) {
    p.text(30, top, "FECHA", kBold).text(80, top, "VALOR", kBold).text(140, top, "CONCEPTO", kBold);
    if (!columnas) return;
    p.text_right(kAztecaCargoX1, top, "CARGO", kBold).text_right(kAztecaAbonoX1, top, "ABONO", kBold);
    p.text_right(kAztecaSaldoX1, top, "SALDO", kBold);
}

// Draws one summary line and moves top down, but only if there is a figure. An absent one leaves
// no gap: with just the opening and final balances, they stand at 162 and 174.
void resumen(PageBuilder& p, double& top, const std::string& etiqueta, const std::optional<std::string>& n,
             const std::optional<std::string>& v) {
    if (!v) return;
    p.text(40, top, etiqueta, kBody);
    if (n) p.text_right(260, top, *n, kBody);
    p.text_right(340, top, *v, kBody);
    top += kRow;
}

// Draws the front page at fixed heights and returns where the first table row goes. The four
// summary lines can reach 198, so the note at 210 and the rule at 222 stay clear of them; a fifth
// line would land on the note.
double primera_pagina(PageBuilder& p, const AztecaCuenta& c) {
    p.text(40, 30, "Banco Azteca", kTitle);
    p.text(40, 52, "ESTADO DE CUENTA AZTECA EMPRESARIAL", kBold);
    p.text(40, 72, c.titular, kBody);
    p.text(40, 90, "No. DE CUENTA " + c.numero, kBody).text(330, 90, "No. DE CLIENTE " + c.cliente, kBody);
    p.text(40, 104, "CUENTA CLABE " + c.clabe, kBody).text(330, 104, c.etiqueta_rfc + " " + c.rfc, kBody);
    p.text(40, 118, c.corte, kBody);
    p.text(40, 134, kDobles, kBody);
    p.text(40, 148, "RESUMEN DEL PERIODO", kBold);
    double top = 162;
    resumen(p, top, "SALDO INICIAL DEL PERIODO", std::nullopt, c.saldo_inicial);
    resumen(p, top, "DEPOSITOS/ABONOS (+)", c.num_abonos, c.total_abonos);
    resumen(p, top, "RETIROS/CARGOS (-)", c.num_cargos, c.total_cargos);
    resumen(p, top, "SALDO FINAL", std::nullopt, c.saldo_final);
    if (c.leyenda) p.text(40, 210, *c.leyenda, kSmall);
    p.text(40, 222, kDobles, kBody);
    p.text(40, 240, "DETALLE DE MOVIMIENTOS", kBold);
    encabezado_tabla(p, 256, c.encabezado_columnas);
    p.text(30, 268, kSencillos, kBody);
    return 282;
}

// The shorter heading of later pages lets their rows begin at 92 instead of 282.
double pagina_siguiente(PageBuilder& p, const AztecaCuenta& c) {
    p.text(40, 30, "Banco Azteca, S.A., Institución de Banca Múltiple", kSmall);
    p.text(40, 50, "DETALLE DE MOVIMIENTOS (CONTINUACIÓN)", kBold);
    encabezado_tabla(p, 66, c.encabezado_columnas);
    p.text(30, 78, kSencillos, kBody);
    return 92;
}

// Draws only the first line of a movement; the caller adds the details and the separator.
// otros_importes carry their own right edge, so a test can put an amount outside the three
// columns.
void fila(PageBuilder& p, double top, const AztecaMovimiento& m) {
    p.text(30, top, m.fecha, kBody);
    if (m.fecha_valor) p.text(80, top, *m.fecha_valor, kBody);
    p.text(140, top, m.concepto, kBody);
    if (m.cargo) p.text_right(kAztecaCargoX1, top, *m.cargo, kBody);
    if (m.abono) p.text_right(kAztecaAbonoX1, top, *m.abono, kBody);
    if (m.saldo) p.text_right(kAztecaSaldoX1, top, *m.saldo, kBody);
    for (const auto& [x1, texto] : m.otros_importes) p.text_right(x1, top, texto, kBody);
}

}  // namespace

void write_azteca_cuenta(const AztecaCuenta& c, const std::string& path) {
    PdfBuilder b;
    // The pages belong to the builder. These pointers are used again for the footers, so they rely
    // on each page staying in place while others are added.
    std::vector<PageBuilder*> paginas{&b.page()};
    double top = primera_pagina(*paginas.back(), c);
    // Lines used on the current page, not movements; it starts again at 0 with every new page.
    int filas = 0;
    // Lines for one movement; a movement never splits across pages.
    auto reservar = [&](int n) {
        // Both limits must hold. With the default 36 lines the count decides first: on the front
        // page 282 + 36 * 12 = 714 is still above 730. A larger filas_por_pagina makes the height
        // decide.
        if (filas + n <= c.filas_por_pagina && top + kRow * n <= kFondo) return;
        paginas.push_back(&b.page());
        top = pagina_siguiente(*paginas.back(), c);
        filas = 0;
    };
    // Needs no reservation on the fresh first page, but it does count towards that page's lines.
    if (c.fila_saldo_inicial) {
        PageBuilder& p = *paginas.back();
        p.text(30, top, c.fila_saldo_inicial->first, kBody).text(140, top, "SALDO INICIAL", kBody);
        p.text_right(kAztecaSaldoX1, top, c.fila_saldo_inicial->second, kBody);
        top += kRow;
        ++filas;
    }
    for (const auto& m : c.movimientos) {
        // Has to equal the lines drawn below: a row with two details and a separator makes 4. A
        // wrong count would let a movement run past the page limit.
        int n = 1 + int(m.detalle.size()) + (c.separadores ? 1 : 0);
        reservar(n);
        // Taken after reservar, which may have opened a page; a reference from before it would
        // draw on the previous one.
        PageBuilder& p = *paginas.back();
        fila(p, top, m);
        top += kRow;
        for (const auto& d : m.detalle) {
            p.text(140, top, d, kBody);
            top += kRow;
        }
        if (c.separadores) {
            p.text(30, top, kSencillos, kBody);
            top += kRow;
        }
        filas += n;
    }
    // Reserves the closing rule and the lines after it as one block, so they are not parted by a
    // page break.
    reservar(1 + int(c.despues_de_tabla.size()));
    paginas.back()->text(30, top, kDobles, kBody);
    top += kRow;
    for (const auto& l : c.despues_de_tabla) {
        paginas.back()->text(30, top, l, kBody);
        top += kRow;
    }
    // The footers wait until now because "PAG. 1 DE 4" needs the final number of pages. They sit
    // at 748 and 760, below the 730 where rows stop.
    const std::string total = std::to_string(paginas.size());
    for (std::size_t i = 0; i < paginas.size(); ++i) {
        paginas[i]->text(40, 748, "LÍNEA AZTECA 55 5447 8810", kSmall);
        paginas[i]->text(500, 760, "PAG. " + std::to_string(i + 1) + " DE " + total, kSmall);
    }
    b.save(path);
}

}  // namespace quelmora::fixtures
