// Per-user folders from the environment.
#include "core/paths.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "core/unicode.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace quelmora {

namespace fs = std::filesystem;

namespace {

// The variable's value as a path, or nothing when it is unset or empty.
bool env_path(const char* name, fs::path& out) {
    const char* v = std::getenv(name);
    if (!v || !*v) return false;
    std::string text(v);
    out = fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
    return true;
}

}  // namespace

fs::path home_folder() {
    fs::path home;
#ifdef _WIN32
    if (env_path("USERPROFILE", home) || env_path("HOME", home)) return home;
#else
    if (env_path("HOME", home)) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
#endif
    return {};
}

fs::path appdata_quelmora() {
    fs::path folder;
    if (!env_path("QUELMORA_DATA", folder)) {
        fs::path base;
        if (!env_path("APPDATA", base)) base = home_folder();
        folder = base / "Quelmora";
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

std::string clave_de_ruta(const fs::path& p) {
#ifdef _WIN32
    return unicode::lower(p.string());
#else
    return p.native();
#endif
}

}  // namespace quelmora
