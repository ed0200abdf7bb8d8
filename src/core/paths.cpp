// Per-user folders from the environment.
#include "core/paths.h"

#include <string>
#include <system_error>

#include "core/unicode.h"
#include "platform/environment.h"

namespace quelmora {

namespace fs = std::filesystem;

fs::path home_folder() { return platform::home_folder(); }

fs::path appdata_quelmora() {
    fs::path folder;
    if (auto v = platform::environment_variable("QUELMORA_DATA"))
        folder = fs::path(std::u8string(reinterpret_cast<const char8_t*>(v->data()), v->size()));
    else
        folder = platform::application_data_folder() / "Quelmora";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

std::string clave_de_ruta(const fs::path& p) {
    const auto u = p.u8string();
    std::string text(reinterpret_cast<const char*>(u.data()), u.size());
    return platform::names_ignore_case() ? unicode::lower(text) : text;
}

}  // namespace quelmora
