// Speed of a Monex page against an ordinary page of the same size: the same
// statement layout drawn in plain Helvetica (a standard font: no font program
// to load), in the same embedded composite font mapped to its own characters
// (as the statements of most banks embed theirs), and in the Private Use
// composite font, read page by page (characters, words, lines). The Monex
// reading adds the page test, the font programs, the glyph hashes and the
// rewrite; a further figure adds the outline recognition of every glyph,
// which a statement pays only until its glyphs are learned.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "export/workbook.h"
#include "parsers/monex_glifos.h"
#include "parsers/monex_reconoce.h"
#include "pipeline/process.h"
#include "parsers/monex_texto.h"
#include "pdf/document.h"
#include "pdf/text_layer.h"
#include "support/monex_statement.h"
#include "support/typefaces.h"

namespace {

using namespace quelmora;


const std::filesystem::path& carpeta() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("quelmora-bench-monex-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// The statement with `movimientos` movements per currency, in both fonts; the
// glyph rows of its Private Use font.
const std::map<std::string, std::string>& filas(int movimientos) {
    static std::map<int, std::map<std::string, std::string>> hechas;
    auto it = hechas.find(movimientos);
    if (it != hechas.end()) return it->second;
    auto e = fixtures::monex_de_muestra(testing::typeface("heros"), 4, movimientos);
    auto rows = fixtures::write_monex_statement(e, (carpeta() / ("monex-" + std::to_string(movimientos) + ".pdf")).string());
    e.texto_ordinario = true;
    fixtures::write_monex_statement(e, (carpeta() / ("incrustado-" + std::to_string(movimientos) + ".pdf")).string());
    e.helvetica = true;
    fixtures::write_monex_statement(e, (carpeta() / ("ordinario-" + std::to_string(movimientos) + ".pdf")).string());
    return hechas.emplace(movimientos, std::move(rows)).first->second;
}

std::string pdf_de(const char* nombre, int movimientos) {
    filas(movimientos);
    return (carpeta() / (nombre + std::string("-") + std::to_string(movimientos) + ".pdf")).string();
}

monex::TablaGlifos tabla_completa(int movimientos) {
    monex::TablaGlifos t;
    for (const auto& [h, c] : filas(movimientos)) t.agrega(h, c);
    return t;
}

// 40 movements per currency make 5 pages; 200 make a statement several times
// longer, over which the outline reading (once per document) spreads.
#define MOVIMIENTOS ->Arg(40)->Arg(200)

// Reads the Monex statement as the program does (page test, font programs,
// glyph rewrite, lines); gives its page count.
int lee_monex(const std::string& path, const monex::TablaGlifos& tabla) {
    pdf::Document doc = pdf::Document::open(path);
    std::vector<monex::PaginaMonex> ps;
    for (int n = 1; n <= doc.page_count(); ++n) {
        monex::PaginaMonex p{doc.page(n), {}, false};
        p.monex = monex::es_monex(p.page);
        if (p.monex) p.fuentes = monex::_cff_de_fuentes(doc, n);
        ps.push_back(std::move(p));
    }
    monex::decodifica_documento(ps, tabla);
    for (const auto& p : ps) benchmark::DoNotOptimize(pdf::cluster_lines(p.page.words(), p.page.number));
    return doc.page_count();
}

void lee_ordinario(benchmark::State& state, const std::string& path) {
    int paginas = 0;
    for (auto _ : state) {
        pdf::Document doc = pdf::Document::open(path);
        for (int n = 1; n <= doc.page_count(); ++n) {
            pdf::Page page = doc.page(n);
            benchmark::DoNotOptimize(pdf::cluster_lines(page.words(), n));
        }
        paginas += doc.page_count();
    }
    state.SetItemsProcessed(paginas);
}

void BM_PaginaOrdinaria(benchmark::State& state) { lee_ordinario(state, pdf_de("ordinario", int(state.range(0)))); }
BENCHMARK(BM_PaginaOrdinaria) MOVIMIENTOS->Unit(benchmark::kMillisecond);

void BM_PaginaOrdinariaIncrustada(benchmark::State& state) {
    lee_ordinario(state, pdf_de("incrustado", int(state.range(0))));
}
BENCHMARK(BM_PaginaOrdinariaIncrustada) MOVIMIENTOS->Unit(benchmark::kMillisecond);

// Glyphs known by hash (the table holds them, as after learning).
void BM_PaginaMonex(benchmark::State& state) {
    const std::string path = pdf_de("monex", int(state.range(0)));
    const monex::TablaGlifos tabla = tabla_completa(int(state.range(0)));
    int paginas = 0;
    for (auto _ : state) {
        paginas += lee_monex(path, tabla);
    }
    state.SetItemsProcessed(paginas);
}
BENCHMARK(BM_PaginaMonex) MOVIMIENTOS->Unit(benchmark::kMillisecond);

// No glyph in the table: every glyph recognised from its outline.
void BM_PaginaMonexPorContorno(benchmark::State& state) {
    const std::string path = pdf_de("monex", int(state.range(0)));
    int paginas = 0;
    for (auto _ : state) {
        paginas += lee_monex(path, monex::TablaGlifos{});
    }
    state.SetItemsProcessed(paginas);
}
BENCHMARK(BM_PaginaMonexPorContorno) MOVIMIENTOS->Unit(benchmark::kMillisecond);

// The whole conversion as a user meets it (detect, read, parse, validate,
// write the workbook), in the three cases above: an ordinary statement, a
// Monex statement whose glyphs were learned, and the first Monex statement in
// a font (nothing learned yet: every glyph by its outline, then learned).
void convierte(benchmark::State& state, const std::string& path, bool olvida) {
    const std::filesystem::path libro = carpeta() / "libro.xlsx";
    const std::filesystem::path aprendidos = monex::archivo_aprendidos();
    int paginas = 0;
    for (auto _ : state) {
        if (olvida) {
            state.PauseTiming();
            std::filesystem::remove(aprendidos);
            state.ResumeTiming();
        }
        ProcessedFile r = process_pdf(path, std::string("Monex"));
        if (!r.ok() || !r.validation || r.validation->score != 100) {
            state.SkipWithError(r.error ? r.error->c_str() : "no cuadra");
            return;
        }
        export_statement(*r.statement, libro, r.validation);
        paginas += pdf::Document::open(path).page_count();
    }
    state.SetItemsProcessed(paginas);
}

void BM_ConversionOrdinaria(benchmark::State& state) {
    convierte(state, pdf_de("ordinario", int(state.range(0))), false);
}
BENCHMARK(BM_ConversionOrdinaria) MOVIMIENTOS->Unit(benchmark::kMillisecond);

void BM_ConversionMonex(benchmark::State& state) {
    const std::string path = pdf_de("monex", int(state.range(0)));
    std::filesystem::remove(monex::archivo_aprendidos());
    process_pdf(path, std::string("Monex"));  // learns the statement's glyphs
    convierte(state, path, false);
}
BENCHMARK(BM_ConversionMonex) MOVIMIENTOS->Unit(benchmark::kMillisecond);

void BM_ConversionMonexPorContorno(benchmark::State& state) {
    convierte(state, pdf_de("monex", int(state.range(0))), true);
}
BENCHMARK(BM_ConversionMonexPorContorno) MOVIMIENTOS->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Fixed allocator thresholds: otherwise the C library hands memory back
    // and faults it in again at moments that depend on what ran before (the
    // same reading measured 1.9 or 3.1 ms a statement), whichever case runs.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Learned glyphs go to a folder of the benchmark's own.
    setenv("QUELMORA_DATA", (carpeta() / "datos").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(carpeta(), ec);
    return 0;
}
