// Scotiabank sample statement for examples/: a business account over several
// pages, its cover labels printed without blanks as the bank often does.
#include <array>
#include <cstdio>

#include "support/examples.h"
#include "support/money_text.h"
#include "support/sample_ledger.h"
#include "support/scotiabank_statement.h"

namespace quelmora::fixtures {
namespace {

// Makes up a business account for one month and has it written as a PDF. A fixed seed, stepped
// once per movement, picks the concept and the amount, while Libro keeps the running balance and
// the totals. Commission, tax and interest are then applied outside Libro, because the cover shows
// them on lines of their own.
struct Concepto {
    const char* texto;
    bool deposito;
    std::vector<std::string> detalle;
};

const std::array<Concepto, 5> kConceptos{{
    {"TRANSF INTERBANCARIA SPEI", true, {"DISTRIBUIDORA DEL PACIFICO SA", "CONCEPTO FACTURA A-2231"}},
    {"PAGO A PROVEEDORES", false, {"MATERIALES DEL NORTE SA DE CV"}},
    {"DEPOSITO EN EFECTIVO", true, {"SUC 0123 POLANCO"}},
    {"CARGO DOMICILIADO", false, {"TELEFONOS DE MEXICO"}},
    {"RETIRO CAJERO AUTOMATICO", false, {}},
}};

ScotiaCuenta cuenta_empresarial(int movimientos) {
    ScotiaCuenta c;
    c.etiquetas_juntas = true;
    c.filas_por_pagina = 34;
    Decimal saldo = Decimal::from_string("84210.35");
    c.saldo_inicial = con_comas(saldo);
    Libro libro(saldo);
    unsigned semilla = 20260601;
    for (int i = 0; i < movimientos; ++i) {
        semilla = siguiente(semilla);
        const Concepto& k = kConceptos[(semilla >> 8) % kConceptos.size()];
        // The first argument runs from 2000 to 1501999, so no movement has a zero amount.
        Decimal importe(2000 + long((semilla >> 4) % 1500000), 2);
        char dia[3];
        // Days never go backwards and stay below the closing rows' 30: with 48 movements, i = 0
        // gives 01 and i = 47 gives 1 + 1363 / 48 = 29. Two digits and the terminator fill `dia`.
        std::snprintf(dia, sizeof dia, "%02d", 1 + i * 29 / movimientos);
        ScotiaMovimiento m{dia, "JUN", k.texto, std::nullopt, std::nullopt, std::nullopt, std::nullopt, k.detalle};
        if (i % 4 == 0) m.referencia = std::to_string(4400120 + i);
        if (k.deposito) m.deposito = libro.abona(importe);
        else m.retiro = libro.carga(importe);
        m.saldo = con_comas(libro.saldo());
        c.movimientos.push_back(m);
    }
    saldo = libro.saldo();
    Decimal comision = Decimal::from_string("250.00"), iva = Decimal::from_string("40.00");
    Decimal intereses = Decimal::from_string("12.48");
    saldo = saldo - comision - iva;
    // This row carries no balance; the tax row below shows the one after both charges, 290.00
    // lower.
    c.movimientos.push_back({"30", "JUN", "COMISION POR MANEJO DE CUENTA", std::nullopt, std::nullopt,
                             con_comas(comision), std::nullopt, {}});
    c.movimientos.push_back({"30", "JUN", "IVA COMISION", std::nullopt, std::nullopt, con_comas(iva), con_comas(saldo), {}});
    saldo += intereses;
    c.movimientos.push_back({"30", "JUN", "INTERESES GANADOS", std::nullopt, con_comas(intereses), std::nullopt,
                             con_comas(saldo), {}});
    // Deposits and withdrawals come from Libro, so they leave out the three closing rows. The
    // final balance is Libro's less 290.00 plus 12.48.
    c.depositos = con_comas(libro.abonos());
    c.intereses = con_comas(intereses);
    c.retiros = con_comas(libro.cargos());
    c.comisiones = con_comas(comision);
    c.impuestos = con_comas(iva);
    c.saldo_final = con_comas(saldo);
    c.fin_tabla = "LASTASASDEINTERESESTAN EXPRESADAS EN TERMINOS ANUALES";
    return c;
}

}  // namespace

void write_scotiabank_examples(const std::string& dir) {
    write_scotia_cuenta(cuenta_empresarial(48), dir + "/Scotiabank Cuenta Unica PyME junio 2026.pdf");
}

}  // namespace quelmora::fixtures
