// Child processes on POSIX: posix_spawn over a socket pair; the child's side
// ends with its parent through the parent-death signal and a watcher thread.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "core/system_errors.h"

// Runs child processes over a socket pair: the child gets one end as its standard input and
// output, the parent keeps the other. The parent calls start, then send and wait_for_output as
// needed, then finish, which the destructor calls by force if nobody did. Child::State carries the
// pid and descriptor between these calls, and finish sets both to -1 so that a process is
// collected once. In the child, ParentChannel carries the messages, and free functions tie its
// life to the parent and set its limits.
extern char** environ;

namespace quelmora::platform {

struct Child::State {
    pid_t pid = -1;
    int fd = -1;
    // Compared in finish with ru_maxrss, which Linux counts in KiB, so the factor 512 means half
    // the limit: 1024 MiB gives 524288 KiB, or 512 MiB. With 0 the check is off.
    std::size_t memory_limit_mib = 0;
};

namespace {

std::string describe_status(int status) {
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        return std::string("señal ") + std::to_string(sig) + " (" + strsignal(sig) + ")";
    }
    if (WIFEXITED(status)) return "código de salida " + std::to_string(WEXITSTATUS(status));
    return "causa desconocida";
}

// Tells whether an entry such as "PATH=/bin" sets one of the variables in vars. The '=' must
// follow the name directly: for PATH, "PATHEXT=x" does not match, its fifth character being 'E'.
// The size test comes first to keep that index in range.
bool named(std::string_view kv, const std::vector<std::pair<std::string, std::string>>& vars) {
    return std::any_of(vars.begin(), vars.end(), [&](const auto& v) {
        return kv.size() > v.first.size() && kv.starts_with(v.first) && kv[v.first.size()] == '=';
    });
}

// Writes all of n bytes to a socket (a pipe or file where it is none) without
// SIGPIPE; false when the other side is gone.
bool send_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == ENOTSOCK) w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

}  // namespace

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}

Child::~Child() {
    if (state_->pid > 0 || state_->fd >= 0) finish(/*forced=*/true);
}

