// The worker side of a batch: one process converting one file at a time.
#include "pipeline/worker.h"

#include <cstdlib>
#include <new>
#include <string>

#include "core/sanitizers.h"
#include "core/secret.h"
#include "pipeline/ipc.h"
#include "pipeline/process.h"
#include "pipeline/serialize.h"
#include "platform/environment.h"
#include "platform/process.h"

namespace quelmora {
namespace {

// Where results go; also used by the out-of-memory notice.
platform::ParentChannel* g_channel = nullptr;

void notify_out_of_memory() {
    // Said once per task: the batch then knows why this worker may die.
    std::set_new_handler(nullptr);
    static const std::string notice = ipc::frame(std::string(1, WORKER_MSG_OUT_OF_MEMORY));
    if (g_channel) g_channel->write_all(notice.data(), notice.size());
    throw std::bad_alloc();
}

}  // namespace

void forbid_core_dumps() { platform::forbid_core_dumps(); }

bool is_worker_start(int argc, char** argv) {
    if (argc < 3 || WORKER_FLAG != argv[1]) return false;
    const auto token = platform::environment_variable(WORKER_ENV);
    return token && *token == argv[2];
}

int run_worker(const ConvertFn& convert) {
    // A damaged PDF may crash the worker, which holds the PDF's password.
    forbid_core_dumps();
    // Tasks arrive on standard input and results leave on standard output;
    // anything else the process might print goes to standard error instead.
    platform::ParentChannel channel;
    if (!channel.ok()) return 1;
    g_channel = &channel;

    // Under AddressSanitizer the parent asks the sanitizer for the limit instead:
    // its shadow memory alone takes terabytes of address space.
    if (!QUELMORA_ADDRESS_SANITIZER)
        if (auto mib = platform::environment_variable("QUELMORA_WORKER_MEMORY_MIB"))
            platform::limit_own_memory(std::strtoull(mib->c_str(), nullptr, 10));
    // The worker ends with its batch: when the process that started it dies, or
    // when its end of the connection closes while it is busy with a file.
    unsigned long parent = 0;
    if (auto p = platform::environment_variable(WORKER_PARENT_ENV)) parent = std::strtoul(p->c_str(), nullptr, 10);
    platform::end_with_parent(parent);

    auto read = [&](char* p, std::size_t n) { return channel.read_exact(p, n); };
    auto write = [&](const char* p, std::size_t n) { return channel.write_all(p, n); };
    while (auto msg = ipc::read_message(read)) {
        ProcessedFile result;
        std::set_new_handler(notify_out_of_memory);
        WorkerTask task;
        try {
            task = decode_task(*msg);
            wipe(*msg);
            OcrChoice ocr{task.ocr, [&](int page, int pages) {
                              const std::string note = ipc::frame(std::string(1, WORKER_MSG_PAGE) +
                                                                  std::to_string(page) + "/" + std::to_string(pages));
                              channel.write_all(note.data(), note.size());
                          }};
            result = convert ? convert(task.path, task.banco, task.password, ocr)
                             : process_pdf(task.path, task.banco, task.password, ocr);
        } catch (const std::exception& e) {
            result.error = std::string("Error: tarea de conversión mal formada: ") + e.what();
        }
        wipe(*msg);
        wipe(task.password);
        std::set_new_handler(nullptr);
        std::string payload(1, WORKER_MSG_RESULT);
        payload += encode_result(result);
        if (!ipc::write_message(write, payload)) return 1;
    }
    g_channel = nullptr;
    return 0;
}

}  // namespace quelmora
