// Client catalogue: normalising rules, reading, lookups and crash-safe saving.
#include "vault/clientes.h"

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "core/regex.h"
#include "core/unicode.h"
#include "vault/files.h"
#include "vault/stamp.h"

namespace quelmora::vault {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Company-form abbreviations, joined in this order.
const std::array<std::pair<Regex, const char*>, 10>& abreviaturas() {
    // Longer forms come before the shorter ones they contain: were "S A" joined first, "S A P I"
    // would turn into "SA P I" and the SAPI rule could no longer match. The list is static, so the
    // expressions are compiled once, on first use.
    static const std::array<std::pair<Regex, const char*>, 10> reglas{{
        {Regex(R"(\bS\s+DE\s+P\s*R\b)"), "SPR"},
        {Regex(R"(\bS\s+A\s+P\s+I\b)"), "SAPI"},
        {Regex(R"(\bS\s+A\s+S\b)"), "SAS"},
        {Regex(R"(\bS\s+A\b)"), "SA"},
        {Regex(R"(\bC\s+V\b)"), "CV"},
        {Regex(R"(\bR\s+L\b)"), "RL"},
        {Regex(R"(\bS\s+C\b)"), "SC"},
        {Regex(R"(\bA\s+C\b)"), "AC"},
        {Regex(R"(\bS\s+P\s+R\b)"), "SPR"},
        {Regex(R"(\bC\s+P\s+A\b)"), "CPA"},
    }};
    return reglas;
}

// The file's bytes; nothing for a missing file, a folder or any read failure.
std::optional<std::string> leer_archivo(const fs::path& p) {
    std::error_code ec;
    // A symbolic link to a regular file passes, because the check follows links. Folders, pipes
    // and devices are turned away before the open, which on a pipe could block.
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    try {
        std::ifstream in(p, std::ios::binary);
        if (!in) return std::nullopt;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The "cuentas" object of a catalogue text, or nothing when the text is not a catalogue.
std::optional<json> cuentas_de(const std::string& bytes) {
    // With exceptions switched off, malformed text comes back as a discarded value, so hand-edited
    // files need no try block here.
    json doc = json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    auto it = doc.find("cuentas");
    if (it == doc.end() || !it->is_object()) return std::nullopt;
    return std::move(*it);
}

std::optional<std::string> texto_no_vacio(const json& v) {
    if (v.is_string() && !v.get_ref<const std::string&>().empty()) return v.get<std::string>();
    return std::nullopt;
}

// An entry may be an object with a "cliente" field or simply the name as a string. Anything else,
// or an empty name, counts as no client.
std::optional<std::string> cliente_de_entrada(const json& entrada) {
    if (entrada.is_object()) {
        auto it = entrada.find("cliente");
        return it == entrada.end() ? std::nullopt : texto_no_vacio(*it);
    }
    return texto_no_vacio(entrada);
}

// A file at `archivo` that is not a readable catalogue is kept under a dated name
// before it is replaced, so that a hand edit gone wrong is never silently lost.
void conservar_si_ilegible(const fs::path& archivo) {
    std::error_code ec;
    if (!something_at(archivo) || fs::is_directory(archivo, ec)) return;
    // A file that exists but cannot be read takes the same path as one with bad JSON: both are
    // kept before being replaced.
    auto bytes = leer_archivo(archivo);
    if (bytes && cuentas_de(*bytes)) return;
    std::string fecha = fecha_hora_local();
    // Picks the digits at fixed positions, skipping the single separators at offsets 4, 7, 10, 13
    // and 16, so the stamp holds no character that a file name might refuse. A change to the
    // layout of fecha_hora_local must be matched here.
    std::string sello = fecha.substr(0, 4) + fecha.substr(5, 2) + fecha.substr(8, 2) + "-" + fecha.substr(11, 2) +
                        fecha.substr(14, 2) + fecha.substr(17, 2);
    for (int n = 1;; ++n) {
        std::string nombre = "_clientes.ilegible-" + sello + (n > 1 ? "-" + std::to_string(n) : "") + ".json";
        try {
            keep_copy(archivo, archivo.parent_path() / to_path(nombre));
            return;
        } catch (const DestinoOcupado&) {
            // A taken name moves on to "-2", "-3" and so on up to "-100", after which the
            // exception leaves the function. Any other failure leaves at once, and in both cases
            // guardar stops before it replaces the file.
            if (n >= 100) throw;
        }
    }
}

}  // namespace

// Works byte by byte, so the bytes of accented letters are dropped rather than converted. Text
// without ASCII letters or digits gives "", which definir refuses as a key.
std::string normalizar_cuenta(std::string_view cuenta) {
    std::string out;
    for (char c : cuenta) {
        if (c >= 'a' && c <= 'z') out.push_back(char(c - 'a' + 'A'));
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
    }
    return out;
}

std::string normalizar_cliente(std::string_view nombre) {
    // Upper-casing again after the decomposition catches unfolded ligatures ("ﬁ" -> "FI").
    std::string s = unicode::upper(unicode::strip_accents(unicode::upper(nombre)));
    // Dots and commas become spaces instead of vanishing, because the rules expect separated
    // letters: "S.A. DE C.V." becomes "S A DE C V" once spaces are collapsed, then "SA DE C V",
    // then "SA DE CV".
    for (char& c : s)
        if (c == '.' || c == ',') c = ' ';
    s = unicode::collapse_ws(s);
    if (s.empty()) return "";
    for (const auto& [regla, unida] : abreviaturas()) s = regla.replace_all(s, unida);
    return unicode::collapse_ws(s);
}

CatalogoClientes::CatalogoClientes(fs::path root, json cuentas)
    : root_(std::move(root)), cuentas_(std::move(cuentas)) {}

fs::path CatalogoClientes::ruta() const { return root_ / ARCHIVO; }

// An unreadable file yields an empty catalogue that is not dirty, so loading alone never leads to
// a write over it.
CatalogoClientes CatalogoClientes::cargar(const fs::path& root) {
    auto bytes = leer_archivo(root / ARCHIVO);
    std::optional<json> cuentas = bytes ? cuentas_de(*bytes) : std::nullopt;
    return CatalogoClientes(root, cuentas ? std::move(*cuentas) : json::object());
}

std::string CatalogoClientes::serializar() const {
    json doc = json::object();
    doc["cuentas"] = cuentas_;
    doc["version"] = VERSION;
    // The replace handler substitutes invalid UTF-8 in a name, where the default would throw and
    // block the save.
    std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace);
#ifdef _WIN32
    std::string crlf;
    for (char c : text) crlf += (c == '\n') ? std::string("\r\n") : std::string(1, c);
    text = std::move(crlf);
#endif
    return text;
}

// The order matters: the folder must exist first, an unreadable file is set aside before the new
// text takes its place, and the dirty mark is cleared last, so a throw at any step leaves the
// changes pending for another call.
void CatalogoClientes::guardar() {
    if (!dirty_) return;
    create_folders(root_);
    remove_stale_temporaries(root_);
    conservar_si_ilegible(ruta());
    replace_file_atomic(ruta(), serializar());
    dirty_ = false;
}

// The account is normalised before the search, so "ab-12" and "AB12" find the same entry. An entry
// without a usable name gives nothing, just like a missing account.
std::optional<std::string> CatalogoClientes::cliente(std::string_view cuenta) const {
    auto it = cuentas_.find(normalizar_cuenta(cuenta));
    if (it == cuentas_.end()) return std::nullopt;
    return cliente_de_entrada(*it);
}

bool CatalogoClientes::definir(std::string_view cuenta, std::string_view cliente, std::optional<std::string> banco) {
    std::string clave = normalizar_cuenta(cuenta);
    // Only the outer blanks go; the name is stored as typed, not in the form normalizar_cliente
    // gives.
    std::string nombre = unicode::trim(cliente);
    if (clave.empty() || nombre.empty()) return false;
    std::string banco_final = banco.value_or("");
    // An absent or empty bank keeps the one already stored, so renaming a client does not erase
    // it.
    if (banco_final.empty()) {
        auto it = cuentas_.find(clave);
        if (it != cuentas_.end() && it->is_object() && it->contains("banco") && it->at("banco").is_string())
            banco_final = it->at("banco").get<std::string>();
    }
    // The whole entry is replaced, which also turns a plain string entry into an object and drops
    // any extra fields.
    cuentas_[clave] = json{{"cliente", nombre}, {"banco", banco_final}, {"actualizado", fecha_hora_local()}};
    dirty_ = true;
    return true;
}

void CatalogoClientes::olvidar(std::string_view cuenta) {
    // Forgetting an unknown account leaves the catalogue clean, so guardar has nothing to write.
    if (cuentas_.erase(normalizar_cuenta(cuenta)) > 0) dirty_ = true;
}

// Entries without a usable name are left out, so the map can be smaller than size().
MapaClientes CatalogoClientes::como_mapa() const {
    MapaClientes mapa;
    for (auto it = cuentas_.begin(); it != cuentas_.end(); ++it)
        if (auto nombre = cliente(it.key())) mapa.emplace(it.key(), *nombre);
    return mapa;
}

}  // namespace quelmora::vault
