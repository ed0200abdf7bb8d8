// The system around the program, on POSIX.
#include "platform/environment.h"

#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace quelmora::platform {

namespace fs = std::filesystem;

namespace {

// Answers questions about the process's surroundings from environment variables, falling back on
// the account, the file system or fixed values. Variables are read through one function that
// treats an empty value as unset, so an empty HOME leads to the account's folder. The data,
// Downloads and vault folders in turn fall back on or start from the home folder.
fs::path utf8_path(const std::string& text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace

std::optional<std::string> environment_variable(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

fs::path home_folder() {
    if (auto home = environment_variable("HOME")) return utf8_path(*home);
    // getpwuid points into storage that a later call may overwrite, so the folder is copied into a
    // path at once.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
    return {};
}

fs::path application_data_folder() {
    if (auto v = environment_variable("APPDATA")) return utf8_path(*v);
    return home_folder();
}

fs::path downloads_folder() {
    fs::path home;
    if (auto profile = environment_variable("USERPROFILE")) home = utf8_path(*profile);
    else home = home_folder();
    std::error_code ec;
    fs::path downloads = home / "Downloads";
    // With the error code, a folder that is missing or cannot be examined counts as absent instead
    // of throwing.
    if (fs::is_directory(downloads, ec)) return downloads;
    return home;
}

fs::path default_vault_root() {
    // "C:/..." would be a relative folder named "C:" here; the home folder stands in for the drive.
    return home_folder() / "Quelmora" / utf8_path("Estados de Cuenta");
}

fs::path system_folder() {
    if (auto v = environment_variable("SystemRoot")) return utf8_path(*v);
    return fs::path("C:\\Windows");
}

bool names_ignore_case() { return false; }

bool display_available() {
#ifdef __linux__
    return environment_variable("QT_QPA_PLATFORM") || environment_variable("DISPLAY") ||
           environment_variable("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

fs::path own_executable() {
    // Where /proc/self/exe cannot be read, the error code turns the failure into an empty path.
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

void name_this_thread(std::string_view name) {
#ifdef __linux__
    // Linux allows 15 bytes.
    std::string cut(name.substr(0, 15));
    ::pthread_setname_np(::pthread_self(), cut.c_str());
#else
    (void)name;
#endif
}

}  // namespace quelmora::platform
