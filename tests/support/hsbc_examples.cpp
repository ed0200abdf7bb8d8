// HSBC sample statements for examples/: a checking account over several pages
// and a credit card, both printed in EBCDIC Type3 fonts as the bank sends them.
#include <array>
#include <cstdio>

#include "core/decimal.h"
#include "support/examples.h"
#include "support/hsbc_statement.h"
#include "support/money_text.h"
#include "support/sample_ledger.h"

namespace quelmora::fixtures {
namespace {

// Produces two HSBC samples, one computed and one typed by hand. cuenta_flexible draws concepts
// and amounts from a seeded number sequence and books them in a Libro, from which balances and
// totals are read. tarjeta_zero uses fixed figures that have to add up among themselves.
// write_hsbc_examples passes both to the statement writers.
struct Concepto {
    const char* descripcion;
    bool deposito;
    std::vector<std::string> detalle;
};

// The array size is part of the type and the modulo in cuenta_flexible uses it, so adding or
// reordering entries changes the generated sample.
const std::array<Concepto, 6> kConceptos{{
    {"TRANSFERENCIA RECIBIDA", true, {"DISTRIBUIDORA DEL PACIFICO SA", "FACTURA A-2231"}},
    {"PAGO A PROVEEDOR", false, {"ACEROS Y PERFILES DEL NORTE"}},
    {"DEPOSITO EN EFECTIVO", true, {"SUCURSAL 0456 MONTERREY CENTRO"}},
    {"PAGO DE SERVICIOS", false, {"CFE SUMINISTRADOR DE SERVICIOS"}},
    {"CARGO DOMICILIADO", false, {}},
    {"COBRO CLIENTE MOSTRADOR", true, {}},
}};

// The modulo keeps six digits, so 1234567 gives HS234567 and the text fits the buffer.
std::string referencia(unsigned semilla) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "HS%06u", semilla % 1000000u);
    return buf;
}

// Movements from a fixed sequence so that balances and totals agree; one fee
// is refunded, and the bank nets the refund out of both of its totals.
HsbcCuenta cuenta_flexible(int movimientos) {
    HsbcCuenta c;
    c.texto = HsbcTexto::ebcdic;
    c.producto = "CUENTA FLEXIBLE PYME";
    Decimal saldo = Decimal::from_string("86420.15");
    c.saldo_inicial = con_comas(saldo);
    Libro libro(saldo);
    // A fixed seed makes each run generate the same movements.
    unsigned semilla = 20260601;
    // Books first and then reads the balance, so the row shows the balance after it.
    auto agrega = [&](HsbcMovimiento m, const Decimal& importe, bool deposito) {
        if (deposito) m.deposito = libro.abona(importe);
        else m.retiro = libro.carga(importe);
        m.saldo = con_comas(libro.saldo());
        c.movimientos.push_back(std::move(m));
    };
    for (int i = 0; i < movimientos; ++i) {
        semilla = siguiente(semilla);
        const Concepto& k = kConceptos[(semilla >> 8) % kConceptos.size()];
        HsbcMovimiento m;
        char dia[4];
        // Spreads the rows in date order over days 01 to 29: with 70 movements, i = 35 gives 15
        // and i = 69 gives 29. Day 30 is left for the fee rows that follow.
        std::snprintf(dia, sizeof dia, "%02d", 1 + i * 29 / movimientos);
        m.dia = dia;
        m.descripcion = k.descripcion;
        m.detalle = k.detalle;
        m.referencia = {referencia(semilla >> 3), "TR" + std::to_string(semilla % 9000 + 1000)};
        // The amount is in hundredths, from 30.00 to 18,029.99.
        agrega(m, Decimal(3000 + long((semilla >> 4) % 1800000), 2), k.deposito);
    }
    Decimal comision(35000, 2);
    agrega({"30", "COMISION MANEJO DE CUENTA", {}, {}, {}, {}, {}}, comision, false);
    agrega({"30", "DEVOLUCION COMISION", {}, {}, {}, {}, {"BONIFICACION POR ACLARACION"}}, comision, true);
    c.saldo_final = con_comas(libro.saldo());
    // The Libro counted the fee once as a charge and once as a credit. Taking it off both totals
    // leaves opening plus deposits minus withdrawals equal to the closing balance.
    c.retiros = con_comas(libro.cargos() - comision);
    c.depositos = con_comas(libro.abonos() - comision);
    c.filas_por_pagina = 34;
    return c;
}

// 12,000.00 + 1,800.00 + 1,000.00 + 172.41 + 29.00 + 32.23 - 3,500.00 = 11,533.64, the payment
// without interest; the 4,000.00 of the installment row brings the balance to 15,533.64. The tax
// is 16% of 201.41, interest plus fee.
HsbcTarjeta tarjeta_zero() {
    HsbcTarjeta t;
    t.texto = HsbcTexto::ebcdic;
    t.adeudo_anterior = "12,000.00";
    t.cargos_regulares = "1,800.00";
    t.cargos_meses = "1,000.00";
    t.intereses = "172.41";
    t.comisiones = "29.00";
    t.iva = "32.23";
    t.pagos_abonos = "3,500.00";
    t.saldo_deudor = "15,533.64";
    t.pago_no_intereses = "11,533.64";
    t.mensualidades = {{"20-Mar-2026", "LIVERPOOL PERISUR", "6,000.00", "4,000.00", "1,000.00", "3", "6"}};
    // The purchases add up to cargos_regulares (1,200.00 + 600.00) and the "-" rows to
    // pagos_abonos (3,000.00 + 500.00), so change them together.
    t.filas = {
        {"18-May-2026", "19-May-2026", "AMAZON MX MARKETPLACE", "+", "1,200.00", {}, {}},
        {"22-May-2026", "22-May-2026", "SU PAGO GRACIAS", "-", "3,000.00", {}, {}},
        {"27-May-2026", "28-May-2026", "NETFLIX.COM", "+", "600.00", {}, "MONEDA EXTRANJERA: 35.00 USD TC 17.1429"},
        {"02-Jun-2026", "03-Jun-2026", "", "-", "500.00", "DEVOLUCION LIVERPOOL PERISUR", {}},
        {"15-Jun-2026", "15-Jun-2026", "INTERESES ORDINARIOS", "+", "172.41", {}, {}},
        {"15-Jun-2026", "15-Jun-2026", "COMISION POR ANUALIDAD", "+", "29.00", {}, {}},
        {"15-Jun-2026", "15-Jun-2026", "IVA INTERESES Y COMISIONES", "+", "32.23", {}, {}},
    };
    return t;
}

}  // namespace

void write_hsbc_examples(const std::string& dir) {
    write_hsbc_cuenta(cuenta_flexible(70), dir + "/HSBC Cuenta Flexible Pyme junio 2026.pdf");
    write_hsbc_tarjeta(tarjeta_zero(), dir + "/HSBC Tarjeta Zero junio 2026.pdf");
}

}  // namespace quelmora::fixtures
