// The vault's durable file operations: the part shared by every system. The system
// calls live in src/platform/posix/files.cpp and src/platform/windows/files.cpp.
#include "vault/files.h"

#include <cerrno>
#include <chrono>

#include "core/system_errors.h"
#include "platform/files_detail.h"

namespace quelmora::vault {

namespace fs = std::filesystem;

namespace {

// A younger temporary may belong to another run that is still writing it, so age is what separates
// leftovers from work in progress.
constexpr auto EDAD_TEMPORAL = std::chrono::hours(1);

// The mark must have the exact length and hold only ASCII letters and digits, which keeps similar
// user file names from being deleted.
bool marca_unica(std::string_view s) {
    if (s.size() != detail::LARGO_MARCA) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

// The names of the temporary files: ".quelmora-XXXXXX.tmp" and "<name>.tmp-XXXXXX".
bool nombre_temporal(std::string_view n) {
    using detail::LARGO_MARCA, detail::TEMPORAL_COPIA, detail::TEMPORAL_COPIA_FIN, detail::TEMPORAL_REEMPLAZO;
    if (n.starts_with(TEMPORAL_COPIA) && n.ends_with(TEMPORAL_COPIA_FIN) &&
        n.size() == TEMPORAL_COPIA.size() + LARGO_MARCA + TEMPORAL_COPIA_FIN.size())
        return marca_unica(n.substr(TEMPORAL_COPIA.size(), LARGO_MARCA));
    // k is the length of the name before the marker. "a.tmp-Ab12Cd" has 12 characters, less 6 and
    // 5, so k is 1; a bare ".tmp-Ab12Cd" gives 0 and is refused. The size test also keeps the
    // unsigned subtraction from wrapping.
    const std::size_t k = n.size() >= LARGO_MARCA + TEMPORAL_REEMPLAZO.size() ? n.size() - LARGO_MARCA - TEMPORAL_REEMPLAZO.size() : 0;
    return k > 0 && n.substr(k, TEMPORAL_REEMPLAZO.size()) == TEMPORAL_REEMPLAZO && marca_unica(n.substr(n.size() - LARGO_MARCA));
}

}  // namespace

namespace detail {

// Never returns. An existing destination gets its own exception type, which lets
// conservar_si_ilegible try another name while other failures pass through.
void fail(const std::string& what, const fs::path& p, const std::error_code& ec) {
    const bool ocupado = ec == std::errc::file_exists;
    std::string msg = what + " '" + path_text(p) + "': " + (ocupado ? describe_errno(EEXIST) : describe_system_error(ec));
    if (ocupado) throw DestinoOcupado(msg);
    throw FileError(msg);
}

}  // namespace detail

void remove_stale_temporaries(const std::filesystem::path& folder) {
    for (const auto& archivo : detail::archivos_en(folder, nombre_temporal)) {
        // A file exactly one hour old still stays.
        if (archivo.edad <= EDAD_TEMPORAL) continue;
        try {
            remove_file(folder / to_path(archivo.nombre));
        } catch (const FileError&) {
            // Left for a later run.
        }
    }
}

std::string describe_errno(int err) {
    if (err == EEXIST) return "ya existe un archivo con ese nombre; no se sobrescribió";
    return describe_system_error(err);
}

void create_folders(const std::filesystem::path& folder) {
    if (std::error_code ec = detail::create_folders(folder)) detail::fail("No se pudo crear la carpeta", folder, ec);
}

}  // namespace quelmora::vault
