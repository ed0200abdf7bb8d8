// Santander statements drawn with the fixture builder.
#include "support/santander_statement.h"

#include "pdf/builder/pdf_builder.h"

namespace quelmora::fixtures {
namespace {

using pdf::PageBuilder;
using pdf::PdfBuilder;
using pdf::TextStyle;

// Draws a Santander statement as a PDF: a front page with the client's data and notices, then each
// account's balances and movement table. One Pluma carries the shared state, the current page and
// the cursor `top`, which grows downwards. portada runs first because it sets where the accounts
// start. After that, rows ask filas for their place, and filas may open a new page, so the page
// must be fetched with p() after filas and not kept from before.
const TextStyle kBody{"Helvetica", 8};
const TextStyle kBold{"Helvetica-Bold", 8};
const TextStyle kSmall{"Helvetica", 6};
constexpr double kRow = 12;
constexpr double kFechaX = 30;
constexpr double kFolioX = 105;
constexpr double kDescripcionX = 150;
constexpr double kRenglonAviso = 7;
constexpr double kDobleDesplazamiento = 0.3;

// Pages with the running header and footer; bold text in the bank's manner.
class Pluma {
public:
    // Opening the first page here means p_ is not null once the object exists. The page draws with
    // b_ and e_, so both must outlive the Pluma.
    Pluma(PdfBuilder& b, const SantanderEstado& e) : b_(b), e_(e) { nueva_pagina(); }

    PageBuilder& p() { return *p_; }
    double top = 0;

    // Every glyph twice, kDobleDesplazamiento apart, or once in a bold font.
    void negrita(double x, double t, const std::string& texto) {
        if (!e_.negritas_dobles) {
            p_->text(x, t, texto, kBold);
            return;
        }
        std::string hecho;
        p_->begin_cell();
        // One UTF-8 character per turn: continuation bytes (10xxxxxx) are taken along with their
        // lead byte, so a two-byte "É" is drawn whole. Each glyph starts at x plus the width of
        // the text already drawn.
        for (std::size_t i = 0; i < texto.size();) {
            std::size_t n = 1;
            while (i + n < texto.size() && (static_cast<unsigned char>(texto[i + n]) & 0xC0) == 0x80) ++n;
            std::string glifo = texto.substr(i, n);
            p_->overprinted(x + PdfBuilder::text_width(hecho, kBold), t, glifo, kBold, kDobleDesplazamiento);
            hecho += glifo;
            i += n;
        }
        p_->end_cell();
    }

    void nueva_pagina() {
        p_ = &b_.page();
        ++pagina_;
        negrita(40, 50, "ESTADO DE CUENTA");
        p_->text(40, 66, e_.titular, kBody).text(330, 66, "CODIGO DE CLIENTE NO. " + e_.codigo_cliente, kBody);
        p_->text(330, 80, e_.periodo, kBody);
        p_->text(40, 760, e_.razon_social, kSmall).text(520, 760, "PAGINA " + std::to_string(pagina_), kSmall);
        top = 96;
    }

    void encabezado() {
        p_->text(kFechaX, top, "FECHA", kBold).text(kFolioX, top, "FOLIO", kBold).text(kDescripcionX, top, "DESCRIPCION", kBold);
        centrado(kSantanderDepositoCx, "DEPOSITOS");
        centrado(kSantanderRetiroCx, "RETIROS");
        centrado(kSantanderSaldoCx, "SALDO");
        top += kRow + 2;
    }

    // The top of the next of n rows that stay together; a full page goes on
    // on the next one under the column header.
    double filas(int n, bool con_encabezado) {
        // The group is placed whole. With top 710 and the limit at 730, one row (722) fits but two
        // (734) do not: they start at 96 on a new page, or at 110 under the column header.
        if (top + kRow * n > e_.fin_de_pagina) {
            nueva_pagina();
            if (con_encabezado) encabezado();
        }
        double t = top;
        top += kRow * n;
        return t;
    }

private:
    void centrado(double cx, const std::string& t) { p_->text(cx - PdfBuilder::text_width(t, kBold) / 2, top, t, kBold); }

