// Cost of writing workbooks and naming the outputs of a large run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/output_names.h"
#include "export/workbook.h"

namespace {

using namespace quelmora;

// Times writing one statement to a workbook, writing 24 statements to a consolidated one, and
// working out output names for a list of PDF paths. The synthetic input is built before each timed
// loop. The workbook benchmarks write to the same temporary path on each iteration and remove it
// after the loop.
Statement statement(int accounts, int movements, const std::string& banco, int month) {
    Statement st;
    st.banco = banco;
    st.periodo_inicio = make_date(2026, month, 1);
    st.periodo_fin = make_date(2026, month, 28);
    st.archivo_origen = "/entrada/" + banco + "_" + std::to_string(month) + ".pdf";
    for (int a = 0; a < accounts; ++a) {
        Account acc;
        acc.nombre_producto = "Cuenta de cheques";
        acc.numero_cuenta = std::to_string(1000 + a);
        acc.saldo_anterior = Decimal(1000000, 2);
        acc.saldo_final = Decimal(2000000, 2);
        for (int m = 0; m < movements; ++m) {
            Transaction t;
            // The day stays within 1 to 28, which exists in every month, so the dereferenced date
            // has a value for any month from 1 to 12.
            t.fecha = *make_date(2026, month, 1 + m % 28);
            t.descripcion = "SPEI RECIBIDO BANCO " + std::to_string(m) + " REF CONCEPTO PAGO FACTURA";
            (m % 2 ? t.cargo : t.abono) = Decimal(12345 + m, 2);
            // Rises one cent per row and does not follow from the amounts, so these statements
            // suit export timing, not balance checks.
            t.saldo = Decimal(1000000 + m, 2);
            t.referencia = std::to_string(900000 + m);
            t.tipo = "TRANSFERENCIA";
            acc.movimientos.push_back(std::move(t));
        }
        st.cuentas.push_back(std::move(acc));
    }
    return st;
}

std::filesystem::path bench_file(const char* name) { return std::filesystem::temp_directory_path() / name; }

void BM_ExportStatement(benchmark::State& state) {
    const Statement st = statement(2, int(state.range(0)), "BBVA", 6);
    // Written by hand instead of computed, so validation stays out of the figure; the two names
    // match accounts 1000 and 1001 from statement().
    const ValidationResult v{100, "alta", {{"Cuenta de cheques 1000", true, {}}, {"Cuenta de cheques 1001", true, {}}}};
    const auto path = bench_file("quelmora_bench_estado.xlsx");
    for (auto _ : state) export_statement(st, path, v);
    // The factor 2 is the number of accounts: Arg(5000) counts 10,000 movements per iteration.
    state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ExportStatement)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ExportConsolidated(benchmark::State& state) {
    std::vector<EstadoValidado> results;
    const char* bancos[] = {"BBVA", "Banamex", "Banorte", "Santander"};
    // Bank and month repeat together every 12 steps, so the 24 statements are 12 bank and month
    // pairs, each present twice.
    for (int i = 0; i < 24; ++i)
        results.push_back({statement(1, int(state.range(0)), bancos[i % 4], 1 + i % 12), std::nullopt});
    const auto path = bench_file("quelmora_bench_consolidado.xlsx");
    for (auto _ : state) export_consolidated(results, path, {{"escaneado.pdf", "sin capa de texto"}});
    state.SetItemsProcessed(state.iterations() * 24 * state.range(0));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ExportConsolidated)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_RutasDeSalida(benchmark::State& state) {
    std::vector<std::string> pdfs;
    // i and i + 200 give the same path, since 200 is even and leaves the year unchanged. Arg(400)
    // therefore asks for 200 distinct paths, each twice, all ending in the same file name.
    for (int i = 0; i < state.range(0); ++i)
        pdfs.push_back("clientes/Cliente " + std::to_string(i % 200) + "/" + std::to_string(2025 + i % 2) +
                       "/BBVA.pdf");
    for (auto _ : state) benchmark::DoNotOptimize(rutas_de_salida(pdfs, "salida"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RutasDeSalida)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
