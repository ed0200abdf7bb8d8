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
// The process id of the batch that started the worker; the worker ends when
// that process is no longer its parent.
inline constexpr const char* WORKER_PARENT_ENV = "QUELMORA_BATCH_PARENT";

// The first byte of every message a worker sends: a result follows, or the
// worker ran out of memory on its current file (it may die next).
inline constexpr char WORKER_MSG_RESULT = 'R';
inline constexpr char WORKER_MSG_OUT_OF_MEMORY = 'M';
// A scan's page is about to be read by OCR: "page/pages" follows.
inline constexpr char WORKER_MSG_PAGE = 'P';

// Neither a core file nor (on Linux) a dumpable process: the program holds
// PDF passwords, and its workers are expected to crash on damaged PDFs. The
// launcher calls it first in every process; workers call it again.
void forbid_core_dumps();

// Whether this process was started as a batch worker.
bool is_worker_start(int argc, char** argv);
using ConvertFn = std::function<ProcessedFile(const std::string& path, const std::optional<std::string>& banco,
                                             const std::optional<std::string>& password, const OcrChoice& ocr)>;

// Serves tasks until its input closes; gives the exit status. `convert` is
// process_pdf unless a test supplies its own.
int run_worker(const ConvertFn& convert = {});

}  // namespace quelmora
