// Banamex sample statements for examples/: a business statement with three
// accounts over several pages, a Priority account, and a credit card whose
// period runs from December into January.
#include <array>
#include <cstdio>

#include "core/decimal.h"
#include "support/banamex_statement.h"
#include "support/examples.h"
#include "support/money_text.h"
#include "support/sample_ledger.h"

namespace quelmora::fixtures {
namespace {

struct Concepto {
    const char* texto;
    bool deposito;
    std::vector<std::string> detalle;
};

// The order and the number of entries decide what each generated movement becomes, as
// cuenta_generada picks by index modulo the size.
const std::array<Concepto, 6> kConceptos{{
    {"DEPOSITO SPEI RECIBIDO", true, {"DE BBVA MEXICO REF 0012345", "DISTRIBUIDORA DEL GOLFO SA DE CV"}},
    {"PAGO SPEI ENVIADO", false, {"A BANORTE REF 7781200", "PAGO FACTURA F-2291"}},
    {"DEPOSITO EN EFECTIVO", true, {"SUC 0870 POLANCO"}},
    {"COMISION POR MANEJO DE CUENTA", false, {}},
    {"PAGO DE SERVICIOS CFE", false, {"REF 0198273645"}},
    {"TRASPASO ENTRE CUENTAS PROPIAS", true, {"DE CONTRATO 7009876543"}},
}};

// An account whose movements, balances, totals and counts agree, generated
// from a fixed sequence. Every few movements carry their amounts on the last
// detail line instead of the date line, as the bank prints long concepts.
BanamexCuenta cuenta_generada(std::string producto, std::string contrato, const char* saldo_inicial, int movimientos,
                              unsigned semilla, const char* mes) {
    BanamexCuenta c;
    c.producto = std::move(producto);
    c.contrato = std::move(contrato);
    Decimal saldo = Decimal::from_string(saldo_inicial);
    c.saldo_anterior = con_comas(saldo);
    // The ledger starts from the same amount that is printed as the opening balance, so the
    // running balances continue from it.
    Libro libro(saldo);
    for (int i = 0; i < movimientos; ++i) {
        semilla = siguiente(semilla);
        const Concepto& k = kConceptos[(semilla >> 8) % kConceptos.size()];
        // The integer runs from 1000 to 4500999, so no movement has a zero amount.
        Decimal importe(1000 + long((semilla >> 4) % 4500000), 2);
        char fecha[12];
        // Days rise from 01 and stop at 30 at the latest: with 38 movements the last has i = 37,
        // and 1 + 1110/38 = 30. With 6 movements the days are 1, 6, 11, 16, 21 and 26.
        std::snprintf(fecha, sizeof fecha, "%02d %s", 1 + i * 30 / movimientos, mes);
        BanamexMovimiento m;
        m.fecha = fecha;
        m.descripcion = k.texto;
        m.detalle = k.detalle;
        // Applies to i = 1, 4, 7 and so on, but only where the concept has a detail line to carry
        // the amounts.
        m.importes_al_final = !k.detalle.empty() && i % 3 == 1;
        // Books the movement and keeps the printed amount in one step; the balance read below
        // already includes it.
        if (k.deposito) m.deposito = libro.abona(importe);
        else m.retiro = libro.carga(importe);
        m.saldo = con_comas(libro.saldo());
        c.movimientos.push_back(m);
    }
    c.saldo_final = con_comas(libro.saldo());
    // The section lines repeat the summary row's figures, so the two places where the statement
    // prints them agree.
    c.seccion_saldo_anterior = c.saldo_anterior;
    c.seccion_saldo_final = c.saldo_final;
    c.num_depositos = std::to_string(libro.num_abonos());
    c.total_depositos = con_comas(libro.abonos());
    c.num_retiros = std::to_string(libro.num_cargos());
    c.total_retiros = con_comas(libro.cargos());
    return c;
}

BanamexClasica empresarial() {
    BanamexClasica e;
    // The second contract number is also the one named in the transfer concept of kConceptos;
    // change both together.
    e.cuentas = {cuenta_generada("CUENTA INTEGRAL EMPRESARIAL", "7001234567", "250310.40", 38, 20260101u, "ENE"),
                 cuenta_generada("EMPRESARIAL PLUS", "7009876543", "1200000.00", 9, 77u, "ENE"),
                 cuenta_generada("CUENTA PERFILES EJECUTIVA", "7004455667", "18430.15", 6, 4242u, "ENE")};
    // Indexes follow the list above. The second account's name is split over two summary lines,
    // and its title is joined again as "INVERSION EMPRESARIAL PLUS".
    e.cuentas[1].producto_arriba = "INVERSION";
    e.cuentas[2].cierre = "COMISIONES COBRADAS EN EL PERIODO $0.00";
    return e;
}

BanamexPriority priority() {
    BanamexPriority e;
    e.titular = "MARIA GUADALUPE TORRES RUIZ";
    e.periodo = "Período Del 1 al 28 de febrero del 2026";
    e.corte = "Fecha de corte 28 de febrero de 2026";
    e.saldo_anterior = "84,210.55";
    // Field order is date, description, withdrawal, deposit, balance, so the withdrawal comes
    // before the deposit. Each balance follows from the one before: 84,210.55 + 42,500.00 =
    // 126,710.55, then less 3,000.00 is 123,710.55.
    e.movimientos = {
        {"02 FEB", "DEPOSITO NOMINA", std::nullopt, "42,500.00", "126,710.55", {"EMPRESA DEL CENTRO SA DE CV"}, false},
        {"05 FEB", "RETIRO CAJERO AUTOMATICO", "3,000.00", std::nullopt, "123,710.55", {"CAJERO 0870 POLANCO"}, false},
        {"10 FEB", "PAGO TARJETA DE CREDITO", "12,840.30", std::nullopt, "110,870.25", {"BANAMEX TDC 5256"}, true},
        {"14 FEB", "PAGO SERVICIO TELMEX", "899.00", std::nullopt, "109,971.25", {}, false},
        {"20 FEB", "RETIRO CAJERO AUTOMATICO", "2,000.00", std::nullopt, "107,971.25", {}, false},
        {"27 FEB", "SPEI RECIBIDO", std::nullopt, "5,300.00", "113,271.25", {"DE HSBC", "REEMBOLSO GASTOS"}, true},
    };
    // The totals are sums over the rows above: deposits 42,500.00 + 5,300.00, cash withdrawals
    // 3,000.00 + 2,000.00, other charges 12,840.30 + 899.00. Change a row and these must follow.
    e.depositos = "47,800.00";
    e.retiros_efectivo = "5,000.00";
    e.otros_cargos = "13,739.30";
    e.saldo_corte = "113,271.25";
    return e;
}

BanamexTarjeta tarjeta() {
    BanamexTarjeta t;
    // These values carry their own "$" because the card writer prints them as given. They balance:
    // 12,000.00 + 4,319.90 - 6,500.00 = 9,819.90, where the abonos are the 6,000.00 payment plus
    // the 500.00 refund.
    t.adeudo_anterior = "$12,000.00";
    t.total_cargos = "$4,319.90";
    t.total_abonos = "$6,500.00";
    t.saldo_regular = "$9,819.90";
    // The payment has an empty charge date, which leaves that column blank on its row.
    t.movimientos = {
        {"18-dic-2025", "19-dic-2025", "AMAZON MEXICO", "+ $1,249.00"},
        {"22-dic-2025", "22-dic-2025", "LIVERPOOL PERISUR", "+ $2,310.50"},
        {"28-dic-2025", "", "SU PAGO GRACIAS", "- $6,000.00"},
        {"03-ene-2026", "04-ene-2026", "GASOLINERIA LA PAZ", "+ $650.40"},
        {"09-ene-2026", "09-ene-2026", "DEVOLUCION LIVERPOOL", "- $500.00"},
        {"15-ene-2026", "15-ene-2026", "COMISION ANUALIDAD", "+ $110.00"},
    };
    t.avisos = {"Consulta tu estado de cuenta en línea en la aplicación Citibanamex Móvil."};
    return t;
}

}  // namespace

void write_banamex_examples(const std::string& dir) {
    write_banamex_clasica(empresarial(), dir + "/Banamex Cuenta Integral Empresarial enero 2026.pdf");
    write_banamex_priority(priority(), dir + "/Banamex Priority febrero 2026.pdf");
    write_banamex_tarjeta(tarjeta(), dir + "/Banamex Tarjeta Simplicity enero 2026.pdf");
}

}  // namespace quelmora::fixtures
