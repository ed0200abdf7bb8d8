// Paths as UTF-8 text, and the per-user folders from the environment.
#include "core/paths.h"

#include <string>
#include <system_error>

#include "core/unicode.h"
#include "platform/environment.h"

namespace quelmora {

namespace fs = std::filesystem;

fs::path to_path(std::string_view utf8) {
    // The char8_t string makes the path constructor read the bytes as UTF-8 instead of the
    // system's narrow encoding.
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// make_preferred changes the path it is called on, so it works on a temporary copy and the
// caller's path keeps its separators.
std::string path_text(const fs::path& p) { return path_text_as_written(fs::path(p).make_preferred()); }

std::string path_text_as_written(const fs::path& p) {
    const auto u = p.u8string();
    return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

std::string generic_path_text(const fs::path& p) {
    const auto u = p.generic_u8string();
    return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

fs::path home_folder() { return platform::home_folder(); }

fs::path appdata_quelmora() {
    fs::path folder;
    if (auto v = platform::environment_variable("QUELMORA_DATA"))
        folder = to_path(*v);
    else
        folder = platform::application_data_folder() / "Quelmora";
    std::error_code ec;
    // With an error code this call does not throw, and the folder is returned whether or not it
    // could be created.
    fs::create_directories(folder, ec);
    return folder;
}

// The result is a key for comparing, not a path to open or show, since its letter case may have
// been changed.
std::string clave_de_ruta(const fs::path& p) {
    std::string text = path_text_as_written(p);
    return platform::names_ignore_case() ? unicode::lower(text) : text;
}

}  // namespace quelmora
