// Nu statements drawn with the fixture builder.
#include "support/nu_statement.h"

#include <algorithm>

#include "pdf/builder/pdf_builder.h"

namespace quelmora::fixtures {
namespace {

using pdf::PageBuilder;
using pdf::TextStyle;

// Draws a statement from top to bottom with one running height: holder and header side by side,
// summary, table title, then rows broken over pages by count. The texts are printed as given, with
// no check that the amounts add up.
const TextStyle kBody{"Helvetica", 8};
const TextStyle kBold{"Helvetica-Bold", 8};
const TextStyle kSmall{"Helvetica", 6};
const TextStyle kTitle{"Helvetica-Bold", 16};
constexpr double kRow = 13;
constexpr double kImporteX1 = 570;

}  // namespace

void write_nu(const NuEstado& e, const std::string& path) {
    pdf::PdfBuilder b;
    PageBuilder* p = &b.page();
    p->text(40, 30, "nu", kTitle).text(360, 36, "Estado de cuenta", kBold);
    p->text(40, 70, e.titular, kBody);
    p->text(40, 84, e.domicilio, kBody);
    double top = 70;
    for (const auto& l : e.encabezado) {
        p->text(330, top, l, kBody);
        top += kRow;
    }
    // Starts the summary below the taller of the two blocks: six header lines end at 148 and give
    // 158, while two end at 96, so the floor of 112 gives 122.
    top = std::max(top, 112.0) + 10;
    for (const auto& l : e.resumen) {
        p->text(40, top, l, kBody);
        top += kRow;
    }
    top += 12;
    p->text(40, top, e.titulo_tabla, kBold);
    top += kRow + 4;
    int filas = 0;
    int pagina = 1;
    // Reads `pagina` when called, so a page's footer must be drawn before the number is raised.
    auto pie = [&](PageBuilder& pg) { pg.text(40, 760, e.pie + "  Página " + std::to_string(pagina), kSmall); };
    for (const auto& f : e.filas) {
        if (filas == e.filas_por_pagina) {
            pie(*p);
            p = &b.page();
            ++pagina;
            top = 60;
            filas = 0;
        }
        p->text(40, top, f.fechas, kBody).text(175, top, f.descripcion, kBody);
        p->text_right(kImporteX1, top, f.importe, kBody);
        top += kRow;
        ++filas;
    }
    pie(*p);
    b.save(path);
}

}  // namespace quelmora::fixtures
