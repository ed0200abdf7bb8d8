// Banamex classic, Priority and credit card statements drawn with the fixture builder.
#include "support/banamex_statement.h"

#include <cstdio>
#include <functional>

#include "pdf/builder/pdf_builder.h"

namespace quelmora::fixtures {
namespace {

using pdf::PageBuilder;
using pdf::PdfBuilder;
using pdf::TextStyle;

const TextStyle kBody{"Helvetica", 8};
const TextStyle kBold{"Helvetica-Bold", 8};
const TextStyle kSmall{"Helvetica", 6};
constexpr double kRow = 12;
// Top of the first row on a page without a header; Paginador starts its cursor here.
constexpr double kPrimeraFila = 30;
constexpr double kFilaContinuacion = 84;  // first row under a continuing page's header
constexpr double kFechaX = 20;
constexpr const char* kLeyenda = "Banco Nacional de México, S.A., integrante del Grupo Financiero Banamex.";

// Rows top to bottom over as many pages as needed; every page gets the
// footer, and pages after the first the header the caller draws.
class Paginador {
public:
    using Dibujo = std::function<void(PageBuilder&, int pagina)>;
    // The first page is opened at once and without the header, so the caller draws its own opening
    // lines. The callback is kept for later pages, and whatever it captures by reference must
    // outlive the paginator.
    Paginador(PdfBuilder& b, int filas, Dibujo cabecera) : b_(b), filas_(filas), cabecera_(std::move(cabecera)) {
        nueva(false);
    }
    // Ask for the page after calling fila, not before: fila may have moved on to a new one.
    PageBuilder& page() { return *p_; }
    // Text on the next row (see fila); gives the row's top.
    double escribe(double x, const std::string& texto, const TextStyle& estilo, int bloque = 1) {
        double t = fila(bloque);
        p_->text(x, t, texto, estilo);
        return t;
    }
    // Top of the next row; a new page first when `bloque` rows no longer fit.
    double fila(int bloque = 1) {
        // With 34 rows per page and a block of 3, 31 used rows still fit (34) but 32 do not (35).
        // The test for used rows stops a block larger than a page from leaving an empty page
        // behind. Only one row is taken here; the rest of the block is merely checked for.
        if (usadas_ + bloque > filas_ && usadas_ > 0) nueva(true);
        ++usadas_;
        double t = top_;
        top_ += kRow;
        return t;
    }

private:
    void nueva(bool con_cabecera) {
        p_ = &b_.page();
        ++pagina_;
        char pie[48];
        // Page 2 gets "001202.B01CHQ.OD.0131.02": both the first number and the last follow the
        // page count.
        std::snprintf(pie, sizeof pie, "%06d.B01CHQ.OD.0131.%02d", 1200 + pagina_, pagina_);
        p_->text(30, 752, kLeyenda, kSmall).text(50, 766, pie, kSmall);
        top_ = kPrimeraFila;
        // Header lines are not counted as used rows, so a continuing page takes as many rows as
        // the first one, only starting lower.
        usadas_ = 0;
        if (con_cabecera) {
            // The callback receives the page directly and places text at fixed heights. It must
            // not ask the paginator for rows, as the cursor is set below the header only after it
            // returns.
            cabecera_(*p_, pagina_);
            top_ = kFilaContinuacion;
        }
    }
    PdfBuilder& b_;
    int filas_;
    Dibujo cabecera_;
    PageBuilder* p_ = nullptr;
    int pagina_ = 0;
    double top_ = kPrimeraFila;
    int usadas_ = 0;
};

// Turns a centre into the left edge that text needs, so the width has to be measured in the same
// style that is drawn.
void centrado(PageBuilder& p, double cx, double top, const std::string& t, const TextStyle& s = kBody) {
    p.text(cx - PdfBuilder::text_width(t, s) / 2, top, t, s);
}

// Takes a page and a height instead of the paginator, so that both the listing and the page header
// callbacks can use it; the callers account for the row.
void encabezado_columnas(PageBuilder& p, double top) {
    p.text(kFechaX, top, "FECHA", kBold).text(kBanamexConceptoX, top, "CONCEPTO", kBold);
    centrado(p, kBanamexRetirosCx, top, "RETIROS", kBold);
    centrado(p, kBanamexDepositosCx, top, "DEPOSITOS", kBold);
    centrado(p, kBanamexSaldoCx, top, "SALDO", kBold);
}

void importes(PageBuilder& p, double top, const BanamexMovimiento& m) {
    if (m.retiro) centrado(p, kBanamexRetirosCx, top, *m.retiro);
    if (m.deposito) centrado(p, kBanamexDepositosCx, top, *m.deposito);
    if (m.saldo) centrado(p, kBanamexSaldoCx, top, *m.saldo);
}

// The listing of one account: heading, column header, opening row, movements.
void listado(Paginador& h, const std::vector<BanamexMovimiento>& movs, const std::string& saldo_anterior,
             bool con_columnas) {
    // Asking for three rows keeps the heading, the column header and the opening balance on one
    // page.
    h.escribe(40, "DETALLE DE OPERACIONES", kBold, 3);
    if (con_columnas) {
        // The row is taken in its own statement because it may turn the page. Inside one call, the
        // order in which h.page() and h.fila() are evaluated is not fixed.
        double top = h.fila();
        encabezado_columnas(h.page(), top);
    }
    double t = h.fila();
    h.page().text(kBanamexConceptoX, t, "SALDO ANTERIOR", kBody);
    centrado(h.page(), kBanamexSaldoCx, t, saldo_anterior);
    for (const auto& m : movs) {
        t = h.fila();
        h.page().text(kFechaX, t, m.fecha, kBody).text(kBanamexConceptoX, t, m.descripcion, kBody);
        // A movement marked for amounts at the end but without detail lines still gets them on its
        // date line, so they are not lost.
        if (!m.importes_al_final || m.detalle.empty()) importes(h.page(), t, m);
        for (std::size_t i = 0; i < m.detalle.size(); ++i) {
            // Each detail line may start a new page, so a movement can be split, and with
            // importes_al_final its amounts then land on the later page.
            t = h.fila();
            h.page().text(kBanamexConceptoX, t, m.detalle[i], kBody);
            if (m.importes_al_final && i + 1 == m.detalle.size()) importes(h.page(), t, m);
        }
    }
}

std::string sin_prefijo(const std::string& s, const std::string& prefijo) {
    return s.starts_with(prefijo) ? s.substr(prefijo.size()) : s;
}

}  // namespace

void write_banamex_clasica(const BanamexClasica& e, const std::string& path) {
    PdfBuilder b;
    // Account whose listing is being drawn, or null outside a listing. The header callback reads
    // it at the moment a page turns, so it decides what a continuing page shows.
    const BanamexCuenta* en_listado = nullptr;
    Paginador h(b, e.filas_por_pagina, [&](PageBuilder& p, int pagina) {
        p.text(40, 30, e.corte, kBody).text(480, 30, "Página: " + std::to_string(pagina), kBody);
        p.text(40, 42, "CLIENTE: " + e.cliente, kBody);
        if (!en_listado) return;
        p.text(40, 50, "CONTRATO " + en_listado->contrato, kBody);
        p.text(40, 60, "DETALLE DE OPERACIONES", kBold);
        // Drawn at 72, one row height above the 84 where the rows resume; moving it down would run
        // into them.
        if (en_listado->encabezado_columnas) encabezado_columnas(p, 72);
    });
    double t = h.fila();
    h.page().text(40, t, "Citibanamex", kBold).text(330, t, e.corte, kBody);
    h.escribe(330, "CLIENTE: " + e.cliente, kBody);
    h.escribe(480, "Página: 1", kBody);
    h.escribe(40, "La GAT Real es el rendimiento que obtendría después de descontar la inflación estimada.", kSmall);
    t = h.fila();
    h.page().text(12, t, "1", kSmall).text(40, t, e.titular, kBody);
    t = h.fila();
    h.page().text(12, t, "2", kSmall).text(40, t, e.domicilio, kBody);
    h.escribe(40, e.colonia, kBody);
    h.escribe(40, "CIUDAD DE MEXICO CDMX", kBody);
    h.fila();
    h.escribe(40, e.periodo, kBody);
    h.escribe(40, "Registro Federal de Contribuyentes: " + e.rfc, kBody);
    h.escribe(40, "Suc. " + e.sucursal, kBody);
    h.escribe(40, "CLABE Interbancaria " + e.clabe, kBody);
    h.fila();
    h.escribe(40, "RESUMEN GENERAL", kBold);
    t = h.fila();
    h.page().text(40, t, e.encabezado_resumen, kBold);
    for (const auto& c : e.cuentas) {
        if (!c.en_resumen) continue;
        // The first part of a split name gets a row of its own; contract and balances go with the
        // second part.
        if (!c.producto_arriba.empty()) h.escribe(40, c.producto_arriba, kBody);
        t = h.fila();
        h.page().text(40, t, c.producto, kBody).text(240, t, c.contrato, kBody);
        h.page().text_right(420, t, "$" + c.saldo_anterior, kBody).text_right(520, t, "$" + c.saldo_final, kBody);
    }
    h.fila();
    h.escribe(40, "CUENTA DE CHEQUES MONEDA NACIONAL", kBold);

    // Leaves "31 DE ENERO DE 2026" from the default corte. A corte without that prefix is used
    // whole in the SALDO AL line.
    const std::string fecha_saldo = sin_prefijo(e.corte, "ESTADO DE CUENTA AL ");
    for (const auto& c : e.cuentas) {
        h.fila();
        // The title asks for 8 rows and the contract line for 7, so the two stay together: after
        // 26 used rows of 34 the title fits, and 27 + 7 still fits.
        if (c.titulo) h.escribe(40, c.producto_arriba.empty() ? c.producto : c.producto_arriba + " " + c.producto, kBold, 8);
        h.escribe(40, "CONTRATO " + c.contrato, kBody, 7);
        for (const auto& l : c.lineas_tras_contrato) h.escribe(kBanamexConceptoX, l, kBody);
        if (c.seccion_saldo_anterior) h.escribe(40, "Saldo Anterior $" + *c.seccion_saldo_anterior, kBody);
        // The line depends on the total alone; a missing count is printed as 0.
        if (c.total_depositos)
            h.escribe(40, "( + ) " + c.num_depositos.value_or("0") + " Depósitos $" + *c.total_depositos, kBody);
        if (c.total_retiros)
            h.escribe(40, "( " + c.signo_retiros + " ) " + c.num_retiros.value_or("0") + " Retiros $" + *c.total_retiros,
                          kBody);
        if (c.seccion_saldo_final)
            h.escribe(40, "SALDO AL " + fecha_saldo + " $" + *c.seccion_saldo_final, kBody);
        // Set only now, after the section lines, so that a page break among those gets the plain
        // header without the contract and the columns.
        en_listado = &c;
        listado(h, c.movimientos, c.seccion_saldo_anterior.value_or(c.saldo_anterior), c.encabezado_columnas);
        // Cleared before the closing line, which would otherwise bring the listing header with it
        // if it fell on a new page.
        en_listado = nullptr;
        if (c.cierre) h.escribe(40, *c.cierre, kBody);
    }
    b.save(path);
}

void write_banamex_priority(const BanamexPriority& e, const std::string& path) {
    PdfBuilder b;
    // Plays the part of en_listado in the classic statement; a flag is enough because there is one
    // account.
    bool en_listado = false;
    Paginador h(b, e.filas_por_pagina, [&](PageBuilder& p, int pagina) {
        p.text(40, 30, "Estado de Cuenta Priority", kBody).text(480, 30, "Página: " + std::to_string(pagina), kBody);
        if (!en_listado) return;
        p.text(40, 56, "DETALLE DE OPERACIONES", kBold);
        encabezado_columnas(p, 70);
    });
    h.escribe(40, "Citibanamex Priority", kBold);
    h.escribe(40, e.titular, kBody);
    h.escribe(40, "Estado de Cuenta", kBold);
    h.escribe(40, e.producto, kBold);
    h.fila();
    for (const auto& l : {e.periodo, e.corte, "Número de cliente " + e.cliente, "RFC " + e.rfc,
                          "Número de sucursal " + e.sucursal, "Número de cuenta de cheques " + e.cuenta,
                          "CLABE Interbancaria " + e.clabe})
        h.escribe(40, l, kBody);
    h.fila();
    h.escribe(40, "Resumen del periodo", kBold);
    // A figure without a value takes no row at all, so the summary closes up around it.
    auto cifra = [&](const char* etiqueta, const std::optional<std::string>& v) {
        if (!v) return;
        double t = h.fila();
        h.page().text(40, t, etiqueta, kBody).text_right(260, t, *v, kBody);
    };
    cifra("Saldo anterior", e.saldo_anterior);
    cifra("Depósitos", e.depositos);
    cifra("Retiros en efectivo", e.retiros_efectivo);
    cifra("Otros cargos", e.otros_cargos);
    cifra("Saldo al corte", e.saldo_corte);
    h.fila();
    en_listado = true;
    // Without an opening balance the summary leaves the figure out, while the listing still prints
    // its opening row with 0.00.
    listado(h, e.movimientos, e.saldo_anterior.value_or("0.00"), true);
    en_listado = false;
    h.escribe(40, "COMISIONES COBRADAS EN EL PERIODO $0.00", kBody);
    b.save(path);
}

void write_banamex_tarjeta(const BanamexTarjeta& e, const std::string& path) {
    PdfBuilder b;
    // No flag is needed here: the column titles are drawn on each continuing page, whichever part
    // of the statement runs over.
    Paginador h(b, e.filas_por_pagina, [&](PageBuilder& p, int pagina) {
        p.text(40, 30, "Estado de Cuenta", kBold).text(480, 30, "Página " + std::to_string(pagina), kBody);
        p.text(40, 44, "Fecha de operación Fecha de cargo Descripción Monto", kBold);
    });
    h.escribe(40, "Estado de Cuenta", kBold);
    h.escribe(40, e.producto, kBold);
    double t = h.fila();
    // Shares the row with the name, at the left margin, so the digits sit beside it without taking
    // a row of their own.
    if (!e.folio_margen.empty()) h.page().text(12, t, e.folio_margen, kSmall);
    h.page().text(40, t, e.titular, kBody);
    h.escribe(40, "AV INSURGENTES SUR 1602 INT 4", kBody);
    // Collected first so that the optional cut-off line can be left out without leaving a gap in
    // the block.
    std::vector<std::string> datos = {"Número de tarjeta " + e.numero, e.periodo};
    if (e.corte) datos.push_back(*e.corte);
    for (const auto& l : {"Número de cliente " + e.cliente, "RFC " + e.rfc, "Número de sucursal " + e.sucursal,
                          "CLABE Interbancaria " + e.clabe})
        datos.push_back(l);
    for (const auto& l : datos) h.escribe(330, l, kBody);
    h.fila();
    // Label and value are printed as one text, unlike the Priority summary, which right-aligns the
    // value separately.
    auto cifra = [&](const std::string& etiqueta, const std::optional<std::string>& v) {
        if (v) h.escribe(40, etiqueta + " " + *v, kBody);
    };
    cifra("Adeudo del periodo anterior =", e.adeudo_anterior);
    cifra("Total cargos +", e.total_cargos);
    cifra("Total abonos -", e.total_abonos);
    cifra("Saldo cargos regulares:", e.saldo_regular);
    h.fila();
    h.escribe(40, "DESGLOSE DE MOVIMIENTOS", kBold);
    h.escribe(40, "Fecha de operación Fecha de cargo Descripción Monto", kBold);
    for (const auto& m : e.movimientos) {
        t = h.fila();
        h.page().text(30, t, m.operacion, kBody);
        // The description has a fixed left edge, so a missing charge date leaves a blank and does
        // not shift the row.
        if (!m.cargo.empty()) h.page().text(90, t, m.cargo, kBody);
        h.page().text(150, t, m.descripcion, kBody).text_right(560, t, m.importe, kBody);
    }
    h.fila();
    for (const auto& a : e.avisos) h.escribe(40, a, kBody);
    // Saved last, once the movements and the notices have been placed on their pages.
    b.save(path);
}

}  // namespace quelmora::fixtures
