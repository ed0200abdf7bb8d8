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

#include <sys/resource.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "pipeline/ipc.h"
#include "pipeline/process.h"
#include "pipeline/worker.h"

namespace quelmora::testing {

// Sends bytes to the batch as the worker's answer would go: the worker's
// connection is its standard input too.
inline void answer_raw(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        ssize_t w = ::write(STDIN_FILENO, bytes.data() + at, bytes.size() - at);
        if (w <= 0) std::_Exit(4);
        at += std::size_t(w);
    }
}

inline ProcessedFile convert_with_faults(const std::string& path, const std::optional<std::string>& banco,
                                         const std::optional<std::string>& password, const OcrChoice& ocr = {}) {
    if (path.find("__crash__") != std::string::npos) std::abort();
    if (path.find("__segv__") != std::string::npos) std::raise(SIGSEGV);
    if (path.find("__hang__") != std::string::npos)
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    if (path.find("__exit__") != std::string::npos) std::_Exit(3);
    if (path.find("__selfkill__") != std::string::npos) std::raise(SIGKILL);
    // Answers a hostile or broken worker could send; the worker then waits to be stopped.
    if (path.find("__deep__") != std::string::npos) {
        // A result nested 200,000 lists deep.
        answer_raw(ipc::frame(std::string(1, WORKER_MSG_RESULT) + std::string(200'000, '\x91') + '\xC0'));
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (path.find("__huge__") != std::string::npos) {
        // Announces 4 GiB, sends the first 8 MiB of it.
        answer_raw(std::string(4, '\xFF') + WORKER_MSG_RESULT + std::string(8 << 20, '\x90'));
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (path.find("__garbage__") != std::string::npos) {
        answer_raw(ipc::frame(std::string(1, WORKER_MSG_RESULT) + "\xC1 no es un resultado"));
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (path.find("__dumpable__") != std::string::npos) {
        // Says whether this worker could leave a core file.
        struct rlimit core {};
        ::getrlimit(RLIMIT_CORE, &core);
        ProcessedFile r;
        r.pdf = path;
        r.error = "core=" + std::to_string(core.rlim_cur) + "/" + std::to_string(core.rlim_max);
#ifdef __linux__
        *r.error += " dumpable=" + std::to_string(::prctl(PR_GET_DUMPABLE));
#endif
        return r;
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
    return process_pdf(path, banco, password, ocr);
}

}  // namespace quelmora::testing
