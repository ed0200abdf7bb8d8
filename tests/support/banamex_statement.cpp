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
constexpr double kPrimeraFila = 30;
constexpr double kFilaContinuacion = 84;  // first row under a continuing page's header
constexpr double kFechaX = 20;
constexpr const char* kLeyenda = "Banco Nacional de México, S.A., integrante del Grupo Financiero Banamex.";

// Rows top to bottom over as many pages as needed; every page gets the
// footer, and pages after the first the header the caller draws.
class Paginador {
public:
    using Dibujo = std::function<void(PageBuilder&, int pagina)>;
    Paginador(PdfBuilder& b, int filas, Dibujo cabecera) : b_(b), filas_(filas), cabecera_(std::move(cabecera)) {
        nueva(false);
    }
    PageBuilder& page() { return *p_; }
    // Top of the next row; a new page first when `bloque` rows no longer fit.
    double fila(int bloque = 1) {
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
        std::snprintf(pie, sizeof pie, "%06d.B01CHQ.OD.0131.%02d", 1200 + pagina_, pagina_);
        p_->text(30, 752, kLeyenda, kSmall).text(50, 766, pie, kSmall);
        top_ = kPrimeraFila;
        usadas_ = 0;
        if (con_cabecera) {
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

void centrado(PageBuilder& p, double cx, double top, const std::string& t, const TextStyle& s = kBody) {
    p.text(cx - PdfBuilder::text_width(t, s) / 2, top, t, s);
}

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
    h.page().text(40, h.fila(3), "DETALLE DE OPERACIONES", kBold);
    if (con_columnas) encabezado_columnas(h.page(), h.fila());
    double t = h.fila();
    h.page().text(kBanamexConceptoX, t, "SALDO ANTERIOR", kBody);
    centrado(h.page(), kBanamexSaldoCx, t, saldo_anterior);
    for (const auto& m : movs) {
        t = h.fila();
        h.page().text(kFechaX, t, m.fecha, kBody).text(kBanamexConceptoX, t, m.descripcion, kBody);
        if (!m.importes_al_final || m.detalle.empty()) importes(h.page(), t, m);
        for (std::size_t i = 0; i < m.detalle.size(); ++i) {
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
    const BanamexCuenta* en_listado = nullptr;
    Paginador h(b, e.filas_por_pagina, [&](PageBuilder& p, int pagina) {
        p.text(40, 30, e.corte, kBody).text(480, 30, "Página: " + std::to_string(pagina), kBody);
        p.text(40, 42, "CLIENTE: " + e.cliente, kBody);
        if (!en_listado) return;
        p.text(40, 50, "CONTRATO " + en_listado->contrato, kBody);
        p.text(40, 60, "DETALLE DE OPERACIONES", kBold);
        if (en_listado->encabezado_columnas) encabezado_columnas(p, 72);
    });
    PageBuilder* p = &h.page();
    double t = h.fila();
    p->text(40, t, "Citibanamex", kBold).text(330, t, e.corte, kBody);
    p->text(330, h.fila(), "CLIENTE: " + e.cliente, kBody);
    p->text(480, h.fila(), "Página: 1", kBody);
    p->text(40, h.fila(), "La GAT Real es el rendimiento que obtendría después de descontar la inflación estimada.", kSmall);
    t = h.fila();
    p->text(12, t, "1", kSmall).text(40, t, e.titular, kBody);
    t = h.fila();
    p->text(12, t, "2", kSmall).text(40, t, e.domicilio, kBody);
    p->text(40, h.fila(), e.colonia, kBody);
    p->text(40, h.fila(), "CIUDAD DE MEXICO CDMX", kBody);
    h.fila();
    p->text(40, h.fila(), e.periodo, kBody);
    p->text(40, h.fila(), "Registro Federal de Contribuyentes: " + e.rfc, kBody);
    p->text(40, h.fila(), "Suc. " + e.sucursal, kBody);
    p->text(40, h.fila(), "CLABE Interbancaria " + e.clabe, kBody);
    h.fila();
    p->text(40, h.fila(), "RESUMEN GENERAL", kBold);
    t = h.fila();
    p->text(40, t, e.encabezado_resumen, kBold);
    for (const auto& c : e.cuentas) {
        if (!c.en_resumen) continue;
        if (!c.producto_arriba.empty()) p->text(40, h.fila(), c.producto_arriba, kBody);
        t = h.fila();
        p->text(40, t, c.producto, kBody).text(240, t, c.contrato, kBody);
        p->text_right(420, t, "$" + c.saldo_anterior, kBody).text_right(520, t, "$" + c.saldo_final, kBody);
    }
    h.fila();
    p->text(40, h.fila(), "CUENTA DE CHEQUES MONEDA NACIONAL", kBold);

    const std::string fecha_saldo = sin_prefijo(e.corte, "ESTADO DE CUENTA AL ");
    for (const auto& c : e.cuentas) {
        h.fila();
        if (c.titulo) h.page().text(40, h.fila(8), c.producto_arriba.empty() ? c.producto : c.producto_arriba + " " + c.producto, kBold);
        h.page().text(40, h.fila(7), "CONTRATO " + c.contrato, kBody);
        for (const auto& l : c.lineas_tras_contrato) h.page().text(kBanamexConceptoX, h.fila(), l, kBody);
        if (c.seccion_saldo_anterior) h.page().text(40, h.fila(), "Saldo Anterior $" + *c.seccion_saldo_anterior, kBody);
        if (c.total_depositos)
            h.page().text(40, h.fila(), "( + ) " + c.num_depositos.value_or("0") + " Depósitos $" + *c.total_depositos, kBody);
        if (c.total_retiros)
            h.page().text(40, h.fila(),
                          "( " + c.signo_retiros + " ) " + c.num_retiros.value_or("0") + " Retiros $" + *c.total_retiros,
                          kBody);
        if (c.seccion_saldo_final)
            h.page().text(40, h.fila(), "SALDO AL " + fecha_saldo + " $" + *c.seccion_saldo_final, kBody);
        en_listado = &c;
        listado(h, c.movimientos, c.seccion_saldo_anterior.value_or(c.saldo_anterior), c.encabezado_columnas);
        en_listado = nullptr;
        if (c.cierre) h.page().text(40, h.fila(), *c.cierre, kBody);
    }
    b.save(path);
}

void write_banamex_priority(const BanamexPriority& e, const std::string& path) {
    PdfBuilder b;
    bool en_listado = false;
    Paginador h(b, e.filas_por_pagina, [&](PageBuilder& p, int pagina) {
        p.text(40, 30, "Estado de Cuenta Priority", kBody).text(480, 30, "Página: " + std::to_string(pagina), kBody);
        if (!en_listado) return;
        p.text(40, 56, "DETALLE DE OPERACIONES", kBold);
        encabezado_columnas(p, 70);
    });
    PageBuilder* p = &h.page();
    p->text(40, h.fila(), "Citibanamex Priority", kBold);
    p->text(40, h.fila(), e.titular, kBody);
    p->text(40, h.fila(), "Estado de Cuenta", kBold);
    p->text(40, h.fila(), e.producto, kBold);
    h.fila();
    for (const auto& l : {e.periodo, e.corte, "Número de cliente " + e.cliente, "RFC " + e.rfc,
                          "Número de sucursal " + e.sucursal, "Número de cuenta de cheques " + e.cuenta,
                          "CLABE Interbancaria " + e.clabe})
        p->text(40, h.fila(), l, kBody);
    h.fila();
    p->text(40, h.fila(), "Resumen del periodo", kBold);
    auto cifra = [&](const char* etiqueta, const std::optional<std::string>& v) {
        if (!v) return;
        double t = h.fila();
        p->text(40, t, etiqueta, kBody).text_right(260, t, *v, kBody);
    };
    cifra("Saldo anterior", e.saldo_anterior);
    cifra("Depósitos", e.depositos);
    cifra("Retiros en efectivo", e.retiros_efectivo);
    cifra("Otros cargos", e.otros_cargos);
    cifra("Saldo al corte", e.saldo_corte);
    h.fila();
    en_listado = true;
    listado(h, e.movimientos, e.saldo_anterior.value_or("0.00"), true);
    en_listado = false;
    h.page().text(40, h.fila(), "COMISIONES COBRADAS EN EL PERIODO $0.00", kBody);
    b.save(path);
}

void write_banamex_tarjeta(const BanamexTarjeta& e, const std::string& path) {
    PdfBuilder b;
    Paginador h(b, e.filas_por_pagina, [&](PageBuilder& p, int pagina) {
        p.text(40, 30, "Estado de Cuenta", kBold).text(480, 30, "Página " + std::to_string(pagina), kBody);
        p.text(40, 44, "Fecha de operación Fecha de cargo Descripción Monto", kBold);
    });
    PageBuilder* p = &h.page();
    p->text(40, h.fila(), "Estado de Cuenta", kBold);
    p->text(40, h.fila(), e.producto, kBold);
    double t = h.fila();
    if (!e.folio_margen.empty()) p->text(12, t, e.folio_margen, kSmall);
    p->text(40, t, e.titular, kBody);
    p->text(40, h.fila(), "AV INSURGENTES SUR 1602 INT 4", kBody);
    std::vector<std::string> datos = {"Número de tarjeta " + e.numero, e.periodo};
    if (e.corte) datos.push_back(*e.corte);
    for (const auto& l : {"Número de cliente " + e.cliente, "RFC " + e.rfc, "Número de sucursal " + e.sucursal,
                          "CLABE Interbancaria " + e.clabe})
        datos.push_back(l);
    for (const auto& l : datos) p->text(330, h.fila(), l, kBody);
    h.fila();
    auto cifra = [&](const std::string& etiqueta, const std::optional<std::string>& v) {
        if (v) p->text(40, h.fila(), etiqueta + " " + *v, kBody);
    };
    cifra("Adeudo del periodo anterior =", e.adeudo_anterior);
    cifra("Total cargos +", e.total_cargos);
    cifra("Total abonos -", e.total_abonos);
    cifra("Saldo cargos regulares:", e.saldo_regular);
    h.fila();
    p->text(40, h.fila(), "DESGLOSE DE MOVIMIENTOS", kBold);
    p->text(40, h.fila(), "Fecha de operación Fecha de cargo Descripción Monto", kBold);
    for (const auto& m : e.movimientos) {
        t = h.fila();
        h.page().text(30, t, m.operacion, kBody);
        if (!m.cargo.empty()) h.page().text(90, t, m.cargo, kBody);
        h.page().text(150, t, m.descripcion, kBody).text_right(560, t, m.importe, kBody);
    }
    h.fila();
    for (const auto& a : e.avisos) h.page().text(40, h.fila(), a, kBody);
    b.save(path);
}

}  // namespace quelmora::fixtures
