// Banorte statements drawn with the fixture builder.
#include "support/banorte_statement.h"

#include "pdf/builder/pdf_builder.h"

namespace quelmora::fixtures {
namespace {

using pdf::PageBuilder;
using pdf::PdfBuilder;
using pdf::TextStyle;

// Lays out a BanorteEstado as a PDF: the holder's data and the account summary on the first page,
// then one movement table per account. Pluma owns the vertical position and the current page, and
// the drawing functions ask it for room before they draw. Asking for room can open a new page, so
// the page must be fetched from Pluma after the request, not before.
const TextStyle kBody{"Helvetica", 8};
const TextStyle kBold{"Helvetica-Bold", 8};
const TextStyle kSmall{"Helvetica", 6};
const TextStyle kTitle{"Helvetica-Bold", 14};
constexpr double kRow = 12;
constexpr double kFechaX = 40;
constexpr double kDescripcionX = 95;

void centrado(PageBuilder& p, double cx, double top, const std::string& t, const TextStyle& s) {
    p.text(cx - PdfBuilder::text_width(t, s) / 2, top, t, s);
}

// Only an absent title falls back to product and number; an empty one stays empty, and tabla then
// draws no title text.
std::string titulo_de(const BanorteCuenta& c) { return c.titulo.value_or(c.producto + " " + c.numero); }

// Pages with the running header and footer; rows move to a new page, under the
// account's title and column header, when they do not fit.
class Pluma {
public:
    // Opens the first page at once, so p() has a page to return from the start. Both references
    // must outlive this object.
    Pluma(PdfBuilder& b, const BanorteEstado& e) : b_(b), e_(e) { nueva_pagina(); }

    PageBuilder& p() { return *p_; }
    double top = 0;

    void nueva_pagina() {
        p_ = &b_.page();
        ++pagina_;
        p_->text(40, 28, "BANORTE", kTitle).text(500, 30, "Página " + std::to_string(pagina_), kSmall);
        p_->text(40, 50, e_.estado_de_cuenta, kBold);
        p_->text(40, 760, e_.pie, kSmall);
        if (!e_.web.empty()) p_->text(480, 760, e_.web, kSmall);
        // Only the position is reset here; a caller in the middle of a table has to draw the
        // table's header again.
        top = 80;
    }

    void tabla(const std::optional<std::string>& titulo) {
        // Kept for continuation pages. filas passes titulo_ itself, so this can be a
        // self-assignment, which std::optional<std::string> handles.
        titulo_ = titulo;
        if (titulo_ && !titulo_->empty()) p_->text(40, top, *titulo_, kBold);
        // The title's line is used up even when no title is drawn. Title and column header take 14
        // points each, so on a fresh page the first row stands at 80 + 28 = 108.
        top += kRow + 2;
        p_->text(kFechaX, top, "FECHA", kBold).text(kDescripcionX, top, "DESCRIPCIÓN / ESTABLECIMIENTO", kBold);
        centrado(*p_, kBanorteDepositoCx, top, "DEPOSITO", kBold);
        centrado(*p_, kBanorteRetiroCx, top, "RETIRO", kBold);
        centrado(*p_, kBanorteSaldoCx, top, "SALDO", kBold);
        top += kRow + 2;
    }

    // A new page unless n more rows fit on this one.
    void reservar(int n) {
        // Does not redraw a table header, so it suits the gap between tables. With the default
        // limit of 730, four rows still fit at 682 but not at 683.
        if (top + kRow * n > e_.fin_de_pagina) nueva_pagina();
    }

