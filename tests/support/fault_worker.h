// A worker conversion that fails the way a damaged PDF can make the PDF reader
// fail: files named for a fault crash, hang or exit the worker process.
#pragma once
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>
#include <optional>
#include <string>
#include <thread>

#include "pipeline/process.h"

namespace quelmora::testing {

inline ProcessedFile convert_with_faults(const std::string& path, const std::optional<std::string>& banco,
                                         const std::optional<std::string>& password) {
    if (path.find("__crash__") != std::string::npos) std::abort();
    if (path.find("__segv__") != std::string::npos) std::raise(SIGSEGV);
    if (path.find("__hang__") != std::string::npos)
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    if (path.find("__exit__") != std::string::npos) std::_Exit(3);
    if (path.find("__selfkill__") != std::string::npos) std::raise(SIGKILL);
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
    return process_pdf(path, banco, password);
}

}  // namespace quelmora::testing
