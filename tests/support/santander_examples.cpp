// Santander sample statements for examples/: a business client with two
// accounts, one of them over several pages, bold text drawn twice.
#include <array>
#include <cstdio>

#include "support/examples.h"
#include "support/money_text.h"
#include "support/sample_ledger.h"
#include "support/santander_statement.h"

namespace quelmora::fixtures {
namespace {

// Builds a two-account statement and passes it to write_santander. The first account gets its
// movements from the fixed sequence, with a ledger supplying balances and totals; the second is
// written out by hand. Both kinds must balance: opening plus deposits less withdrawals equals
// closing.
struct Concepto {
    const char* descripcion;
    bool deposito;
    std::vector<std::string> detalle;
};

const std::array<Concepto, 5> kConceptos{{
    {"ABONO TRANSFERENCIA SPEI", true, {"DE COMERCIAL DEL CENTRO SA DE CV", "CONCEPTO PAGO FACTURA 1187"}},
    {"PAGO TRANSFERENCIA SPEI", false, {"A SERVICIOS LOGISTICOS DEL BAJIO"}},
    {"DEPOSITO EN EFECTIVO", true, {}},
    {"CARGO DOMICILIADO TELMEX", false, {"REFERENCIA 0055512345"}},
    {"COMISION MEMBRESIA PYME", false, {}},
}};

// Works on its own copy of the account, keeping the product and numbers already set and filling in
// the rest. `inicial` is plain digits, so "96420.35" is printed as "96,420.35".
SantanderCuenta cuenta_con_movimientos(SantanderCuenta c, const char* inicial, int n, unsigned semilla) {
    Decimal saldo = Decimal::from_string(inicial);
    c.saldo_anterior = con_comas(saldo);
    Libro libro(saldo);
    for (int i = 0; i < n; ++i) {
        semilla = siguiente(semilla);
        const Concepto& k = kConceptos[(semilla >> 8) % kConceptos.size()];
        Decimal importe(5000 + long((semilla >> 4) % 900000), 2);
        // Fees are a fixed 299.00 in place of the drawn amount (50.00 to 9,049.99). The seed has
        // already advanced, so later movements are unaffected.
        if (std::string(k.descripcion).starts_with("COMISION")) importe = Decimal(29900, 2);
        char fecha[16], folio[16];
        // Days rise from 1 and never pass 29: with 60 movements the first three fall on day 1 and
        // the last on day 29.
        std::snprintf(fecha, sizeof fecha, "%02d-JUN-2026", 1 + i * 29 / n);
        std::snprintf(folio, sizeof folio, "%07u", (semilla >> 3) % 9999999u);
        SantanderMovimiento m{fecha, folio, k.descripcion, std::nullopt, std::nullopt, std::nullopt, k.detalle};
        // The column not used stays empty. The ledger must be updated before its balance is read.
        if (k.deposito) m.deposito = libro.abona(importe);
        else m.retiro = libro.carga(importe);
        m.saldo = con_comas(libro.saldo());
        c.movimientos.push_back(m);
    }
    c.saldo_final = con_comas(libro.saldo());
    c.total_depositos = con_comas(libro.abonos());
    c.total_retiros = con_comas(libro.cargos());
    return c;
}

}  // namespace

void write_santander_examples(const std::string& dir) {
    SantanderEstado e;
    SantanderCuenta pyme;
    pyme.producto = "CUENTA SANTANDER PYME";
    pyme.numero = "65-50734129-3";
    pyme.clabe = "014 180 65507341293 2";
    SantanderCuenta ahorro;
    ahorro.producto = "INVERSION CRECIENTE";
    ahorro.numero = "56-78123456-0";
    ahorro.clabe = "014 180 56781234560 9";
    ahorro.saldo_anterior = "250,000.00";
    // Balanced by hand: 250,000.00 plus 51,712.33 less 85.62 gives 301,626.71, so an edit to one
    // amount must carry through to the later balances and the totals.
    ahorro.movimientos = {
        {"12-JUN-2026", "4410023", "TRASPASO ENTRE CUENTAS PROPIAS", "50,000.00", std::nullopt, "300,000.00",
         {"DE CUENTA 65-50734129-3"}},
        {"30-JUN-2026", "0000000", "INTERESES DEL PERIODO", "1,712.33", std::nullopt, "301,712.33", {}},
        {"30-JUN-2026", "0000000", "ISR RETENIDO", std::nullopt, "85.62", "301,626.71", {}},
    };
    ahorro.total_depositos = "51,712.33";
    ahorro.total_retiros = "85.62";
    ahorro.saldo_final = "301,626.71";
    e.cuentas = {cuenta_con_movimientos(pyme, "96420.35", 60, 20260601), ahorro};
    write_santander(e, dir + "/Santander Pyme junio 2026.pdf");
}

}  // namespace quelmora::fixtures
