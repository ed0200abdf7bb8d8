// Benchmark of reading a long Banamex statement: text layer, header, summary and movement walk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "parsers/banamex.h"
#include "pdf/builder/pdf_builder.h"

namespace {

// Draws a synthetic statement once into the temporary directory, then times a full parse of that
// file on each iteration, so drawing stays out of the figure. The heading block is repeated on
// each page, and headings and amounts are centred on the same x positions, which must change
// together.
constexpr int kMovimientos = 600;
// Counted in text lines, two per movement: a page holds 25 movements and the 600 fill 24 pages.
constexpr int kFilasPorPagina = 50;

// cx is the middle of the text; half the drawn width is taken off to find its left edge.
void centrado(quelmora::pdf::PageBuilder& p, double cx, double top, const std::string& t) {
    quelmora::pdf::TextStyle s{"Helvetica", 8};
    p.text(cx - quelmora::pdf::PdfBuilder::text_width(t, s) / 2, top, t, s);
}

void encabezado(quelmora::pdf::PageBuilder& p) {
    quelmora::pdf::TextStyle s{"Helvetica", 8};
    p.text(40, 30, "ESTADO DE CUENTA AL 31 DE ENERO DE 2026", s).text(40, 42, "CLIENTE: 12345678", s);
    p.text(40, 60, "DETALLE DE OPERACIONES", s).text(20, 72, "FECHA CONCEPTO", s);
    centrado(p, 283, 72, "RETIROS");
    centrado(p, 360, 72, "DEPOSITOS");
    centrado(p, 439, 72, "SALDO");
}

// One account, one movement of two lines per entry, kFilasPorPagina lines a page.
std::string estado_largo() {
    quelmora::pdf::PdfBuilder b;
    quelmora::pdf::TextStyle s{"Helvetica", 8};
    quelmora::pdf::PageBuilder* p = &b.page();
    p->text(40, 20, "Citibanamex RESUMEN DEL: 01/ENE/2026 AL 31/ENE/2026", s);
    encabezado(*p);
    double top = 90;
    int filas = 0;
    for (int i = 0; i < kMovimientos; ++i) {
        // Breaks the page before a movement that would not fit whole, so its two lines stay
        // together: after 25 movements filas is 50, and 52 > 50 opens the next page.
        if (filas + 2 > kFilasPorPagina) {
            p = &b.page();
            encabezado(*p);
            top = 90, filas = 0;
        }
        char fecha[8], importe[16];
        std::snprintf(fecha, sizeof fecha, "%02d ENE", 1 + i % 28);
        std::snprintf(importe, sizeof importe, "%d.%02d", 100 + i, i % 100);
        p->text(20, top, fecha, s).text(70, top, "PAGO SPEI ENVIADO", s);
        // Odd entries fall under RETIROS (283), even ones under DEPOSITOS (360); the SALDO column
        // stays empty.
        centrado(*p, i % 2 ? 283 : 360, top, importe);
        p->text(70, top + 12, "REFERENCIA 0012345 PROVEEDOR", s);
        top += 24, filas += 2;
    }
    auto path = (std::filesystem::temp_directory_path() / "quelmora-bench-banamex.pdf").string();
    b.save(path);
    return path;
}

void BM_BanamexParse(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count.
    static const std::string path = estado_largo();
    for (auto _ : state) benchmark::DoNotOptimize(quelmora::BanamexParser().parse(path));
    state.SetItemsProcessed(state.iterations() * kMovimientos);
}
BENCHMARK(BM_BanamexParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
