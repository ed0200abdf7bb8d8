// BBVA sample statements for examples/: a business account over several
// pages, a January statement with a December row, a credit card with
// front-page interest, and an account whose printed running balance has a slip.
#include <array>

#include "support/bbva_statement.h"
#include "support/examples.h"
#include "support/money_text.h"
#include "support/sample_ledger.h"

namespace quelmora::fixtures {
namespace {

// Prepares four BBVA statements and passes each one to the matching writer. Two business accounts
// come from cuenta_empresarial, where a fixed seed chooses the movements and Libro supplies
// balances, totals and counts; one of them gets a single misprinted balance. The January account
// and the card are literals, so their sums hold only as long as rows and summary are edited
// together.
struct Concepto {
    const char* codigo;
    bool abono;
    std::vector<std::string> detalle;
};

const std::array<Concepto, 6> kConceptos{{
    {"T20 SPEI RECIBIDOBANAMEX", true, {"0051829301 Ref. 7730021", "DISTRIBUIDORA DEL PACIFICO SA"}},
    {"T17 SPEI ENVIADO BANORTE", false, {"0088123400 Ref. 5512098", "PAGO PROVEEDOR FACTURA A-1187"}},
    {"N06 PAGO CUENTA DE TERCERO", false, {"BNET 0112233445 Ref. 0099812"}},
    {"W02 DEPOSITO DE TERCERO", true, {"Ref. 3300129", "VENTAS MOSTRADOR"}},
    {"S39 SERV BANCA INTERNET", false, {}},
    {"P14 PAGO TARJETA DE CREDITO", false, {"BMOV 4152XXXXXXXX1234"}},
}};

// A business account over several pages, generated with a fixed sequence so
// that balances, totals and counts agree.
BbvaCuenta cuenta_empresarial(int movimientos, bool con_descuadre) {
    BbvaCuenta c;
    Decimal saldo = Decimal::from_string("185430.25");
    c.saldo_inicial = con_comas(saldo);
    Libro libro(saldo);
    unsigned semilla = 20260601;
    for (int i = 0; i < movimientos; ++i) {
        semilla = siguiente(semilla);
        const Concepto& k = kConceptos[(semilla >> 8) % kConceptos.size()];
        // In hundredths: 50.00 to 25,049.99. The bank's service charge below is fixed at 14.50
        // instead.
        long centavos = 5000 + long((semilla >> 4) % 2500000);
        if (std::string(k.codigo).starts_with("S39")) centavos = 1450;
        Decimal importe(centavos, 2);
        BbvaMovimiento m;
        // Stays in ascending order from day 1: with 60 movements the last gives 1 + 1711 / 60 =
        // 29.
        int dia = 1 + i * 29 / movimientos;
        char fecha[8];
        std::snprintf(fecha, sizeof fecha, "%02d/JUN", dia);
        m.oper = m.liq = fecha;
        m.descripcion = k.codigo;
        if (k.abono) m.abono = libro.abona(importe);
        else m.cargo = libro.carga(importe);
        Decimal impreso = libro.saldo();
        // Only the printed copy changes, by 100.00. With 12 movements this is the seventh row, and
        // the next row is right again because libro was not touched.
        if (con_descuadre && i == movimientos / 2) impreso += Decimal(10000, 2);  // the bank's slip
        m.saldo = con_comas(impreso);
        m.saldo_liquidacion = con_comas(impreso);
        m.abajo = k.detalle;
        c.movimientos.push_back(m);
    }
    // Comes from libro and not from the printed balances, so the slip does not reach the closing
    // balance or the totals.
    c.saldo_final = con_comas(libro.saldo());
    c.total_cargos = con_comas(libro.cargos());
    c.total_abonos = con_comas(libro.abonos());
    c.num_cargos = std::to_string(libro.num_cargos());
    c.num_abonos = std::to_string(libro.num_abonos());
    return c;
}

}  // namespace

void write_bbva_examples(const std::string& dir) {
    write_bbva_cuenta(cuenta_empresarial(60, false), dir + "/BBVA Maestra Pyme junio 2026.pdf");

    // The identity is replaced after generation, which leaves the amounts as they are.
    BbvaCuenta descuadre = cuenta_empresarial(12, true);
    descuadre.titular = "TALLERES MECANICOS DEL CENTRO SA DE CV";
    descuadre.numero = "0198765432";
    descuadre.clabe = "012 180 00198765432 1";
    write_bbva_cuenta(descuadre, dir + "/BBVA saldo corrido con error junio 2026.pdf");

    BbvaCuenta enero;
    enero.producto = "LIBRETON BASICO CUENTA DIGITAL";
    enero.titular = "JOSE ANTONIO RAMIREZ SOTO";
    enero.domicilio = "CALLE HIDALGO 45 COL CENTRO";
    enero.numero = "1534872290";
    enero.clabe = "012 320 01534872290 7";
    enero.rfc = "RASJ800101H12";
    enero.periodo_del = "01/01/2026";
    enero.periodo_al = "31/01/2026";
    enero.fecha_corte = "31/01/2026";
    enero.saldo_inicial = "8,250.00";
    enero.saldo_final = "21,130.00";
    enero.total_abonos = "15,500.00";
    enero.num_abonos = "1";
    enero.total_cargos = "2,620.00";
    enero.num_cargos = "2";
    // The first row is dated in December but settled on 02/ENE, inside the period, and is the one
    // credit counted above. The rows run 8,250.00 + 15,500.00 = 23,750.00, - 2,000.00 = 21,750.00,
    // - 620.00 = 21,130.00, and the two charges make 2,620.00.
    enero.movimientos = {
        {"31/DIC", "02/ENE", "C02 DEPOSITO EFECTIVO PRACTIC", std::nullopt, "15,500.00", "23,750.00", "23,750.00",
         {}, {"FOLIO 00012 SUC 1534"}},
        {"05/ENE", "05/ENE", "A15 RETIRO CAJERO AUTOMATICO", "2,000.00", std::nullopt, "21,750.00", "21,750.00", {}, {}},
        {"19/ENE", "19/ENE", "G30 RECIBO TELMEX", "620.00", std::nullopt, "21,130.00", "21,130.00", {},
         {"Ref. 0055512345"}},
    };
    write_bbva_cuenta(enero, dir + "/BBVA Libreton enero 2026.pdf");

    BbvaTarjeta t;
    t.saldo_inicial = "-$12,000.00";
    // Taking the opening 12,000.00 as owed: - 3,000.00 - 500.00 + 1,800.00 + 29.00 + 172.41 +
    // 27.59 = 10,529.00.
    t.saldo_corte = "$10,529.00";
    // Interest and its tax appear only in these lines and not among the movements. Purchases are
    // the 1,200.00 and 600.00 rows.
    t.resumen = {"Pagos: -$3,000.00", "Otros Abonos -$500.00", "Compras +$1,800.00", "Comisiones Cobradas +$29.00",
                 "Intereses Ordinarios (sin IVA) $172.41", "I.V.A. +$27.59"};
    // Amounts carry no sign; the flag after them is true for the payment and the refund, which
    // puts them in the credit column.
    t.movimientos = {
        {"20/05/26", "21/05/26", "AMAZON MX MARKETPLACE", "1,200.00", false, "******1234"},
        {"25/05/26", "25/05/26", "SU PAGO GRACIAS", "3,000.00", true, std::nullopt},
        {"28/05/26", "28/05/26", "03 DE 12 MESES SIN INTERESES", "250.00", false, std::nullopt},
        {"01/06/26", "02/06/26", "OXXO GAS INSURGENTES", "600.00", false, "******1234"},
        {"05/06/26", "05/06/26", "DEVOLUCION LIVERPOOL", "500.00", true, std::nullopt},
        {"15/06/26", "15/06/26", "COMISION ANUALIDAD", "29.00", false, std::nullopt},
    };
    write_bbva_tarjeta(t, dir + "/BBVA Tarjeta Azul junio 2026.pdf");
}

}  // namespace quelmora::fixtures
