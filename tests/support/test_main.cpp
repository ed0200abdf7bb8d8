// Test entry point. The batch tests start this binary again as a worker
// process, so the worker start is recognised before GoogleTest runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pipeline/worker.h"
#include "support/fault_worker.h"

int main(int argc, char** argv) {
    if (quelmora::is_worker_start(argc, argv)) return quelmora::run_worker(quelmora::testing::convert_with_faults);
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