    // The top of the next of n rows that stay together.
    double filas(int n) {
        // The whole block is measured before any of it is placed: three rows need 36 points, so
        // with a limit of 730 they start at 694 at the latest.
        if (top + kRow * n > e_.fin_de_pagina) {
            nueva_pagina();
            tabla(titulo_);
        }
        double t = top;
        top += kRow * n;
        return t;
    }

private:
    PdfBuilder& b_;
    const BanorteEstado& e_;
    PageBuilder* p_ = nullptr;
    int pagina_ = 0;
    std::optional<std::string> titulo_;
};

void importe(PageBuilder& p, double cx, double top, const std::optional<std::string>& v) {
    // An absent amount leaves its cell blank. A deposit ends at 405 + 20 = 425.
    if (v) p.text_right(cx + kBanorteAlDerecha, top, *v, kBody);
}

void movimiento(Pluma& pl, const BanorteMovimiento& m) {
    // Reserves the anchor line and its details as one block. This comes before pl.p() because it
    // may change the page.
    double t = pl.filas(1 + int(m.detalle.size()));
    PageBuilder& p = pl.p();
    if (!m.fecha.empty()) p.text(kFechaX, t, m.fecha, kBody);
    if (!m.descripcion.empty()) p.text(kDescripcionX, t, m.descripcion, kBody);
    importe(p, kBanorteDepositoCx, t, m.deposito);
    importe(p, kBanorteRetiroCx, t, m.retiro);
    importe(p, kBanorteSaldoCx, t, m.saldo);
    // Steps down inside the block already reserved, so Pluma's own position must not be moved
    // again here.
    for (const auto& d : m.detalle) p.text(kDescripcionX, t += kRow, d, kBody);
}

void portada(Pluma& pl, const BanorteEstado& e) {
    PageBuilder& p = pl.p();
    double top = 64;
    // The extra line pushes everything below it down by 14 points, because the later positions
    // derive from top.
    if (e.informacion_del_periodo) p.text(40, top, "INFORMACIÓN DEL PERIODO", kBold), top += 14;
    p.text(40, top, e.titular, kBold);
    p.text(40, top + 14, "AV CONSTITUCION 405 PTE COL CENTRO", kBody).text(330, top + 14, e.periodo, kBody);
    p.text(40, top + 28, "MONTERREY NL CP 64000", kBody).text(330, top + 28, e.fecha_corte, kBody);
    p.text(330, top + 42, "RFC: " + e.rfc, kBody);
    p.text(330, top + 56, "NO. DE CLIENTE: " + e.no_cliente, kBody);
    p.text(330, top + 70, "SUCURSAL: " + e.sucursal, kBody);

    top += 100;
    p.text(40, top, "RESUMEN INTEGRAL", kBold);
    top += 14;
    p.text(40, top, "PRODUCTO", kBold).text(190, top, "CUENTA", kBold).text(250, top, "CLABE", kBold);
    p.text_right(470, top, "SALDO ANTERIOR", kBold).text_right(570, top, "SALDO ACTUAL", kBold);
    for (const auto& c : e.cuentas) {
        // Skipped before top advances, so an unlisted account leaves no gap.
        if (!c.en_resumen) continue;
        top += kRow;
        std::string pesos = c.pesos_en_resumen ? "$" : "";
        p.text(40, top, c.producto, kBody).text(190, top, c.numero, kBody).text(250, top, c.clabe, kBody);
        p.text_right(470, top, pesos + c.saldo_anterior, kBody).text_right(570, top, pesos + c.saldo_final, kBody);
    }
    top += kRow + 6;
    p.text(40, top, e.fin_de_resumen, kBold);
    // Hands the position over to the tables. With one listed account and no period line, the
    // summary row is at 190, the closing line at 208 and the tables begin at 232.
    pl.top = top + 24;
}

}  // namespace

void write_banorte(const BanorteEstado& e, const std::string& path) {
    PdfBuilder b;
    Pluma pl(b, e);
    portada(pl, e);
    for (const auto& c : e.cuentas) {
        // Independent of en_resumen: an account can be in the summary without a table, or the
        // reverse.
        if (!c.con_tabla) continue;
        // Four rows are 48 points: 28 for the title and column header, and space for a first
        // one-line row.
        pl.reservar(4);
        pl.tabla(titulo_de(c));
        if (c.fecha_saldo_anterior)
            movimiento(pl, {*c.fecha_saldo_anterior, "SALDO ANTERIOR", std::nullopt, std::nullopt, c.saldo_anterior, {}});
        for (const auto& m : c.movimientos) movimiento(pl, m);
        pl.top += kRow;
    }
    b.save(path);
}

}  // namespace quelmora::fixtures
