// Child processes on Windows: CreateProcessW with two anonymous pipes as the
// child's standard input and output, each child in a job object that holds its
// memory limit and ends it when the parent's last handle to the job closes, that
// is when the parent dies in any way. Pipes cannot be waited on, so a thread per
// child reads its output into a mailbox that wait_for_output watches.
#include "platform/process.h"

#include <windows.h>
#include <io.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <thread>

#include "platform/windows/wide.h"

namespace quelmora::platform {

namespace {

// Output waiting to be taken, from every child; one lock and one signal for all,
// so that one wait watches them together.
std::mutex g_mail_mutex;
std::condition_variable g_mail;
// A child's reader stops reading while this much of its output waits.
constexpr std::size_t MAILBOX_LIMIT = std::size_t(4) << 20;
// Exit code given to a child ended by force.
constexpr UINT FORCED_END = 0xC000013A;  // STATUS_CONTROL_C_EXIT, as if interrupted
// Exit code given to a child ended for taking more memory than it may.
constexpr UINT OUT_OF_MEMORY_END = 0xC0000017;  // STATUS_NO_MEMORY
// How often a child's memory is looked at.
constexpr DWORD MEMORY_LOOK_MS = 50;

struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE x) : h(x == INVALID_HANDLE_VALUE ? nullptr : x) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& o) noexcept : h(std::exchange(o.h, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        reset();
        h = std::exchange(o.h, nullptr);
        return *this;
    }
    ~Handle() { reset(); }
    void reset() {
        if (h) CloseHandle(h);
        h = nullptr;
    }
    explicit operator bool() const { return h != nullptr; }
};

// Quotes one argument as CommandLineToArgvW reads it back.
std::wstring quote_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    for (auto it = arg.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != arg.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == arg.end()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        out.push_back(*it);
    }
    out.push_back(L'"');
    return out;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// The parent's environment with the given variables set over it.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& vars) {
    std::vector<std::pair<std::wstring, std::wstring>> set;
    for (const auto& [k, v] : vars) set.emplace_back(widen(k), widen(v));
    std::wstring block;
    if (LPWCH env = GetEnvironmentStringsW()) {
        for (const wchar_t* p = env; *p; p += std::wcslen(p) + 1) {
            std::wstring_view entry(p);
            std::size_t eq = entry.find(L'=', 1);  // "=C:=C:\..." entries start with '='
            std::wstring_view name = entry.substr(0, eq);
            if (std::any_of(set.begin(), set.end(), [&](const auto& kv) { return same_name(kv.first, name); })) continue;
            block.append(entry);
            block.push_back(L'\0');
        }
        FreeEnvironmentStringsW(env);
    }
    for (const auto& [k, v] : set) {
        block += k + L"=" + v;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// Writes all of n bytes to a pipe; false when the reader is gone.
bool write_all(HANDLE h, const char* p, std::size_t n) {
    while (n > 0) {
        DWORD put = 0;
        if (!WriteFile(h, p, DWORD(std::min<std::size_t>(n, 1u << 20)), &put, nullptr)) return false;
        p += put;
        n -= put;
    }
    return true;
}

std::string hex32(DWORD code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(code));
    return buf;
}

// Spanish words for the exception codes a crashed process ends with.
const char* exception_text(DWORD code) {
    switch (code) {
        case 0xC0000005: return "acceso a memoria no válido";
        case 0xC00000FD: return "desbordamiento de la pila";
        case 0xC0000017:
        case 0xC000012D: return "memoria insuficiente";
        case 0xC0000409: return "el programa detectó un daño en su memoria y se detuvo";
        case 0xC0000374: return "memoria dinámica dañada";
        case 0xC000001D:
        case 0xC0000096: return "instrucción no válida";
        case 0xC0000094: return "división entera entre cero";
        case 0xC0000008: return "identificador no válido";
        case 0xC000013A: return "terminado a la fuerza";
        case 0x80000003: return "punto de interrupción";
        default: return nullptr;
    }
}

std::string describe_exit(DWORD code) {
    if (code >= 0xC0000000u || code == 0x80000003u) {
        const char* text = exception_text(code);
        return "excepción " + hex32(code) + (text ? std::string(" (") + text + ")" : std::string());
    }
    return "código de salida " + std::to_string(code);
}

}  // namespace

struct Child::State {
    Handle process, job, to_child, from_child;
    std::size_t memory_limit_mib = 0;
    std::thread reader;
    // The job's memory limit ends the child on Windows itself; Wine keeps no such
    // limit, so the memory is also watched from here and the job ended past it.
    std::thread memory_watch;
    Handle stop_watching;
    std::atomic<bool> memory_exceeded{false};
    // Under g_mail_mutex:
    std::string inbox;
    bool ended = false;        // the reader saw the end of the output
    bool ended_told = false;   // and wait_for_output said so
    bool stop_reading = false;

