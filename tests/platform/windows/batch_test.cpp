// The batch on Windows: worker processes in job objects, as the program runs them.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/batch.h"
#include "platform/environment.h"
#include "platform/windows/wide.h"
#include "vault/files.h"
#include "windows_faults.h"

namespace quelmora {
namespace {

namespace fs = std::filesystem;

// A scratch folder that lives as long as the object and goes with everything in it, including the
// .pid files that hanging workers write.
class TempDir {
public:
    TempDir() {
        // The process id separates test programs running at once and the counter separates folders
        // within one: process 4120 gets quelmora-win-4120-0, then quelmora-win-4120-1.
        path_ = fs::temp_directory_path() / ("quelmora-win-" + std::to_string(GetCurrentProcessId()) + "-" +
                                             std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // With an error code remove_all does not throw. Windows can refuse to delete a file that a
        // process still holds, and an exception leaving a destructor would end the program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string text() const { return vault::path_text(path_); }
    std::string file(const std::string& name) const { return text() + "\\" + name; }

private:
    fs::path path_;
    static inline int counter_ = 0;
};

const ProcessedFile* find(const std::vector<ProcessedFile>& results, const std::string& path) {
    for (const auto& r : results)
        if (r.pdf == path) return &r;
    return nullptr;
}

// The names choose the faults: convert_with_windows_faults looks for __crash__, __hang__ and
// __exit__ in the path. None of the files exists, so the two plain ones fail as well, but with the
// ordinary error of a missing file.
TEST(WindowsBatch, CrashedHungAndExitedWorkersCostOnlyTheirFile) {
    TempDir dir;
    std::vector<std::string> paths{dir.file("uno.pdf"), dir.file("dos__crash__.pdf"), dir.file("tres__hang__.pdf"),
                                   dir.file("cuatro__exit__.pdf"), dir.file("cinco.pdf")};
    BatchOptions o;
    // Three files cost a worker its life and there are only two workers, so the batch has to
    // replace lost ones to reach the end of the list.
    o.workers = 2;
    // The expected text for the hung file says "3 s"; change both together.
    o.time_limit = std::chrono::seconds(3);
    int progress = 0;
    // Counts one call per file, failed ones included, so five in all.
    o.progress = [&](const ProcessedFile&, int, int) { ++progress; };
    auto results = process_batch(paths, o);
    ASSERT_EQ(results.size(), paths.size());
    EXPECT_EQ(progress, int(paths.size()));
    // index points into paths and results alike: results keep the order of the input, whichever
    // file finishes first.
    struct Expected {
        std::size_t index;
        std::string message;
    };
    const Expected expected[] = {
        {1, "El proceso que convertía este archivo terminó de forma inesperada (excepción 0xC0000005 (acceso a memoria "
            "no válido)). El archivo puede estar dañado."},
        {2, "La conversión de este archivo superó el límite de 3 s y se canceló. El archivo puede estar dañado."},
        {3, "El proceso que convertía este archivo terminó de forma inesperada (código de salida 3). El archivo puede "
            "estar dañado."},
    };
    for (const auto& e : expected) {
        ASSERT_TRUE(results[e.index].error) << paths[e.index];
        EXPECT_EQ(*results[e.index].error, e.message);
    }
    // The others fail as they fail in this process (there is no such file).
    for (std::size_t i : {0u, 4u}) {
        EXPECT_EQ(results[i].pdf, paths[i]);
        EXPECT_EQ(results[i].error, process_pdf(paths[i]).error);
    }
}

TEST(WindowsBatch, AWorkerPastItsMemoryLimitCostsOnlyItsFile) {
    TempDir dir;
    std::vector<std::string> paths{dir.file("glotón__hog__.pdf"), dir.file("uno.pdf")};
    BatchOptions o;
    o.workers = 2;
    // The hog takes blocks of 16 MiB, so it can hold at most 16 of them before this limit stops
    // it. It then aborts, and the message must still name the memory limit as the cause.
    o.memory_limit_mib = 256;
    auto results = process_batch(paths, o);
    ASSERT_EQ(results.size(), 2u);
    ASSERT_TRUE(results[0].error);
    EXPECT_NE(results[0].error->find("tras agotar su límite de memoria de 256 MiB"), std::string::npos)
        << *results[0].error;
    EXPECT_EQ(results[1].error, process_pdf(paths[1]).error);
}

TEST(WindowsBatch, AccentedPathsCrossToWorkersUnchanged) {
    TempDir dir;
    std::vector<std::string> paths{dir.file("Depósito año ñandú.pdf"), dir.file("Crédito €.pdf")};
    // The temporary stream closes at the end of the statement, so each file is complete before a
    // worker opens it.
    for (const auto& p : paths) std::ofstream(vault::to_path(p), std::ios::binary) << "no es un PDF";
    BatchOptions o;
    o.workers = 2;
    // Without worker processes the paths would never leave this one, and the comparison below
    // would prove nothing about how they are passed.
    o.always_workers = true;
    auto results = process_batch(paths, o);
    ASSERT_EQ(results.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i].pdf, paths[i]);
        // The worker opened the file by its name: the failure is the one of
        // reading it, not of a file that is not there.
        EXPECT_EQ(results[i].error, process_pdf(paths[i]).error);
    }
}

// Starts this same program with BATCH_OF_HANGS, which makes main run a batch of two files that
// never finish. It then kills that process and checks that its two workers end as well.
TEST(WindowsBatch, WorkersEndWhenTheirParentIsKilled) {
    TempDir dir;
    const std::wstring exe = platform::own_executable().native();
    // Quotes keep a path with spaces as one argument. main takes this branch only when argc is 3:
    // program, flag and folder.
    std::wstring command = L"\"" + exe + L"\" " + platform::widen(testing::BATCH_OF_HANGS) + L" \"" +
                           platform::widen(dir.text()) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer
    // and not a constant.
    ASSERT_TRUE(CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    // Both workers busy with their file: each says which process it is.
    std::vector<DWORD> workers;
    // Waits at most 300 times 100 ms, about 30 s, and leaves early once both workers have
    // reported.
    for (int i = 0; i < 300 && workers.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Each round starts afresh; otherwise one worker seen in two rounds would count as two.
        workers.clear();
        for (const char* name : {"uno__hang__.pdf.pid", "dos__hang__.pdf.pid"}) {
            std::ifstream in(vault::to_path(dir.file(name)));
            DWORD pid = 0;
            // A file that is absent or still empty yields no number and is tried again in the next
            // round.
            if (in >> pid) workers.push_back(pid);
        }
    }
    ASSERT_EQ(workers.size(), 2u);
    std::vector<HANDLE> handles;
    for (DWORD pid : workers) {
        // Opened while the parent still lives: an open handle keeps referring to this very
        // process, even if its id is reused after it ends. SYNCHRONIZE allows the wait and
        // PROCESS_TERMINATE the clean-up below.
        HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
        ASSERT_NE(h, nullptr) << pid;
        handles.push_back(h);
    }
    // The parent dies without a word, as when the task manager ends it.
    TerminateProcess(pi.hProcess, 1);
    // TerminateProcess only starts the ending, so the workers' 10 s are counted from when the
    // parent is really gone.
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    for (HANDLE h : handles) {
        // A hung worker loops for ever and its 600 s limit was set by the dead parent, so ending
        // within 10 s can only follow from the parent's death.
        const bool ended = WaitForSingleObject(h, 10'000) == WAIT_OBJECT_0;
        EXPECT_TRUE(ended) << "a worker outlived its parent";
        // A survivor is ended here so that it does not outlast the test run.
        if (!ended) TerminateProcess(h, 1);
        CloseHandle(h);
    }
}

}  // namespace
}  // namespace quelmora
