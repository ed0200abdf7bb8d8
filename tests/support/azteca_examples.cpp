// Banco Azteca sample statement for examples/: a business account over
// several pages with value dates, detail lines and an opening-balance row.
#include <array>
#include <cstdio>

#include "core/decimal.h"
#include "support/azteca_statement.h"
#include "support/examples.h"
#include "support/money_text.h"
#include "support/sample_ledger.h"

namespace quelmora::fixtures {
namespace {

// A template for one row: abono chooses the credit or the debit column, con_fecha_valor whether a
// value date is printed, and detalle holds the lines under the row.
struct Concepto {
    const char* texto;
    bool abono;
    bool con_fecha_valor;
    std::vector<std::string> detalle;
};

const std::array<Concepto, 6> kConceptos{{
    {"DEPOSITO SPEI RECIBIDO", true, true, {"REFERENCIA: 7730021", "CLIENTE: DISTRIBUIDORA DEL PACIFICO SA"}},
    {"PAGO SPEI A PROVEEDOR", false, true, {"REFERENCIA: 5512098", "CONCEPTO: FACTURA A-1187"}},
    {"DEPOSITO EN EFECTIVO SUCURSAL", true, false, {"FOLIO: 0099812"}},
    {"PAGO DE SERVICIOS CFE", false, false, {"REFERENCIA: 0402118873"}},
    {"COMISION POR TRANSFERENCIA", false, false, {}},
    {"ABONO TRASPASO ENTRE CUENTAS", true, true, {"CUENTA: 01270112233445"}},
}};

// Builds the rows from a fixed seed and passes each amount through the ledger, so balances, totals
// and counts all come from the same movements and agree.
AztecaCuenta cuenta_empresarial(int movimientos) {
    AztecaCuenta c;
    Decimal saldo = Decimal::from_string("84250.40");
    c.saldo_inicial = con_comas(saldo);
    c.fila_saldo_inicial = {{"2026/03/01", con_comas(saldo)}};
    Libro libro(saldo);
    unsigned semilla = 20260301;
    for (int i = 0; i < movimientos; ++i) {
        semilla = siguiente(semilla);
        // The remainder is an index from 0 to 5, so a concept added to the table is picked up
        // here, but it also changes which rows the sample shows.
        const Concepto& k = kConceptos[(semilla >> 8) % kConceptos.size()];
        // Gives 2000 to 1801999 cents, that is 20.00 to 18,019.99. Commissions are then fixed at
        // 11.60.
        long centavos = 2000 + long((semilla >> 4) % 1800000);
        if (std::string(k.texto).starts_with("COMISION")) centavos = 1160;
        Decimal importe(centavos, 2);
        // Multiplying before dividing spreads the rows over the month in date order: with 48
        // movements, i = 0 gives day 1, i = 2 day 2 and i = 47 day 30.
        int dia = 1 + i * 30 / movimientos;
        char fecha[16], valor[16];
        std::snprintf(fecha, sizeof fecha, "2026/03/%02d", dia);
        // The value date is the next day, and the condition keeps it within March: day 30 gives
        // 31.
        std::snprintf(valor, sizeof valor, "2026/03/%02d", dia < 31 ? dia + 1 : dia);
        AztecaMovimiento m;
        m.fecha = fecha;
        if (k.con_fecha_valor) m.fecha_valor = valor;
        m.concepto = k.texto;
        // The ledger has to take the amount before its balance is read for this row.
        if (k.abono) m.abono = libro.abona(importe);
        else m.cargo = libro.carga(importe);
        m.saldo = con_comas(libro.saldo());
        m.detalle = k.detalle;
        c.movimientos.push_back(m);
    }
    // Read after the loop, when the ledger holds every movement.
    c.saldo_final = con_comas(libro.saldo());
    c.total_cargos = con_comas(libro.cargos());
    c.total_abonos = con_comas(libro.abonos());
    c.num_cargos = std::to_string(libro.num_cargos());
    c.num_abonos = std::to_string(libro.num_abonos());
    c.despues_de_tabla = {"TOTAL DE MOVIMIENTOS DEL PERIODO: " + std::to_string(movimientos)};
    return c;
}

}  // namespace

void write_azteca_examples(const std::string& dir) {
    // Each movement takes at least a row and a separator, so 48 need 96 lines or more. At 36 lines
    // a page the table runs over three pages at least.
    write_azteca_cuenta(cuenta_empresarial(48), dir + "/Azteca Cuenta Empresarial marzo 2026.pdf");
}

}  // namespace quelmora::fixtures