    void watch_memory() {
        const SIZE_T limit = SIZE_T(memory_limit_mib) << 20;
        while (WaitForSingleObject(stop_watching.h, MEMORY_LOOK_MS) == WAIT_TIMEOUT) {
            PROCESS_MEMORY_COUNTERS counters{};
            counters.cb = sizeof counters;
            if (GetProcessMemoryInfo(process.h, &counters, sizeof counters) && counters.PagefileUsage > limit) {
                memory_exceeded = true;
                TerminateJobObject(job.h, OUT_OF_MEMORY_END);
                return;
            }
        }
    }

    void read_loop() {
        std::vector<char> buf(65536);
        for (;;) {
            {
                std::unique_lock lock(g_mail_mutex);
                g_mail.wait(lock, [&] { return inbox.size() < MAILBOX_LIMIT || stop_reading; });
                if (stop_reading) break;
            }
            DWORD got = 0;
            if (!ReadFile(from_child.h, buf.data(), DWORD(buf.size()), &got, nullptr) || got == 0) break;
            std::lock_guard lock(g_mail_mutex);
            inbox.append(buf.data(), got);
            g_mail.notify_all();
        }
        std::lock_guard lock(g_mail_mutex);
        ended = true;
        g_mail.notify_all();
    }
};

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}

Child::~Child() {
    if (state_->process || state_->reader.joinable()) finish(/*forced=*/true);
}

std::unique_ptr<Child> Child::start(const ChildSpec& spec) {
    if (spec.executable.empty()) return nullptr;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr, to_child = nullptr, from_child = nullptr, child_out = nullptr;
    if (!CreatePipe(&child_in, &to_child, &inherit, 0)) return nullptr;
    Handle child_in_h(child_in), to_child_h(to_child);
    if (!CreatePipe(&from_child, &child_out, &inherit, 0)) return nullptr;
    Handle from_child_h(from_child), child_out_h(child_out);
    // Only the child's ends are inherited.
    SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);

    Handle child_err;
    if (spec.keep_error_output) {
        HANDLE mine = GetStdHandle(STD_ERROR_HANDLE), copy = nullptr;
        if (mine && mine != INVALID_HANDLE_VALUE &&
            DuplicateHandle(GetCurrentProcess(), mine, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
            child_err = Handle(copy);
    }
    if (!child_err)
        child_err = Handle(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                       OPEN_EXISTING, 0, nullptr));
    if (!child_err) return nullptr;

    HANDLE inherited[3] = {child_in, child_out, child_err.h};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> attr_buf(size);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buf.data());
    if (!InitializeProcThreadAttributeList(attrs, 1, 0, &size)) return nullptr;
    const bool listed =
        UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr, nullptr);

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = child_in;
    si.StartupInfo.hStdOutput = child_out;
    si.StartupInfo.hStdError = child_err.h;
    si.lpAttributeList = listed ? attrs : nullptr;

    std::wstring exe = spec.executable.native();
    std::wstring command = quote_argument(exe);
    for (const auto& a : spec.arguments) command += L" " + quote_argument(widen(a));
    std::wstring env = environment_block(spec.environment);

    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) {
        DeleteProcThreadAttributeList(attrs);
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (spec.memory_limit_mib > 0) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limits.ProcessMemoryLimit = SIZE_T(spec.memory_limit_mib) << 20;
    }
    SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    PROCESS_INFORMATION pi{};
    const DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                        (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
    BOOL created = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, flags, env.data(), nullptr,
                                  &si.StartupInfo, &pi);
    DeleteProcThreadAttributeList(attrs);
    if (!created) return nullptr;
    Handle process(pi.hProcess), thread(pi.hThread);
    // In its job before it runs a single instruction; a child outside a job
    // could outlive the parent, so it is not kept.
    if (!AssignProcessToJobObject(job.h, pi.hProcess)) {
        TerminateProcess(pi.hProcess, FORCED_END);
        WaitForSingleObject(pi.hProcess, INFINITE);
        return nullptr;
    }
    ResumeThread(pi.hThread);

    auto state = std::make_unique<State>();
    state->process = std::move(process);
    state->job = std::move(job);
    state->to_child = std::move(to_child_h);
    state->from_child = std::move(from_child_h);
    state->memory_limit_mib = spec.memory_limit_mib;
    State* s = state.get();
    state->reader = std::thread([s] { s->read_loop(); });
    if (spec.memory_limit_mib > 0) {
        state->stop_watching = Handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (state->stop_watching) state->memory_watch = std::thread([s] { s->watch_memory(); });
    }
    return std::make_unique<Child>(std::move(state));
}

bool Child::send(std::string_view bytes) {
    return state_->to_child && write_all(state_->to_child.h, bytes.data(), bytes.size());
}

