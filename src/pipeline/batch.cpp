// process_batch on a pool of worker processes started from our own executable,
// and collect_pdfs.
#include "pipeline/batch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "core/paths.h"
#include "core/sanitizers.h"
#include "core/secret.h"
#include "core/system_errors.h"
#include "core/unicode.h"
#include "pipeline/ipc.h"
#include "pipeline/serialize.h"
#include "pipeline/worker.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "vault/files.h"

namespace quelmora {
namespace {

// The OCR choice of a batch for its file `index`, converted in this process.
OcrChoice ocr_choice(const BatchOptions& options, std::size_t index) {
    OcrChoice choice{options.ocr, {}};
    if (options.page_progress)
        choice.progress = [&options, index](int page, int pages) { options.page_progress(index, page, pages); };
    return choice;
}

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Worker {
    std::unique_ptr<platform::Child> process;
    std::optional<std::size_t> task;  // index of the path in progress
    Clock::time_point started;
    std::string buffer;
    bool out_of_memory = false;  // said so while on its current file
};

std::string random_token() {
    std::random_device rd;
    std::uniform_int_distribution<unsigned long long> dist;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", dist(rd), dist(rd));
    return buf;
}

ProcessedFile failure(const std::string& path, std::string message) {
    ProcessedFile r;
    r.pdf = path;
    r.error = std::move(message);
    return r;
}

// What is known of a worker's end: how it ended and, when its memory ran
// out (it said so, or the system saw it reach its limit), that too.
std::string death_cause(const platform::ChildEnding& ending, bool out_of_memory, std::size_t limit_mib) {
    std::string how = ending.how.empty() ? "causa desconocida" : ending.how;
    if (out_of_memory || ending.memory_limit_reached)
        how += ", tras agotar su límite de memoria de " + std::to_string(limit_mib) + " MiB";
    return how;
}

class Pool {
public:
    Pool(const std::vector<std::string>& paths, const BatchOptions& opt, int size, const ResultSink& sink)
        : paths_(paths), opt_(opt), size_(size), sink_(sink) {
        exe_ = opt.worker_executable.empty() ? platform::own_executable() : vault::to_path(opt.worker_executable);
        token_ = random_token();
        for (std::size_t i = 0; i < paths.size(); ++i) pending_.push_back(i);
    }

    ~Pool() {
        for (auto& w : workers_) stop(w, /*force=*/true);
    }

    void run() {
        for (int i = 0; i < size_ && !pending_.empty(); ++i) {
            Worker w;
            if (!spawn(w)) break;
            workers_.push_back(std::move(w));
        }
        for (auto& w : workers_) assign(w);
        while (done_ < paths_.size()) {
            if (workers_.empty()) {
                // No worker could be started: convert what is left here.
                while (!pending_.empty()) {
                    std::size_t i = pending_.front();
                    pending_.pop_front();
                    finish(i, process_pdf(paths_[i], opt_.banco, opt_.password, ocr_choice(opt_, i)));
                }
                break;
            }
            wait_and_handle();
        }
        for (auto& w : workers_) stop(w, /*force=*/false);
        workers_.clear();
    }

private:
    bool spawn(Worker& w) {
        platform::ChildSpec spec;
        spec.executable = exe_;
        spec.arguments = {std::string(WORKER_FLAG), token_};
        spec.keep_error_output = platform::environment_variable("QUELMORA_WORKER_STDERR").has_value();
        spec.memory_limit_mib = opt_.memory_limit_mib;
        spec.environment = {{WORKER_ENV, token_}, {WORKER_PARENT_ENV, std::to_string(platform::process_id())}};
        // The OCR engine would start a thread per processor in every worker:
        // the workers already share the processors among themselves.
        spec.environment.emplace_back("OMP_THREAD_LIMIT", "1");
        if (opt_.memory_limit_mib > 0)
            spec.environment.emplace_back("QUELMORA_WORKER_MEMORY_MIB", std::to_string(opt_.memory_limit_mib));
        if (QUELMORA_ADDRESS_SANITIZER && opt_.memory_limit_mib > 0) {
            // No address-space limit fits AddressSanitizer's shadow memory: the
            // worker's sanitizer ends it at the same resident size instead.
            const std::string limit = "hard_rss_limit_mb=" + std::to_string(opt_.memory_limit_mib);
            auto asan = platform::environment_variable("ASAN_OPTIONS");
            spec.environment.emplace_back("ASAN_OPTIONS", asan ? *asan + ":" + limit : limit);
        }
        auto child = platform::Child::start(spec);
        if (!child) return false;
        w = Worker{};
        w.process = std::move(child);
        return true;
    }

