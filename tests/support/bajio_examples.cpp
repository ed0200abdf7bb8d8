// BanBajío sample statement for examples/: three accounts in one PDF, the
// first table running over a page whose header moves the amount columns.
#include <array>
#include <cstdio>

#include "support/bajio_statement.h"
#include "support/examples.h"
#include "support/money_text.h"
#include "support/sample_ledger.h"

namespace quelmora::fixtures {
namespace {

// The deposito flag picks both the ledger call in conecta and the amount column that gets filled;
// detalle may be empty.
struct Concepto {
    const char* texto;
    bool deposito;
    std::vector<std::string> detalle;
};

// Entries are picked by index modulo the array size, so adding, removing or reordering them
// changes the generated statement.
const std::array<Concepto, 5> kConceptos{{
    {"SPEI RECIBIDO", true, {"ORDENANTE: COMERCIALIZADORA LEON SA", "CONCEPTO: PAGO FACTURA"}},
    {"SPEI ENVIADO", false, {"BENEFICIARIO: TRANSPORTES DEL BAJIO", "REFERENCIA: 7781230"}},
    {"DEPOSITO EN EFECTIVO", true, {}},
    {"PAGO DE SERVICIOS", false, {"CONCEPTO: TELEFONIA"}},
    {"CHEQUE PAGADO", false, {}},
}};

// Rows, control row and closing total are all read from one Libro, so they follow the same
// movements whatever their number.
BajioCuenta conecta(int movimientos) {
    BajioCuenta c;
    Decimal saldo = Decimal::from_string("165300.00");
    Libro libro(saldo);
    c.saldo_inicial_tabla = con_comas(saldo);
    unsigned semilla = 20260601;
    for (int i = 0; i < movimientos; ++i) {
        semilla = siguiente(semilla);
        const Concepto& k = kConceptos[(semilla >> 8) % kConceptos.size()];
        Decimal importe(1000 + long((semilla >> 4) % 800000), 2);
        char dia[3];
        // Multiplying before dividing spreads the days in rising order: with 30 movements, i = 1
        // gives 1 + 29/30 = 1 and i = 29 gives 1 + 841/30 = 29. Two digits and the terminator
        // exactly fill dia.
        std::snprintf(dia, sizeof dia, "%02d", 1 + i * 29 / movimientos);
        // Every third description begins with a number joined to the text without a space,
        // "1023757" at i = 3.
        std::string desc = (i % 3 == 0 ? std::to_string(1000000 + i * 7919) : std::string()) + k.texto;
        BajioMovimiento m{dia, "JUN", desc, std::nullopt, std::nullopt, std::nullopt, k.detalle};
        // The movement is booked before the balance is read, because the row shows the balance
        // after it.
        if (k.deposito) m.deposito = libro.abona(importe);
        else m.retiro = libro.carga(importe);
        m.saldo = con_comas(libro.saldo());
        c.movimientos.push_back(m);
    }
    c.control = {con_comas(saldo), con_comas(libro.abonos()), con_comas(libro.cargos()), con_comas(libro.saldo())};
    c.saldo_total = con_comas(libro.saldo());
    return c;
}

BajioCuenta dolares() {
    BajioCuenta c;
    c.producto = "CUENTA DOLARES EMPRESARIAL";
    c.numero_portada = "04455667788";
    c.numero_detalle = "4455667788";
    c.clabe = "030180044556677881";
    c.moneda = "DOLARES AMERICANOS";
    c.control = {"12,500.00", "3,000.00", "1,250.75", "14,249.25"};
    c.movimientos = {{"08", "JUN", "DEPOSITO POR TRASPASO", "3,000.00", std::nullopt, "15,500.00", {}},
                     {"22", "JUN", "PAGO PROVEEDOR EXTRANJERO", std::nullopt, "1,250.75", "14,249.25",
                      {"BENEFICIARIO: SUPPLIES INC"}}};
    c.saldo_total = "14,249.25";
    return c;
}

BajioCuenta credito_revolvente() {
    BajioCuenta c;
    c.producto = "LINEA DE SOBREGIRO";
    c.numero_portada = "07788990011";
    c.numero_detalle = "7788990011";
    c.clabe = "030180077889900112";
    c.control = {"0.00", "0.00", "2,300.00", "-2,300.00"};
    c.movimientos = {{"12", "JUN", "DISPOSICION DE LINEA", std::nullopt, "2,300.00", "-2,300.00", {}}};
    c.saldo_total = "-2,300.00";
    return c;
}

}  // namespace

void write_bajio_examples(const std::string& dir) {
    BajioEstado e;
    e.cuentas = {conecta(30), dolares(), credito_revolvente()};
    e.filas_por_pagina = 55;
    // Later pages shift the three centres left by 10, 7 and 5 points from the defaults.
    e.columnas_siguientes = BajioColumnas{405, 482, 558};
    write_bajio_estado(e, dir + "/BanBajío Conecta junio 2026.pdf");
}

}  // namespace quelmora::fixtures
