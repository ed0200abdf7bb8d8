// Benchmarks of the vault: planning new and already-filed batches, saving the
// catalogue, filing copies, and the client-name rules.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>

#include "vault/apply.h"
#include "vault/clientes.h"
#include "vault/plan.h"

namespace fs = std::filesystem;
using namespace quelmora;
using namespace quelmora::vault;

namespace {

// Each benchmark declares this first, so it is destroyed last and removes the inputs and every
// vault made below it. The random suffix keeps runs from sharing a folder.
struct Scratch {
    fs::path path = fs::temp_directory_path() / ("quelmora-bench-" + std::to_string(std::random_device{}()));
    Scratch() { fs::create_directories(path); }
    ~Scratch() { fs::remove_all(path); }
};

void write(const fs::path& p, std::size_t size, char fill) {
    // An ofstream does not create missing folders, so the parent must exist first. The temporary
    // stream closes at the end of its statement, so the file is complete when this returns.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(size, fill);
}

// n converted statements, each in its own PDF of `size` bytes.
std::vector<ProcessedFile> batch(const fs::path& dir, int n, std::size_t size) {
    std::vector<ProcessedFile> out;
    for (int i = 0; i < n; ++i) {
        fs::path pdf = dir / ("e" + std::to_string(i) + ".pdf");
        // The letter repeats every 26 files: 0 and 26 are both filled with 'a' and have identical
        // bytes.
        write(pdf, size, char('a' + i % 26));
        Statement s;
        s.banco = "BBVA";
        s.titular = "Servicios Ópticos, S.A. de C.V.";
        // The remainder keeps the month within 1 to 12: i = 11 gives December and i = 12 January
        // again, always of 2024.
        s.periodo_fin = Date{std::chrono::year{2024}, std::chrono::month{unsigned(1 + i % 12)}, std::chrono::day{1}};
        s.cuentas.push_back(Account{});
        // Numbers run from 1000 upwards without repeating, so statements whose PDFs hold the same
        // bytes still differ by account.
        s.cuentas.back().numero_cuenta = std::to_string(1000 + i);
        ProcessedFile r;
        r.pdf = pdf.string();
        r.statement = s;
        out.push_back(r);
    }
    return out;
}

}  // namespace

static void BM_PlanNewBatch(benchmark::State& state) {
    Scratch dir;
    auto results = batch(dir.path / "in", int(state.range(0)), 1024);
    // The plan is never applied, so each iteration plans for a vault in which nothing has been
    // filed.
    for (auto _ : state) benchmark::DoNotOptimize(build_plan(results, dir.path / "vault"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlanNewBatch)->Arg(1000)->Unit(benchmark::kMillisecond);

// Re-planning a filed batch digests every destination and its source.
static void BM_ReplanFiledBatch(benchmark::State& state) {
    Scratch dir;
    const std::size_t size = std::size_t(state.range(0)) << 20;
    auto results = batch(dir.path / "in", 20, size);
    auto plan = build_plan(results, dir.path / "vault");
    // Filing once before the loop puts the destinations in place; without it the loop would
    // measure the planning of a new batch.
    apply_plan(plan, dir.path / "vault", false, {}, false);
    for (auto _ : state) benchmark::DoNotOptimize(build_plan(results, dir.path / "vault"));
    // The 2 counts source and destination: with Arg(1), 20 files of 1 MiB make 40 MiB per
    // iteration.
    state.SetBytesProcessed(state.iterations() * 20 * 2 * std::int64_t(size));
}
BENCHMARK(BM_ReplanFiledBatch)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

static void BM_FileBatchByCopy(benchmark::State& state) {
    Scratch dir;
    const std::size_t size = std::size_t(state.range(0)) << 20;
    auto results = batch(dir.path / "in", 10, size);
    int round = 0;
    for (auto _ : state) {
        // A new root each round (vault0, vault1 and so on) makes every iteration file the whole
        // batch instead of meeting the copies of the last one. Planning is inside the timed loop
        // too.
        fs::path root = dir.path / ("vault" + std::to_string(round++));
        auto plan = build_plan(results, root);
        benchmark::DoNotOptimize(apply_plan(plan, root));
    }
    state.SetBytesProcessed(state.iterations() * 10 * std::int64_t(size));
}
BENCHMARK(BM_FileBatchByCopy)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_SaveCatalogue(benchmark::State& state) {
    Scratch dir;
    auto c = CatalogoClientes::cargar(dir.path);
    for (int i = 0; i < state.range(0); ++i) c.definir(std::to_string(100000 + i), "CLIENTE " + std::to_string(i), "BBVA");
    for (auto _ : state) {
        // Account 100000 was defined in the setup, so the loop redefines it rather than adding
        // accounts, and the catalogue does not grow between saves.
        c.definir("100000", "CLIENTE", "BBVA");
        c.guardar();
    }
}
BENCHMARK(BM_SaveCatalogue)->Arg(2000)->Unit(benchmark::kMillisecond);

static void BM_NormalizarCliente(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(normalizar_cliente("Servicios Ópticos del Norte, S.A.P.I. de C.V."));
}
BENCHMARK(BM_NormalizarCliente);

BENCHMARK_MAIN();