    void assign(Worker& w) {
        while (!w.task && !pending_.empty()) {
            std::size_t i = pending_.front();
            pending_.pop_front();
            std::string task = encode_task({paths_[i], opt_.banco, opt_.password, opt_.ocr});
            w.task = i;
            w.started = Clock::now();
            w.out_of_memory = false;
            const bool sent = w.process->send(ipc::frame(task));
            wipe(task);
            if (!sent) {
                lost(w, "no se pudo enviar el archivo al proceso de conversión");
                return;
            }
        }
    }

    void finish(std::size_t i, ProcessedFile r) {
        r.pdf = paths_[i];
        ++done_;
        if (opt_.progress) opt_.progress(r, int(done_), int(paths_.size()));
        sink_(i, std::move(r));
    }

    // The worker is gone or stuck: its file fails, and a new worker takes its place.
    void lost(Worker& w, const std::string& message) {
        std::optional<std::size_t> task = w.task;
        stop(w, /*force=*/true);
        if (task) finish(*task, failure(paths_[*task], message));
        if (!pending_.empty() && spawn(w)) assign(w);
    }

    void stop(Worker& w, bool force) {
        if (w.process) w.process->finish(force);
        w.process.reset();
        w.task.reset();
        w.buffer.clear();
    }

    // Handles the complete messages in the worker's buffer. An answer that is
    // too long, unreadable or of an unknown kind means the worker has gone
    // wrong: it is stopped and its file fails (and a new worker takes its place).
    void take_answers(Worker& w) {
        for (;;) {
            if (auto n = ipc::announced_length(w.buffer); n && *n > MAX_WORKER_ANSWER_BYTES) {
                lost(w, "El proceso que convertía este archivo envió una respuesta de más de " +
                            std::to_string(MAX_WORKER_ANSWER_BYTES >> 20) +
                            " MiB y se detuvo. El archivo puede estar dañado.");
                return;
            }
            auto msg = ipc::take_message(w.buffer);
            if (!msg) return;
            if (!msg->empty() && (*msg)[0] == WORKER_MSG_OUT_OF_MEMORY) {
                w.out_of_memory = true;
                continue;
            }
            if (!msg->empty() && (*msg)[0] == WORKER_MSG_PAGE) {
                // A new page of a scan: the time limit starts again.
                int page = 0, pages = 0;
                if (w.task && std::sscanf(msg->c_str() + 1, "%d/%d", &page, &pages) == 2) {
                    w.started = Clock::now();
                    if (opt_.page_progress) opt_.page_progress(*w.task, page, pages);
                }
                continue;
            }
            ProcessedFile result;
            try {
                if (msg->empty() || (*msg)[0] != WORKER_MSG_RESULT) throw MalformedAnswer("de un tipo desconocido");
                result = decode_result(std::string_view(*msg).substr(1));
            } catch (const std::exception& e) {
                const auto* why = dynamic_cast<const MalformedAnswer*>(&e);
                lost(w, std::string("El proceso que convertía este archivo envió una respuesta ") +
                            (why ? why->what() : "sin la forma de un resultado") +
                            " y se detuvo. El archivo puede estar dañado.");
                return;
            }
            if (w.task) {
                std::size_t i = *w.task;
                w.task.reset();
                finish(i, std::move(result));
            }
            assign(w);
        }
    }

