// A worker conversion that fails the way a damaged PDF can make the PDF reader
// fail: files named for a fault crash, hang or exit the worker process.
#pragma once
#include <csignal>
#include <cstdlib>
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
    return process_pdf(path, banco, password);
}

}  // namespace quelmora::testing
