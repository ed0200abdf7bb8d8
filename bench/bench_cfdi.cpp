// Reconciliation of n movements against n CFDI of one client, and reading CFDI
// files. The data imitate a busy client's year: 500 counterparties, most
// amounts distinct, a tenth drawn from twenty round amounts, a third of the
// descriptions carrying the RFC, a tenth of each side without partner, and a
// few deposits paying two or three invoices.
//
// Peak memory: run one size at a time, e.g.
//   build/bench/bench_cfdi --benchmark_filter='BM_Conciliar/10000'
// and read the peak_rss_MB counter (the whole process's high-water mark).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <random>

#include "cfdi/conciliacion.h"
#include "support/cfdi_xml.h"

using namespace quelmora;
using namespace quelmora::cfdi;
namespace fs = std::filesystem;

namespace {

constexpr char kRfc[] = "CLI010101AA1";

std::string rfc_n(int k) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "C%02dX%06dA1", k % 100, k);
    return buf;
}

struct Datos {
    std::vector<Movimiento> movs;
    LecturaCfdi cfdis;
};

Datos datos(int n) {
    std::mt19937 rng(12345);
    auto uni = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    const Date inicio{std::chrono::year{2026}, std::chrono::month{1}, std::chrono::day{1}};
    Datos d;
    d.cfdis.cfdis.reserve(n);
    d.movs.reserve(n);
    int i = 0;
    while (int(d.cfdis.cfdis.size()) < n) {
        int contraparte = uni(0, 499);
        bool emitida = uni(0, 3) != 0;
        int grupo = uni(0, 19) == 0 ? uni(2, 3) : 1;  // invoices paid by one movement
        std::int64_t suma = 0;
        Date fecha{std::chrono::sys_days(inicio) + std::chrono::days(uni(0, 360))};
        for (int g = 0; g < grupo && int(d.cfdis.cfdis.size()) < n; ++g, ++i) {
            Cfdi c;
            c.archivo = "f" + std::to_string(i) + ".xml";
            c.uuid = fixtures::uuid_n(std::uint64_t(i) + 1);
            c.tipo = 'I';
            c.fecha = Date{std::chrono::sys_days(fecha) + std::chrono::days(g)};
            c.emisor_rfc = emitida ? kRfc : rfc_n(contraparte);
            c.receptor_rfc = emitida ? rfc_n(contraparte) : kRfc;
            (emitida ? c.receptor_nombre : c.emisor_nombre) = "EMPRESA " + std::to_string(contraparte) + " SA DE CV";
            std::int64_t cents = uni(0, 9) == 0 ? std::int64_t(uni(1, 20)) * 50000 : std::int64_t(uni(10000, 10000000));
            c.total = Decimal(cents, 2);
            c.metodo_pago = "PUE";
            suma += cents;
            d.cfdis.cfdis.push_back(std::move(c));
        }
        if (uni(0, 9) == 0) continue;  // never paid
        Movimiento m;
        m.fecha = Date{std::chrono::sys_days(fecha) + std::chrono::days(uni(-3, 20))};
        m.importe = Decimal(suma, 2);
        m.sentido = emitida ? Sentido::Deposito : Sentido::Cargo;
        m.descripcion = uni(0, 2) == 0 ? "SPEI RECIBIDO " + rfc_n(contraparte) + " REF " + std::to_string(i)
                                       : "SPEI REF " + std::to_string(i) + " EMPRESA " + std::to_string(contraparte);
        m.banco = "BBVA";
        m.cuenta = "0123456789";
        d.movs.push_back(std::move(m));
    }
    while (int(d.movs.size()) < n) {  // fees and transfers without CFDI
        Movimiento m;
        m.fecha = Date{std::chrono::sys_days(inicio) + std::chrono::days(uni(0, 360))};
        m.importe = Decimal(uni(100, 500000), 2);
        m.sentido = uni(0, 1) ? Sentido::Cargo : Sentido::Deposito;
        m.descripcion = "COMISION " + std::to_string(d.movs.size());
        d.movs.push_back(std::move(m));
    }
    d.movs.resize(std::size_t(n));
    std::shuffle(d.movs.begin(), d.movs.end(), rng);
    std::stable_sort(d.movs.begin(), d.movs.end(), [](const Movimiento& a, const Movimiento& b) { return a.fecha < b.fecha; });
    return d;
}

double peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

}  // namespace

static void BM_Conciliar(benchmark::State& state) {
    const Datos d = datos(int(state.range(0)));
    std::size_t pares = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Movimiento> movs = d.movs;
        LecturaCfdi l = d.cfdis;
        state.ResumeTiming();
        Conciliacion r = conciliar(std::move(movs), std::move(l), kRfc);
        pares = r.conciliados.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["conciliados"] = double(pares);
    state.counters["peak_rss_MB"] = peak_rss_mb();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Conciliar)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Reading and checking CFDI files from a folder (pugixml parse, namespaces, fields).
static void BM_LeerCarpeta(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / ("quelmora-bench-cfdi-" + std::to_string(std::random_device{}()));
    for (int i = 0; i < state.range(0); ++i) {
        fixtures::CfdiDesc c;
        c.uuid = fixtures::uuid_n(std::uint64_t(i) + 1);
        c.total = std::to_string(1000 + i) + ".00";
        fixtures::write_cfdi(c, (dir / ("f" + std::to_string(i) + ".xml")).string());
    }
    for (auto _ : state) benchmark::DoNotOptimize(read_cfdi_folder(dir));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove_all(dir);
}
BENCHMARK(BM_LeerCarpeta)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
