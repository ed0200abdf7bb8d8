// Speed of the EBCDIC recovery: the code page rewrite of one page's characters,
// and a whole HSBC sample statement read in raw-code mode beside an ordinary
// reading of the same file. Run from the source tree or below it, so that
// examples/ is found.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/unicode.h"
#include "parsers/hsbc.h"
#include "parsers/hsbc_texto.h"
#include "pdf/document.h"
#include "pdf/text_layer.h"

namespace {

constexpr const char* kMuestra = "examples/HSBC Cuenta Flexible Pyme junio 2026.pdf";
constexpr int kCaracteres = 6000;  // a dense statement page

std::string muestra() {
    std::filesystem::path dir = std::filesystem::current_path();
    for (int i = 0; i < 4; ++i, dir = dir.parent_path())
        if (std::filesystem::exists(dir / kMuestra)) return (dir / kMuestra).string();
    return {};
}

quelmora::pdf::Page pagina_de_portadores() {
    quelmora::pdf::Page page;
    for (int i = 0; i < kCaracteres; ++i) {
        quelmora::pdf::Char c;
        c.text = quelmora::unicode::encode(quelmora::portador_de_codigo(0x40 + std::uint32_t(i % 0xC0)));
        c.type3 = true;
        page.chars.push_back(std::move(c));
    }
    return page;
}

// The copy alone, to subtract from the next figure.
void BM_CopiaPagina(benchmark::State& state) {
    const quelmora::pdf::Page original = pagina_de_portadores();
    for (auto _ : state) {
        quelmora::pdf::Page page = original;
        benchmark::DoNotOptimize(page.chars.data());
    }
    state.SetItemsProcessed(state.iterations() * kCaracteres);
}
BENCHMARK(BM_CopiaPagina);

void BM_CopiaYDecodificaPagina(benchmark::State& state) {
    const quelmora::pdf::Page original = pagina_de_portadores();
    for (auto _ : state) {
        quelmora::pdf::Page page = original;
        quelmora::decodifica_pagina(page);
        benchmark::DoNotOptimize(page.chars.data());
    }
    state.SetItemsProcessed(state.iterations() * kCaracteres);
}
BENCHMARK(BM_CopiaYDecodificaPagina);

void BM_HsbcParseMuestra(benchmark::State& state) {
    const std::string path = muestra();
    if (path.empty()) return state.SkipWithError("no se encontró la muestra de examples/");
    for (auto _ : state) {
        quelmora::Statement st = quelmora::HsbcParser().parse(path);
        benchmark::DoNotOptimize(st.cuentas.data());
    }
}
BENCHMARK(BM_HsbcParseMuestra)->Unit(benchmark::kMillisecond);

void BM_ExtractLinesMuestra(benchmark::State& state) {
    const std::string path = muestra();
    if (path.empty()) return state.SkipWithError("no se encontró la muestra de examples/");
    for (auto _ : state) {
        auto lines = quelmora::pdf::extract_lines(path);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_ExtractLinesMuestra)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
