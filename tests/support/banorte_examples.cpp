// Banorte sample statements for examples/: a business client with an Enlace
// Global account over several pages and an Inversión Enlace account.
#include <array>
#include <cstdio>

#include "support/banorte_statement.h"
#include "support/examples.h"
#include "support/money_text.h"
#include "support/sample_ledger.h"

namespace quelmora::fixtures {
namespace {

// Builds the two accounts of the Banorte sample and hands them to write_banorte as one statement.
// The first is generated: a seeded sequence picks a concept and an amount, Libro books it, and the
// balance after that booking is printed on the same row. The second is written out by hand, so
// whoever edits one of its rows must also rework the balances below it.
struct Concepto {
    const char* descripcion;
    bool deposito;
    std::vector<std::string> detalle;
};

const std::array<Concepto, 6> kConceptos{{
    {"SPEI RECIBIDO DE BBVA MEXICO", true, {"DISTRIBUIDORA DEL GOLFO SA DE CV", "REF 0048812"}},
    {"SPEI ENVIADO A SANTANDER", false, {"PAGO FACTURA F-2231 PROVEEDORA INDUSTRIAL"}},
    {"DEPOSITO EN EFECTIVO SUC 0456", true, {}},
    {"PAGO DE SERVICIO CFE", false, {"REFERENCIA 551200398812"}},
    {"COMISION POR TRANSFERENCIA", false, {}},
    {"CHEQUE PAGADO NO 0001523", false, {"COBRADO EN VENTANILLA"}},
}};

// An account whose movements follow a fixed sequence, so that its balances agree.
BanorteCuenta cuenta_con_movimientos(BanorteCuenta c, const char* inicial, int n, unsigned semilla) {
    Decimal saldo = Decimal::from_string(inicial);
    c.saldo_anterior = con_comas(saldo);
    Libro libro(saldo);
    for (int i = 0; i < n; ++i) {
        semilla = siguiente(semilla);
        // Kind and amount come from overlapping bits of one number, so a movement takes a single
        // step of the sequence.
        const Concepto& k = kConceptos[(semilla >> 8) % kConceptos.size()];
        // The amount is in hundredths: 5000 plus at most 1799999 gives 50.00 to 18,049.99.
        Decimal importe(5000 + long((semilla >> 4) % 1800000), 2);
        if (std::string(k.descripcion).starts_with("COMISION")) importe = Decimal(750, 2);
        char fecha[16];
        // Integer division keeps the dates in ascending order: with 70 rows, row 0 falls on day 1
        // and row 69 on 1 + 2001 / 70 = 29.
        std::snprintf(fecha, sizeof fecha, "%02d-JUN-26", 1 + i * 29 / n);
        BanorteMovimiento m{fecha, k.descripcion, std::nullopt, std::nullopt, std::nullopt, k.detalle};
        if (k.deposito) m.deposito = libro.abona(importe);
        else m.retiro = libro.carga(importe);
        // Must follow the booking above, since a row prints the balance it leaves behind.
        m.saldo = con_comas(libro.saldo());
        c.movimientos.push_back(m);
    }
    c.saldo_final = con_comas(libro.saldo());
    return c;
}

}  // namespace

void write_banorte_examples(const std::string& dir) {
    BanorteEstado e;
    BanorteCuenta enlace;
    enlace.producto = "ENLACE GLOBAL PM C/INTERESES";
    enlace.numero = "0587412369";
    enlace.clabe = "072 580 00587412369 4";
    BanorteCuenta inversion;
    inversion.producto = "INVERSION ENLACE NEGOCIOS";
    inversion.numero = "0587412370";
    inversion.clabe = "072 580 00587412370 1";
    inversion.titulo = "INVERSIÓN ENLACE NEGOCIOS 0587412370";
    inversion.saldo_anterior = "500,000.00";
    // Each balance follows from the one before: 500,000.00 - 100,000.00 = 400,000.00, + 1,843.12 =
    // 401,843.12, - 92.16 = 401,750.96.
    inversion.movimientos = {
        {"15-JUN-26", "TRASPASO DE CUENTA PROPIA", std::nullopt, "100,000.00", "400,000.00", {"A CUENTA 0587412369"}},
        {"30-JUN-26", "INTERESES GANADOS", "1,843.12", std::nullopt, "401,843.12", {}},
        {"30-JUN-26", "RETENCION ISR", std::nullopt, "92.16", "401,750.96", {}},
    };
    inversion.saldo_final = "401,750.96";
    e.cuentas = {cuenta_con_movimientos(enlace, "238415.60", 70, 20260630), inversion};
    write_banorte(e, dir + "/Banorte Enlace Global junio 2026.pdf");
}

}  // namespace quelmora::fixtures
