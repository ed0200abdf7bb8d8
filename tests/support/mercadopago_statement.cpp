// Mercado Pago statements drawn with the fixture builder.
#include "support/mercadopago_statement.h"

#include <algorithm>

#include "pdf/builder/pdf_builder.h"

namespace quelmora::fixtures {
namespace {

using pdf::PageBuilder;
using pdf::TextStyle;

// Draws an account statement whose movements take two lines each and whose pages hold a fixed
// number of them. The page total is worked out before drawing starts, since each foot prints it
// next to the page number. The loop then breaks pages by the same count, which keeps the two in
// step.
const TextStyle kBody{"Helvetica", 8};
const TextStyle kBold{"Helvetica-Bold", 8};
const TextStyle kSmall{"Helvetica", 6};
const TextStyle kTitle{"Helvetica-Bold", 14};
constexpr double kRow = 11;
constexpr double kIdX = 360, kMontoX1 = 570;

// Columns are 135 apart, at 40, 175, 310 and 445. Labels and values are walked separately, so a
// shorter list of values leaves its last labels without a figure.
void cifras(PageBuilder& p, double top, const std::vector<std::string>& etiquetas, const std::vector<std::string>& v) {
    for (std::size_t i = 0; i < etiquetas.size(); ++i) p.text(40 + 135 * double(i), top, etiquetas[i], kBold);
    for (std::size_t i = 0; i < v.size(); ++i) p.text(40 + 135 * double(i), top + kRow, v[i], kBody);
}

// The column names sit 14 below the title, and callers start the rows 30 below top: 210 leads to
// 240, 40 leads to 70.
void encabezado_tabla(PageBuilder& p, double top) {
    p.text(40, top, "DETALLE DE MOVIMIENTOS", kBold);
    p.text(40, top + 14, "Fecha y hora", kBold).text(120, top + 14, "Descripción", kBold);
    p.text(kIdX, top + 14, "ID de transacción", kBold).text_right(kMontoX1, top + 14, "Monto de transacción", kBold);
}

void pie(PageBuilder& p, int pagina, int paginas) {
    p.text(40, 730, "*Los valores se muestran en pesos mexicanos.", kSmall);
    p.text(40, 742, "Mercadolibre, S.A. de C.V., Institución de Fondos de Pago Electrónico. www.mercadopago.com.mx",
           kSmall);
    p.text(40, 752, "Piso 15, Av. Insurgentes Sur 1602, Crédito Constructor, Benito Juárez, CDMX", kSmall);
    p.text(540, 766, std::to_string(pagina) + "/" + std::to_string(paginas), kSmall);
}

}  // namespace

void write_mercadopago(const MpEstado& e, const std::string& path) {
    pdf::PdfBuilder b;
    // At least 1, as this is the divisor below.
    int por_pagina = std::max(1, e.movimientos_por_pagina);
    // Rounds up: 28 movements at 16 a page give 43 / 16 = 2. With no movements the result is 0,
    // raised to 1 for the page that is drawn anyway.
    int paginas = std::max<int>(1, (int(e.movimientos.size()) + por_pagina - 1) / por_pagina);
    PageBuilder* p = &b.page();
    p->text(40, 30, "mercado pago", kTitle);
    p->text(40, 60, "ESTADO DE CUENTA", kBold);
    p->text(40, 74, e.titular, kBody);
    p->text(40, 92, e.periodo, kBody);
    p->text(40, 104, "ID del usuario: " + e.id_usuario, kBody);
    if (e.clabe) p->text(40, 116, "CLABE: " + *e.clabe, kBody);
    if (e.resumen) cifras(*p, 140, {"Saldo inicial:", "Entradas:", "Comisiones:", "Saldo final:"}, *e.resumen);
    if (e.salidas) cifras(*p, 172, {"Promedio diario de saldos:", "Salidas:", "Rendimientos:"}, *e.salidas);
    encabezado_tabla(*p, 210);
    double top = 240;
    int pagina = 1, en_pagina = 0;
    for (const auto& m : e.movimientos) {
        // Testing before drawing means that a full last page opens no empty one after it: 32
        // movements at 16 a page stay on 2 pages.
        if (en_pagina == por_pagina) {
            pie(*p, pagina, paginas);
            p = &b.page();
            ++pagina;
            encabezado_tabla(*p, 40);
            top = 70;
            en_pagina = 0;
        }
        p->text(40, top, m.fecha, kBody).text(120, top, m.descripcion, kBody);
        if (!m.id.empty()) p->text(kIdX, top, m.id, kBody);
        p->text_right(kMontoX1, top, m.monto, kBody);
        p->text(40, top + kRow, m.hora, kBody);
        if (!m.resto.empty()) p->text(120, top + kRow, m.resto, kBody);
        if (m.comision) p->text(kIdX, top + kRow, "Comisión " + *m.comision, kBody);
        // Two lines of 11 and a gap of 6 make 28 per movement, so the 16th on the first page
        // starts at 660.
        top += 2 * kRow + 6;
        ++en_pagina;
    }
    pie(*p, pagina, paginas);
    b.save(path);
}

}  // namespace quelmora::fixtures
