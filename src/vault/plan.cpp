// Classification plan: folder schemes, client criteria, standard names and collisions.
#include "vault/plan.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "core/unicode.h"
#include "platform/digest.h"
#include "platform/environment.h"
#include "vault/files.h"
#include "vault/nombres.h"

namespace quelmora::vault {

namespace fs = std::filesystem;

namespace {


constexpr int MAX_VERSIONES = 999;
constexpr std::size_t BLOQUE_DIGESTO = 1'048'576;

bool prohibido(char32_t c) {
    return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' || c == '?' ||
           c == '*';
}

// Device names that Windows refuses (or silently swallows) as file or folder names.
bool nombre_reservado(std::string_view nombre) {
    std::string base = unicode::upper(unicode::trim_chars(nombre.substr(0, nombre.find('.')), " "));
    static const std::set<std::string> reservados = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    return reservados.count(base) > 0;
}

bool letra_de_nombre(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return std::u32string_view(U"ÁÉÍÓÚÑáéíóúñ").find(c) != std::u32string_view::npos;
}

std::string texto_periodo(const Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u", int(d.year()), unsigned(d.month()));
    return buf;
}

std::string sin_blancos(const std::optional<std::string>& t) {
    if (!t) return "";
    std::u32string out;
    for (char32_t c : unicode::decode(*t))
        if (!unicode::is_space(c)) out.push_back(c);
    return unicode::encode(out);
}

std::string clave_reserva(const fs::path& p) { return minusculas_nombre(path_text(p)); }

// SHA-256 of a file's bytes as 64 lower-case hexadecimal digits.
std::string sha256(const fs::path& archivo) {
    std::optional<platform::Sha256> digesto;
    try {
        digesto.emplace();
    } catch (const std::runtime_error&) {
        throw FileError("No se pudo calcular SHA-256");
    }
    read_in_blocks(archivo, BLOQUE_DIGESTO, [&](const unsigned char* data, std::size_t n) { digesto->update(data, n); });
    return platform::hex(digesto->finish());
}

// Digests of the files one plan compares, each file read at most once.
class Digestos {
public:
    const std::string& de(const fs::path& archivo) {
        auto it = memo_.find(archivo.native());
        if (it == memo_.end()) it = memo_.emplace(archivo.native(), sha256(archivo)).first;
        return it->second;
    }
    // Whether two files hold the same bytes; sizes first, so that most pairs are never read.
    bool iguales(const fs::path& a, const fs::path& b) {
        std::error_code ea, eb;
        const auto ta = fs::file_size(a, ea), tb = fs::file_size(b, eb);
        if (!ea && !eb && ta != tb) return false;
        return de(a) == de(b);
    }

private:
    std::map<fs::path::string_type, std::string> memo_;
};

struct Resolucion {
    fs::path destino;
    std::string estado;
    std::string detalle;
};

fs::path version(const fs::path& destino, int i) {
    return destino.parent_path() /
           to_path(recortar_archivo(path_text(destino.filename()), " (" + std::to_string(i) + ")"));
}

// Settles a destination against the plan's earlier entries and the files on disk. The
// same content already filed under the name, or under any numbered version of it in
// that folder, is the statement filed before: a duplicate, never filed again.
Resolucion resolver_colision(const fs::path& destino, const fs::path& origen, const std::set<std::string>& reservados,
                             Digestos& digestos) {
    bool reservado = reservados.count(clave_reserva(destino)) > 0;
    bool existe = something_at(destino);
    if (!reservado && !existe) return {destino, NUEVO, ""};
    if (existe) {
        try {
            if (digestos.iguales(destino, origen)) return {destino, DUPLICADO, DETALLE_DUPLICADO};
        } catch (const std::exception& e) {
            return {destino, ERROR_ESTADO, std::string("No se pudo comparar: ") + e.what()};
        }
    }
    std::optional<fs::path> libre;
    for (int i = 2; i <= MAX_VERSIONES; ++i) {
        const fs::path candidato = version(destino, i);
        if (!something_at(candidato)) {
            if (!libre && !reservados.count(clave_reserva(candidato))) libre = candidato;
            continue;
        }
        try {
            if (digestos.iguales(candidato, origen)) return {candidato, DUPLICADO, DETALLE_DUPLICADO};
        } catch (const std::exception&) {
            // A version that cannot be read (a folder, no permission) only holds its name;
            // a source that cannot be read cannot be compared at all.
            try {
                digestos.de(origen);
            } catch (const std::exception& e) {
                return {destino, ERROR_ESTADO, std::string("No se pudo comparar: ") + e.what()};
            }
        }
    }
    if (libre) return {*libre, RENOMBRADO, DETALLE_RENOMBRADO};
    return {destino, ERROR_ESTADO, DETALLE_AGOTADO};
}

// The folder a file lies in, however its path was written ("e.pdf", "./e.pdf",
// "../ACME/e.pdf"): the absolute folder with "." and ".." taken away by name, so that a
// folder reached through a link keeps the name the user sees.
fs::path carpeta_de(const fs::path& archivo) {
    std::error_code ec;
    fs::path absoluto = fs::absolute(archivo, ec);
    if (ec) absoluto = archivo;
    fs::path carpeta = absoluto.parent_path().lexically_normal();
    if (!carpeta.has_filename() && carpeta.has_relative_path()) carpeta = carpeta.parent_path();
    return carpeta;
}

std::string motivo_sin_convertir(const ProcessedFile& r) {
    if (r.scanned) return "PDF escaneado sin capa de texto";
    if (r.error && !r.error->empty()) return *r.error;
    return "No se pudo leer";
}

// The entry of a PDF that could not be converted, with the destination it asks for
// (its own name, cut only when over the file system's limit) and the reason as detail.
PlanEntry entrada_sin_convertir(const ProcessedFile& r, const fs::path& root) {
    PlanEntry e;
    e.origen = to_path(r.pdf);
    e.destino = root / to_path(SIN_CLASIFICAR) / to_path(recortar_archivo(path_text(e.origen.filename())));
    e.estado = SIN_CLASIFICAR_ESTADO;
    e.detalle = motivo_sin_convertir(r);
    return e;
}

const std::vector<std::string>& niveles_de(const std::string& esquema) {
    for (const auto& [nombre, niveles] : ESQUEMAS)
        if (nombre == esquema) return niveles;
    return ESQUEMAS.front().second;
}

std::string valor_nivel(const std::string& nivel, const PlanEntry& e, const std::optional<Date>& fecha) {
    if (nivel == "cliente") return recortar_nombre(sanitizar(e.cliente));
    if (nivel == "banco") return recortar_nombre(sanitizar(e.banco.empty() ? BANCO_DESCONOCIDO : e.banco));
    if (nivel == "anio") return sanitizar(fecha ? std::to_string(int(fecha->year())) : SIN_PERIODO);
    if (nivel == "mes") return sanitizar(fecha ? MESES_ES[unsigned(fecha->month()) - 1] : SIN_PERIODO);
    return recortar_nombre(sanitizar(e.cuenta.empty() ? SIN_CUENTA : e.cuenta));
}

struct Opciones {
    const fs::path& root;
    const std::vector<std::string>& niveles;
    bool renombrar;
    const std::string& modo;
    const std::optional<std::string>& fijo;
    const std::optional<MapaClientes>& catalogo;
};

// The entry of a converted statement with the destination it asks for, before collisions.
PlanEntry entrada_convertida(const ProcessedFile& r, const Opciones& o) {
    const Statement& stmt = *r.statement;
    PlanEntry e;
    e.origen = to_path(r.pdf);
    e.banco = stmt.banco;
    e.cuenta = cuenta_de(stmt);
    auto fecha = fecha_periodo(stmt);
    e.periodo = fecha ? texto_periodo(*fecha) : "";
    std::tie(e.cliente, e.cliente_pendiente) = cliente_de(stmt, o.modo, e.origen, o.fijo, o.catalogo, e.cuenta);
    fs::path carpeta = o.root;
    for (const auto& nivel : o.niveles) carpeta /= to_path(valor_nivel(nivel, e, fecha));
    const std::string nombre = o.renombrar ? nombre_estandar(e.cliente, e.banco, fecha, e.cuenta)
                                           : recortar_archivo(path_text(e.origen.filename()));
    e.destino = carpeta / to_path(nombre);
    return e;
}

// Settles the entry's destination; an unconverted PDF keeps its state "sin clasificar"
// and its reason unless the destination is a duplicate or an error.
void resolver(PlanEntry& e, bool convertido, const std::set<std::string>& reservados, Digestos& digestos) {
    Resolucion res = resolver_colision(*e.destino, e.origen, reservados, digestos);
    e.destino = res.destino;
    if (convertido || res.estado == DUPLICADO || res.estado == ERROR_ESTADO) e.estado = res.estado;
    if (convertido || !res.detalle.empty()) e.detalle = res.detalle;
}

// The earlier entry of the plan whose PDF holds the same bytes and will be filed (or
// already lies in the vault): a second copy given in one batch is filed once.
std::optional<std::size_t> copia_anterior(const PlanEntry& e, const std::vector<PlanEntry>& plan,
                                          std::map<std::uintmax_t, std::vector<std::size_t>>& por_tamano,
                                          Digestos& digestos) {
    std::error_code ec;
    const std::uintmax_t tamano = fs::file_size(e.origen, ec);
    if (ec) return std::nullopt;
    auto& mismos = por_tamano[tamano];
    std::optional<std::size_t> anterior;
    for (std::size_t j : mismos) {
        if (plan[j].estado == ERROR_ESTADO) continue;
        try {
            if (digestos.de(plan[j].origen) == digestos.de(e.origen)) {
                anterior = j;
                break;
            }
        } catch (const std::exception&) {
        }
    }
    mismos.push_back(plan.size());
    return anterior;
}

}  // namespace

const fs::path VAULT_ROOT = platform::default_vault_root();

const std::vector<Esquema> ESQUEMAS = {
    {"Cliente / Año / Mes / Banco", {"cliente", "anio", "mes", "banco"}},
    {"Cliente / Banco / Año / Mes", {"cliente", "banco", "anio", "mes"}},
    {"Cliente / Año / Mes", {"cliente", "anio", "mes"}},
    {"Banco / Cliente / Año / Mes", {"banco", "cliente", "anio", "mes"}},
    {"Cliente / Banco / Cuenta / Año", {"cliente", "banco", "cuenta", "anio"}},
    {"Año / Mes / Cliente / Banco", {"anio", "mes", "cliente", "banco"}},
};
const std::string ESQUEMA_DEFAULT = "Cliente / Año / Mes / Banco";

const std::vector<std::pair<std::string, std::string>> CLIENTE_MODOS = {
    {"Catálogo de cuentas (recomendado)", "catalogo"},
    {"Titular del estado de cuenta", "titular"},
    {"Nombre de la carpeta donde está el PDF", "carpeta"},
    {"Texto fijo para todo el lote", "fijo"},
};
const std::string CLIENTE_MODO_DEFAULT = "catalogo";

std::string sanitizar(std::string_view nombre, std::size_t max_len) {
    // Bytes that are not UTF-8 (a name from a disk in another code page) are kept as
    // they are, each counted as one character.
    std::u32string limpio;
    bool blanco = false;
    for (char32_t c : decodificar_nombre(nombre)) {
        if (prohibido(c) || unicode::is_space(c)) {
            blanco = true;
            continue;
        }
        if (blanco && !limpio.empty()) limpio.push_back(U' ');
        blanco = false;
        limpio.push_back(c);
    }
    const auto recortar = [](std::u32string& u) {
        while (!u.empty() && (u.back() == U' ' || u.back() == U'.')) u.pop_back();
        std::size_t i = 0;
        while (i < u.size() && (u[i] == U' ' || u[i] == U'.')) ++i;
        u.erase(0, i);
    };
    recortar(limpio);
    if (limpio.size() > max_len) {
        limpio.resize(max_len);
        recortar(limpio);
    }
    std::string s = codificar_nombre(limpio);
    if (s.empty()) return SIN_NOMBRE;
    if (nombre_reservado(s)) return "_" + s;
    return s;
}

bool titular_util(const std::optional<std::string>& titular) {
    if (!titular) return false;
    std::string t = unicode::trim(*titular);
    if (unicode::length(t) < 4) return false;
    std::u32string u = unicode::decode(t);
    bool con_letra = false;
    for (char32_t c : u) con_letra = con_letra || letra_de_nombre(c);
    if (!con_letra) return false;
    auto palabras = unicode::split_ws(t);
    if (palabras.size() < 3) return true;
    bool todas_cortas = true;
    std::set<std::string> distintas;
    for (const auto& p : palabras) {
        todas_cortas = todas_cortas && unicode::length(p) <= 2;
        distintas.insert(unicode::upper(p));
    }
    return !todas_cortas && distintas.size() > 2;
}

std::pair<std::string, bool> cliente_de(const Statement& stmt, std::string_view modo, const fs::path& origen,
                                        const std::optional<std::string>& fijo,
                                        const std::optional<MapaClientes>& catalogo, std::string_view cuenta) {
    std::string sugerido = titular_util(stmt.titular) ? normalizar_cliente(*stmt.titular) : SIN_CLIENTE;
    if (modo == "fijo") return {sanitizar(fijo && !fijo->empty() ? *fijo : SIN_CLIENTE), false};
    if (modo == "carpeta") {
        std::string carpeta = path_text(carpeta_de(origen).filename());
        return {sanitizar(carpeta.empty() ? SIN_CLIENTE : carpeta), false};
    }
    if (modo == "catalogo") {
        std::string clave = normalizar_cuenta(cuenta);
        if (catalogo && !clave.empty()) {
            auto it = catalogo->find(clave);
            if (it != catalogo->end() && !it->second.empty()) return {sanitizar(it->second), false};
        }
        return {sanitizar(sugerido), true};
    }
    return {sanitizar(sugerido), false};
}

std::string nombre_estandar(std::string_view cliente, std::string_view banco, const std::optional<Date>& periodo,
                            std::string_view cuenta) {
    std::string partes;
    for (std::string parte : {periodo ? texto_periodo(*periodo) : std::string(), std::string(banco), std::string(cuenta)}) {
        if (parte.empty()) continue;
        if (!partes.empty()) partes += ' ';
        partes += parte;
    }
    std::string nombre = partes.empty() ? std::string(cliente) : partes + " - " + std::string(cliente);
    return recortar_archivo(sanitizar(nombre, 120) + ".pdf");
}

std::optional<Date> fecha_periodo(const Statement& stmt) {
    if (stmt.periodo_fin) return stmt.periodo_fin;
    if (stmt.fecha_corte) return stmt.fecha_corte;
    return stmt.periodo_inicio;
}

std::string cuenta_de(const Statement& stmt) {
    for (const auto& a : stmt.cuentas) {
        if (auto n = sin_blancos(a.numero_cuenta); !n.empty()) return n;
        if (auto c = sin_blancos(a.clabe); !c.empty()) return c;
    }
    return "";
}

std::vector<PlanEntry> build_plan(const std::vector<ProcessedFile>& resultados, const fs::path& root,
                                  const std::string& esquema, bool renombrar, const std::string& cliente_modo,
                                  const std::optional<std::string>& cliente_forzado,
                                  const std::optional<MapaClientes>& catalogo) {
    Opciones o{root, niveles_de(esquema), renombrar, cliente_modo, cliente_forzado, catalogo};
    std::set<std::string> reservados;
    Digestos digestos;
    std::map<std::uintmax_t, std::vector<std::size_t>> por_tamano;  // sources by size -> plan positions
    std::vector<PlanEntry> plan;
    plan.reserve(resultados.size());
    for (const auto& r : resultados) {
        PlanEntry e = r.ok() ? entrada_convertida(r, o) : entrada_sin_convertir(r, root);
        if (auto j = copia_anterior(e, plan, por_tamano, digestos)) {
            e.destino = plan[*j].destino;
            e.estado = DUPLICADO;
            e.detalle = DETALLE_DUPLICADO;
        } else {
            resolver(e, r.ok(), reservados, digestos);
        }
        reservados.insert(clave_reserva(*e.destino));
        plan.push_back(std::move(e));
    }
    return plan;
}

std::vector<CuentaPendiente> cuentas_pendientes(const std::vector<PlanEntry>& plan) {
    // Two banks may print the same account number: each bank's account is listed apart.
    std::vector<CuentaPendiente> out;
    std::vector<std::string> claves;
    std::map<std::pair<std::string, std::string>, std::size_t> posicion;
    for (const auto& e : plan) {
        // An account without letters or digits can never be catalogued, so it is not asked for.
        std::string clave = normalizar_cuenta(e.cuenta);
        if (!e.cliente_pendiente || clave.empty()) continue;
        auto [it, nueva] = posicion.emplace(std::pair(clave, e.banco), out.size());
        if (nueva) {
            out.push_back({e.cuenta, e.banco, e.cliente, 0, {}});
            claves.push_back(clave);
        }
        ++out[it->second].archivos;
    }
    // The catalogue knows an account by its number alone: a definition reaches them all.
    for (std::size_t i = 0; i < out.size(); ++i)
        for (std::size_t j = 0; j < out.size(); ++j)
            if (i != j && claves[i] == claves[j]) out[i].otros_bancos.push_back(out[j].banco);
    return out;
}

}  // namespace quelmora::vault
