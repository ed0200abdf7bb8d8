// Banregio checking and business card statements drawn with the fixture builder.
#include "support/banregio_statement.h"

#include "pdf/builder/pdf_builder.h"

namespace quelmora::fixtures {
namespace {

using pdf::PageBuilder;
using pdf::PdfBuilder;
using pdf::TextStyle;

// Draws the checking statement and the business card statement. The checking side goes through
// Dibujo, which holds the current page, the next line's position and the number of lines used;
// cuenta asks cabe before drawing a row and opens a continuation page itself when the answer is
// no. The card statement is a single page at mostly fixed positions and does not use Dibujo.
const TextStyle kBody{"Helvetica", 8};
const TextStyle kBold{"Helvetica-Bold", 8};
const TextStyle kSmall{"Helvetica", 6};
const TextStyle kTitle{"Helvetica-Bold", 16};
constexpr double kRow = 11;
constexpr const char* kRazonSocial = "Banco Regional, S.A., Institución de Banca Múltiple, Banregio Grupo Financiero";

// Half the text's width is taken off the centre, since text starts at its left edge.
void centrado(PageBuilder& p, double cx, double top, const std::string& t, const TextStyle& s) {
    p.text(cx - PdfBuilder::text_width(t, s) / 2, top, t, s);
}

// Amounts right-aligned a little right of their column's centre.
void importe(PageBuilder& p, double cx, double top, const std::optional<std::string>& v, const TextStyle& s) {
    // An absent amount leaves the cell blank. A charge ends at 382 + 22 = 404.
    if (v) p.text_right(cx + 22, top, *v, s);
}

void encabezado_tabla(PageBuilder& p, double top) {
    p.text(kBanregioDiaX0, top, "DIA", kBold).text(80, top, "CONCEPTO", kBold);
    centrado(p, kBanregioCargosCx, top, "CARGOS", kBold);
    centrado(p, kBanregioAbonosCx, top, "ABONOS", kBold);
    centrado(p, kBanregioSaldoCx, top, "SALDO", kBold);
}

// Page capacity is counted in lines, while top_ follows the position in points, so the two can
// move apart. There is no page until nueva_pagina has been called, and pagina() must not be used
// before that.
class Dibujo {
public:
    Dibujo(PdfBuilder& b, int filas_por_pagina) : b_(b), max_(filas_por_pagina) {}

