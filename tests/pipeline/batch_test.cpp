/*
 * Runs batches of PDFs through process_batch and checks what reaches the caller when workers
 * convert, crash, hang, run out of memory or send bad answers. Markers in the file names, such as
 * __crash__ or __hang__, select the behaviour under test, and the result of an ordinary file is
 * compared as JSON with what process_pdf gives in this process. The layers below are tested on
 * their own: message framing, MessagePack encoding, JSON round trips and the search for PDFs.
 * Children forked here leave through exec or _exit, so they never return into the test framework.
 */
#include "pipeline/batch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <sys/socket.h>

#include "core/sanitizers.h"
#include "pipeline/ipc.h"
#include "pipeline/worker.h"
#include "pipeline/serialize.h"
#include "support/bbva_statement.h"
#include "support/temp_dir.h"

namespace quelmora {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

TEST(BatchWorkerCount, FollowsProcessorsAndPaths) {
    // With no worker count given, one processor is left free and the number of paths is the cap:
    // 20 paths on 12 processors give 11, 5 paths give 5. The floor is 1, also for 0 processors. An
    // explicit count is taken as it is, even above both paths and processors (8 for 3 paths on 4),
    // except that 0 and negatives become 1.
    struct Case {
        std::size_t paths;
        std::optional<int> workers;
        unsigned processors;
        int expected;
    } cases[] = {
        {20, std::nullopt, 12, 11}, {5, std::nullopt, 12, 5}, {8, std::nullopt, 4, 3}, {8, std::nullopt, 1, 1},
        {8, std::nullopt, 0, 1},    {3, 8, 4, 8},             {3, 0, 4, 1},          {3, -2, 4, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(batch_worker_count(c.paths, c.workers, c.processors), c.expected)
            << c.paths << " paths, " << c.processors << " processors";
}

TEST(Batch, EmptyListGivesEmptyResultWithoutProgress) {
    int calls = 0;
    BatchOptions o;
    o.progress = [&](const ProcessedFile&, int, int) { ++calls; };
    EXPECT_TRUE(process_batch({}, o).empty());
    EXPECT_EQ(calls, 0);
}

TEST(Batch, WorkersGiveResultsInInputOrderAndProgressInFinishingOrder) {
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) paths.push_back(dir.file("f" + std::to_string(i) + ".pdf"));
    paths.push_back(paths[1]);  // listed twice: two results

    // Filled by the progress callback without a lock: the callback runs in this process, not in
    // the workers, or the vector would stay empty here.
    std::vector<int> done_seen;
    BatchOptions o;
    o.workers = 3;
    o.progress = [&](const ProcessedFile& r, int done, int total) {
        EXPECT_EQ(total, 6);
        done_seen.push_back(done);
    };
    auto results = process_batch(paths, o);
    ASSERT_EQ(results.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(results[i].pdf, paths[i]);
        // Same outcome as converting the file here.
        EXPECT_EQ(to_json(results[i]), to_json(process_pdf(paths[i]))) << paths[i];
    }
    // `done` counts the finished files including the current one, so it runs from 1 to 6 whichever
    // file finishes first; the repeated path counts as a file of its own.
    EXPECT_EQ(done_seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(Batch, OneWorkerConvertsInTheCallingProcess) {
    TempDir dir;
    std::vector<std::string> paths{dir.file("a.pdf"), dir.file("b.pdf")};
    std::vector<std::string> order;
    BatchOptions o;
    o.workers = 1;
    // With a single converter the finishing order is the input order, so the paths seen by the
    // callback can be compared with the list directly.
    o.progress = [&](const ProcessedFile& r, int done, int) { order.push_back(r.pdf); };
    auto results = process_batch(paths, o);
    EXPECT_EQ(order, paths);
    EXPECT_EQ(results.size(), 2u);
}

TEST(Batch, AlwaysWorkersKeepsEvenOneFileOutOfTheCallingProcess) {
    TempDir dir;
    // Both the default count and an explicit 1 come to one worker for one file, the case in which
    // always_workers makes a difference.
    for (auto workers : {std::optional<int>{}, std::optional<int>{1}}) {
        BatchOptions o;
        o.workers = workers;
        o.always_workers = true;
        int calls = 0;
        o.progress = [&](const ProcessedFile&, int done, int total) {
            ++calls;
            EXPECT_EQ(total, 1);
        };
        // Converted here, this file would end the test program.
        auto results = process_batch({dir.file("solo__crash__.pdf")}, o);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(calls, 1);
        ASSERT_TRUE(results[0].error);
        // rfind with position 0 matches only at the start, so this is a prefix check; the cause
        // given inside the parentheses is left open.
        EXPECT_EQ(results[0].error->rfind("El proceso que convertía este archivo terminó de forma inesperada (", 0), 0u);
    }
}

TEST(Batch, CrashedAndHungWorkersCostOnlyTheirFile) {
    TempDir dir;
    // Three of the seven files cost a worker and only two workers run at a time, so the ordinary
    // files at the end of the list finish only if lost workers are replaced.
    std::vector<std::string> paths{dir.file("uno.pdf"),       dir.file("dos__crash__.pdf"), dir.file("tres.pdf"),
                                   dir.file("cuatro__hang__.pdf"), dir.file("cinco__segv__.pdf"), dir.file("seis.pdf"),
                                   dir.file("siete.pdf")};
    BatchOptions o;
    o.workers = 2;
    // Short, because the hanging file uses up the whole limit. The value also appears in the
    // expected message as "2 s", so the two must change together.
    o.time_limit = std::chrono::seconds(2);
    int progress_calls = 0;
    o.progress = [&](const ProcessedFile&, int, int) { ++progress_calls; };
    auto results = process_batch(paths, o);
    ASSERT_EQ(results.size(), paths.size());
    EXPECT_EQ(progress_calls, int(paths.size()));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto& r = results[i];
        EXPECT_EQ(r.pdf, paths[i]);
        EXPECT_FALSE(r.statement);
        ASSERT_TRUE(r.error);
        if (paths[i].find("__crash__") != std::string::npos || paths[i].find("__segv__") != std::string::npos) {
            EXPECT_NE(r.error->find("terminó de forma inesperada"), std::string::npos) << *r.error;
        } else if (paths[i].find("__hang__") != std::string::npos) {
            EXPECT_EQ(*r.error, "La conversión de este archivo superó el límite de 2 s y se canceló. "
                                "El archivo puede estar dañado.");
        } else {
            // Only files without a marker are converted in this process for comparison; a crash
            // marker would take the test program down.
            EXPECT_EQ(to_json(r), to_json(process_pdf(paths[i])));
        }
    }
}

TEST(Batch, AHostileAnswerCostsOnlyItsFile) {
    // The calling process reads no answer past its size bound and decodes none
    // past its depth: the worker is stopped and its file fails, the batch goes on.
    TempDir dir;
    std::vector<std::string> paths{dir.file("hondo__deep__.pdf"), dir.file("uno.pdf"), dir.file("enorme__huge__.pdf"),
                                   dir.file("basura__garbage__.pdf"), dir.file("dos.pdf")};
    BatchOptions o;
    o.workers = 2;
    // Long enough that the refusal of an answer decides the outcome and not the time limit, which
    // would produce another message.
    o.time_limit = std::chrono::seconds(20);
    auto results = process_batch(paths, o);
    ASSERT_EQ(results.size(), paths.size());
    // In the order of `paths`. An empty text marks an ordinary file, whose result must equal a
    // conversion done here.
    const std::string expected[] = {
        "El proceso que convertía este archivo envió una respuesta anidada a demasiada profundidad y se detuvo. "
        "El archivo puede estar dañado.",
        "",
        "El proceso que convertía este archivo envió una respuesta de más de 64 MiB y se detuvo. "
        "El archivo puede estar dañado.",
        "El proceso que convertía este archivo envió una respuesta que no es MessagePack válido y se detuvo. "
        "El archivo puede estar dañado.",
        "",
    };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(results[i].pdf, paths[i]);
        if (expected[i].empty()) {
            EXPECT_EQ(to_json(results[i]), to_json(process_pdf(paths[i])));
        } else {
            ASSERT_TRUE(results[i].error) << paths[i];
            EXPECT_EQ(*results[i].error, expected[i]);
            EXPECT_FALSE(results[i].statement);
        }
    }
}

TEST(Batch, NoProcessLeavesACoreFile) {
    // Workers hold the PDF's password and may crash on a damaged file.
    TempDir dir;
    BatchOptions o;
    o.always_workers = true;
    // For this marker the worker reports its own limits as the error text, which is how its state
    // becomes visible here.
    auto results = process_batch({dir.file("x__dumpable__.pdf")}, o);
    ASSERT_TRUE(results[0].error);
    EXPECT_EQ(*results[0].error, "core=0/0 dumpable=0");

    // The program's own process: the launcher forbids them first thing.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Done in a forked child because the change applies to the whole process, and an
        // unprivileged process cannot raise a lowered hard limit again. The outcome comes back as
        // the exit status.
        forbid_core_dumps();
        struct rlimit core {};
        ::getrlimit(RLIMIT_CORE, &core);
        ::_exit(core.rlim_cur == 0 && core.rlim_max == 0 && ::prctl(PR_GET_DUMPABLE) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The command line, seen from outside while it waits for the password.
    int in[2];
    // The write end stays open here and nothing is written to it, so the command line blocks on
    // reading the password and remains alive to be inspected.
    ASSERT_EQ(::pipe(in), 0);
    pid_t cli = ::fork();
    ASSERT_GE(cli, 0);
    if (cli == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::close(in[1]);
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
        // The "-" after --password makes the program read the password from standard input, which
        // is the pipe.
        std::string pdf = dir.file("y.pdf");
        ::execl(QUELMORA_BINARY, QUELMORA_BINARY, "--password", "-", pdf.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    // Both limits as /proc shows them (the soft one is often 0 to begin with).
    std::string core_line, soft, hard;
    // Polls for up to 5 seconds (200 times 25 ms). Until the child has executed the program and
    // lowered its limits, /proc still shows the inherited values.
    for (int i = 0; i < 200 && !(soft == "0" && hard == "0"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::ifstream limits("/proc/" + std::to_string(cli) + "/limits");
        for (std::string line; std::getline(limits, line);)
            if (line.starts_with("Max core file size")) core_line = line;
        // Skips the label so that the next two words are the soft and the hard limit. The min
        // covers an empty core_line, when the file could not be read: substr with a start past the
        // end would throw.
        std::istringstream fields(core_line.substr(std::min(core_line.size(), std::string("Max core file size").size())));
        // A line with "0 unlimited bytes" after the label gives soft "0" and hard "unlimited", and
        // the loop goes on until both are "0".
        fields >> soft >> hard;
    }
    ::close(in[1]);
    ::kill(cli, SIGKILL);
    ::waitpid(cli, nullptr, 0);
    EXPECT_EQ(soft, "0") << core_line;
    EXPECT_EQ(hard, "0") << core_line;
}

// A failed result with only the path and an error set, the small valid answer that the decoding
// cases below cut short or extend.
ProcessedFile failure_of(const std::string& pdf) {
    ProcessedFile r;
    r.pdf = pdf;
    r.error = "no se pudo leer";
    return r;
}

TEST(Serialize, DecodingStopsAtItsBounds) {
    // A MessagePack list of n values.
    auto list = [](std::uint32_t n, const std::string& each) {
        // 0xDD opens a MessagePack array with a 32-bit count, which follows with the highest byte
        // first: n = 3,000 becomes 00 00 0B B8.
        std::string out = "\xDD";
        for (int shift = 24; shift >= 0; shift -= 8) out += char((n >> shift) & 0xFF);
        // With an empty `each` the header announces n values and none follow, which is how a tiny
        // message can claim 4 billion.
        if (!each.empty())
            for (std::uint32_t i = 0; i < n; ++i) out += each;
        return out;
    };
    // Each input is meant to meet one bound alone. The six million values, for instance, are 3,000
    // lists of 2,000: only two levels deep and about 6 MB, so depth and the 64 MiB answer limit
    // play no part. [1, 2, 3] is valid MessagePack but not a result.
    struct Case {
        const char* what;
        std::string bytes;
        const char* refusal;
    } cases[] = {
        {"200,000 lists deep", std::string(200'000, '\x91') + '\xC0', "anidada a demasiada profundidad"},
        {"a list announcing 4 billion values", list(0xFFFFFFFF, "") + '\xC0', "que declara un tamaño imposible"},
        {"six million values", list(3'000, list(2'000, "\xC0")), "con demasiados valores"},
        {"not MessagePack", "\xC1", "que no es MessagePack válido"},
        {"cut short", encode_result(failure_of("x.pdf")).substr(0, 5), "que no es MessagePack válido"},
        {"another shape", "\x93\x01\x02\x03", "sin la forma de un resultado"},
    };
    for (const auto& c : cases) {
        try {
            decode_result(c.bytes);
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const MalformedAnswer& e) {
            // The whole text must match. It is a fragment that completes "envió una respuesta
            // ...", as in the messages expected by the hostile answer test above, so a change of
            // wording touches both.
            EXPECT_STREQ(e.what(), c.refusal) << c.what;
        }
    }
    // A result with a member nested right up to the bound still decodes; one more level does not.
    auto nested = [](std::size_t levels) {
        nlohmann::json deep = nullptr;
        // Each pass wraps one more list around the value: 2 levels give [[null]].
        for (std::size_t i = 0; i < levels; ++i) deep = nlohmann::json::array({deep});
        nlohmann::json doc = to_json(failure_of("x.pdf"));
        // The enclosing object is a level too, so MAX_RESULT_DEPTH - 1 lists reach the bound
        // exactly. The extra member does not stop the decoding, and the path still comes out.
        doc["otro"] = deep;
        std::string bytes;
        nlohmann::json::to_msgpack(doc, bytes);
        return bytes;
    };
    EXPECT_EQ(decode_result(nested(MAX_RESULT_DEPTH - 1)).pdf, "x.pdf");
    EXPECT_THROW(decode_result(nested(MAX_RESULT_DEPTH)), MalformedAnswer);
}

TEST(Batch, PathsCrossToWorkersByteForByte) {
    TempDir dir;
    // A Latin-1 "ñ": not valid UTF-8, a perfectly good file name.
    std::vector<std::string> paths{dir.path("estado_a\xF1o.pdf"), dir.path("otro.pdf")};
    // Real statements are written, so these conversions succeed and the path can also be checked
    // inside the statement.
    for (const auto& p : paths) fixtures::write_bbva_cuenta({}, p);
    BatchOptions o;
    o.workers = 2;
    auto results = process_batch(paths, o);
    ASSERT_EQ(results.size(), 2u);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        ASSERT_TRUE(results[i].ok()) << results[i].error.value_or("");
        // The path has gone to the worker and come back within the statement; a repair of the
        // invalid byte on either way would show here.
        EXPECT_EQ(results[i].statement->archivo_origen, paths[i]);
        EXPECT_EQ(to_json(results[i]), to_json(process_pdf(paths[i])));
    }
}

// The process ids of the children of `pid`.
std::set<pid_t> children_of(pid_t pid) {
    std::set<pid_t> out;
    std::error_code ec;
    // The kernel lists children per thread, under the thread that created them, so every task
    // directory is read. If the process is already gone, the error code leaves the loop without
    // entries and the set is empty.
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "children");
        for (pid_t c; in >> c;) out.insert(c);
    }
    return out;
}

TEST(Batch, WorkersEndWithTheirParent) {
    TempDir dir;
    std::vector<std::string> paths{dir.file("uno__hang__.pdf"), dir.file("dos__hang__.pdf")};
    // Orphans come to this process instead of init, so they can be watched and reaped.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // SIGKILL cannot be caught, so the parent has no chance to stop its workers and they must end
    // without its help.
    for (int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        pid_t parent = ::fork();
        ASSERT_GE(parent, 0);
        if (parent == 0) {
            BatchOptions o;
            o.workers = 2;
            // Far longer than the test, so that the time limit cannot be what ends the workers.
            o.time_limit = std::chrono::seconds(600);
            process_batch(paths, o);
            ::_exit(0);
        }
        std::set<pid_t> workers;
        // Waits up to 10 seconds for both workers to appear. Their ids must be collected while the
        // parent lives, since they are found through it.
        for (int i = 0; i < 200 && workers.size() < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            workers = children_of(parent);
        }
        ASSERT_EQ(workers.size(), 2u);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both busy with their file
        ::kill(parent, sig);
        ::waitpid(parent, nullptr, 0);
        std::set<pid_t> alive = workers;
        for (int i = 0; i < 100 && !alive.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // waitpid returns the id only once that worker has ended and, as an adopted child, can
            // be reaped here. For 0 (still running) or -1 (not adopted yet) the id stays in the
            // set and is tried again.
            std::erase_if(alive, [](pid_t w) { return ::waitpid(w, nullptr, WNOHANG) == w; });
        }
        EXPECT_TRUE(alive.empty()) << alive.size() << " worker(s) outlived their parent";
        // Leftovers are removed so that they do not survive into the round with the next signal.
        for (pid_t w : alive) {
            ::kill(w, SIGKILL);
            ::waitpid(w, nullptr, 0);
        }
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(Batch, AKilledWorkerIsBlamedOnMemoryOnlyWhenItRanOut) {
    TempDir dir;
    // The first worker is ended by signal 9 without a shortage of memory, the second by using up
    // its allowance. The kernel's out-of-memory killer also sends signal 9, so the signal alone
    // must not lead to a message about memory.
    std::vector<std::string> paths{dir.file("matado__selfkill__.pdf"), dir.file("glotón__hog__.pdf")};
    BatchOptions o;
    o.workers = 2;
    // A sanitized worker starts at a few hundred MiB of its own.
    o.memory_limit_mib = QUELMORA_ADDRESS_SANITIZER ? 1536 : 384;
    auto results = process_batch(paths, o);
    ASSERT_EQ(results.size(), 2u);
    ASSERT_TRUE(results[0].error);
    EXPECT_NE(results[0].error->find("señal 9"), std::string::npos) << *results[0].error;
    EXPECT_EQ(results[0].error->find("memoria"), std::string::npos) << *results[0].error;
    ASSERT_TRUE(results[1].error);
    EXPECT_NE(results[1].error->find("memoria"), std::string::npos) << *results[1].error;
}

TEST(Batch, EachResultIsHandedOnAsItFinishes) {
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) paths.push_back(dir.file("f" + std::to_string(i) + ".pdf"));
    // One worker and several must both keep the contract between progress and hand-over.
    for (int workers : {1, 3}) {
        std::vector<int> progress_done;
        std::vector<std::size_t> handed;
        BatchOptions o;
        o.workers = workers;
        o.progress = [&](const ProcessedFile&, int done, int) { progress_done.push_back(done); };
        // The consumer gets the index in `paths` along with the result, because results arrive as
        // they finish. For the third one, progress_done already holds 3 entries and handed still
        // 2.
        process_batch_each(paths, o, [&](std::size_t i, ProcessedFile&& r) {
            // Right after its progress call.
            EXPECT_EQ(progress_done.size(), handed.size() + 1);
            EXPECT_EQ(r.pdf, paths[i]);
            handed.push_back(i);
        });
        // The order of arrival is free with several workers; sorted, the list shows that each
        // index came exactly once.
        std::sort(handed.begin(), handed.end());
        EXPECT_EQ(handed, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5})) << workers;
    }
}

TEST(Worker, EndsWhenItsConnectionClosesWhileBusy) {
    // A worker whose batch is gone but not dead (its connection closed) does
    // not go on with its file.
    int sv[2];
    // With close-on-exec the worker keeps only the copies made by dup2, which do not inherit the
    // flag. If it still held sv[0], closing that end here would not close the connection and the
    // worker would never see its end.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(sv[1], STDIN_FILENO);
        ::dup2(sv[1], STDOUT_FILENO);
        // The worker is this test program executed again with the worker flag, so no separate
        // binary is needed.
        std::string exe = fs::read_symlink("/proc/self/exe").string();
        // Taken in the child before exec, so it is the id of the test program, handed over as the
        // worker's parent.
        std::string parent = std::to_string(::getppid());
        ::setenv(WORKER_ENV, "prueba", 1);
        ::setenv(WORKER_PARENT_ENV, parent.c_str(), 1);
        ::execl(exe.c_str(), exe.c_str(), std::string(WORKER_FLAG).c_str(), "prueba", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(sv[1]);
    TempDir dir;
    const std::string task = ipc::frame(encode_task({dir.file("largo__hang__.pdf"), std::nullopt, std::nullopt}));
    ASSERT_EQ(::write(sv[0], task.data(), task.size()), ssize_t(task.size()));
    // Gives the worker time to start and take up the hanging file, so that the close finds it busy
    // and not waiting for a task.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(sv[0]);
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Polled without blocking for up to 5 seconds; a worker that goes on would otherwise hang
        // the test.
        ended = ::waitpid(pid, nullptr, WNOHANG) == pid;
    }
    EXPECT_TRUE(ended);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

TEST(Serialize, TextsCrossByteForByte) {
    ProcessedFile r;
    r.pdf = "/tmp/estado_a\xF1o.pdf";
    // The explicit length of 23 keeps the text whole: without it, construction from the literal
    // would stop at the embedded null.
    r.error = std::string("mal\xFF formado \0 con nulo", 23);
    EXPECT_EQ(decode_result(encode_result(r)), r);
    // The literal is split after \xF1 because "a" is a hex digit and would be read as part of the
    // escape. In the path, "o" is not one and needs no split.
    WorkerTask t{"/tmp/a\xF1o.pdf", "BBVA", "contrase\xF1" "a"};
    WorkerTask back = decode_task(encode_task(t));
    EXPECT_EQ(back.path, t.path);
    EXPECT_EQ(back.banco, t.banco);
    EXPECT_EQ(back.password, t.password);
    EXPECT_THROW(decode_result("\xC1" "basura"), std::exception);
}

TEST(Serialize, ResultCrossesTheProcessBoundaryExactly) {
    Transaction t;
    t.fecha = *make_date(2026, 1, 31);
    t.descripcion = "";
    // The trailing zero is deliberate: the scale of an amount must survive, so 1.50 may not come
    // back as 1.5.
    t.cargo = Decimal::from_string("1.50");
    t.saldo = Decimal::from_string("-0.005");
    t.referencia = "";
    t.tipo = "COMISIÓN";
    t.fecha_liq = *make_date(2026, 2, 1);
    Transaction u;
    u.fecha = *make_date(2025, 12, 31);
    u.descripcion = "ABONO  ñandú";
    u.abono = Decimal::from_string("100");
    Account a;
    a.nombre_producto = "Cuenta";
    a.numero_cuenta = "0123";
    a.moneda = "USD";
    a.es_credito = true;
    a.saldo_anterior = Decimal::from_string("0.00");
    a.movimientos = {t, u};
    a.total_abonos = Decimal::from_string("100.000");
    a.num_cargos = 0;
    Statement s;
    s.banco = "BanBajío";
    s.titular = "";
    s.periodo_fin = *make_date(2026, 2, 28);
    // The default account covers fields that were never set, next to one with most of them filled.
    s.cuentas = {a, Account{}};
    s.archivo_origen = "/tmp/x.pdf";
    ProcessedFile r;
    r.pdf = "/tmp/x.pdf";
    r.statement = s;
    r.validation = ValidationResult{85, "media", {{"Cuenta 0123", false, {"uno", "dos"}}, {"Otra", true, {}}}};

    auto j = to_json(r);
    // Goes through JSON text and back, not just through the object in memory, so numbers and
    // accents must survive printing and parsing.
    auto back = processed_file_from_json(nlohmann::json::parse(j.dump()));
    EXPECT_EQ(to_json(back), j);
    EXPECT_EQ(back, r);
    const auto& m = back.statement->cuentas[0].movimientos;
    // Checks digits and scale: "1.50" is 150 with scale 2, "-0.005" is -5 with scale 3 and
    // "100.000" is 100000 with scale 3.
    EXPECT_TRUE(m[0].cargo->identical(Decimal(150, 2)));
    EXPECT_TRUE(m[0].saldo->identical(Decimal(-5, 3)));
    EXPECT_TRUE(back.statement->cuentas[0].total_abonos->identical(Decimal(100000, 3)));
    // A present but empty text, or a count of 0, must stay distinct from an absent one; the checks
    // below pair each kind with an absent field.
    EXPECT_EQ(m[0].referencia, std::optional<std::string>(""));
    EXPECT_FALSE(m[1].referencia);
    EXPECT_EQ(back.statement->titular, std::optional<std::string>(""));
    EXPECT_FALSE(back.statement->rfc);
    EXPECT_EQ(back.statement->cuentas[0].num_cargos, std::optional<long long>(0));
    EXPECT_FALSE(back.statement->cuentas[0].num_abonos);

    ProcessedFile f;
    f.pdf = "x.pdf";
    f.error = "El PDF está protegido";
    f.encrypted = true;
    EXPECT_EQ(processed_file_from_json(to_json(f)), f);
}

TEST(Ipc, MessagesSurviveSplitReads) {
    std::string stream = ipc::frame("uno") + ipc::frame("") + ipc::frame(std::string(70000, 'x'));
    std::string buf;
    std::vector<std::string> got;
    // The pieces do not line up with the messages. The first holds both short messages and the
    // start of the long one, which needs many more pieces. The inner loop takes out every complete
    // message and leaves the unfinished rest in buf for the next piece.
    for (std::size_t i = 0; i < stream.size(); i += 4093) {
        buf += stream.substr(i, 4093);
        while (auto m = ipc::take_message(buf)) got.push_back(*m);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "uno");
    // An empty message is still a message: it must come out as an empty text and not be taken for
    // "nothing complete yet".
    EXPECT_EQ(got[1], "");
    EXPECT_EQ(got[2].size(), 70000u);
}

TEST(CollectPdfs, SortsFiltersAndDeduplicates) {
    TempDir dir;
    // The extension counts in either case and only at the end of the name. A file called just
    // ".pdf" has no extension by the rules of std::filesystem, and a directory is no PDF whatever
    // its name.
    dir.file("b.pdf");
    dir.file("a.PDF");
    dir.file("notas.pdf.txt");
    dir.file(".pdf");
    dir.file("sub/c.pdf");
    dir.file("sub-x/d.pdf");
    fs::create_directories(dir.root() / "carpeta.pdf");
    auto got = collect_pdfs(dir.root().string());
    std::vector<std::string> rel;
    for (auto& p : got) rel.push_back(fs::relative(p, dir.root()).generic_string());
    // Component by component: "sub/c.pdf" sorts before "sub-x/d.pdf" although '-' < '/'.
    EXPECT_EQ(rel, (std::vector<std::string>{"a.PDF", "b.pdf", "sub/c.pdf", "sub-x/d.pdf"}));
    // A path that does not exist gives an empty list and no exception.
    EXPECT_TRUE(collect_pdfs((dir.root() / "no-existe").string()).empty());
}

}  // namespace
}  // namespace quelmora
