// Nu sample statements for examples/: a regulated-layout card statement over
// two pages, and an application-layout statement that runs from December into
// January.
#include <array>
#include <cstdio>

#include "support/examples.h"
#include "support/sample_ledger.h"
#include "support/money_text.h"
#include "support/nu_statement.h"

namespace quelmora::fixtures {
namespace {

// Builds two statements as plain data and hands them to write_nu. The regulated one draws its
// purchases from the fixed sequence and sums them as it goes, so the summary, made last, agrees
// with the rows. The application one is written out by hand, and its closing balance must be kept
// in step with its rows.
struct Comercio {
    const char* nombre;
    const char* rfc;  // "" when the row prints none
};

const std::array<Comercio, 8> kComercios{{
    {"OXXO INSURGENTES SUR", "CCO8605231N4"},
    {"AMAZON MEXICO", "ANE140618P37"},
    {"UBER TRIP", ""},
    {"WALMART EXPRESS COYOACAN", "NWM9709244W4"},
    {"SPOTIFY P1F2A3", ""},
    {"LA COMER UNIVERSIDAD", "CCO8605231N4"},
    {"DIDI FOOD", ""},
    {"CINEPOLIS PERISUR", "CIN970930RS8"},
}};

// Prints the same day as both dates of the row: 15 and "MAY" give "15 MAY 2026 15 MAY 2026".
std::string fechas(int dia, const char* mes) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d %s 2026 %02d %s 2026", dia, mes, dia, mes);
    return buf;
}

NuEstado regulado_junio() {
    NuEstado e;
    e.titular = "MARIANA TORRES LEDESMA";
    e.encabezado = {"Periodo: 15 MAY 2026 al 14 JUN 2026", "Fecha de corte: 14 JUN 2026", "RFC: TOLM900215QK3",
                    "Producto: Tarjeta de Crédito Nu", "Número de tarjeta: •••• •••• •••• 4821",
                    "CLABE: 638180000123456789"};
    // The 35 rows built below split into 22 and 13, which is what makes two pages.
    e.filas_por_pagina = 22;
    Decimal regulares, pagos;
    unsigned semilla = 20260614;
    for (int i = 0; i < 30; ++i) {
        semilla = siguiente(semilla);
        const Comercio& c = kComercios[(semilla >> 8) % kComercios.size()];
        // In cents, from 25.00 to 1,824.99.
        Decimal importe(long(2500 + (semilla >> 5) % 180000), 2);
        int dia = 15 + i;
        // The month has to be chosen before the day is reduced. Days run from 15 to 44, one
        // purchase a day: i = 16 is 31 MAY, i = 17 is 32 and becomes 01 JUN, i = 29 ends on 13
        // JUN.
        const char* mes = dia > 31 ? "JUN" : "MAY";
        if (dia > 31) dia -= 31;
        std::string desc = c.nombre;
        if (*c.rfc) desc += std::string(" | RFC: ") + c.rfc;
        e.filas.push_back({fechas(dia, mes), desc, "+ $" + con_comas(importe)});
        regulares += importe;
        // The payment shares its date with the purchase of 25 MAY. Its printed text and the amount
        // added to `pagos` are separate literals and must change together.
        if (i == 10) {
            e.filas.push_back({fechas(dia, mes), "PAGO SPEI RECIBIDO GRACIAS", "- $6,000.00"});
            pagos += Decimal(600000, 2);
        }
    }
    // Rows from here on follow the loop's last purchase, so this one, dated 01 JUN, stands out of
    // date order.
    e.filas.push_back({fechas(1, "JUN"), "LIVERPOOL PERISUR 2 DE 6", "+ $1,250.00"});
    e.filas.push_back({fechas(14, "JUN"), "Saldo revolvente", "+ $7,480.20"});
    e.filas.push_back({fechas(14, "JUN"), "INTERESES ORDINARIOS", "+ $312.45"});
    e.filas.push_back({fechas(14, "JUN"), "IVA INTERESES", "+ $49.99"});
    // These repeat in cents the amounts of the four rows above, so a change to either side must be
    // made in both. `anterior` matches the "Saldo revolvente" row and stays out of `cargos`, or
    // the total would count it twice.
    Decimal meses(125000, 2), intereses(31245, 2), iva(4999, 2), anterior(748020, 2);
    Decimal cargos = regulares + meses + intereses + iva;
    e.resumen = {"Adeudo del periodo anterior = $" + con_comas(anterior),
                 "Cargos regulares (no a meses) + $" + con_comas(regulares),
                 "Cargos y compras a meses + $" + con_comas(meses),
                 "Monto de intereses + $" + con_comas(intereses),
                 "Monto de comisiones + $0.00",
                 "IVA de intereses y comisiones + $" + con_comas(iva),
                 "Pagos y abonos - $" + con_comas(pagos),
                 "Saldo deudor total = $" + con_comas(anterior + cargos - pagos)};
    return e;
}

NuEstado app_enero() {
    NuEstado e;
    e.titular = "JORGE ALBERTO NUÑEZ RIOS";
    e.domicilio = "AV CHAPULTEPEC 480 COL AMERICANA GUADALAJARA";
    e.encabezado = {"Periodo: 15 DIC 2025 al 14 ENE 2026", "Número de tarjeta: •••• •••• •••• 7710"};
    e.titulo_tabla = "TRANSACCIONES DE 15 DIC AL 14 ENE";
    // Charges carry no sign, while payments and refunds carry a minus, with or without a space
    // before the peso sign.
    e.filas = {
        {"15 DIC", "AMAZON MX | RFC: ANE140618P37", "$1,250.00"},
        {"18 DIC", "LIVERPOOL GUADALAJARA", "$3,420.50"},
        {"24 DIC", "PAGO RECIBIDO SPEI", "-$2,000.00"},
        {"27 DIC", "COSTCO GUADALAJARA | RFC: CME910715UB9", "$1,879.30"},
        {"31 DIC", "UBER TRIP", "$186.40"},
        {"02 ENE", "SPOTIFY", "$129.00"},
        {"05 ENE", "REEMBOLSO UBER", "- $87.75"},
        {"08 ENE", "OXXO CHAPULTEPEC", "$64.50"},
        {"10 ENE", "PAGO RECIBIDO SPEI", "-$4,500.00"},
        {"13 ENE", "CINEPOLIS ANDARES", "$398.00"},
    };
    // Worked from the rows: 4,200.00 plus charges of 7,327.70 less payments and refunds of
    // 6,587.75 gives 4,939.95.
    e.resumen = {"Saldo inicial del periodo (15 DIC) $4,200.00", "Saldo actual al corte $4,939.95"};
    return e;
}

}  // namespace

void write_nu_examples(const std::string& dir) {
    write_nu(regulado_junio(), dir + "/Nu Tarjeta de Crédito junio 2026.pdf");
    write_nu(app_enero(), dir + "/Nu Tarjeta de Crédito enero 2026.pdf");
}

}  // namespace quelmora::fixtures
