// Classification plan: folder schemes, client criteria, standard names and collisions.
#include "vault/plan.h"

#include <openssl/evp.h>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "core/unicode.h"
#include "vault/files.h"

namespace quelmora::vault {

namespace fs = std::filesystem;

namespace {

fs::path default_vault_root() {
#ifdef _WIN32
    return to_path("C:/Quelmora/Estados de Cuenta");
#else
    // "C:/..." would be a relative folder named "C:" here; the user's home stands in for the drive.
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    fs::path base = (home && *home) ? fs::path(home) : fs::path();
    return base / "Quelmora" / to_path("Estados de Cuenta");
#endif
}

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

std::string clave_reserva(const fs::path& p) { return unicode::lower(path_text(p)); }

// SHA-256 of a file's bytes as 64 lower-case hexadecimal digits.
std::string sha256(const fs::path& archivo) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw FileError("No se pudo calcular SHA-256");
    read_in_blocks(archivo, BLOQUE_DIGESTO,
                   [&](const unsigned char* data, std::size_t n) { EVP_DigestUpdate(ctx.get(), data, n); });
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &n);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) out += {digits[md[i] >> 4], digits[md[i] & 15]};
    return out;
}

struct Resolucion {
    fs::path destino;
    std::string estado;
    std::string detalle;
};

std::optional<fs::path> version_libre(const fs::path& destino, const std::set<std::string>& reservados) {
    std::string stem = path_text(destino.filename().stem());
    std::string ext = path_text(destino.filename().extension());
    for (int i = 2; i <= MAX_VERSIONES; ++i) {
        fs::path candidato = destino.parent_path() / to_path(stem + " (" + std::to_string(i) + ")" + ext);
        if (!reservados.count(clave_reserva(candidato)) && !something_at(candidato)) return candidato;
    }
    return std::nullopt;
}

// Settles a destination against the plan's earlier entries and the files on disk.
Resolucion resolver_colision(const fs::path& destino, const fs::path& origen, const std::set<std::string>& reservados) {
    bool reservado = reservados.count(clave_reserva(destino)) > 0;
    bool existe = something_at(destino);
    if (!reservado && !existe) return {destino, NUEVO, ""};
    if (existe) {
        try {
            if (sha256(destino) == sha256(origen)) return {destino, DUPLICADO, DETALLE_DUPLICADO};
        } catch (const std::exception& e) {
            return {destino, ERROR_ESTADO, std::string("No se pudo comparar: ") + e.what()};
        }
    }
    if (auto libre = version_libre(destino, reservados)) return {*libre, RENOMBRADO, DETALLE_RENOMBRADO};
    return {destino, ERROR_ESTADO, DETALLE_AGOTADO};
}

std::string motivo_sin_convertir(const ProcessedFile& r) {
    if (r.scanned) return "PDF escaneado sin capa de texto";
    if (r.error && !r.error->empty()) return *r.error;
    return "No se pudo leer";
}

PlanEntry entrada_sin_convertir(const ProcessedFile& r, const fs::path& root, const std::set<std::string>& reservados) {
    PlanEntry e;
    e.origen = to_path(r.pdf);
    auto res = resolver_colision(root / to_path(SIN_CLASIFICAR) / e.origen.filename(), e.origen, reservados);
    e.destino = res.destino;
    e.estado = (res.estado == DUPLICADO || res.estado == ERROR_ESTADO) ? res.estado : SIN_CLASIFICAR_ESTADO;
    e.detalle = res.detalle.empty() ? motivo_sin_convertir(r) : res.detalle;
    return e;
}

const std::vector<std::string>& niveles_de(const std::string& esquema) {
    for (const auto& [nombre, niveles] : ESQUEMAS)
        if (nombre == esquema) return niveles;
    return ESQUEMAS.front().second;
}

std::string valor_nivel(const std::string& nivel, const PlanEntry& e, const std::optional<Date>& fecha) {
    if (nivel == "cliente") return sanitizar(e.cliente);
    if (nivel == "banco") return sanitizar(e.banco.empty() ? BANCO_DESCONOCIDO : e.banco);
    if (nivel == "anio") return sanitizar(fecha ? std::to_string(int(fecha->year())) : SIN_PERIODO);
    if (nivel == "mes") return sanitizar(fecha ? MESES_ES[unsigned(fecha->month()) - 1] : SIN_PERIODO);
    return sanitizar(e.cuenta.empty() ? SIN_CUENTA : e.cuenta);
}

struct Opciones {
    const fs::path& root;
    const std::vector<std::string>& niveles;
    bool renombrar;
    const std::string& modo;
    const std::optional<std::string>& fijo;
    const std::optional<MapaClientes>& catalogo;
};

PlanEntry entrada_convertida(const ProcessedFile& r, const Opciones& o, const std::set<std::string>& reservados) {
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
    fs::path nombre = o.renombrar ? to_path(nombre_estandar(e.cliente, e.banco, fecha, e.cuenta)) : e.origen.filename();
    auto res = resolver_colision(carpeta / nombre, e.origen, reservados);
    e.destino = res.destino;
    e.estado = res.estado;
    e.detalle = res.detalle;
    return e;
}

}  // namespace

const fs::path VAULT_ROOT = default_vault_root();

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
    std::u32string u = unicode::decode(nombre);
    for (auto& c : u)
        if (prohibido(c)) c = U' ';
    std::string s = unicode::trim_chars(unicode::collapse_ws(unicode::encode(u)), " .");
    if (unicode::length(s) > max_len) s = unicode::trim_chars(unicode::left(s, max_len), " .");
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
        std::string carpeta = path_text(origen.parent_path().filename());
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
    return sanitizar(nombre, 120) + ".pdf";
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
    std::vector<PlanEntry> plan;
    plan.reserve(resultados.size());
    for (const auto& r : resultados) {
        PlanEntry e = r.ok() ? entrada_convertida(r, o, reservados) : entrada_sin_convertir(r, root, reservados);
        reservados.insert(clave_reserva(*e.destino));
        plan.push_back(std::move(e));
    }
    return plan;
}

std::vector<CuentaPendiente> cuentas_pendientes(const std::vector<PlanEntry>& plan) {
    std::vector<CuentaPendiente> out;
    std::map<std::string, std::size_t> posicion;
    for (const auto& e : plan) {
        // An account without letters or digits can never be catalogued, so it is not asked for.
        std::string clave = normalizar_cuenta(e.cuenta);
        if (!e.cliente_pendiente || clave.empty()) continue;
        auto [it, nueva] = posicion.emplace(clave, out.size());
        if (nueva) out.push_back({e.cuenta, e.banco, e.cliente, 0});
        ++out[it->second].archivos;
    }
    return out;
}

}  // namespace quelmora::vault
