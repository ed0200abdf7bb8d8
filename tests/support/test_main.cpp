// Test entry point. The batch tests start this binary again as a worker
// process, so the worker start is recognised before GoogleTest runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "pipeline/worker.h"

namespace {

// Files named for a fault make the worker crash or hang, as a damaged PDF
// could make the PDF reader do.
quelmora::ProcessedFile convert_with_faults(const std::string& path, const std::optional<std::string>& banco,
                                            const std::optional<std::string>& password) {
    if (path.find("__crash__") != std::string::npos) std::abort();
    if (path.find("__segv__") != std::string::npos) std::raise(SIGSEGV);
    if (path.find("__hang__") != std::string::npos)
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    if (path.find("__exit__") != std::string::npos) std::_Exit(3);
    return quelmora::process_pdf(path, banco, password);
}

}  // namespace

int main(int argc, char** argv) {
    if (quelmora::is_worker_start(argc, argv)) return quelmora::run_worker(convert_with_faults);
    // Whatever the program keeps in the per-user data folder (learned glyphs,
    // update records) goes to a scratch folder, never to the user's own.
    const auto datos = std::filesystem::temp_directory_path() / ("quelmora-datos-" + std::to_string(::getpid()));
    ::setenv("QUELMORA_DATA", datos.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(datos, ec);
    return status;
}
