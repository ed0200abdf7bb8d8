// process_batch on a pool of worker processes started from our own executable,
// and collect_pdfs.
#include "pipeline/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

extern char** environ;

namespace quelmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Worker {
    pid_t pid = -1;
    int fd = -1;
    std::optional<std::size_t> task;  // index of the path in progress
    Clock::time_point started;
    std::string buffer;
    bool out_of_memory = false;  // said so while on its current file
};

std::string self_executable() {
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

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
// out (it said so, or its peak reached half its limit), that too.
std::string death_cause(int status, bool out_of_memory, std::size_t limit_mib) {
    std::string how;
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        how = std::string("señal ") + std::to_string(sig) + " (" + strsignal(sig) + ")";
    } else if (WIFEXITED(status)) {
        how = "código de salida " + std::to_string(WEXITSTATUS(status));
    } else {
        how = "causa desconocida";
    }
    if (out_of_memory) how += ", tras agotar su límite de memoria de " + std::to_string(limit_mib) + " MiB";
    return how;
}

// How a worker ended: its wait status and its peak resident memory in KiB.
struct Ending {
    int status = 0;
    long peak_kib = 0;
};

class Pool {
public:
    Pool(const std::vector<std::string>& paths, const BatchOptions& opt, int size, const ResultSink& sink)
        : paths_(paths), opt_(opt), size_(size), sink_(sink) {
        exe_ = opt.worker_executable.empty() ? self_executable() : opt.worker_executable;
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
                    finish(i, process_pdf(paths_[i], opt_.banco, opt_.password));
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
        if (exe_.empty()) return false;
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, sv[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&fa, sv[1], STDOUT_FILENO);
        if (!std::getenv("QUELMORA_WORKER_STDERR"))
            posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        std::vector<std::string> env_store;
        for (char** e = environ; e && *e; ++e) {
            std::string_view kv(*e);
            if (kv.starts_with(std::string(WORKER_ENV) + "=") || kv.starts_with("QUELMORA_WORKER_MEMORY_MIB=") ||
                kv.starts_with(std::string(WORKER_PARENT_ENV) + "="))
                continue;
            env_store.emplace_back(kv);
        }
        env_store.push_back(std::string(WORKER_ENV) + "=" + token_);
        env_store.push_back(std::string(WORKER_PARENT_ENV) + "=" + std::to_string(::getpid()));
        if (opt_.memory_limit_mib > 0)
            env_store.push_back("QUELMORA_WORKER_MEMORY_MIB=" + std::to_string(opt_.memory_limit_mib));
        if (QUELMORA_ADDRESS_SANITIZER && opt_.memory_limit_mib > 0) {
            // No address-space limit fits AddressSanitizer's shadow memory: the
            // worker's sanitizer ends it at the same resident size instead.
            const std::string limit = "hard_rss_limit_mb=" + std::to_string(opt_.memory_limit_mib);
            auto asan = std::find_if(env_store.begin(), env_store.end(),
                                     [](const std::string& kv) { return kv.starts_with("ASAN_OPTIONS="); });
            if (asan == env_store.end()) env_store.push_back("ASAN_OPTIONS=" + limit);
            else *asan += ":" + limit;
        }
        std::vector<char*> envp;
        for (auto& s : env_store) envp.push_back(s.data());
        envp.push_back(nullptr);

        std::string flag(WORKER_FLAG);
        std::vector<char*> argv{exe_.data(), flag.data(), token_.data(), nullptr};
        pid_t pid;
        int rc = posix_spawn(&pid, exe_.c_str(), &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        ::close(sv[1]);
        if (rc != 0) {
            ::close(sv[0]);
            return false;
        }
        w = Worker{};
        w.pid = pid;
        w.fd = sv[0];
        return true;
    }

    void assign(Worker& w) {
        while (!w.task && !pending_.empty()) {
            std::size_t i = pending_.front();
            pending_.pop_front();
            std::string task = encode_task({paths_[i], opt_.banco, opt_.password});
            w.task = i;
            w.started = Clock::now();
            w.out_of_memory = false;
            const bool sent = ipc::write_message(w.fd, task);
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
        if (w.fd >= 0) ::close(w.fd);
        w.fd = -1;
        if (w.pid > 0) {
            if (force) ::kill(w.pid, SIGKILL);
            reap(w.pid, force);
        }
        w.pid = -1;
        w.task.reset();
        w.buffer.clear();
    }

    Ending reap(pid_t pid, bool forced) {
        Ending e;
        struct rusage usage {};
        // A worker whose input closed exits at once; give it a moment, then insist.
        for (int i = 0; i < 200; ++i) {
            pid_t r = ::wait4(pid, &e.status, WNOHANG, &usage);
            if (r == pid) {
                e.peak_kib = usage.ru_maxrss;
                return e;
            }
            if (r < 0 && errno != EINTR) return e;
            std::this_thread::sleep_for(std::chrono::milliseconds(forced ? 1 : 10));
        }
        ::kill(pid, SIGKILL);
        while (::wait4(pid, &e.status, 0, &usage) < 0 && errno == EINTR) {
        }
        e.peak_kib = usage.ru_maxrss;
        return e;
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
        std::vector<pollfd> fds;
        for (auto& w : workers_) fds.push_back({w.fd, POLLIN, 0});
        int n = ::poll(fds.data(), fds.size(), int(std::min<long>(timeout_ms, 60'000)));
        if (n < 0 && errno != EINTR) throw std::runtime_error(std::string("poll: ") + describe_system_error(errno));

        for (std::size_t k = 0; k < workers_.size(); ++k) {
            Worker& w = workers_[k];
            if (w.fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            ssize_t r = ::read(w.fd, buf, sizeof buf);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                Ending ending;
                ::close(w.fd);
                w.fd = -1;
                if (w.pid > 0) ending = reap(w.pid, false);
                w.pid = -1;
                bool memory = w.out_of_memory ||
                              (opt_.memory_limit_mib > 0 && std::size_t(ending.peak_kib) >= opt_.memory_limit_mib * 512);
                lost(w, "El proceso que convertía este archivo terminó de forma inesperada (" +
                            death_cause(ending.status, memory, opt_.memory_limit_mib) +
                            "). El archivo puede estar dañado.");
                continue;
            }
            w.buffer.append(buf, std::size_t(r));
            take_answers(w);
        }

        now = Clock::now();
        for (auto& w : workers_) {
            if (w.task && now - w.started >= opt_.time_limit)
                lost(w, "La conversión de este archivo superó el límite de " + std::to_string(opt_.time_limit.count()) +
                            " s y se canceló. El archivo puede estar dañado.");
        }
        // Workers that could not be replaced leave the pool.
        std::erase_if(workers_, [](const Worker& w) { return w.pid < 0; });
    }

    const std::vector<std::string>& paths_;
    const BatchOptions& opt_;
    int size_;
    const ResultSink& sink_;
    std::string exe_, token_;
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
    if (!options.always_workers && (workers == 1 || paths.size() == 1)) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            ProcessedFile r = process_pdf(paths[i], options.banco, options.password);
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
    if (!fs::is_directory(root, ec)) return {};
    std::vector<fs::path> entries;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Only files: a folder whose name ends in ".pdf" is not a statement.
        if (!it->is_directory(ec)) entries.push_back(it->path());
    }
    auto key = [](const fs::path& p) {
        std::vector<std::string> parts;
        for (const auto& c : p) {
#ifdef _WIN32
            parts.push_back(unicode::lower(c.string()));
#else
            parts.push_back(c.string());
#endif
        }
        return parts;
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const fs::path& a, const fs::path& b) { return key(a) < key(b); });
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& p : entries) {
        if (unicode::lower(p.extension().string()) != ".pdf") continue;
        if (!seen.insert(clave_de_ruta(p)).second) continue;
        out.push_back(p.string());
    }
    return out;
}

}  // namespace quelmora
