// Inbursa sample statement for examples/: a business checking account over
// several pages, with days printed on the line below and continuation lines.
#include <array>

#include "support/examples.h"
#include "support/inbursa_statement.h"
#include "support/money_text.h"
#include "support/sample_ledger.h"

namespace quelmora::fixtures {
namespace {

// Makes up one month of movements for a sample statement and hands it to write_inbursa. A seeded
// sequence picks a concept and an amount for each movement, and the running ledger posts it. The
// balances and the closing totals come from that same ledger, so the rows add up to the summary.
struct Concepto {
    const char* texto;
    bool abono;
    std::vector<std::string> detalle;
};

const std::array<Concepto, 6> kConceptos{{
    {"DEPOSITO SPEI", true, {"BANAMEX 002180 CLIENTE DISTRIBUIDORA NORTE"}},
    {"TRANSFERENCIA SPEI ENVIADA", false, {"BBVA 012180 PAGO FACTURA F-2291"}},
    {"DEPOSITO EN EFECTIVO", true, {}},
    {"PAGO DE SERVICIOS CFE", false, {"SERVICIO 123 LUZ"}},
    {"CARGO DOMICILIACION TELMEX", false, {}},
    {"DEPOSITO CHEQUE", true, {"CHEQUE 0001842 BANORTE"}},
}};

InbursaCuenta cuenta_junio() {
    InbursaCuenta c;
    c.filas_por_pagina = 30;
    Decimal saldo(18543275, 2);
    c.saldo_anterior = con_comas(saldo);
    // The opening row carries a balance but no charge, credit or reference, and it is not posted
    // to the ledger.
    InbursaMovimiento balance;
    balance.dia = "01";
    balance.concepto = "BALANCE INICIAL";
    balance.saldo = con_comas(saldo);
    c.movimientos.push_back(balance);
    Libro libro(saldo);
    unsigned semilla = 20260630;
    for (int i = 0; i < 44; ++i) {
        semilla = siguiente(semilla);
        const Concepto& k = kConceptos[(semilla >> 8) % kConceptos.size()];
        // The amount is in cents: 15000 plus 0 to 4499999 gives 150.00 to 45,149.99.
        Decimal importe(long(15000 + (semilla >> 4) % 4500000), 2);
        InbursaMovimiento m;
        // Integer division keeps the days in order: i = 0 gives 01 and i = 43 gives 1 + 1247 / 44
        // = 29.
        std::string dia = std::to_string(1 + i * 29 / 44);
        if (dia.size() == 1) dia = "0" + dia;
        if (i % 5 == 3) m.dia_abajo = dia;  // the day printed on the line below
        else m.dia = dia;
        m.referencia = std::to_string(4100000000u + semilla % 90000000u);
        m.concepto = k.texto;
        m.abajo = k.detalle;
        // Post before reading saldo() below, or the row would show the balance from before its own
        // amount.
        if (k.abono) m.abono = libro.abona(importe);
        else m.cargo = libro.carga(importe);
        m.saldo = con_comas(libro.saldo());
        c.movimientos.push_back(m);
    }
    c.abonos = con_comas(libro.abonos());
    c.cargos = con_comas(libro.cargos());
    c.saldo_actual = con_comas(libro.saldo());
    return c;
}

}  // namespace

void write_inbursa_examples(const std::string& dir) {
    write_inbursa(cuenta_junio(), dir + "/Inbursa Cuenta Efe junio 2026.pdf");
}

}  // namespace quelmora::fixtures
