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
    if (path.find("__await_a_xlsx__") != std::string::npos) {
        // Reports whether the workbook of the file "a.pdf" beside it appears
        // while this file is still being converted.
        auto workbook = std::filesystem::path(path).parent_path() / "a.xlsx";
        for (int i = 0; i < 100 && !std::filesystem::exists(workbook); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ProcessedFile r;
        r.pdf = path;
        r.error = std::filesystem::exists(workbook) ? "a.xlsx ya estaba escrito" : "a.xlsx no estaba escrito";
        return r;
    }
    return process_pdf(path, banco, password);
}

}  // namespace quelmora::testing
