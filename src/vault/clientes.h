// Client catalogue of a vault: account number -> client name, kept as a readable
// JSON file in the vault root that the user may also edit by hand.
#pragma once
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quelmora::vault {

// Account key: ASCII letters and digits only, upper case ("ab-12" -> "AB12").
std::string normalizar_cuenta(std::string_view cuenta);

// Canonical client name: no accents or punctuation, company-form abbreviations joined
// ("Servicios Ópticos, S.A. de C.V." -> "SERVICIOS OPTICOS SA DE CV"); blank gives "".
std::string normalizar_cliente(std::string_view nombre);

// Plain view of a catalogue: account key -> client name.
using MapaClientes = std::map<std::string, std::string>;

class CatalogoClientes {
public:
    static constexpr const char* ARCHIVO = "_clientes.json";
    static constexpr int VERSION = 1;

    // Reads the catalogue of the vault at `root`; a missing or malformed file gives an
    // empty catalogue.
    static CatalogoClientes cargar(const std::filesystem::path& root);

    // Writes the catalogue when it has unsaved changes. Throws FileError when the folder,
    // the temporary file or the rename fails; the catalogue then stays unsaved and the
    // previous file is left as it was. A file that could not be read as a catalogue is
    // first kept beside it as "_clientes.ilegible-YYYYMMDD-HHMMSS.json".
    void guardar();

    std::optional<std::string> cliente(std::string_view cuenta) const;
    // Sets the client of an account; false (nothing changes) for an empty key or name.
    bool definir(std::string_view cuenta, std::string_view cliente, std::optional<std::string> banco = std::nullopt);
    void olvidar(std::string_view cuenta);
    MapaClientes como_mapa() const;

    bool contiene(std::string_view cuenta) const { return cliente(cuenta).has_value(); }
    std::size_t size() const { return cuentas_.size(); }
    const std::filesystem::path& root() const { return root_; }
    bool dirty() const { return dirty_; }

    // The file's exact text for the current content.
    std::string serializar() const;

private:
    CatalogoClientes(std::filesystem::path root, nlohmann::json cuentas);
    std::filesystem::path ruta() const;

    std::filesystem::path root_;
    nlohmann::json cuentas_;  // always an object
    bool dirty_ = false;
};

}  // namespace quelmora::vault