ChildEnding Child::finish(bool forced) {
    ChildEnding ending;
    State& s = *state_;
    s.to_child.reset();  // a worker whose input closes ends by itself
    if (s.memory_watch.joinable()) {
        SetEvent(s.stop_watching.h);
        s.memory_watch.join();
    }
    if (s.process) {
        if (forced || WaitForSingleObject(s.process.h, 2000) != WAIT_OBJECT_0) {
            TerminateJobObject(s.job.h, FORCED_END);
            TerminateProcess(s.process.h, FORCED_END);
        }
        WaitForSingleObject(s.process.h, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(s.process.h, &code)) ending.how = describe_exit(code);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
        if (s.memory_limit_mib > 0 &&
            QueryInformationJobObject(s.job.h, JobObjectExtendedLimitInformation, &info, sizeof info, nullptr)) {
            // Committed memory is what the job limits; near the limit, it was reached.
            const SIZE_T limit = SIZE_T(s.memory_limit_mib) << 20;
            ending.memory_limit_reached = info.PeakProcessMemoryUsed >= limit - limit / 10;
        }
        if (code == 0xC0000017u || code == 0xC000012Du || s.memory_exceeded)
            ending.memory_limit_reached = s.memory_limit_mib > 0;
        s.process.reset();
    }
    if (s.reader.joinable()) {
        {
            std::lock_guard lock(g_mail_mutex);
            s.stop_reading = true;
            g_mail.notify_all();
        }
        // The child is gone, and with it the pipe's only writer: the read ends.
        s.reader.join();
    }
    s.from_child.reset();
    s.job.reset();
    return ending;
}

std::vector<ChildOutput> wait_for_output(const std::vector<Child*>& children, std::chrono::milliseconds timeout) {
    std::vector<ChildOutput> out;
    std::unique_lock lock(g_mail_mutex);
    auto ready = [&] {
        return std::any_of(children.begin(), children.end(), [](Child* c) {
            const auto& s = c->state();
            return !s.inbox.empty() || (s.ended && !s.ended_told);
        });
    };
    g_mail.wait_for(lock, timeout, ready);
    for (std::size_t k = 0; k < children.size(); ++k) {
        auto& s = children[k]->state();
        if (!s.inbox.empty()) {
            out.push_back({k, std::move(s.inbox), false});
            s.inbox.clear();
        } else if (s.ended && !s.ended_told) {
            s.ended_told = true;
            out.push_back({k, {}, true});
        }
    }
    g_mail.notify_all();  // readers held back by a full mailbox go on
    return out;
}

bool run_and_wait(const std::filesystem::path& program, const std::filesystem::path::string_type& argument) {
    std::wstring exe = program.native();
    std::wstring command = quote_argument(exe) + L" " + argument;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
        return false;
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    return true;
}

struct ParentChannel::State {
    HANDLE in = nullptr;
    HANDLE out = nullptr;
};

ParentChannel::ParentChannel() : state_(std::make_unique<State>()) {
    state_->in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), own = nullptr;
    if (!out || out == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return;
    state_->out = own;
    // Whatever else prints (the C runtime's stdout included) goes to standard error.
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, err);
    std::fflush(stdout);
    _dup2(_fileno(stderr), _fileno(stdout));
}

ParentChannel::~ParentChannel() {
    if (state_->out) CloseHandle(state_->out);
}

bool ParentChannel::ok() const { return state_->out != nullptr; }

bool ParentChannel::read_exact(char* p, std::size_t n) {
    while (n > 0) {
        DWORD got = 0;
        if (!ReadFile(state_->in, p, DWORD(std::min<std::size_t>(n, 1u << 20)), &got, nullptr) || got == 0)
            return false;
        p += got;
        n -= got;
    }
    return true;
}

bool ParentChannel::write_all(const char* p, std::size_t n) { return platform::write_all(state_->out, p, n); }

void end_with_parent(unsigned long parent) {
    // The job object ends this process with its parent; this watcher also covers
    // a parent that started it outside a job, and a parent that closed its end
    // of the channel while this process is busy with a file.
    HANDLE parent_process = parent ? OpenProcess(SYNCHRONIZE, FALSE, DWORD(parent)) : nullptr;
    if (parent && !parent_process) ExitProcess(1);  // already gone
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::thread([parent_process, input] {
        for (;;) {
            if (parent_process && WaitForSingleObject(parent_process, 250) == WAIT_OBJECT_0) ExitProcess(1);
            if (!parent_process) Sleep(250);
            DWORD waiting = 0;
            if (!PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr) && GetLastError() == ERROR_BROKEN_PIPE)
                ExitProcess(0);
        }
    }).detach();
}

void limit_own_memory(std::size_t) {}

void forbid_core_dumps() {
    // No "stopped working" dialog and no error box for a crash or a missing
    // disk; children inherit the mode.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

}  // namespace quelmora::platform
