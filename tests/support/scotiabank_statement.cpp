// Scotiabank account statements drawn with the fixture builder.
#include "support/scotiabank_statement.h"

#include "pdf/builder/pdf_builder.h"

namespace quelmora::fixtures {
namespace {

using pdf::PageBuilder;
using pdf::PdfBuilder;
using pdf::TextStyle;

// Draws a Scotiabank statement as a PDF: a cover block with the account's data and summary
// figures, then the movement table, which starts on the same page and runs on over as many as it
// needs. write_scotia_cuenta holds the page, the cursor and the count of lines used. movimiento
// draws at the top it is given and returns the next one, so the caller alone decides on page
// breaks.
const TextStyle kBody{"Helvetica", 8};
const TextStyle kBold{"Helvetica-Bold", 8};
const TextStyle kSmall{"Helvetica", 6};
const TextStyle kTitle{"Helvetica-Bold", 16};
constexpr double kRow = 11;
constexpr const char* kPie =
    "Scotiabank Inverlat, S.A., Institución de Banca Múltiple, Grupo Financiero Scotiabank Inverlat.";

// Drops the blanks inside a label when `juntas` is set: "Fecha de corte" becomes "Fechadecorte".
// Callers add the blank before the value themselves, so label and value stay apart.
std::string etiqueta(const std::string& con_blancos, bool juntas) {
    if (!juntas) return con_blancos;
    std::string s;
    for (char c : con_blancos)
        if (c != ' ') s.push_back(c);
    return s;
}

void encabezado_tabla(PageBuilder& p, double top) {
    p.text(40, top, "Fecha", kBold).text(90, top, "Concepto", kBold).text(300, top, "Referencia", kBold);
    p.text_right(kScotiaDepositoX1, top, "Depósito", kBold).text_right(kScotiaRetiroX1, top, "Retiro", kBold);
    p.text_right(kScotiaSaldoX1, top, "Saldo", kBold);
}

void importes(PageBuilder& p, double top, const ScotiaMovimiento& m) {
    // Amounts end right of their headings: a deposit at 425.5 + 21 = 446.5.
    constexpr double d = kScotiaImporteDesplazamiento;
    if (m.deposito) p.text_right(kScotiaDepositoX1 + d, top, *m.deposito, kBody);
    if (m.retiro) p.text_right(kScotiaRetiroX1 + d, top, *m.retiro, kBody);
    if (m.saldo) p.text_right(kScotiaSaldoX1 + d, top, *m.saldo, kBody);
}

// Draws one movement from `top`; gives the top of the next one.
double movimiento(PageBuilder& p, double top, const ScotiaMovimiento& m) {
    p.text(40, top, m.dia, kBody).text(55, top, m.mes, kBody).text(90, top, m.concepto, kBody);
    if (m.referencia) p.text(300, top, *m.referencia, kBody);
    if (!m.importes_abajo) importes(p, top, m);
    for (std::size_t i = 0; i < m.detalle.size(); ++i) {
        top += kRow;
        p.text(90, top, m.detalle[i], kBody);
        // importes_abajo needs at least one detail line, since the amounts are drawn beside the
        // first.
        if (i == 0 && m.importes_abajo) importes(p, top, m);
    }
    // From 330 with two details, the lines are at 330, 341 and 352, and the next movement starts
    // at 363.
    return top + kRow;
}

void portada(PageBuilder& p, const ScotiaCuenta& c) {
    const bool j = c.etiquetas_juntas;
    p.text(480, 20, "Página 1", kSmall);
    p.text(40, 30, "Scotiabank", kTitle);
    p.text(40, 60, etiqueta("Estado de Cuenta", j) + " " + c.producto, kBold);
    p.text(40, 100, c.titular, kBody).text(330, 100, "Cuenta " + c.numero, kBody);
    p.text(40, 112, "AV PASEO DE LA REFORMA 250", kBody).text(330, 112, "CLABE " + c.clabe, kBody);
    p.text(40, 124, "COL JUAREZ CP 06600", kBody).text(330, 124, etiqueta("Fecha de corte", j) + " " + c.fecha_corte, kBody);
    p.text(330, 136, "Periodo " + c.periodo, kBody);
    p.text(40, 148, "Moneda " + c.moneda, kBody);
    p.text(40, 160, "Sucursal " + c.sucursal, kBody);
    p.text(40, 172, etiqueta("R.F.C. Cliente", j) + " " + c.rfc, kBody);
    double top = 200;
    auto cifra = [&](const std::string& nombre, const std::optional<std::string>& v) {
        // A figure that is not set takes no line, so the ones below move up. All seven end at 266,
        // above the table's title at 300.
        if (!v) return;
        p.text(40, top, etiqueta(nombre, j), kBody).text_right(300, top, "$ " + *v, kBody);
        top += kRow;
    };
    cifra("Saldo inicial", c.saldo_inicial);
    cifra("(+) Depósitos", c.depositos);
    cifra("(+) Intereses recibidos", c.intereses);
    cifra("(-) Retiros", c.retiros);
    cifra("(-) Comisiones cobradas", c.comisiones);
    cifra("(-) Impuestos", c.impuestos);
    cifra("(=) Saldo final de la cuenta", c.saldo_final);
}

}  // namespace

void write_scotia_cuenta(const ScotiaCuenta& c, const std::string& path) {
    PdfBuilder b;
    // A pointer, because the loop below moves on to new pages.
    PageBuilder* p = &b.page();
    portada(*p, c);
    p->text(40, 300, "Detalle de tus movimientos", kBold);
    encabezado_tabla(*p, 315);
    p->text(40, 760, kPie, kSmall);
    double top = 330;
    int filas = 0, pagina = 1;
    for (const auto& m : c.movimientos) {
        int n = int(1 + m.detalle.size());
        // Detail lines count as rows and a movement is not split: with a limit of 34 and 33 used,
        // one with a single detail needs 35 and goes on the next page.
        if (filas + n > c.filas_por_pagina) {
            p = &b.page();
            p->text(480, 20, "Página " + std::to_string(++pagina), kSmall);
            encabezado_tabla(*p, 60);
            p->text(40, 760, kPie, kSmall);
            top = 75;
            filas = 0;
        }
        filas += n;
        top = movimiento(*p, top, m);
    }
    // The end keyword and the rows after it follow the last movement on its page; they are not
    // counted against filas_por_pagina.
    p->text(40, top + 10, c.fin_tabla, kBody);
    top += 10 + kRow;
    for (const auto& m : c.despues_del_fin) top = movimiento(*p, top, m);
    b.save(path);
}

}  // namespace quelmora::fixtures