    PageBuilder& pagina() { return *p_; }
    // Hands out the current line and moves on by one. It never changes the page, so it can be
    // called in the same expression as pagina().
    double siguiente() {
        double t = top_;
        top_ += kRow;
        ++filas_;
        return t;
    }
    void nueva_pagina() {
        p_ = &b_.page();
        ++numero_;
        p_->text(500, 30, "Page " + std::to_string(numero_) + " of N", kSmall);
        // Both counters restart together. The lines a continuation page repeats at its top then
        // count against its capacity like other lines.
        top_ = 60;
        filas_ = 0;
    }
    // Starts a continuation page when `n` more lines do not fit.
    bool cabe(int n) const { return filas_ + n <= max_; }
    // Moves down without using up a line, so the space does not bring the page change nearer.
    void salto(double puntos) { top_ += puntos; }

private:
    PdfBuilder& b_;
    int max_;
    PageBuilder* p_ = nullptr;
    int numero_ = 0;
    int filas_ = 0;
    double top_ = 0;
};

void linea_de_cuenta(Dibujo& d, const BanregioCuenta& c, bool continuacion) {
    std::string t = c.producto + " " + c.numero + (continuacion ? " (continuación)" : "");
    d.pagina().text(40, d.siguiente(), t, kBold);
}

void fila(Dibujo& d, const BanregioFila& f) {
    // The caller has already checked that the row and its details fit; nothing here can open a
    // page.
    double top = d.siguiente();
    PageBuilder& p = d.pagina();
    p.text(kBanregioDiaX0 + 2, top, f.dia, kBody).text(80, top, f.concepto, kBody);
    importe(p, kBanregioCargosCx, top, f.cargo, kBody);
    importe(p, kBanregioAbonosCx, top, f.abono, kBody);
    importe(p, kBanregioSaldoCx, top, f.saldo, kBody);
    for (const auto& l : f.detalle) p.text(80, d.siguiente(), l, kBody);
}

void cuenta(Dibujo& d, const BanregioCuenta& c) {
    // Six lines cover the title, CLABE, opening balance and column header, plus a row with one
    // detail line. With 40 lines per page, an account starts on a new page once more than 34 are
    // used.
    if (!d.cabe(6)) d.nueva_pagina();
    d.salto(10);
    linea_de_cuenta(d, c, false);
    d.pagina().text(40, d.siguiente(), "CLABE " + c.clabe, kBody);
    // Without an opening balance no line is taken, and the column header moves up.
    if (c.saldo_inicial) {
        double top = d.siguiente();
        d.pagina().text(40, top, "Saldo Inicial", kBody).text(200, top, *c.saldo_inicial, kBody);
    }
    encabezado_tabla(d.pagina(), d.siguiente());
    for (const auto& f : c.filas) {
        // The row is tested together with its details so that it is not split: with 38 of 40 lines
        // used, a three-line row goes to the next page.
        if (!d.cabe(int(1 + f.detalle.size()))) {
            d.nueva_pagina();
            linea_de_cuenta(d, c, true);
            encabezado_tabla(d.pagina(), d.siguiente());
        }
        fila(d, f);
    }
    double top = d.siguiente();
    d.pagina().text(80, top, "TOTAL", kBold);
    importe(d.pagina(), kBanregioCargosCx, top, c.total_cargos, kBold);
    importe(d.pagina(), kBanregioAbonosCx, top, c.total_abonos, kBold);
    importe(d.pagina(), kBanregioSaldoCx, top, c.total_saldo, kBold);
}

}  // namespace

void write_banregio_chequera(const BanregioChequera& e, const std::string& path) {
    PdfBuilder b;
    Dibujo d(b, e.filas_por_pagina);
    // Needed before pagina() below, which dereferences the current page.
    d.nueva_pagina();
    PageBuilder& p = d.pagina();
    p.text(40, 20, "Banregio", kTitle);
    p.text(40, 42, kRazonSocial, kSmall);
    p.text(40, 60, e.codigo_barras, kBody);
    p.text(40, 75, e.titular, kBody).text(340, 75, "Cliente: " + e.cliente, kBody);
    p.text(40, 87, "AV CONSTITUCION 2050 PTE", kBody).text(340, 87, "Periodo: " + e.periodo, kBody);
    p.text(40, 99, "COL CENTRO MONTERREY NL CP 64000", kBody);
    p.text(40, 111, "RFC: " + e.rfc, kBody);
    p.text(40, 135, "ESTADO DE CUENTA", kBold);
    // Clears the holder's block, which is drawn at fixed positions and not counted as lines. The
    // position goes from 60 to 160, and cuenta adds 10 before the first title.
    d.salto(100);
    // Each account may change the current page, so p is not used from here on.
    for (const auto& c : e.cuentas) cuenta(d, c);
    b.save(path);
}

void write_banregio_tarjeta(const BanregioTarjeta& t, const std::string& path) {
    PdfBuilder b;
    PageBuilder& p = b.page();
    p.text(40, 20, "Banregio", kTitle);
    p.text(40, 42, "BANCO REGIONAL, S.A.", kSmall);
    p.text(40, 60, t.titular, kBody);
    p.text(40, 72, "AV LAZARO CARDENAS 1000 COL VALLE ORIENTE", kBody);
    p.text(330, 60, "TARJETA EMPRESARIO", kBold);
    p.text(330, 72, "NÚMERO DE LA TARJETA " + t.numero, kBody);
    p.text(330, 84, "Periodo: " + t.periodo, kBody);
    p.text(330, 96, "RFC DEL USUARIO " + t.rfc, kBody);
    p.text(330, 108, "CLABE " + t.clabe, kBody);
    double top = 140;
    auto cifra = [&](const std::string& etiqueta, const std::string& signo, const std::optional<std::string>& v) {
        // A missing figure takes no line, so the next one moves up into its place.
        if (!v) return;
        p.text(40, top, etiqueta, kBody).text(200, top, signo, kBody).text_right(300, top, "$ " + *v, kBody);
        top += kRow;
    };
    cifra("Adeudo del periodo anterior", "=", t.adeudo_anterior);
    cifra("Total de cargos", "+", t.total_cargos);
    cifra("Total de abonos", "-", t.total_abonos);
    p.text(40, 250, "DESGLOSE DE MOVIMIENTOS", kBold);
    p.text(40, 265, "FECHA", kBold).text(95, 265, "FECHA CARGO", kBold).text(160, 265, "DESCRIPCIÓN", kBold);
    p.text_right(560, 265, "IMPORTE", kBold);
    top = 280;
    for (const auto& f : t.filas) {
        p.text(40, top, f.fecha, kBody);
        // Rows without a charge date leave that column empty.
        if (f.cargo) p.text(95, top, *f.cargo, kBody);
        p.text(160, top, f.descripcion, kBody).text_right(560, top, f.importe, kBody);
        top += kRow;
    }
    p.text(40, top + 10, "ATENCIÓN DE QUEJAS Y ACLARACIONES: UNE BANREGIO", kSmall);
    // Shaped like a movement, with a date and a signed amount, but placed after the closing notice
    // and included in no total.
    p.text(40, top + 22, "01-ene-2025 ESTE RENGLON NO ES MOVIMIENTO + $ 9.99", kSmall);
    b.save(path);
}

}  // namespace quelmora::fixtures