std::unique_ptr<Child> Child::start(const ChildSpec& spec) {
    if (spec.executable.empty()) return nullptr;
    int sv[2];
    // Both ends are close-on-exec, so the child keeps neither under its old number. The copies
    // that dup2 makes on 0 and 1 lack the flag and stay open.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return nullptr;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, sv[1], STDOUT_FILENO);
    if (!spec.keep_error_output) posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> env_store;
    // Inherited entries that spec.environment also sets are left out, so the child does not see
    // two values for one name.
    for (char** e = environ; e && *e; ++e)
        if (!named(*e, spec.environment)) env_store.emplace_back(*e);
    for (const auto& [name, value] : spec.environment) env_store.push_back(name + "=" + value);
    // Pointers are taken only once env_store is complete: a later push_back could move the strings
    // and leave them dangling. The argument list below follows the same order.
    std::vector<char*> envp;
    for (auto& s : env_store) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string exe = spec.executable.native();
    std::vector<std::string> args{exe};
    args.insert(args.end(), spec.arguments.begin(), spec.arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid;
    // The path is used as given, without a search of PATH, and the error comes back as the result
    // rather than in errno.
    int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
    // The parent's copy of sv[1] is closed on success and failure alike; while it stayed open,
    // reading sv[0] would not report the end after the child is gone.
    posix_spawn_file_actions_destroy(&fa);
    ::close(sv[1]);
    if (rc != 0) {
        ::close(sv[0]);
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->pid = pid;
    state->fd = sv[0];
    state->memory_limit_mib = spec.memory_limit_mib;
    return std::make_unique<Child>(std::move(state));
}

// Blocks while the socket's buffer is full, that is, until the child reads. After finish the
// descriptor is -1 and the result is false, unless bytes is empty.
bool Child::send(std::string_view bytes) { return send_all(state_->fd, bytes.data(), bytes.size()); }

ChildEnding Child::finish(bool forced) {
    // Closing comes before waiting: the end of its input is what tells an unforced child to stop.
    if (state_->fd >= 0) ::close(state_->fd);
    state_->fd = -1;
    ChildEnding ending;
    const pid_t pid = state_->pid;
    // Forgotten before the wait, so a second finish or the destructor cannot signal a pid the
    // system has since given to another process.
    state_->pid = -1;
    if (pid <= 0) return ending;
    if (forced) ::kill(pid, SIGKILL);
    int status = 0;
    struct rusage usage {};
    bool reaped = false;
    // A child whose input closed ends at once; give it a moment, then insist.
    for (int i = 0; i < 200 && !reaped; ++i) {
        // WNOHANG returns 0 while the child runs. The 200 tries last about 2 s at 10 ms each, or
        // 0.2 s at 1 ms when forced. An error other than EINTR leaves the ending empty.
        pid_t r = ::wait4(pid, &status, WNOHANG, &usage);
        if (r == pid) reaped = true;
        else if (r < 0 && errno != EINTR) return ending;
        else std::this_thread::sleep_for(std::chrono::milliseconds(forced ? 1 : 10));
    }
    if (!reaped) {
        ::kill(pid, SIGKILL);
        // This wait has no time limit, and a signal arriving here only restarts it, so the killed
        // child does not stay a zombie.
        while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
    }
    ending.how = describe_status(status);
    // The peak is resident memory; an address-space limit is reached long before.
    ending.memory_limit_reached =
        state_->memory_limit_mib > 0 && std::size_t(usage.ru_maxrss) >= state_->memory_limit_mib * 512;
    return ending;
}

std::vector<ChildOutput> wait_for_output(const std::vector<Child*>& children, std::chrono::milliseconds timeout) {
    std::vector<pollfd> fds;
    // Entry k belongs to children[k], which the index in the result relies on. A finished child
    // has descriptor -1, which poll skips.
    for (Child* c : children) fds.push_back({c->state().fd, POLLIN, 0});
    // The clamp rules out poll's endless wait: -5 becomes 0, and 90000 becomes 60000 ms.
    int n = ::poll(fds.data(), fds.size(), int(std::clamp<long long>(timeout.count(), 0, 60'000)));
    if (n < 0 && errno != EINTR) throw std::runtime_error(std::string("poll: ") + describe_system_error(errno));
    std::vector<ChildOutput> out;
    if (n <= 0) return out;
    for (std::size_t k = 0; k < children.size(); ++k) {
        if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[65536];
        // One read of at most 65536 bytes per ready child; what remains makes the next poll return
        // at once. Data queued before a hang-up is therefore delivered before the end is reported.
        ssize_t r = ::read(fds[k].fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) out.push_back({k, {}, true});
        else out.push_back({k, std::string(buf, std::size_t(r)), false});
    }
    return out;
}

bool run_and_wait(const std::filesystem::path& program, const std::filesystem::path::string_type& argument) {
    std::string exe = program.native(), arg = argument;
    std::vector<char*> argv{exe.data(), arg.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status;
    // Waits until the program is collected, retrying when a signal interrupts; its status is
    // dropped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

struct ParentChannel::State {
    int in = STDIN_FILENO;
    int out = -1;
};

ParentChannel::ParentChannel() : state_(std::make_unique<State>()) {
    // The order matters: the channel is copied first, since dup2 then replaces standard output. If
    // the copy fails, standard output stays as it was and ok() gives false.
    state_->out = ::dup(STDOUT_FILENO);
    if (state_->out >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

ParentChannel::~ParentChannel() {
    if (state_->out >= 0) ::close(state_->out);
}

bool ParentChannel::ok() const { return state_->out >= 0; }

// Loops because a read may return fewer bytes than asked. On false, part of the message may
// already be in p and consumed from the input.
bool ParentChannel::read_exact(char* p, std::size_t n) {
    while (n > 0) {
        ssize_t r = ::read(state_->in, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= std::size_t(r);
    }
    return true;
}

bool ParentChannel::write_all(const char* p, std::size_t n) { return send_all(state_->out, p, n); }

void end_with_parent(unsigned long parent) {
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    // The parent may have died before the signal was asked for.
    if (parent != 0 && parent != static_cast<unsigned long>(::getppid())) ::_exit(1);
    // The connection closed while busy with a file: the batch is gone.
    std::thread([] {
        for (;;) {
#ifdef POLLRDHUP
            // POLLIN is not asked for, so unread messages do not wake the thread; hang-up and
            // errors are reported unasked. _exit ends the process without running destructors,
            // even if messages are still queued.
            pollfd p{STDIN_FILENO, POLLRDHUP, 0};
            int n = ::poll(&p, 1, -1);
            if (n > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) ::_exit(0);
#else
            pollfd p{STDIN_FILENO, 0, 0};
            int n = ::poll(&p, 1, -1);
            if (n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) ::_exit(0);
#endif
        }
    }).detach();
}

void limit_own_memory(std::size_t mib) {
    if (mib == 0) return;
    // MiB to bytes: 512 << 20 is 536870912. Setting the hard limit too keeps an unprivileged
    // process from raising it again.
    rlim_t limit = rlim_t(mib) << 20;
    struct rlimit rl {limit, limit};
    ::setrlimit(RLIMIT_AS, &rl);
}

void forbid_core_dumps() {
    struct rlimit none {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
#ifdef __linux__
    ::prctl(PR_SET_DUMPABLE, 0);
#endif
}

}  // namespace quelmora::platform
