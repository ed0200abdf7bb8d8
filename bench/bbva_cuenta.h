// A BBVA business account of any number of movements for the benchmarks:
// credits and charges in turn, two detail lines each, balances that add up.
#pragma once
#include <cstdio>
#include <string>

#include "core/decimal.h"
#include "support/bbva_statement.h"
#include "support/money_text.h"

namespace quelmora::bench {

// Keeps one running balance from 50,000.00: each movement adds or subtracts its amount and then
// prints the result. The totals and the closing balance come from the same sums, so they agree by
// construction. Each run of three movements holds one credit, then two charges.
inline fixtures::BbvaCuenta cuenta_bbva(int movimientos) {
    fixtures::BbvaCuenta c;
    Decimal saldo = Decimal::from_string("50000.00"), cargos, abonos;
    c.saldo_inicial = fixtures::con_comas(saldo);
    for (int i = 0; i < movimientos; ++i) {
        fixtures::BbvaMovimiento m;
        char fecha[16];
        // Dates never go backwards: i below movimientos keeps the quotient at 28 or less, so of
        // 2100 movements the last gives 28, day 29. With zero movements the division is not
        // reached.
        std::snprintf(fecha, sizeof fecha, "%02d/JUN", 1 + i * 29 / movimientos);
        m.oper = m.liq = fecha;
        // The integer is in cents: i = 1 gives 1000 + 7919 = 8919, that is 89.19.
        Decimal importe(1000 + (i * 7919) % 900000, 2);
        if (i % 3 == 0) {
            m.descripcion = "T20 SPEI RECIBIDOBANAMEX";
            m.abono = fixtures::con_comas(importe);
            saldo += importe;
            abonos += importe;
        } else {
            m.descripcion = "T17 SPEI ENVIADO BANORTE";
            m.cargo = fixtures::con_comas(importe);
            saldo -= importe;
            cargos += importe;
        }
        m.saldo = m.saldo_liquidacion = fixtures::con_comas(saldo);
        m.abajo = {"0051829301 Ref. " + std::to_string(7730021 + i), "CLIENTE NUMERO " + std::to_string(i)};
        c.movimientos.push_back(m);
    }
    c.saldo_final = fixtures::con_comas(saldo);
    c.total_cargos = fixtures::con_comas(cargos);
    c.total_abonos = fixtures::con_comas(abonos);
    return c;
}

}  // namespace quelmora::bench
