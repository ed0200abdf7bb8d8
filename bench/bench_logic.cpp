// Benchmarks of movement typing, validation, the diagnosis of a break, the
// CSV and OFX texts and the holder-name rule.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/dates.h"
#include "parsers/titular.h"
#include "export/exports.h"
#include "pipeline/classify.h"
#include "pipeline/diagnose.h"
#include "validation/validate.h"

namespace {

// Measures the rules that work on data already in memory, so no PDF is drawn or read here. The
// descriptions below feed the typing benchmark directly and are cycled through by
// statement_with(), which builds one account whose balances add up. Validation, diagnosis and the
// two text exports each build such a statement before their timed loop; the diagnosis then damages
// its own copy.
const std::vector<std::string> DESCRIPCIONES = {
    "SPEI RECIBIDO BANORTE 0123456 REF 998877",
    "PAGO DE SERVICIOS CFE SUMINISTRADOR DE SERVICIOS BASICOS",
    "COMPRA OXXO SUCURSAL CENTRO MONTERREY NL",
    "DEPOSITO EN EFECTIVO SUCURSAL 0456",
    "",
};

void BM_Classify(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& d : DESCRIPCIONES) benchmark::DoNotOptimize(quelmora::classify(d));
    // An item is one description, so the rate is per classified text, not per pass over the list.
    state.SetItemsProcessed(state.iterations() * std::int64_t(DESCRIPCIONES.size()));
}
BENCHMARK(BM_Classify);

quelmora::Statement statement_with(int movimientos) {
    quelmora::Account a;
    a.nombre_producto = "CUENTA DE CHEQUES";
    a.numero_cuenta = "0123456789";
    a.saldo_anterior = quelmora::Decimal(1000000, 2);
    quelmora::Decimal saldo = *a.saldo_anterior;
    for (int i = 0; i < movimientos; ++i) {
        quelmora::Transaction t;
        t.fecha = *quelmora::make_date(2026, 6, 1 + i % 28);
        t.descripcion = DESCRIPCIONES[std::size_t(i) % DESCRIPCIONES.size()];
        // The comma keeps amount and balance in step. From 10,000.00, i = 0 is a credit of 56.78,
        // giving 10,056.78, and i = 1 a charge of 12.35, giving 10,044.43. One movement in three
        // is a credit.
        if (i % 3) t.cargo = quelmora::Decimal(1234 + i, 2), saldo -= *t.cargo;
        else t.abono = quelmora::Decimal(5678 + i, 2), saldo += *t.abono;
        t.saldo = saldo;
        a.movimientos.push_back(t);
    }
    // Equals the last movement's balance, or the opening balance when there are no movements.
    a.saldo_final = saldo;
    quelmora::Statement s;
    s.banco = "BBVA";
    s.cuentas.push_back(a);
    return s;
}

void BM_Validate(benchmark::State& state) {
    auto s = statement_with(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quelmora::validate(s));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Validate)->Arg(100)->Arg(2000);

// The worst case of the diagnosis: one movement missing and no printed running
// balance, so every movement of the account is a candidate (twins are looked
// for among all movements).
void BM_DiagnoseWholeAccountWindow(benchmark::State& state) {
    auto s = statement_with(int(state.range(0)));
    auto& movs = s.cuentas[0].movimientos;
    for (auto& t : movs) t.saldo.reset();
    // The opening and closing balances are left alone, so the account is now off by exactly the
    // removed amount. With Arg(100) that is i = 50, a charge of 12.84, and 99 movements remain.
    movs.erase(movs.begin() + std::ptrdiff_t(movs.size() / 2));
    for (auto _ : state) benchmark::DoNotOptimize(quelmora::diagnose(s));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DiagnoseWholeAccountWindow)->Arg(100)->Arg(2000);

void BM_CsvText(benchmark::State& state) {
    auto s = statement_with(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quelmora::csv_text(s));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CsvText)->Arg(2000);

void BM_OfxText(benchmark::State& state) {
    auto s = statement_with(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quelmora::ofx_text(s));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OfxText)->Arg(2000);

void BM_TitularProbable(benchmark::State& state) {
    std::vector<quelmora::pdf::Line> lines;
    const char* textos[] = {"ESTADO DE CUENTA", "Periodo del 01/06/2026 al 30/06/2026", "Página 1 de 4",
                            "AV REFORMA NORTE", "1 EMPRESA DEL NORTE SA DE CV"};
    for (const char* t : textos) {
        quelmora::pdf::Line l;
        // Each line is a single word holding its whole text, with the same four numbers every
        // time, so the lines differ only in text and order.
        l.words.push_back({t, 40, 200, 50, 60});
        lines.push_back(l);
    }
    for (auto _ : state) benchmark::DoNotOptimize(quelmora::titular_probable(lines));
}
BENCHMARK(BM_TitularProbable);

}  // namespace

BENCHMARK_MAIN();
