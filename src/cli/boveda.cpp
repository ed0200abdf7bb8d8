// Filing into the vault from the command line: converts the PDFs (no
// workbooks), plans them with the vault's client catalogue, prints one line
// per entry and the window's summary, and with --aplicar carries the plan out.
#include "cli/boveda.h"
#include "cli/report.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "core/unicode.h"
#include "vault/apply.h"
#include "vault/clientes.h"
#include "vault/files.h"
#include "vault/nombres.h"
#include "vault/plan.h"

namespace quelmora::cli::boveda {
namespace {

namespace fs = std::filesystem;
using vault::PlanEntry;

// Joins the levels with "/", the form esquema_por_texto splits again: {"cliente", "anio"} gives
// "cliente/anio". An empty list gives an empty string.
std::string niveles_texto(const std::vector<std::string>& niveles) {
    std::string s;
    for (const auto& n : niveles) s += (s.empty() ? "" : "/") + n;
    return s;
}

// Names as the console can show them: bytes that are not UTF-8 appear as \xNN.
std::string legible(const std::string& s) { return vault::texto_legible(s); }
// Paths become text through path_text first, so they get the same escaping as plain strings.
std::string legible(const fs::path& p) { return vault::texto_legible(vault::path_text(p)); }

// The dash keeps a column visible in the " | " rows of the plan when the field is empty.
std::string campo(const std::string& s) { return s.empty() ? "-" : legible(s); }

// Text for display only: the suffixes are added to a copy, and the counting in run compares
// e.estado itself with the vault constants.
std::string estado_texto(const PlanEntry& e) {
    std::string s = e.estado;
    if (e.cliente_pendiente) s += " · cliente por definir";
    if (!e.detalle.empty()) s += " — " + legible(e.detalle);
    return s;
}

// The destination relative to the root when it lies inside it, else the full path.
std::string destino_texto(const PlanEntry& e, const fs::path& root) {
    // An entry without a destination yields an empty string, which campo then prints as "-".
    if (!e.destino) return "";
    // Both sides are normalised as text, without touching the disk, so the destination need not
    // exist yet. With root /b, /b/x/./a.pdf gives x/a.pdf, while /c/a.pdf gives ../c/a.pdf, whose
    // leading ".." marks it as outside.
    const fs::path rel = e.destino->lexically_normal().lexically_relative(root.lexically_normal());
    // The relative path is empty when no relation can be formed, for example between two drives;
    // the full path is shown then too.
    if (rel.empty() || *rel.begin() == "..") return vault::path_text(*e.destino);
    return vault::path_text(rel);
}

// "Scotiabank", "Scotiabank y Banorte", "HSBC, Scotiabank y Banorte".
std::string lista_de_bancos(const std::vector<std::string>& bancos) {
    std::string s;
    for (std::size_t i = 0; i < bancos.size(); ++i) {
        // The separator goes before each name but the first. With three banks, i = 1 gets ", " and
        // i = 2, the last, gets " y ".
        if (i) s += i + 1 == bancos.size() ? " y " : ", ";
        s += bancos[i].empty() ? "banco no identificado" : legible(bancos[i]);
    }
    return s;
}

// Uses find because the summary is const; a key that is absent counts as zero.
std::size_t cuenta(const vault::Resumen& r, const char* key) {
    auto it = r.find(key);
    return it == r.end() ? 0 : it->second;
}

}  // namespace

// True as soon as one vault option was given, even without --boveda, so that run can answer with a
// usage error that names the option. An empty root still counts as given and is refused later by
// run.
bool Opciones::pedida() const {
    return raiz || esquema || cliente_modo || cliente || sin_renombrar || mover || aplicar;
}

// Accepts either the exact name of a scheme or its levels separated by "/", and returns the name
// in both cases, or nullopt when neither matches.
std::optional<std::string> esquema_por_texto(const std::string& texto) {
    for (const auto& [nombre, niveles] : vault::ESQUEMAS)
        if (nombre == texto) return nombre;
    std::vector<std::string> pedidos;
    // Lower-casing comes after the comparison by name, so names must match in case but levels need
    // not.
    const std::string rest = unicode::lower(texto);
    // Each pass takes the text up to the next slash. "Cliente / Año" becomes {"cliente", "anio"};
    // a trailing slash adds an empty last level, which takes part in the comparison.
    for (std::size_t start = 0;;) {
        std::size_t slash = rest.find('/', start);
        std::string nivel = unicode::trim(rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (nivel == "año") nivel = "anio";
        pedidos.push_back(nivel);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // The vectors must agree in number and order of levels, so a partial or reordered list finds
    // nothing.
    for (const auto& [nombre, niveles] : vault::ESQUEMAS)
        if (niveles == pedidos) return nombre;
    return std::nullopt;
}

// Checks the options, converts, plans, prints the plan and, only with --aplicar, applies it.
// Returns whatever usage_error gives for bad options, else 1 if there was an error and 0 if not.
int run(const Opciones& o, const std::vector<std::string>& pdfs, const Contexto& ctx) {
    // Usage first: nothing is converted for a command that cannot run.
    if (!o.raiz) {
        // Names the first option found in this order. --aplicar is the fallback without a test,
        // which relies on the caller having checked pedida().
        const char* given = o.esquema ? "--esquema" : o.cliente_modo ? "--cliente-modo" : o.cliente ? "--cliente"
                            : o.sin_renombrar ? "--sin-renombrar" : o.mover ? "--mover" : "--aplicar";
        return ctx.usage_error(std::string(given) + " requiere --boveda RAIZ");
    }
    if (ctx.salidas_excel)
        return ctx.usage_error(
            "--boveda no genera Excel: no se combina con --output, --output-dir, --consolidado ni --solo-consolidado");
    const std::string raiz_texto = unicode::trim(*o.raiz);
    if (raiz_texto.empty()) return ctx.usage_error("--boveda requiere la carpeta de la bóveda");

    std::string esquema = vault::ESQUEMA_DEFAULT;
    if (o.esquema) {
        auto found = esquema_por_texto(*o.esquema);
        if (!found) {
            std::string lista;
            for (const auto& [nombre, niveles] : vault::ESQUEMAS) lista += (lista.empty() ? "" : ", ") + niveles_texto(niveles);
            return ctx.usage_error("argumento --esquema: esquema desconocido: '" + *o.esquema + "' (esquemas: " + lista + ")");
        }
        esquema = *found;
    }
    // The modes are (label, code) pairs: the code of the first is the default, and the command
    // line is compared with codes, not labels.
    std::string modo = vault::CLIENTE_MODOS.front().second;
    if (o.cliente_modo) {
        bool known = false;
        std::string lista;
        for (const auto& [label, code] : vault::CLIENTE_MODOS) {
            if (code == *o.cliente_modo) known = true;
            lista += (lista.empty() ? "" : ", ") + code;
        }
        if (!known) return ctx.usage_error("argumento --cliente-modo: valor no válido: '" + *o.cliente_modo +
                                           "' (elige entre " + lista + ")");
        modo = *o.cliente_modo;
    }
    std::optional<std::string> fijo;
    if (o.cliente) {
        if (modo != "fijo") return ctx.usage_error("--cliente solo se usa con --cliente-modo fijo");
        const std::string t = unicode::trim(*o.cliente);
        // Blank text leaves fijo unset, so the check below treats it like a missing --cliente.
        if (!t.empty()) fijo = t;
    }
    if (modo == "fijo" && !fijo) return ctx.usage_error("--cliente-modo fijo requiere --cliente TEXTO");

    std::error_code ec;
    fs::path root = vault::to_path(expand_user(raiz_texto));
    // A relative root is resolved against the current directory before the catalogue and the plan
    // use it.
    if (root.is_relative()) root = fs::absolute(root, ec);

    BatchOptions bo;
    bo.workers = ctx.workers;
    bo.banco = ctx.banco;
    bo.password = ctx.password;
    // "-" asks for the password through the callback. This comes after the usage checks, so nobody
    // is prompted for a command that is then refused.
    if (ctx.password && *ctx.password == "-" && ctx.leer_password) bo.password = ctx.leer_password();
    bo.progress = ctx.progress;
    bo.ocr = ctx.ocr;
    const std::vector<ProcessedFile> results = process_batch(pdfs, bo);

    // The catalogue is only read here; it is edited in the window.
    const auto catalogo = vault::CatalogoClientes::cargar(root);
    std::vector<PlanEntry> plan =
        vault::build_plan(results, root, esquema, !o.sin_renombrar, modo, fijo, catalogo.como_mapa());

    std::cout << "\nPlan de clasificación en " << legible(root) << " (" << esquema << "):\n";
    std::size_t n_ok = 0, n_dup = 0, n_sin = 0;
    bool errores = false;
    for (const auto& e : plan) {
        std::cout << "  " << legible(e.origen.filename()) << " | " << campo(e.cliente) << " | "
                  << campo(e.banco) << " | " << campo(e.cuenta) << " | " << campo(e.periodo) << " | "
                  << campo(destino_texto(e, root)) << " | " << estado_texto(e) << "\n";
        // Renamed entries count as files to be classified too. An error adds to no total here but
        // sets the exit code of the preview.
        if (e.estado == vault::NUEVO || e.estado == vault::RENOMBRADO) ++n_ok;
        else if (e.estado == vault::DUPLICADO) ++n_dup;
        else if (e.estado == vault::SIN_CLASIFICAR_ESTADO) ++n_sin;
        else if (e.estado == vault::ERROR_ESTADO) errores = true;
    }
    std::cout << "\n"
              << n_ok << " archivo(s) por clasificar · " << n_dup << " ya estaban en la bóveda · " << n_sin
              << " sin clasificar (van a '" << vault::SIN_CLASIFICAR << "')\n";
    const auto pendientes = vault::cuentas_pendientes(plan);
    if (!pendientes.empty()) {
        std::cout << "⚠ " << pendientes.size() << " cuenta(s) sin cliente en el catálogo\n";
        for (const auto& p : pendientes) {
            std::cout << "  " << legible(p.cuenta) << " (" << (p.banco.empty() ? "banco no identificado" : legible(p.banco))
                      << "): " << p.archivos << " archivo(s), se archiva como " << legible(p.cliente) << "\n";
            // One other bank plus the account's own makes two, hence "ambos bancos" for a size of
            // 1.
            if (!p.otros_bancos.empty())
                std::cout << "    ⚠ El mismo número de cuenta aparece en " << lista_de_bancos(p.otros_bancos)
                          << ": el cliente que se le asigne valdrá para "
                          << (p.otros_bancos.size() == 1 ? "ambos bancos" : "todos esos bancos") << ".\n";
        }
        std::cout << "  (Asigna sus clientes en la ventana \"Clasificar estados de cuenta\"; se guardan en "
                  << vault::CatalogoClientes::ARCHIVO << ".)\n";
    }

    if (!o.aplicar) {
        std::cout << "\nVista previa: no se copió ni movió ningún archivo (usa --aplicar para clasificar).\n";
        std::cout.flush();
        return errores ? 1 : 0;
    }

    vault::EstadoBitacora bitacora;
    const vault::Resumen r = vault::apply_plan(plan, root, o.mover, {}, true, &bitacora);
    // Starts afresh from the states in the plan after apply_plan, so the exit code no longer rests
    // on the tally made for the preview.
    errores = false;
    for (const auto& e : plan)
        if (e.estado == vault::ERROR_ESTADO) {
            errores = true;
            std::cerr << "[ERROR] " << legible(e.origen.filename()) << ": " << legible(e.detalle) << std::endl;
        }
    std::cout << "\nBóveda: " << legible(root) << "\n"
              << "  • " << cuenta(r, "clasificados") << " clasificado(s)\n"
              << "  • " << cuenta(r, "sin_clasificar") << " en '" << vault::SIN_CLASIFICAR
              << "' (escaneados o banco no reconocido)\n"
              << "  • " << cuenta(r, "duplicados") << " omitido(s) por estar ya en la bóveda\n"
              << "  • " << cuenta(r, "errores") << " con error\n";
    if (bitacora.filas > 0) std::cout << "Se registró el detalle en " << vault::BITACORA << ".\n";
    // Flushes standard output first, so the summary appears before the error written to the other
    // stream.
    std::cout.flush();
    // A failure to write the log makes the exit code 1 even when no entry ended in error.
    if (!bitacora.error.empty()) {
        errores = true;
        std::cerr << "[ERROR] No se pudo registrar lo archivado en " << vault::BITACORA << ": " << legible(bitacora.error)
                  << std::endl;
    }
    return errores ? 1 : 0;
}

}  // namespace quelmora::cli::boveda
