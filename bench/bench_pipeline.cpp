// Whole conversions: a batch of 200 statements on 1 and 2 worker processes,
// and a 40-page BBVA statement beside mutool's structured-text dump.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>

#include "parsers/bbva.h"
#include "bbva_cuenta.h"
#include "pipeline/batch.h"
#include "pipeline/worker.h"
#include "support/bbva_statement.h"
#include "support/money_text.h"

namespace {

namespace fs = std::filesystem;
using namespace quelmora;

// The static initialiser creates the folder on the first call and later calls reuse the path.
// Nothing here deletes it, so PDFs written in one run are still there for the next.
fs::path bench_dir() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "quelmora-bench-pipeline";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

fixtures::BbvaCuenta cuenta(int movimientos) { return bench::cuenta_bbva(movimientos); }

const std::vector<std::string>& batch_200() {
    static std::vector<std::string> paths = [] {
        std::vector<std::string> out;
        for (int i = 0; i < 200; ++i) {
            auto p = (bench_dir() / ("estado-" + std::to_string(i) + ".pdf")).string();
            // A file that already exists is kept, which spares later runs the drawing of 200 PDFs.
            // A change to the generator or to the 40 movements therefore shows only after the old
            // files are deleted.
            if (!fs::exists(p)) fixtures::write_bbva_cuenta(cuenta(40), p);
            out.push_back(p);
        }
        return out;
    }();
    return paths;
}

const std::string& statement_40_pages() {
    static std::string path = [] {
        auto p = (bench_dir() / "bbva-40-paginas.pdf").string();
        fixtures::BbvaCuenta c = cuenta(40 * 7);  // 7 movements of 3 lines a page at 22 rows
        // Unlike the batch files, this one is written anew once per process, even when it exists.
        write_bbva_cuenta(c, p);
        return p;
    }();
    return path;
}

void BM_Batch200(benchmark::State& state) {
    // The files are made before the timed loop, so drawing them is not measured.
    const auto& paths = batch_200();
    BatchOptions o;
    o.workers = int(state.range(0));
    for (auto _ : state) {
        auto results = process_batch(paths, o);
        for (const auto& r : results)
            if (!r.ok()) state.SkipWithError(r.error->c_str());
    }
    struct rusage ru{};
    // RUSAGE_CHILDREN covers only children that have ended and been waited for, and its ru_maxrss
    // is the largest single child's peak, not a sum. Linux gives it in KiB, hence the division by
    // 1024.
    getrusage(RUSAGE_CHILDREN, &ru);
    state.counters["worker_peak_MiB"] = double(ru.ru_maxrss) / 1024.0;
    getrusage(RUSAGE_SELF, &ru);
    // This peak covers the caller's whole life, so the run with 2 workers also carries whatever
    // the run with 1 worker reached before it.
    state.counters["caller_peak_MiB"] = double(ru.ru_maxrss) / 1024.0;
    // The counter is multiplied by the iterations and divided by the time: 200 files, 3 iterations
    // and 6 s give 100 files/s.
    state.counters["files/s"] = benchmark::Counter(double(paths.size()), benchmark::Counter::kIsIterationInvariantRate);
}
// Two workers force the pool (one worker converts in the calling process).
BENCHMARK(BM_Batch200)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Bbva40Pages(benchmark::State& state) {
    const auto& path = statement_40_pages();
    std::size_t movs = 0;
    for (auto _ : state) {
        Statement st = BBVAParser().parse(path);
        movs = st.cuentas[0].movimientos.size();
    }
    state.counters["movimientos"] = double(movs);
    // kInvert turns pages per second into seconds per page: 40 pages in 0.2 s are 200 pages/s,
    // shown as 0.005 s.
    state.counters["per_page"] =
        benchmark::Counter(40.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Bbva40Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutoolStext40Pages(benchmark::State& state) {
    // The quotes keep the shell from splitting the path at spaces. Each timed run includes
    // starting a shell and the tool, which the in-process parser above does not pay.
    const std::string cmd = "mutool draw -F stext -o /dev/null '" + statement_40_pages() + "' 2>/dev/null";
    if (std::system("command -v mutool >/dev/null 2>&1") != 0) {
        state.SkipWithError("mutool no está instalado");
        return;
    }
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("mutool falló");
    state.counters["per_page"] =
        benchmark::Counter(40.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MutoolStext40Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    // Batches start this program again as their worker processes.
    if (quelmora::is_worker_start(argc, argv)) return quelmora::run_worker();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
