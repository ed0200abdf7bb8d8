// A worker conversion that fails the way a damaged PDF can make the reader fail
// on Windows: files named for a fault crash, hang, exit or exhaust memory.
#pragma once
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/process.h"
#include "vault/files.h"

namespace quelmora::testing {

inline constexpr const char* BATCH_OF_HANGS = "--batch-of-hangs";

inline ProcessedFile convert_with_windows_faults(const std::string& path, const std::optional<std::string>& banco,
                                                 const std::optional<std::string>& password,
                                                 const OcrChoice& ocr = {}) {
    if (path.find("__crash__") != std::string::npos) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;  // an access violation, as a reader's wild pointer
    }
    if (path.find("__exit__") != std::string::npos) std::_Exit(3);
    if (path.find("__hang__") != std::string::npos) {
        // Tells which process holds the file, then never finishes it.
        std::ofstream(vault::to_path(path + ".pid")) << GetCurrentProcessId() << "\n";
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (path.find("__hog__") != std::string::npos) {
        // Takes memory until there is none left, then dies as a reader could.
        std::vector<char*> held;
        try {
            for (;;) {
                char* block = new char[16 << 20];
                std::memset(block, 1, 16 << 20);
                held.push_back(block);
            }
        } catch (const std::bad_alloc&) {
            std::abort();
        }
    }
    return process_pdf(path, banco, password, ocr);
}

}  // namespace quelmora::testing
