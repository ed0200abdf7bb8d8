// OCR of scans: seconds per page at 300 dpi on one core (drawing, straightening
// and recognising one page of a copier-worn scan), and the whole conversion of a
// 3-page scan beside the conversion of its text original. Run with
// OMP_THREAD_LIMIT=1, as the batch's workers run the recogniser:
//   OMP_THREAD_LIMIT=1 build/bench/bench_ocr
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>

#include "ocr/scan_reader.h"
#include "pdf/builder/scan.h"
#include "pdf/document.h"
#include "pipeline/process.h"

namespace {

namespace fs = std::filesystem;
using namespace quelmora;

const std::string kSample = std::string(QUELMORA_SOURCE_DIR) + "/examples/Santander Pyme junio 2026.pdf";

// The scan of the 3-page sample, made once.
const std::string& scan_path() {
    static const std::string path = [] {
        const fs::path p = fs::temp_directory_path() / "quelmora-bench-ocr-scan.pdf";
        pdf::ScanLook look;
        look.dpi = 300;
        look.angle = 0.6;
        look.noise = 14;
        look.jpeg_quality = 75;
        pdf::write_scan(kSample, p.string(), look);
        return p.string();
    }();
    return path;
}

void BM_OcrPage300dpi(benchmark::State& state) {
    pdf::Document doc = pdf::Document::open(scan_path());
    (void)ocr::recognise(doc.render_gray(1, 300));  // the language data loads once per process
    for (auto _ : state) {
        auto words = ocr::recognise(doc.render_gray(1, 300));
        benchmark::DoNotOptimize(words);
    }
    state.SetLabel("página 1 de 3, 300 dpi");
}
BENCHMARK(BM_OcrPage300dpi)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

void BM_ConvertScan3Pages(benchmark::State& state) {
    (void)process_pdf(scan_path(), std::nullopt, std::nullopt, OcrChoice{true, {}});
    for (auto _ : state) {
        ProcessedFile r = process_pdf(scan_path(), std::nullopt, std::nullopt, OcrChoice{true, {}});
        if (!r.ok()) state.SkipWithError(r.error.value_or("falló").c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ConvertScan3Pages)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

void BM_ConvertTextOriginal(benchmark::State& state) {
    for (auto _ : state) {
        ProcessedFile r = process_pdf(kSample);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ConvertTextOriginal)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("Memoria máxima del proceso (OCR incluido): %.0f MiB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
