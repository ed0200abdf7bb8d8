// Banregio sample statements for examples/: a checking statement with two
// accounts whose first table runs over two pages, and a business card.
#include <array>
#include <cstdio>

#include "support/banregio_statement.h"
#include "support/examples.h"
#include "support/money_text.h"
#include "support/sample_ledger.h"

namespace quelmora::fixtures {
namespace {

// Fills a checking statement and a card statement with sample data and passes each to its writer.
// The first checking account is generated from a fixed seed, with Libro booking each row and
// supplying the balances and the closing totals. The second account and the card are literals
// whose totals were worked out from their rows, so a changed amount there must be carried through
// to the totals by hand.
struct Concepto {
    const char* texto;
    bool abono;
    std::vector<std::string> detalle;
};

const std::array<Concepto, 5> kConceptos{{
    {"SPEI RECIBIDO", true, {"ORDENANTE COMERCIAL DEL NORESTE SA", "REF 0048812"}},
    {"PAGO A PROVEEDOR", false, {"BENEFICIARIO ACEROS DE MONTERREY"}},
    {"DEPOSITO EN EFECTIVO", true, {}},
    {"CHEQUE PAGADO", false, {"CHEQUE 0001187"}},
    {"DOMICILIACION CFE", false, {}},
}};

BanregioCuenta cheques(int filas) {
    BanregioCuenta c;
    Decimal saldo = Decimal::from_string("48250.00");
    c.saldo_inicial = con_comas(saldo);
    // Starts from the same balance that is printed as the opening one, so the first row's balance
    // follows from it.
    Libro libro(saldo);
    unsigned semilla = 20250401;
    for (int i = 0; i < filas; ++i) {
        semilla = siguiente(semilla);
        const Concepto& k = kConceptos[(semilla >> 8) % kConceptos.size()];
        // In hundredths: 1500 plus at most 899999, that is 15.00 to 9,014.99.
        Decimal importe(1500 + long((semilla >> 4) % 900000), 2);
        char dia[3];
        // Two digits and the terminator fill the buffer exactly. With 36 rows the day runs from 1
        // to 1 + 1015 / 36 = 29, never going back.
        std::snprintf(dia, sizeof dia, "%02d", 1 + i * 29 / filas);
        BanregioFila f{dia, k.texto, std::nullopt, std::nullopt, std::nullopt, k.detalle};
        if (k.abono) f.abono = libro.abona(importe);
        else f.cargo = libro.carga(importe);
        f.saldo = con_comas(libro.saldo());
        c.filas.push_back(f);
    }
    // Taken after the loop, when every row has been booked.
    c.total_cargos = con_comas(libro.cargos());
    c.total_abonos = con_comas(libro.abonos());
    c.total_saldo = con_comas(libro.saldo());
    return c;
}

BanregioCuenta inversion() {
    BanregioCuenta c;
    c.producto = "CUENTA INVERSION BANREGIO";
    c.numero = "123-45678-002-0";
    c.clabe = "058580001234567802";
    c.saldo_inicial = "150,000.00";
    // 150,000.00 + 20,000.00 + 612.33 - 45.10 = 170,567.23; the two credits make the 20,612.33
    // total below.
    c.filas = {{"15", "TRASPASO DE CHEQUES", std::nullopt, "20,000.00", "170,000.00", {}},
               {"30", "INTERESES DEL PERIODO", std::nullopt, "612.33", "170,612.33", {}},
               {"30", "RETENCION ISR", "45.10", std::nullopt, "170,567.23", {}}};
    c.total_cargos = "45.10";
    c.total_abonos = "20,612.33";
    c.total_saldo = "170,567.23";
    return c;
}

}  // namespace

void write_banregio_examples(const std::string& dir) {
    BanregioChequera e;
    e.cuentas = {cheques(36), inversion()};
    // Counts printed lines, not movements: a row with two detail lines uses three.
    e.filas_por_pagina = 48;
    write_banregio_chequera(e, dir + "/Banregio Chequera abril 2025.pdf");

    BanregioTarjeta t;
    t.adeudo_anterior = "18,430.00";
    // The sum of the "+" rows: 1,850.00 + 2,365.90 + 1,800.00 + 200.00. The single "-" row is the
    // whole of the credits and equals the previous debt.
    t.total_cargos = "6,215.90";
    t.total_abonos = "18,430.00";
    t.filas = {
        {"17-mar-2025", "18-mar-2025", "GASOLINERA SERVICIO LOS PINOS", "+ $1,850.00"},
        {"20-mar-2025", std::nullopt, "PAGO RECIBIDO GRACIAS", "- $18,430.00"},
        {"24-mar-2025", "25-mar-2025", "OFFICE DEPOT MONTERREY", "+ $2,365.90"},
        {"02-abr-2025", "03-abr-2025", "AEROMEXICO BOLETOS", "+ $1,800.00"},
        {"15-abr-2025", std::nullopt, "ANUALIDAD TARJETA EMPRESARIO", "+ $200.00"},
    };
    write_banregio_tarjeta(t, dir + "/Banregio Tarjeta Empresario abril 2025.pdf");
}

}  // namespace quelmora::fixtures
