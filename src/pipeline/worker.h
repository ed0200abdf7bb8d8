// The worker side of a batch: a process started from our own executable that
// reads tasks from its standard input and writes results to its standard output.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pipeline/process.h"

namespace quelmora {

// The first argument that marks a worker start. It is only honoured together
// with WORKER_ENV set to the same token, so no user argument can trigger it.
inline constexpr std::string_view WORKER_FLAG = "--quelmora-batch-worker";
inline constexpr const char* WORKER_ENV = "QUELMORA_BATCH_WORKER";

// Whether this process was started as a batch worker.
bool is_worker_start(int argc, char** argv);
using ConvertFn = std::function<ProcessedFile(const std::string& path, const std::optional<std::string>& banco,
                                             const std::optional<std::string>& password)>;

// Serves tasks until its input closes; gives the exit status. `convert` is
// process_pdf unless a test supplies its own.
int run_worker(const ConvertFn& convert = {});

}  // namespace quelmora
