// Speed of the text layer on a dense 20-page statement, beside MuPDF's own
// structured-text tool (mutool draw -F stext) on the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pdf/builder/pdf_builder.h"
#include "pdf/document.h"
#include "pdf/text_layer.h"

namespace {

// Draws one dense PDF and times reading it at several depths: lines, full text, bare characters,
// and the external tool as a process. The benchmarks share the file from dense_statement() and
// report through per_page(), so their seconds per page can be set side by side.
constexpr int PAGES = 20;
// Rows sit 10 units apart from 30, so the last, r = 71, is at 740; raising the count pushes rows
// further down the page.
constexpr int ROWS = 72;

// A movement row of about 84 characters: date, description, reference, three amounts.
void add_row(quelmora::pdf::PageBuilder& page, int p, int r) {
    const quelmora::pdf::TextStyle body{"Helvetica", 6.5};
    double top = 30 + 10 * r;
    char date[16], desc[64], ref[24], a[24], b[24], c[24];
    std::snprintf(date, sizeof date, "%02d/ENE/24", r % 28 + 1);
    std::snprintf(desc, sizeof desc, "TRANSFERENCIA SPEI RECIBIDA BANCO DESTINO %05d CTA", p * 1000 + r);
    // The largest value, 19 * 7919 + 71 * 104729 = 7586220, fits the nine padded digits, so all
    // references have the same length.
    std::snprintf(ref, sizeof ref, "REF%09d", p * 7919 + r * 104729);
    // The remainders keep each group within its printed width: r = 30 gives 31,110.30.
    std::snprintf(a, sizeof a, "%d,%03d.%02d", r + 1, (r * 37) % 1000, r % 100);
    std::snprintf(b, sizeof b, "%d.%02d", (p * 13 + r) % 900, (r * 7) % 100);
    std::snprintf(c, sizeof c, "%d,%03d,%03d.%02d", p + 1, r * 11 % 1000, r * 3 % 1000, r % 100);
    page.text(20, top, date, body).text(62, top, desc, body).text(250, top, ref, body);
    // Placed by their right edges, so amounts of different lengths still line up as columns.
    page.text_right(420, top, a, body).text_right(500, top, b, body).text_right(592, top, c, body);
}

const std::string& dense_statement() {
    // The lambda runs on the first call only, so whichever benchmark runs first draws the file,
    // before its timed loop starts.
    static const std::string path = [] {
        auto file = std::filesystem::temp_directory_path() / "quelmora-bench-denso.pdf";
        quelmora::pdf::PdfBuilder builder;
        for (int p = 0; p < PAGES; ++p) {
            auto& page = builder.page();
            page.text(20, 12, "ESTADO DE CUENTA  DETALLE DE MOVIMIENTOS", {"Helvetica-Bold", 8});
            for (int r = 0; r < ROWS; ++r) add_row(page, p, r);
        }
        builder.save(file.string());
        return file.string();
    }();
    return path;
}

void per_page(benchmark::State& state) {
    // The rate is pages over time for all iterations, and kInvert turns it into time per page: 40
    // ms for an iteration of 20 pages shows as 0.002 s.
    state.counters["s_por_pagina"] =
        benchmark::Counter(PAGES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ExtractLines(benchmark::State& state) {
    const std::string& path = dense_statement();
    size_t chars = 0;
    for (auto _ : state) {
        auto lines = quelmora::pdf::extract_lines(path);
        benchmark::DoNotOptimize(lines.data());
    }
    // The characters are counted in a separate pass after the loop, so the count adds nothing to
    // the time. Pages are numbered from 1.
    quelmora::pdf::Document doc = quelmora::pdf::Document::open(path);
    for (int n = 1; n <= doc.page_count(); ++n) chars += doc.page(n).chars.size();
    state.counters["caracteres_por_pagina"] = static_cast<double>(chars) / PAGES;
    per_page(state);
}
BENCHMARK(BM_ExtractLines)->Unit(benchmark::kMillisecond);

void BM_ExtractFullText(benchmark::State& state) {
    const std::string& path = dense_statement();
    for (auto _ : state) benchmark::DoNotOptimize(quelmora::pdf::extract_full_text(path).size());
    per_page(state);
}
BENCHMARK(BM_ExtractFullText)->Unit(benchmark::kMillisecond);

// Characters only: opening and reading pages, without words or lines.
void BM_PageCharacters(benchmark::State& state) {
    const std::string& path = dense_statement();
    for (auto _ : state) {
        quelmora::pdf::Document doc = quelmora::pdf::Document::open(path);
        for (int n = 1; n <= doc.page_count(); ++n) benchmark::DoNotOptimize(doc.page(n).chars.size());
    }
    per_page(state);
}
BENCHMARK(BM_PageCharacters)->Unit(benchmark::kMillisecond);

// The whole mutool process (start-up included) on the same file.
void BM_MutoolStext(benchmark::State& state) {
    const std::string cmd = "mutool draw -F stext -o /dev/null '" + dense_statement() + "' 2>/dev/null";
    // Checked before the loop, so a machine without the tool reports an error for this case
    // instead of timing failed commands.
    if (std::system("command -v mutool >/dev/null 2>&1") != 0) {
        state.SkipWithError("mutool no está instalado");
        return;
    }
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("mutool falló");
    per_page(state);
}
// Real time is needed because the work happens in a child process, whose processor time is not
// charged to this one.
BENCHMARK(BM_MutoolStext)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