    PdfBuilder& b_;
    const SantanderEstado& e_;
    PageBuilder* p_ = nullptr;
    int pagina_ = 0;
};

void importe(PageBuilder& p, double cx, double top, const std::optional<std::string>& v) {
    if (v) p.text_right(cx + kSantanderAlDerecha, top, *v, kBody);
}

void movimiento(Pluma& pl, const SantanderMovimiento& m, bool con_encabezado) {
    double t = pl.filas(1 + int(m.detalle.size()), con_encabezado);
    PageBuilder& p = pl.p();
    // An empty field leaves its place blank and moves nothing else.
    if (!m.fecha.empty()) pl.negrita(kFechaX, t, m.fecha);
    if (!m.folio.empty()) p.text(kFolioX, t, m.folio, kBody);
    if (!m.descripcion.empty()) p.text(m.fecha.empty() ? kFechaX : kDescripcionX, t, m.descripcion, kBody);
    importe(p, kSantanderDepositoCx, t, m.deposito);
    importe(p, kSantanderRetiroCx, t, m.retiro);
    importe(p, kSantanderSaldoCx, t, m.saldo);
    // Each detail line is one row lower than the last, which uses up exactly the 1 +
    // detalle.size() rows asked for above.
    for (const auto& d : m.detalle) p.text(kDescripcionX, t += kRow, d, kBody);
}

void portada(Pluma& pl, const SantanderEstado& e) {
    PageBuilder& p = pl.p();
    p.text(40, 94, "AV PASEO DE LA REFORMA 500", kBody).text(330, 94, "R.F.C. " + e.rfc, kBody);
    p.text(40, 108, "COL JUAREZ CDMX CP 06600", kBody).text(330, 108, "SUCURSAL " + e.sucursal, kBody);
    p.text(330, 122, e.corte, kBody);
    p.text(330, 136, e.moneda, kBody);
    double top = 160;
    p.text(40, top, "RESUMEN DE CUENTAS", kBold);
    for (const auto& c : e.cuentas) {
        // An account without a number is left out of this summary only; cuenta still draws it.
        if (c.numero.empty()) continue;
        top += kRow;
        p.text(40, top, "CUENTA " + c.numero, kBody).text(200, top, "CUENTA CLABE: " + c.clabe, kBody);
    }
    top += 20;
    for (const auto& a : e.avisos) p.text(40, top += kRenglonAviso, a, kSmall);
    // Hands the cursor to the first account. One numbered account and no notices give 160 + 12 +
    // 20 + 20 = 212.
    pl.top = top + 20;
}

void cuenta(Pluma& pl, const SantanderCuenta& c) {
    // Three rows are reserved so that the title, the opening balance and the column header stay on
    // one page. A missing title still takes up its row.
    double t = pl.filas(3, false);
    if (!c.producto.empty()) pl.negrita(40, t, c.producto + " " + c.numero);
    t += kRow;
    pl.p().text(40, t, "SALDO FINAL DEL PERIODO ANTERIOR", kBold).text_right(kSantanderSaldoCx + kSantanderAlDerecha, t, c.saldo_anterior, kBody);
    // Replaces the cursor that filas left. From 212, the balance is at 224, the header at 240 and
    // the first movement at 254.
    pl.top = t + kRow + 4;
    if (c.encabezado) pl.encabezado();
    for (const auto& m : c.movimientos) movimiento(pl, m, c.encabezado);
    if (c.total_depositos || c.total_retiros) {
        double tt = pl.filas(1, c.encabezado);
        pl.p().text(kDescripcionX, tt, "TOTAL", kBold);
        importe(pl.p(), kSantanderDepositoCx, tt, c.total_depositos);
        importe(pl.p(), kSantanderRetiroCx, tt, c.total_retiros);
    }
    if (c.saldo_final) {
        double tf = pl.filas(1, c.encabezado);
        pl.p().text(40, tf, "SALDO FINAL DEL PERIODO", kBold).text_right(kSantanderSaldoCx + kSantanderAlDerecha, tf, *c.saldo_final, kBody);
    }
    // Lines after the closing balance no longer belong to the table, so a page break among them
    // repeats no column header.
    for (const auto& m : c.tras_el_cierre) movimiento(pl, m, false);
    pl.top += kRow * 2;
}

}  // namespace

void write_santander(const SantanderEstado& e, const std::string& path) {
    PdfBuilder b;
    Pluma pl(b, e);
    portada(pl, e);
    for (const auto& c : e.cuentas) cuenta(pl, c);
    b.save(path);
}

}  // namespace quelmora::fixtures
