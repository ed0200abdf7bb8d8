// One whole conversion of a 300-page statement (detect, parse, validate, write
// the workbook) beside MuPDF's structured-text dump and pdfminer.six's
// character listing of the same file. The tools run as whole processes; the
// conversion runs in this process. The ratios, of wall time and of processor
// time (user and system), are printed at the end.
#include <benchmark/benchmark.h>

#include "bbva_cuenta.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "export/workbook.h"
#include "pipeline/process.h"
#include "support/bbva_statement.h"
#include "support/money_text.h"

#ifndef QUELMORA_SOURCE_DIR
#define QUELMORA_SOURCE_DIR "."
#endif

namespace {

namespace fs = std::filesystem;
using namespace quelmora;

constexpr int PAGES = 300;
constexpr int MOVEMENTS_PER_PAGE = 7;  // three lines each, 22 rows a page

struct Times {
    double wall = 0, cpu = 0;  // mean seconds per iteration
};

// Each benchmark that ran, by name.
std::map<std::string, Times>& times() {
    static std::map<std::string, Times> t;
    return t;
}

double seconds_of(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// User and system seconds of this process (who = RUSAGE_SELF) or of its
// finished children (RUSAGE_CHILDREN).
double cpu_seconds(int who) {
    struct rusage ru{};
    getrusage(who, &ru);
    return seconds_of(ru.ru_utime) + seconds_of(ru.ru_stime);
}

fs::path bench_dir() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "quelmora-bench-conversion";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

fixtures::BbvaCuenta cuenta(int movimientos) { return bench::cuenta_bbva(movimientos); }

const std::string& statement_300_pages() {
    static std::string path = [] {
        auto p = (bench_dir() / "bbva-300-paginas.pdf").string();
        write_bbva_cuenta(cuenta(PAGES * MOVEMENTS_PER_PAGE), p);
        return p;
    }();
    return path;
}

void record(benchmark::State& state, const std::string& name, double wall, double cpu) {
    const auto n = double(state.iterations());
    if (n > 0) times()[name] = Times{wall / n, cpu / n};
    state.counters["cpu_s"] = n > 0 ? cpu / n : 0;
    state.counters["per_page"] =
        benchmark::Counter(double(PAGES), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Conversion300Pages(benchmark::State& state) {
    const auto& path = statement_300_pages();
    const fs::path out = bench_dir() / "bbva-300-paginas.xlsx";
    std::size_t movs = 0;
    double total = 0;
    const double cpu_start = cpu_seconds(RUSAGE_SELF);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ProcessedFile r = process_pdf(path);
        if (!r.ok()) {
            state.SkipWithError(r.error ? r.error->c_str() : "sin estado");
            return;
        }
        export_statement(*r.statement, out, r.validation);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        movs = r.statement->cuentas[0].movimientos.size();
    }
    state.counters["movimientos"] = double(movs);
    record(state, "conversion", total, cpu_seconds(RUSAGE_SELF) - cpu_start);
}
BENCHMARK(BM_Conversion300Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Runs a command through the shell, timed from outside as a whole process.
void run_tool(benchmark::State& state, const std::string& name, const std::string& probe, const std::string& cmd) {
    if (std::system(probe.c_str()) != 0) {
        state.SkipWithError((name + " no está disponible").c_str());
        return;
    }
    double total = 0;
    const double cpu_start = cpu_seconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError((name + " falló").c_str());
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    record(state, name, total, cpu_seconds(RUSAGE_CHILDREN) - cpu_start);
}

void BM_MutoolStext300Pages(benchmark::State& state) {
    run_tool(state, "mutool", "command -v mutool >/dev/null 2>&1",
             "mutool draw -F stext -o /dev/null '" + statement_300_pages() + "' 2>/dev/null");
}
BENCHMARK(BM_MutoolStext300Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PdfminerChars300Pages(benchmark::State& state) {
    const std::string script = std::string(QUELMORA_SOURCE_DIR) + "/scripts/pdfminer-chars.py";
    run_tool(state, "pdfminer", "/usr/bin/python3 -c 'import pdfminer' >/dev/null 2>&1",
             "/usr/bin/python3 '" + script + "' '" + statement_300_pages() + "' >/dev/null");
}
BENCHMARK(BM_PdfminerChars300Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The tools' times include their process start; the conversion's does not.
    const auto& t = times();
    auto ratio = [&](const char* label, const char* a, const char* b) {
        if (t.count(a) && t.count(b))
            std::printf("%s: %.2f (tiempo real), %.2f (CPU)\n", label, t.at(a).wall / t.at(b).wall,
                        t.at(a).cpu / t.at(b).cpu);
    };
    ratio("conversión / mutool stext", "conversion", "mutool");
    ratio("pdfminer / conversión", "pdfminer", "conversion");
    return 0;
}
