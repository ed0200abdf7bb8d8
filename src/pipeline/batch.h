// Batches of PDFs converted in worker processes, and gathering PDFs from folders.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/process.h"

namespace quelmora {

using ProgressFn = std::function<void(const ProcessedFile& result, int done, int total)>;
// A scan's page about to be read by OCR: the file's index in the batch, the
// page from 1 and the file's pages.
using PageProgressFn = std::function<void(std::size_t index, int page, int pages)>;

struct BatchOptions {
    // Worker processes; absent: one fewer than the processors, at least one,
    // at most one per file. An explicit count below 1 counts as 1.
    std::optional<int> workers;
    ProgressFn progress;                   // called in the calling process, in finishing order
    std::optional<std::string> banco;      // parser name for manual selection
    std::optional<std::string> password;   // for every file of the batch
    // A file whose conversion takes longer is given up and its worker replaced.
    std::chrono::seconds time_limit{300};
    // Address-space limit of each worker process, in MiB (0: none).
    std::size_t memory_limit_mib = 4096;
    // The executable started as a worker; empty: this process's own executable.
    std::string worker_executable;
    // Every file in a worker process, even a single path or a single worker:
    // the desktop never lets a damaged PDF reach its own process.
    bool always_workers = false;
    // Scans are read by OCR instead of refused, always in worker processes.
    // The time limit then counts from the start of each page.
    bool ocr = false;
    PageProgressFn page_progress;  // called in the calling process
};

// The largest answer the calling process reads from a worker. A statement's
// result is small: twenty thousand movements, far more than any bank prints in
// one statement, take about 3 MiB; a longer answer is a worker gone wrong, and
// its file fails without the answer being kept.
inline constexpr std::size_t MAX_WORKER_ANSWER_BYTES = std::size_t(64) << 20;

// One result per path, in the order of `paths`.
std::vector<ProcessedFile> process_batch(const std::vector<std::string>& paths, const BatchOptions& options = {});

// Receives each result as its file finishes, right after the progress call,
// with the index of its path; the batch keeps nothing once it is handed on.
using ResultSink = std::function<void(std::size_t index, ProcessedFile&& result)>;

// process_batch for batches too large to hold: every result goes to `sink`
// in finishing order instead of into a list.
void process_batch_each(const std::vector<std::string>& paths, const BatchOptions& options, const ResultSink& sink);

// The worker count the batch will use for n paths.
int batch_worker_count(std::size_t n_paths, std::optional<int> workers, unsigned processors);

// Every PDF file below root, sorted by path component by component, without
// case-insensitive duplicates. A missing folder gives an empty list.
std::vector<std::string> collect_pdfs(const std::string& root);

}  // namespace quelmora
