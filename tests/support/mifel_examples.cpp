// Banca Mifel sample statements for examples/: a peso demand account over
// several pages, a dollar demand account, and a credit card.
#include <array>
#include <cstdio>

#include "core/decimal.h"
#include "support/examples.h"
#include "support/mifel_statement.h"
#include "support/money_text.h"
#include "support/sample_ledger.h"

namespace quelmora::fixtures {
namespace {

// Prepares the data for three sample statements and passes each to its drawing function. The two
// demand accounts share one generator, which posts seeded movements to a ledger and takes the
// balances and totals from it; they differ in count, opening balance, seed and amount ceiling. The
// card statement is written out by hand, so its figures have to be kept in agreement by whoever
// edits them.
struct Concepto {
    const char* prefijo;  // reference letters; empty for none
    const char* texto;
    bool deposito;
    std::vector<std::string> detalle;
};

const std::array<Concepto, 6> kConceptos{{
    {"SPR", "SPEI RECIBIDO BBVA MEXICO", true, {"ORDENANTE: ALIMENTOS DEL NORTE SA DE CV", "CLAVE RASTREO MBAN01002606"}},
    {"SPE", "SPEI ENVIADO BANORTE", false, {"BENEFICIARIO: TRANSPORTES UNIDOS SA", "CONCEPTO PAGO FACTURA 3381"}},
    {"", "DEPOSITO EN EFECTIVO", true, {}},
    {"DOM", "DOMICILIACION TELMEX", false, {"RECIBO 0055512345"}},
    {"", "COMISION POR SPEI", false, {}},
    {"TRA", "TRASPASO DE CUENTA PROPIA", true, {"CUENTA ORIGEN 1600765432"}},
}};

// tope_centavos bounds the random part of an amount and must be above zero, as it is used as a
// divisor. A ceiling of 350000 gives 15.00 to 3,514.99.
MifelVista cuenta_a_la_vista(int movimientos, const char* inicial, unsigned semilla, long tope_centavos) {
    MifelVista c;
    Decimal saldo = Decimal::from_string(inicial);
    c.saldo_inicial = con_comas(saldo);
    Libro libro(saldo);
    for (int i = 0; i < movimientos; ++i) {
        semilla = siguiente(semilla);
        const Concepto& k = kConceptos[(semilla >> 8) % kConceptos.size()];
        long centavos = 1500 + long((semilla >> 4) % unsigned(tope_centavos));
        // Commissions cost a flat 5.80 whatever was drawn. They are recognised by how their text
        // begins, so rewording that concept would give it a random amount.
        if (std::string(k.texto).starts_with("COMISION")) centavos = 580;
        Decimal importe(centavos, 2);
        // Starts empty and stays so for concepts without a prefix, which the drawing code takes as
        // no reference.
        char fecha[16], referencia[24] = "";
        // Spreads the days over the month for any count: the last of 56 falls on day 29, the last
        // of 9 on day 26.
        std::snprintf(fecha, sizeof fecha, "%02d/06/2026", 1 + i * 29 / movimientos);
        // For example, SPR on the first movement with a remainder of 42 gives SPR01-0042.
        if (*k.prefijo) std::snprintf(referencia, sizeof referencia, "%s%02d-%04u", k.prefijo, i + 1, (semilla >> 12) % 10000);
        MifelMovimiento m;
        m.fecha = fecha;
        m.referencia = referencia;
        m.descripcion = k.texto;
        if (k.deposito) m.deposito = libro.abona(importe);
        else m.retiro = libro.carga(importe);
        m.saldo = con_comas(libro.saldo());
        m.detalle = k.detalle;
        c.movimientos.push_back(m);
    }
    // Withdrawals come first, then deposits, the order in which the totals line places them.
    c.suma = {{con_comas(libro.cargos()), con_comas(libro.abonos())}};
    c.saldo_corte = con_comas(libro.saldo());
    c.despues = {"Cargos objetados por el cliente: ninguno", "SPEI enviados y recibidos: consulte su banca en línea"};
    return c;
}

MifelTarjeta tarjeta_de_credito() {
    MifelTarjeta t;
    // These agree with the operations below: the charges, including the one without a sign, add up
    // to 8,742.35 and the two credits to 6,500.00. Then 15,320.80 + 8,742.35 - 6,500.00 =
    // 17,563.15. A change to one operation has to be carried through to here and to the final
    // balance.
    t.resumen = {"+ Compras y cargos $8,742.35", "- Pagos y depósitos $6,500.00", "+ Intereses $0.00"};
    t.saldo_anterior = "$15,320.80";
    t.saldo_final = "$17,563.15";
    t.operaciones = {
        {"17/05/2026", "18/05/2026", "AMAZON MX MARKETPLACE", "(+)$1,249.00", {"COMPRA EN LINEA"}},
        {"19/05/2026", "19/05/2026", "LIVERPOOL INSURGENTES", "(+)$3,480.50", {}},
        {"22/05/2026", "22/05/2026", "SU PAGO GRACIAS", "(-)$6,000.00", {"PAGO SPEI DESDE CUENTA 1600123456"}},
        {"28/05/2026", "29/05/2026", "GASOLINERA PEMEX 4412", "(+)$950.00", {}},
        {"02/06/2026", "", "DEVOLUCION LIVERPOOL", "(-)$500.00", {}},
        {"05/06/2026", "06/06/2026", "RESTAURANTE EL CARDENAL", "$1,830.85", {}},
        {"10/06/2026", "10/06/2026", "UBER RIDES", "(+)$412.00", {}},
        {"15/06/2026", "15/06/2026", "CUOTA ANUAL TITULAR", "(+)$820.00", {"IVA INCLUIDO"}},
    };
    t.despues = {"Promociones vigentes: meses sin intereses en tiendas participantes",
                 "Tipo de Saldo: sin saldos diferidos", "Referencia de abreviaturas: (+) cargo, (-) abono"};
    return t;
}

}  // namespace

void write_mifel_examples(const std::string& dir) {
    write_mifel_vista(cuenta_a_la_vista(56, "245310.75", 20260601, 4500000),
                      dir + "/Mifel Cuenta a la vista junio 2026.pdf");

    // The generator leaves the holder's data alone, so the dollar account sets its own here. The
    // account number is given twice because the cover and the table heading read separate fields.
    MifelVista dolares = cuenta_a_la_vista(9, "18400.00", 20260602, 350000);
    dolares.titular = "EXPORTADORA DEL BAJIO SA DE CV";
    dolares.dolares = true;
    dolares.numero = "1700456789";
    dolares.numero_en_encabezado = "1700456789";
    dolares.clabe = "042180017004567891";
    dolares.rfc = "EBA120304QW5";
    write_mifel_vista(dolares, dir + "/Mifel Cuenta a la vista dolares junio 2026.pdf");

    write_mifel_tarjeta(tarjeta_de_credito(), dir + "/Mifel Tarjeta de credito junio 2026.pdf");
}

}  // namespace quelmora::fixtures
