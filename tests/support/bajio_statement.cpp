// BanBajío statements drawn with the fixture builder.
#include "support/bajio_statement.h"

#include "pdf/builder/pdf_builder.h"

namespace quelmora::fixtures {
namespace {

using pdf::PageBuilder;
using pdf::PdfBuilder;
using pdf::TextStyle;

const TextStyle kBody{"Helvetica", 7};
const TextStyle kBold{"Helvetica-Bold", 7};
const TextStyle kSmall{"Helvetica", 6};
const TextStyle kTitle{"Helvetica-Bold", 16};
constexpr double kRow = 11;
constexpr const char* kEmisor = "BANCO DEL BAJIO, S.A., INSTITUCION DE BANCA MULTIPLE";

// The minus sign goes before the currency sign: "-2,300.00" becomes "-$ 2,300.00".
std::string con_signo(const std::string& v) { return v.starts_with("-") ? "-$ " + v.substr(1) : "$ " + v; }

// Drawing cursor over the current page. nueva_pagina must run before anything is drawn, since p_
// is null until then. The builder and the statement are held by reference and must outlive the
// object.
class Dibujo {
public:
    Dibujo(PdfBuilder& b, const BajioEstado& e) : b_(b), e_(e) {}

    PageBuilder& p() { return *p_; }
    // Hands out the current top and moves down one row. It does not turn the page, so callers ask
    // cabe first where a break may fall.
    double renglon() {
        double t = top_;
        top_ += kRow;
        ++filas_;
        return t;
    }
    // Moves the cursor without counting a row, so filas_por_pagina limits the rows and not the
    // height used.
    void espacio(double puntos) { top_ += puntos; }
    bool cabe(int n) const { return filas_ + n <= e_.filas_por_pagina; }

    void nueva_pagina() {
        p_ = &b_.page();
        ++numero_;
        p_->text(500, 20, "Página " + std::to_string(numero_), kSmall);
        // The first page keeps columnas; later pages fall back to the same centres when
        // columnas_siguientes is empty.
        if (numero_ > 1) cols_ = e_.columnas_siguientes.value_or(e_.columnas);
        top_ = 50;
        filas_ = 0;
    }
    void encabezado_tabla() {
        double t = renglon();
        p_->text(30, t, "FECHA", kBold).text(90, t, "DESCRIPCION DE LA OPERACION", kBold);
        centrado(cols_.depositos, t, "DEPOSITOS");
        centrado(cols_.retiros, t, "RETIROS");
        centrado(cols_.saldo, t, "SALDO");
    }
    // Amounts are right-aligned with their heading.
    void importe(double centro, const char* titulo, double t, const std::string& v) {
        // The right edge is the heading's centre plus half its width, so titulo and the bold style
        // must match what encabezado_tabla draws, or the amounts drift from their heading.
        double derecha = centro + PdfBuilder::text_width(titulo, kBold) / 2;
        p_->text_right(derecha, t, con_signo(v), kBody);
    }
    const BajioColumnas& cols() const { return cols_; }

private:
    void centrado(double cx, double t, const std::string& s) {
        p_->text(cx - PdfBuilder::text_width(s, kBold) / 2, t, s, kBold);
    }

    PdfBuilder& b_;
    // Must stay declared before cols_, whose initializer reads e_; members are initialized in
    // declaration order.
    const BajioEstado& e_;
    PageBuilder* p_ = nullptr;
    BajioColumnas cols_ = e_.columnas;
    int numero_ = 0, filas_ = 0;
    double top_ = 0;
};

void portada(Dibujo& d, const BajioCuenta& c) {
    double t = d.renglon();
    d.p().text(40, t, "CUENTA " + c.producto + " " + c.numero_portada, kBold).text(400, t, "GAT NOMINAL 0.50%", kBody);
    d.p().text(40, d.renglon(), "CLABE INTERBANCARIA1 " + c.clabe, kBody);
    d.p().text(40, d.renglon(), "MONEDA " + c.moneda, kBody);
    t = d.renglon();
    d.p().text(40, t, "SALDO ANTERIOR", kBold).text(150, t, "DEPÓSITOS", kBold).text(260, t, "CARGOS", kBold);
    d.p().text(370, t, "SALDO ACTUAL", kBold);
    t = d.renglon();
    const double xs[] = {40, 150, 260, 370};
    // Values pair with headings by position. A short control row leaves the last columns blank,
    // and values past the fourth are ignored.
    for (std::size_t i = 0; i < c.control.size() && i < 4; ++i) d.p().text(xs[i], t, con_signo(c.control[i]), kBody);
}

// Amounts share the first row with the date, and the detail lines follow below it. The caller has
// already made sure that the whole block fits.
void movimiento(Dibujo& d, const BajioMovimiento& m) {
    double t = d.renglon();
    d.p().text(30, t, m.dia, kBody).text(44, t, m.mes, kBody).text(90, t, m.descripcion, kBody);
    if (m.deposito) d.importe(d.cols().depositos, "DEPOSITOS", t, *m.deposito);
    if (m.retiro) d.importe(d.cols().retiros, "RETIROS", t, *m.retiro);
    if (m.saldo) d.importe(d.cols().saldo, "SALDO", t, *m.saldo);
    for (const auto& l : m.detalle) d.p().text(90, d.renglon(), l, kBody);
}

void cuenta(Dibujo& d, const BajioCuenta& c) {
    // Cover block, table heading, column header and opening balance take up to 8 rows, so asking
    // for 12 leaves room for the first movements under them.
    if (!d.cabe(12)) d.nueva_pagina();
    d.espacio(12);
    if (c.portada) portada(d, c);
    d.espacio(8);
    d.p().text(40, d.renglon(), "DETALLE DE LA CUENTA: " + c.producto + " # " + c.numero_detalle, kBold);
    d.encabezado_tabla();
    if (c.saldo_inicial_tabla) {
        double t = d.renglon();
        d.p().text(30, t, "SALDO INICIAL", kBody);
        d.importe(d.cols().saldo, "SALDO", t, *c.saldo_inicial_tabla);
    }
    for (const auto& m : c.movimientos) {
        // A movement is kept whole: with two detail lines it needs three rows, and if only two are
        // left it moves to the next page. The column header is drawn again there because the
        // centres may have changed.
        if (!d.cabe(int(1 + m.detalle.size()))) {
            d.nueva_pagina();
            d.encabezado_tabla();
        }
        movimiento(d, m);
    }
    if (c.saldo_total) {
        double t = d.renglon();
        d.p().text(30, t, "SALDO TOTAL", kBold);
        d.importe(d.cols().saldo, "SALDO", t, *c.saldo_total);
    }
}

}  // namespace

void write_bajio_estado(const BajioEstado& e, const std::string& path) {
    PdfBuilder b;
    Dibujo d(b, e);
    d.nueva_pagina();
    d.p().text(40, 20, "BanBajío", kTitle);
    d.p().text(40, 45, e.titular + " " + kEmisor, kBody);
    d.p().text(340, 60, "NUMERO DE CLIENTE: " + e.cliente, kBody);
    d.p().text(340, 72, "R.F.C. " + e.rfc, kBody);
    d.p().text(340, 84, "PERIODO: " + e.periodo, kBody);
    if (e.fecha_corte) d.p().text(340, 96, "FECHA DE CORTE " + *e.fecha_corte, kBody);
    // The header lines above use fixed positions down to 96 and do not move the cursor, so it is
    // pushed from 50 to 110 to clear them.
    d.espacio(60);
    for (const auto& c : e.cuentas) cuenta(d, c);
    b.save(path);
}

}  // namespace quelmora::fixtures
