// The system around the program, on Windows: wide environment, the shell's
// known folders.
#include "platform/environment.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

#include "platform/windows/wide.h"

// MinGW-w64's headers lack it although kernel32 has it (Windows 10 1607 and later).
extern "C" HRESULT WINAPI SetThreadDescription(HANDLE thread, PCWSTR description);

namespace quelmora::platform {

namespace fs = std::filesystem;

namespace {

// Asks for the size first, which counts the terminating null, then reads the value, whose count
// does not: "C:\A" gives 5, then 4, and the resize drops the null. A variable set to nothing
// counts as unset.
std::optional<std::wstring> wide_variable(const wchar_t* name) {
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring v(n, L'\0');
    n = GetEnvironmentVariableW(name, v.data(), n);
    v.resize(n);
    if (v.empty()) return std::nullopt;
    return v;
}

fs::path known_folder(REFKNOWNFOLDERID id) {
    PWSTR p = nullptr;
    fs::path out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &p)) && p) out = fs::path(p);
    // The buffer is freed whether or not the call succeeded; a null pointer is accepted.
    CoTaskMemFree(p);
    return out;
}

}  // namespace

std::optional<std::string> environment_variable(const char* name) {
    auto v = wide_variable(widen(name).c_str());
    if (!v) return std::nullopt;
    return narrow(*v);
}

// The environment wins over the shell, so a caller can redirect the folder by setting USERPROFILE.
// The result is empty if the last source fails too.
fs::path home_folder() {
    if (auto v = wide_variable(L"USERPROFILE")) return fs::path(*v);
    if (auto v = wide_variable(L"HOME")) return fs::path(*v);
    return known_folder(FOLDERID_Profile);
}

fs::path application_data_folder() {
    if (auto v = wide_variable(L"APPDATA")) return fs::path(*v);
    fs::path roaming = known_folder(FOLDERID_RoamingAppData);
    return roaming.empty() ? home_folder() : roaming;
}

fs::path downloads_folder() {
    fs::path downloads = known_folder(FOLDERID_Downloads);
    // With an error code, is_directory reports an unreachable path as false instead of throwing,
    // and the next candidate is tried. The last one, the home folder, is returned unchecked.
    std::error_code ec;
    if (!downloads.empty() && fs::is_directory(downloads, ec)) return downloads;
    fs::path home = home_folder();
    downloads = home / L"Downloads";
    if (fs::is_directory(downloads, ec)) return downloads;
    return home;
}

fs::path default_vault_root() { return fs::path(L"C:/Quelmora/Estados de Cuenta"); }

fs::path system_folder() {
    if (auto v = wide_variable(L"SystemRoot")) return fs::path(*v);
    return fs::path(L"C:\\Windows");
}

bool names_ignore_case() { return true; }

bool display_available() { return true; }

fs::path own_executable() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        // A path that does not fit is cut and the result equals the buffer's size, so only a
        // smaller count is a whole path. The buffer doubles until then: 260, 520, 1040. An empty
        // path means the call failed.
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            return fs::path(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

unsigned long process_id() { return GetCurrentProcessId(); }

void name_this_thread(std::string_view name) { SetThreadDescription(GetCurrentThread(), widen(name).c_str()); }

}  // namespace quelmora::platform
