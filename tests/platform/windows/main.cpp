// Entry point of the Windows tests. The batch tests start this program again as
// a worker, and one test starts it as the parent of a batch that it then kills.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pipeline/batch.h"
#include "pipeline/worker.h"
#include "platform/windows/wide.h"
#include "vault/files.h"
#include "windows_faults.h"

int main(int argc, char** argv) {
    if (quelmora::is_worker_start(argc, argv)) return quelmora::run_worker(quelmora::testing::convert_with_windows_faults);
    if (argc == 3 && std::string(argv[1]) == quelmora::testing::BATCH_OF_HANGS) {
        // A batch whose files never finish: its workers stay busy until this
        // process ends.
        const std::string dir = argv[2];
        quelmora::BatchOptions o;
        o.workers = 2;
        o.time_limit = std::chrono::seconds(600);
        quelmora::process_batch({dir + "/uno__hang__.pdf", dir + "/dos__hang__.pdf"}, o);
        return 0;
    }
    // Whatever the program keeps in the per-user data folder goes to a scratch
    // folder, never to the user's own.
    const auto datos = std::filesystem::temp_directory_path() / ("quelmora-datos-" + std::to_string(GetCurrentProcessId()));
    SetEnvironmentVariableW(L"QUELMORA_DATA", datos.c_str());
    ::testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(datos, ec);
    return status;
}
