// Installer download from a loopback HTTPS server: throughput, and the memory the
// download adds (it streams to disk, so it should not follow the installer's size).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "support/https_server.h"
#include "support/temp_dir.h"
#include "update/download.h"

namespace {

using quelmora::testing::HttpReply;
using quelmora::testing::HttpRequestSeen;

long max_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_InstallerDownload(benchmark::State& state) {
    const std::size_t size = std::size_t(state.range(0)) << 20;
    quelmora::testing::TempDir dir;
    const std::string body(size, 'q');
    quelmora::testing::HttpsServer server(dir, [&body](const HttpRequestSeen&) {
        HttpReply r;
        r.body = body;
        return r;
    });
    auto download = [&] {
        quelmora::update::DownloadRequest r;
        r.url = server.base_url() + "/Quelmora_Setup.exe";
        r.folder = dir.root();
        r.file_name = "Quelmora_Setup.exe";
        r.ca_file = server.ca_file();
        auto outcome = quelmora::update::download_file(r);
        if (!outcome.ok) state.SkipWithError(outcome.detail.c_str());
        std::filesystem::remove(outcome.path);
    };
    // One download first, so that the server's own copies of the body are already in the
    // peak: what grows afterwards belongs to the downloading side.
    download();
    const long rss_before = max_rss_kib();
    for (auto _ : state) download();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
    state.counters["rss_growth_kib"] = double(max_rss_kib() - rss_before);
}
BENCHMARK(BM_InstallerDownload)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
