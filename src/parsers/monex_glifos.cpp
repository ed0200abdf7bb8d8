// Glyph table layers of the Monex recovery and the learned-rows file.
#include "parsers/monex_glifos.h"

#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/paths.h"
#include "core/unicode.h"
#include "platform/environment.h"
#include "vault/files.h"

namespace quelmora::monex {
namespace {

// Builds the glyph table from the built-in rows, an optional file named by the environment and the
// learned file, and adds new rows to the learned file. Both files go through one strict reader
// that accepts a file whole or not at all. Rows are inserted with emplace, so the order of the
// layers decides which character a hash keeps.
constexpr const char* kVariableGlifos = "QUELMORA_GLIFOS";
constexpr const char* kArchivoAprendidos = "glifos_aprendidos.json";

// The path alone is the key, so a second fault in the same file stays silent for the rest of the
// process, even with another reason. The lock covers the set and the write.
void reporta_una_vez(const std::filesystem::path& archivo, const std::string& motivo) {
    static std::mutex guarda;
    static std::set<std::string> reportados;
    std::lock_guard<std::mutex> lock(guarda);
    if (!reportados.insert(path_text(archivo)).second) return;
    std::cerr << "Tabla de glifos ignorada (" << motivo << "): " << path_text(archivo) << "\n";
}

void agrega_capa(TablaGlifos& tabla, const std::filesystem::path& archivo) {
    std::map<std::string, std::string> filas;
    if (!lee_archivo_glifos(archivo, filas)) return;
    for (const auto& [hash, caracter] : filas) tabla.agrega(hash, caracter);
}

}  // namespace

const std::map<std::string, std::string>& GLIFOS() {
    static const std::map<std::string, std::string> filas = {
        {"c69da1508a27507c", " "}, {"459e97d567f4294f", "$"}, {"b473aaeac9f350d5", "-"},
        {"038738de011e2ea2", "0"}, {"eca0bde57c8dfddd", "A"}, {"468e5673ca900da4", "|"},
        {"e113198aabf809ef", "É"}, {"75700395e229ca8d", "ú"},
    };
    return filas;
}

// The pointer refers into this table: later calls to agrega leave it valid, but it dies with the
// table.
const std::string* TablaGlifos::busca(std::string_view hash) const {
    auto it = filas_.find(std::string(hash));
    return it == filas_.end() ? nullptr : &it->second;
}

void TablaGlifos::agrega(const std::string& hash, const std::string& caracter) { filas_.emplace(hash, caracter); }

bool es_hash_glifo(std::string_view texto) {
    if (texto.size() != 16) return false;
    for (char c : texto)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool lee_archivo_glifos(const std::filesystem::path& archivo, std::map<std::string, std::string>& filas) {
    std::error_code ec;
    if (!std::filesystem::exists(archivo, ec)) return true;
    std::ifstream in(archivo, std::ios::binary);
    if (!in) {
        reporta_una_vez(archivo, "no se puede leer");
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    nlohmann::json json = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        reporta_una_vez(archivo, "no es un objeto JSON");
        return false;
    }
    std::map<std::string, std::string> leidas;
    for (const auto& [clave, valor] : json.items()) {
        // The type test must come before get_ref, which throws on a value that is not a string.
        if (!es_hash_glifo(clave) || !valor.is_string() ||
            unicode::length(valor.get_ref<const std::string&>()) != 1) {
            reporta_una_vez(archivo, "fila no válida \"" + clave + "\"");
            return false;
        }
        leidas.emplace(clave, valor.get<std::string>());
    }
    // Assigned only after every row has passed, so a bad row leaves the caller's map as it was.
    filas = std::move(leidas);
    return true;
}

TablaGlifos tabla_glifos() {
    TablaGlifos tabla;
    // Built-in rows go in first; a file row for "038738de011e2ea2" therefore cannot change its
    // "0".
    for (const auto& [hash, caracter] : GLIFOS()) tabla.agrega(hash, caracter);
    if (auto archivo = platform::environment_variable(kVariableGlifos)) agrega_capa(tabla, to_path(*archivo));
    agrega_capa(tabla, archivo_aprendidos());
    return tabla;
}

std::filesystem::path archivo_aprendidos() { return appdata_quelmora() / kArchivoAprendidos; }

std::size_t aprende_glifos(const std::map<std::string, std::string>& filas) {
    namespace fs = std::filesystem;
    const fs::path archivo = archivo_aprendidos();
    std::map<std::string, std::string> todas;
    // Stopping here matters because the file is rewritten whole below: going on with an empty map
    // would drop its rows.
    if (!lee_archivo_glifos(archivo, todas)) return 0;
    std::size_t nuevas = 0;
    for (const auto& [hash, caracter] : filas) {
        if (!es_hash_glifo(hash) || unicode::length(caracter) != 1) continue;
        // Counts only hashes new to the learned file: with three rows there and two offered, one
        // of them known, four are written and 1 is returned.
        if (todas.emplace(hash, caracter).second) ++nuevas;
    }
    if (nuevas == 0) return 0;
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [hash, caracter] : todas) json[hash] = caracter;
    try {
        vault::replace_file_atomic(archivo, json.dump(1) + "\n");
    } catch (const vault::FileError&) {
        return 0;
    }
    return nuevas;
}

}  // namespace quelmora::monex
