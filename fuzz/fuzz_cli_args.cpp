// The command line's argument handling: the fuzz bytes are the arguments
// (separated by NUL bytes) of one run of quelmora::cli::main in a scratch
// folder made afresh for every run, with HOME and the data folder inside it,
// standard input from /dev/null and the program's output discarded.
//
// Nothing may be written outside the scratch folder: an argument that could
// name a place outside it (an absolute path, a path with "..", anything with
// "/" but a plain scheme such as "cliente/anio") ends the run unheard; ".." on
// its own names the scratch folder's inner level and stays. The batch's worker
// processes are this executable started again, so a worker start is served here.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "pipeline/worker.h"
#include "support/cfdi_xml.h"
#include "support/examples.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxArgs = 48;

fs::path g_root;      // the scratch folder
fs::path g_template;  // what every run starts from: sample statements and a CFDI
fs::path g_start;     // the fuzzer's own working folder (its corpus paths may be relative)

class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

bool allowed(const std::string& arg) {
    if (arg.find('/') == std::string::npos) return arg.find("..") == std::string::npos || arg == "..";
    if (arg.front() == '/') return false;
    for (char c : arg)
        if (c != '/' && (c < 'a' || c > 'z')) return false;
    return true;
}

void make_template() {
    fs::create_directories(g_template / "lote");
    fs::create_directories(g_template / "cfdi");
    quelmora::fixtures::write_nu_examples((g_template / "lote").string());
    fs::path first;
    for (const auto& e : fs::directory_iterator(g_template / "lote"))
        if (first.empty() || e.path() < first) first = e.path();
    fs::copy_file(first, g_template / "estado.pdf");
    std::ofstream(g_template / "lote" / "dañado.pdf") << "%PDF-1.4\n1 0 obj << /Type /Catalog >>\ntrailer\n";
    quelmora::fixtures::CfdiDesc cfdi;
    cfdi.uuid = quelmora::fixtures::uuid_n(1);
    cfdi.total = "1160.00";
    quelmora::fixtures::write_cfdi(cfdi, (g_template / "cfdi" / "factura.xml").string());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (quelmora::is_worker_start(*argc, *argv)) std::exit(quelmora::run_worker());
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string dir = std::string(base) + "/quelmora-fuzz-cli-XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    g_root = dir;
    g_start = fs::current_path();
    g_template = g_root / "plantilla";
    setenv("HOME", (g_root / "casa").c_str(), 1);
    setenv("QUELMORA_DATA", (g_root / "casa" / "datos").c_str(), 1);
    setenv("TMPDIR", (g_root / "casa").c_str(), 1);
    unsetenv("APPDATA");
    int null_in = open("/dev/null", O_RDONLY);
    if (null_in < 0 || dup2(null_in, STDIN_FILENO) < 0) std::abort();
    close(null_in);
    make_template();
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(char(data[i]));
        }
    }
    if (size > 0) args.push_back(std::move(current));
    if (args.size() > kMaxArgs) return -1;
    for (const auto& a : args)
        if (!a.empty() && !allowed(a)) return -1;

    const fs::path home = g_root / "casa", work = home / "trabajo";
    std::error_code ec;
    fs::remove_all(home, ec);
    fs::create_directories(home, ec);
    fs::copy(g_template, work, fs::copy_options::recursive, ec);
    if (ec || chdir(work.c_str()) != 0) std::abort();

    static NullBuffer null_buffer;
    std::streambuf* out = std::cout.rdbuf(&null_buffer);
    std::streambuf* err = std::cerr.rdbuf(&null_buffer);
    std::streambuf* log = std::clog.rdbuf(&null_buffer);
    (void)quelmora::cli::main(args);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::clog.rdbuf(log);
    if (chdir(g_start.c_str()) != 0) std::abort();
    return 0;
}
