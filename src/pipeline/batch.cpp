// process_batch on a pool of worker processes started from our own executable,
// and collect_pdfs.
#include "pipeline/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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

#include <nlohmann/json.hpp>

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

std::string death_cause(int status) {
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        if (sig == SIGKILL) return "el sistema lo detuvo, posiblemente por falta de memoria";
        return std::string("señal ") + std::to_string(sig) + " (" + strsignal(sig) + ")";
    }
    if (WIFEXITED(status)) return "código de salida " + std::to_string(WEXITSTATUS(status));
    return "causa desconocida";
}

class Pool {
public:
    Pool(const std::vector<std::string>& paths, const BatchOptions& opt, int size)
        : paths_(paths), opt_(opt), size_(size), results_(paths.size()) {
        exe_ = opt.worker_executable.empty() ? self_executable() : opt.worker_executable;
        token_ = random_token();
        for (std::size_t i = 0; i < paths.size(); ++i) pending_.push_back(i);
    }

    ~Pool() {
        for (auto& w : workers_) stop(w, /*force=*/true);
    }

    std::vector<ProcessedFile> run() {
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
        std::vector<ProcessedFile> out;
        out.reserve(results_.size());
        for (auto& r : results_) out.push_back(std::move(*r));
        return out;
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
            if (kv.starts_with(std::string(WORKER_ENV) + "=") || kv.starts_with("QUELMORA_WORKER_MEMORY_MIB="))
                continue;
            env_store.emplace_back(kv);
        }
        env_store.push_back(std::string(WORKER_ENV) + "=" + token_);
        if (opt_.memory_limit_mib > 0)
            env_store.push_back("QUELMORA_WORKER_MEMORY_MIB=" + std::to_string(opt_.memory_limit_mib));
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
            nlohmann::json task = {{"path", paths_[i]},
                                   {"banco", opt_.banco ? nlohmann::json(*opt_.banco) : nlohmann::json(nullptr)},
                                   {"password", opt_.password ? nlohmann::json(*opt_.password) : nlohmann::json(nullptr)}};
            w.task = i;
            w.started = Clock::now();
            if (!ipc::write_message(w.fd, task.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
                lost(w, "no se pudo enviar el archivo al proceso de conversión");
                return;
            }
        }
    }

    void finish(std::size_t i, ProcessedFile r) {
        r.pdf = paths_[i];
        results_[i] = std::move(r);
        ++done_;
        if (opt_.progress) opt_.progress(*results_[i], int(done_), int(paths_.size()));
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

    int reap(pid_t pid, bool forced) {
        int status = 0;
        // A worker whose input closed exits at once; give it a moment, then insist.
        for (int i = 0; i < 200; ++i) {
            pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid || (r < 0 && errno != EINTR)) return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(forced ? 1 : 10));
        }
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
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
        if (n < 0 && errno != EINTR) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));

        for (std::size_t k = 0; k < workers_.size(); ++k) {
            Worker& w = workers_[k];
            if (w.fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            ssize_t r = ::read(w.fd, buf, sizeof buf);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                int status = 0;
                ::close(w.fd);
                w.fd = -1;
                if (w.pid > 0) status = reap(w.pid, false);
                w.pid = -1;
                lost(w, "El proceso que convertía este archivo terminó de forma inesperada (" + death_cause(status) +
                            "). El archivo puede estar dañado.");
                continue;
            }
            w.buffer.append(buf, std::size_t(r));
            while (auto msg = ipc::take_message(w.buffer)) {
                ProcessedFile result;
                try {
                    result = processed_file_from_json(nlohmann::json::parse(*msg));
                } catch (const std::exception& e) {
                    result = failure("", std::string("Error: respuesta ilegible del proceso de conversión: ") + e.what());
                }
                if (w.task) {
                    std::size_t i = *w.task;
                    w.task.reset();
                    finish(i, std::move(result));
                }
                assign(w);
            }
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
    std::string exe_, token_;
    std::deque<std::size_t> pending_;
    std::vector<std::optional<ProcessedFile>> results_;
    std::vector<Worker> workers_;
    std::size_t done_ = 0;
};

}  // namespace

int batch_worker_count(std::size_t n_paths, std::optional<int> workers, unsigned processors) {
    if (workers) return std::max(1, *workers);
    long cpus = processors == 0 ? 2 : long(processors);
    return int(std::max<long>(1, std::min<long>(long(n_paths), cpus - 1)));
}

std::vector<ProcessedFile> process_batch(const std::vector<std::string>& paths, const BatchOptions& options) {
    if (paths.empty()) return {};
    int workers = batch_worker_count(paths.size(), options.workers, std::thread::hardware_concurrency());
    if (!options.always_workers && (workers == 1 || paths.size() == 1)) {
        std::vector<ProcessedFile> out;
        out.reserve(paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            out.push_back(process_pdf(paths[i], options.banco, options.password));
            if (options.progress) options.progress(out.back(), int(i + 1), int(paths.size()));
        }
        return out;
    }
    int size = std::min<int>(workers, int(paths.size()));
    return Pool(paths, options, size).run();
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
        if (!seen.insert(unicode::lower(p.string())).second) continue;
        out.push_back(p.string());
    }
    return out;
}

}  // namespace quelmora
