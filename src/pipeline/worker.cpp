// The worker side of a batch: one process converting one file at a time.
#include "pipeline/worker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "pipeline/ipc.h"
#include "pipeline/process.h"
#include "pipeline/serialize.h"

namespace quelmora {

bool is_worker_start(int argc, char** argv) {
    if (argc < 3 || WORKER_FLAG != argv[1]) return false;
    const char* token = std::getenv(WORKER_ENV);
    return token && *token && std::strcmp(token, argv[2]) == 0;
}

int run_worker(const ConvertFn& convert) {
    // Tasks arrive on standard input and results leave on standard output;
    // anything else the process might print goes to standard error instead.
    int out = ::dup(STDOUT_FILENO);
    if (out < 0) return 1;
    ::dup2(STDERR_FILENO, STDOUT_FILENO);

    if (const char* mib = std::getenv("QUELMORA_WORKER_MEMORY_MIB")) {
        rlim_t limit = rlim_t(std::strtoull(mib, nullptr, 10)) << 20;
        if (limit > 0) {
            struct rlimit rl{limit, limit};
            ::setrlimit(RLIMIT_AS, &rl);
        }
    }

    while (auto msg = ipc::read_message(STDIN_FILENO)) {
        ProcessedFile result;
        try {
            auto task = nlohmann::json::parse(*msg);
            std::optional<std::string> banco, password;
            if (!task.at("banco").is_null()) banco = task.at("banco").get<std::string>();
            if (!task.at("password").is_null()) password = task.at("password").get<std::string>();
            std::string path = task.at("path").get<std::string>();
            result = convert ? convert(path, banco, password) : process_pdf(path, banco, password);
        } catch (const std::exception& e) {
            result.error = std::string("Error: tarea de conversión mal formada: ") + e.what();
        }
        std::string payload = to_json(result).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (!ipc::write_message(out, payload)) return 1;
    }
    return 0;
}

}  // namespace quelmora
