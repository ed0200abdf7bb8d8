// Micro-benchmarks of the shared text mechanics.
#include <benchmark/benchmark.h>

#include "core/amounts.h"
#include "core/regex.h"

// Times two text helpers on fixed input: parsing one printed amount, and a case-insensitive search
// through a long string.
static void BM_ParseImporte(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(quelmora::parse_importe("$1,234,567.89"));
}
BENCHMARK(BM_ParseImporte);

static void BM_RegexSearch(benchmark::State& state) {
    quelmora::Regex r(R"(SALDO\s+ANTERIOR\s+\$?([\d,]+\.\d{2}))", quelmora::Regex::IgnoreCase);
    // The only match comes after 4000 filler characters, so each search has to get past them.
    std::string text(4000, 'x');
    text += " saldo anterior $12,345.67";
    for (auto _ : state) benchmark::DoNotOptimize(r.search(text));
}
BENCHMARK(BM_RegexSearch);

BENCHMARK_MAIN();