    void wait_and_handle() {
        auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(opt_.time_limit);
        auto now = Clock::now();
        long timeout_ms = -1;
        for (auto& w : workers_) {
            if (!w.task) continue;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(w.started + limit - now).count();
            left = std::max<long>(left, 0) + 1;
            timeout_ms = timeout_ms < 0 ? left : std::min(timeout_ms, long(left));
        }
        std::vector<platform::Child*> children;
        for (auto& w : workers_) children.push_back(w.process.get());
        const auto wait = timeout_ms < 0 ? std::chrono::milliseconds(60'000) : std::chrono::milliseconds(timeout_ms);
        for (auto& out : platform::wait_for_output(children, std::min(wait, std::chrono::milliseconds(60'000)))) {
            Worker& w = workers_[out.index];
            if (!w.process || w.process.get() != children[out.index]) continue;  // replaced meanwhile
            if (out.ended) {
                platform::ChildEnding ending = w.process->finish(/*forced=*/false);
                w.process.reset();
                lost(w, "El proceso que convertía este archivo terminó de forma inesperada (" +
                            death_cause(ending, w.out_of_memory, opt_.memory_limit_mib) +
                            "). El archivo puede estar dañado.");
                continue;
            }
            w.buffer.append(out.bytes);
            take_answers(w);
        }

        now = Clock::now();
        for (auto& w : workers_) {
            if (w.task && now - w.started >= opt_.time_limit)
                lost(w, "La conversión de este archivo superó el límite de " + std::to_string(opt_.time_limit.count()) +
                            " s y se canceló. El archivo puede estar dañado.");
        }
        // Workers that could not be replaced leave the pool.
        std::erase_if(workers_, [](const Worker& w) { return !w.process; });
    }

    const std::vector<std::string>& paths_;
    const BatchOptions& opt_;
    int size_;
    const ResultSink& sink_;
    fs::path exe_;
    std::string token_;
    std::deque<std::size_t> pending_;
    std::vector<Worker> workers_;
    std::size_t done_ = 0;
};

}  // namespace

int batch_worker_count(std::size_t n_paths, std::optional<int> workers, unsigned processors) {
    if (workers) return std::max(1, *workers);
    long cpus = processors == 0 ? 2 : long(processors);
    return int(std::max<long>(1, std::min<long>(long(n_paths), cpus - 1)));
}

void process_batch_each(const std::vector<std::string>& paths, const BatchOptions& options, const ResultSink& sink) {
    if (paths.empty()) return;
    int workers = batch_worker_count(paths.size(), options.workers, std::thread::hardware_concurrency());
    // OCR runs in workers only: a page that hangs or blows up the recogniser
    // costs its own file, and the recogniser's threads are held to one there.
    if (!options.always_workers && !options.ocr && (workers == 1 || paths.size() == 1)) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            ProcessedFile r = process_pdf(paths[i], options.banco, options.password, ocr_choice(options, i));
            if (options.progress) options.progress(r, int(i + 1), int(paths.size()));
            sink(i, std::move(r));
        }
        return;
    }
    int size = std::min<int>(workers, int(paths.size()));
    Pool(paths, options, size, sink).run();
}

std::vector<ProcessedFile> process_batch(const std::vector<std::string>& paths, const BatchOptions& options) {
    std::vector<std::optional<ProcessedFile>> results(paths.size());
    process_batch_each(paths, options, [&](std::size_t i, ProcessedFile&& r) { results[i] = std::move(r); });
    std::vector<ProcessedFile> out;
    out.reserve(results.size());
    for (auto& r : results) out.push_back(std::move(*r));
    return out;
}

std::vector<std::string> collect_pdfs(const std::string& root) {
    std::error_code ec;
    const fs::path top = vault::to_path(root);
    if (!fs::is_directory(top, ec)) return {};
    std::vector<fs::path> entries;
    for (auto it = fs::recursive_directory_iterator(top, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Only files: a folder whose name ends in ".pdf" is not a statement.
        if (!it->is_directory(ec)) entries.push_back(it->path());
    }
    const bool fold = platform::names_ignore_case();
    auto key = [fold](const fs::path& p) {
        std::vector<std::string> parts;
        for (const auto& c : p) parts.push_back(fold ? unicode::lower(vault::path_text(c)) : vault::path_text(c));
        return parts;
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const fs::path& a, const fs::path& b) { return key(a) < key(b); });
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& p : entries) {
        if (unicode::lower(vault::path_text(p.extension())) != ".pdf") continue;
        if (!seen.insert(clave_de_ruta(p)).second) continue;
        out.push_back(vault::path_text(p));
    }
    return out;
}

}  // namespace quelmora
