// The console on Windows: the wide command line, the UTF-8 code page, a
// console's echo.
#include "platform/console.h"

#include <windows.h>
#include <shellapi.h>

#include <iostream>

#include "platform/windows/wide.h"

namespace quelmora::platform {
namespace {

// The console's input mode while a password is typed, put back by the handler
// of Ctrl-C or of the console closing.
HANDLE g_input = nullptr;
DWORD g_saved_mode = 0;
volatile LONG g_echo_off = 0;

BOOL WINAPI restore_echo(DWORD) {
    if (InterlockedExchange(&g_echo_off, 0)) SetConsoleMode(g_input, g_saved_mode);
    return FALSE;  // the default handler ends the program as it would have
}

}  // namespace

std::vector<std::string> arguments(int, char**) {
    std::vector<std::string> out;
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return out;
    for (int i = 1; i < n; ++i) out.push_back(narrow(wide[i]));
    LocalFree(wide);
    return out;
}

void prepare_console() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
}

void leave_own_console() {
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

bool input_is_terminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::optional<std::string> read_line_without_echo(std::string_view prompt) {
    g_input = GetStdHandle(STD_INPUT_HANDLE);
    if (!GetConsoleMode(g_input, &g_saved_mode)) return std::nullopt;
    SetConsoleCtrlHandler(restore_echo, TRUE);
    InterlockedExchange(&g_echo_off, 1);
    SetConsoleMode(g_input, (g_saved_mode & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    std::cerr << prompt << std::flush;
    std::wstring line;
    bool ended = false;
    for (;;) {
        wchar_t buf[256];
        DWORD got = 0;
        if (!ReadConsoleW(g_input, buf, DWORD(std::size(buf)), &got, nullptr) || got == 0) {
            ended = line.empty();
            break;
        }
        line.append(buf, got);
        if (auto nl = line.find(L'\n'); nl != std::wstring::npos) {
            line.resize(nl);
            break;
        }
    }
    if (InterlockedExchange(&g_echo_off, 0)) SetConsoleMode(g_input, g_saved_mode);
    SetConsoleCtrlHandler(restore_echo, FALSE);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (ended) return std::nullopt;
    return narrow(line);
}

}  // namespace quelmora::platform
