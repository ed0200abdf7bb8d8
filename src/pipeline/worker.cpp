// The worker side of a batch: one process converting one file at a time.
#include "pipeline/worker.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "core/sanitizers.h"
#include "core/secret.h"
#include "pipeline/ipc.h"
#include "pipeline/process.h"
#include "pipeline/serialize.h"

namespace quelmora {
namespace {

// Where results go; also used by the out-of-memory notice.
int g_out = -1;

void notify_out_of_memory() {
    // Said once per task: the batch then knows why this worker may die.
    std::set_new_handler(nullptr);
    static const std::string notice = ipc::frame(std::string(1, WORKER_MSG_OUT_OF_MEMORY));
    (void)!::write(g_out, notice.data(), notice.size());
    throw std::bad_alloc();
}

// The worker ends with its batch: when the process that started it dies
// (parent-death signal), or when its end of the connection closes while it is
// busy with a file (a watcher thread).
void end_with_parent() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (const char* parent = std::getenv(WORKER_PARENT_ENV)) {
        // The parent may have died before the signal was asked for.
        if (std::strtol(parent, nullptr, 10) != long(::getppid())) ::_exit(1);
    }
    std::thread([] {
        for (;;) {
            pollfd p{STDIN_FILENO, POLLRDHUP, 0};
            int n = ::poll(&p, 1, -1);
            if (n > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) ::_exit(0);
        }
    }).detach();
}

}  // namespace

void forbid_core_dumps() {
    struct rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
#ifdef __linux__
    // Not dumpable also keeps other processes of the same user from reading
    // this one's memory through /proc or a debugger.
    ::prctl(PR_SET_DUMPABLE, 0);
#endif
}

bool is_worker_start(int argc, char** argv) {
    if (argc < 3 || WORKER_FLAG != argv[1]) return false;
    const char* token = std::getenv(WORKER_ENV);
    return token && *token && std::strcmp(token, argv[2]) == 0;
}

int run_worker(const ConvertFn& convert) {
    // A damaged PDF may crash the worker, which holds the PDF's password.
    forbid_core_dumps();
    // Tasks arrive on standard input and results leave on standard output;
    // anything else the process might print goes to standard error instead.
    int out = ::dup(STDOUT_FILENO);
    if (out < 0) return 1;
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    g_out = out;

    // Under AddressSanitizer the parent asks the sanitizer for the limit instead:
    // its shadow memory alone takes terabytes of address space.
    if (const char* mib = QUELMORA_ADDRESS_SANITIZER ? nullptr : std::getenv("QUELMORA_WORKER_MEMORY_MIB")) {
        rlim_t limit = rlim_t(std::strtoull(mib, nullptr, 10)) << 20;
        if (limit > 0) {
            struct rlimit rl{limit, limit};
            ::setrlimit(RLIMIT_AS, &rl);
        }
    }
    end_with_parent();

    while (auto msg = ipc::read_message(STDIN_FILENO)) {
        ProcessedFile result;
        std::set_new_handler(notify_out_of_memory);
        WorkerTask task;
        try {
            task = decode_task(*msg);
            wipe(*msg);
            result = convert ? convert(task.path, task.banco, task.password)
                             : process_pdf(task.path, task.banco, task.password);
        } catch (const std::exception& e) {
            result.error = std::string("Error: tarea de conversión mal formada: ") + e.what();
        }
        wipe(*msg);
        wipe(task.password);
        std::set_new_handler(nullptr);
        std::string payload(1, WORKER_MSG_RESULT);
        payload += encode_result(result);
        if (!ipc::write_message(out, payload)) return 1;
    }
    return 0;
}

}  // namespace quelmora
