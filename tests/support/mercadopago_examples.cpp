// Mercado Pago sample statement for examples/: a seller's account over two
// pages, with sales that carry a commission.
#include <array>
#include <cstdio>

#include "support/examples.h"
#include "support/sample_ledger.h"
#include "support/mercadopago_statement.h"
#include "support/money_text.h"

namespace quelmora::fixtures {
namespace {

// Generates a month of seller movements and the summary that goes with them, then has
// write_mercadopago draw both. Each turn of the loop advances the seed, picks an operation and
// adds its amount to the credits or the charges. Commissions are summed apart, because a sale's
// amount is printed before its commission is taken off.
struct Operacion {
    const char* descripcion;
    const char* resto;
    bool entrada;
    bool con_comision;
};

const std::array<Operacion, 6> kOperaciones{{
    {"Venta cobrada con", "Point Smart", true, true},
    {"Transferencia recibida de", "CARLOS RUIZ HERNANDEZ", true, false},
    {"Pago con QR en", "OXXO REFORMA", false, false},
    {"Transferencia enviada a", "PROVEEDORA DEL CENTRO", false, false},
    {"Venta cobrada con", "link de pago", true, true},
    {"Pago de servicio", "Telcel recarga", false, false},
}};

MpEstado junio() {
    MpEstado e;
    e.movimientos_por_pagina = 16;
    Decimal inicial(842050, 2), entradas, salidas, comisiones;
    unsigned semilla = 260601;
    for (int i = 0; i < 28; ++i) {
        semilla = siguiente(semilla);
        const Operacion& op = kOperaciones[(semilla >> 8) % kOperaciones.size()];
        // In cents, 9900 plus 0 to 349999: from 99.00 to 3,598.99.
        Decimal monto(long(9900 + (semilla >> 6) % 350000), 2);
        char fecha[16], hora[16];
        // Days run from 1 to 28 without a leading zero: i = 27 gives 1 + 783 / 28 = 28.
        std::snprintf(fecha, sizeof fecha, "%d/jun/2026", 1 + i * 29 / 28);
        std::snprintf(hora, sizeof hora, "%02u:%02u:%02u", 8 + semilla % 12, (semilla >> 3) % 60, (semilla >> 9) % 60);
        MpMovimiento m{fecha, op.descripcion, std::to_string(70000000000ull + semilla % 900000000u),
                       std::string(op.entrada ? "+$ " : "-$ ") + con_comas(monto), hora, op.resto, std::nullopt};
        if (op.entrada) entradas += monto;
        else salidas += monto;
        if (op.con_comision) {
            // Integer division drops the fraction of a cent: 99.00 is 9900 * 349 / 10000 = 345, so
            // 3.45.
            Decimal c(long(monto.mantissa() * 349 / 10000), 2);  // 3.49 %
            m.comision = con_comas(c);
            comisiones += c;
        }
        e.movimientos.push_back(m);
    }
    Decimal final = inicial + entradas - salidas - comisiones;
    // The values are matched to their labels by position in write_mercadopago, so this order must
    // stay: opening, credits, commissions, closing.
    e.resumen = std::vector<std::string>{"$" + con_comas(inicial), "$" + con_comas(entradas),
                                         "$" + con_comas(comisiones), "$" + con_comas(final)};
    // The average is a set figure, not worked out from the movements.
    e.salidas = std::vector<std::string>{"$" + con_comas(Decimal(1012377, 2)), "$" + con_comas(salidas), "$0.00"};
    return e;
}

}  // namespace

void write_mercadopago_examples(const std::string& dir) {
    write_mercadopago(junio(), dir + "/Mercado Pago Cuenta junio 2026.pdf");
}

}  // namespace quelmora::fixtures
