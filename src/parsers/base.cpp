// Parser registry and bank detection.
#include "parsers/base.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "core/errors.h"
#include "core/unicode.h"
#include "pdf/full_text.h"
#include "pdf/text_layer.h"

namespace quelmora {

// Keeps an ordered list of parser classes and picks one for a document. Registration and lookup
// both make sure the issuer list has been run once, then take the mutex. Lookups work on a copy,
// so the detect and create callbacks run with the mutex free. get_parser extracts the text, tells
// a damaged file from a scan, and passes the text on to get_parser_for_text, which goes by name or
// asks the classes in order. The helpers at the end read table headers and amounts for the
// issuers.
void register_all_issuers();

namespace {

// A function-local static is built on first call, so registration works even during static
// initialisation of another source file. Callers hold registry_mutex() while they touch the list.
std::vector<ParserClass>& registry() {
    static std::vector<ParserClass> list;
    return list;
}

std::mutex& registry_mutex() {
    static std::mutex m;
    return m;
}

// Set while this thread runs the issuer list, so that the issuers' own
// registrations do not wait for themselves. Other threads wait on the once-flag.
thread_local bool registering_issuers = false;

// Scope guard: the flag is cleared even when register_all_issuers() throws, in which case
// call_once lets a later call try again.
struct RegisteringIssuers {
    RegisteringIssuers() { registering_issuers = true; }
    ~RegisteringIssuers() { registering_issuers = false; }
};

// Issuers are registered once, before the registry is first read.
void ensure_issuers() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisteringIssuers guard;
        register_all_issuers();
    });
}

}  // namespace

ParserClass register_parser(ParserClass cls) {
    if (!cls.detect || !cls.create)
        throw std::invalid_argument("clase de parser sin detect o sin create: '" + cls.name + "'");
    // Must come before the lock: ensure_issuers() re-enters this function, and the mutex is not
    // recursive. It also puts the issuers ahead of a class registered from outside, so they are
    // asked first.
    if (!registering_issuers) ensure_issuers();
    std::lock_guard lock(registry_mutex());
    registry().push_back(cls);
    return cls;
}

std::vector<ParserClass> registered_parsers() {
    ensure_issuers();
    std::lock_guard lock(registry_mutex());
    return registry();
}

std::vector<std::string> parser_names() {
    std::vector<std::string> out;
    for (const auto& c : registered_parsers()) out.push_back(c.name);
    return out;
}

std::string parser_names_joined() {
    std::string out;
    for (const auto& n : parser_names()) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

std::unique_ptr<BankParser> get_parser_by_name(std::string_view banco) {
    std::string key = unicode::lower(unicode::trim(banco));
    for (const auto& c : registered_parsers())
        if (unicode::lower(c.name) == key) return c.create();
    throw ValueError("Banco '" + std::string(banco) + "' no reconocido. Bancos soportados: " + parser_names_joined());
}

std::unique_ptr<BankParser> get_parser_for_text(std::string_view full_text, std::string_view banco) {
    // Checked before the manual choice, so naming a bank does not let a text of 39 characters
    // through; 40 is enough.
    if (unicode::length(unicode::trim(full_text)) < MIN_TEXT_CHARS)
        throw ScannedPDFError(
            "El PDF no tiene capa de texto (parece escaneado). Requiere OCR previo; no está soportado.");
    if (!banco.empty()) return get_parser_by_name(banco);
    for (const auto& c : registered_parsers())
        if (c.detect(full_text)) return c.create();
    throw ValueError("No se reconoció el banco emisor automáticamente. Bancos soportados: " + parser_names_joined() +
                     ". Puedes forzar uno con la selección manual de banco (--banco en CLI o el selector de la interfaz).");
}

std::unique_ptr<BankParser> get_parser(const std::string& pdf_path, std::string_view banco) {
    std::string text = pdf::extract_full_text(pdf_path);
    // Too little text: a scan only when the pages carry images and were read
    // whole; anything else is a damaged file, which OCR would not mend.
    if (unicode::length(unicode::trim(text)) < MIN_TEXT_CHARS) {
        // The second, more detailed read happens just for short texts. The reasons are tried in
        // order: damaged page, no pages, no images.
        pdf::FullText full = pdf::read_full_text(pdf_path);
        std::string why;
        if (full.damaged_page)
            why = "no se pudo leer el contenido de la página " + std::to_string(full.damaged_page) + " (" +
                  full.damage + ")";
        else if (full.pages == 0)
            why = "no tiene páginas";
        else if (!full.images)
            why = "no tiene texto legible ni imágenes";
        // With no reason found, the same short text goes on to get_parser_for_text, which reports
        // it as a scan.
        if (!why.empty()) throw PdfError("El PDF parece dañado: " + why + ".");
    }
    return get_parser_for_text(text, banco);
}

std::optional<std::vector<double>> column_edges(const std::vector<pdf::Line>& lines, const std::vector<Rotulo>& en_linea,
                                                const std::vector<Rotulo>& columnas) {
    auto es = [](const std::string& texto, const Rotulo& rotulo) {
        return std::find(rotulo.begin(), rotulo.end(), texto) != rotulo.end();
    };
    for (const auto& l : lines) {
        const std::string up = unicode::upper(l.text());
        const bool nombra_todo = std::all_of(en_linea.begin(), en_linea.end(), [&](const Rotulo& r) {
            return std::any_of(r.begin(), r.end(), [&](std::string_view s) { return up.find(s) != std::string::npos; });
        });
        if (!nombra_todo) continue;
        // An edge stays empty until its heading is met as a whole word; a line that leaves one
        // empty is passed over and the search goes on.
        std::vector<std::optional<double>> bordes(columnas.size());
        for (const auto& w : l.words) {
            const std::string u = unicode::upper(w.text);
            for (std::size_t k = 0; k < columnas.size(); ++k)
                if (es(u, columnas[k])) bordes[k] = w.x1;
        }
        if (std::all_of(bordes.begin(), bordes.end(), [](const auto& b) { return b.has_value(); })) {
            std::vector<double> out;
            for (const auto& b : bordes) out.push_back(*b);
            return out;
        }
    }
    return std::nullopt;
}

std::optional<Decimal> leer_importe(std::string_view text) {
    std::string s;
    // Removing characters wherever they stand also handles a sign before the symbol: "-$1,250.00"
    // becomes "-1250.00".
    for (char c : text)
        if (c != '$' && c != ',') s.push_back(c);
    return Decimal::parse(unicode::trim(s));
}

Transaction movimiento_en(Date fecha) {
    Transaction t;
    t.fecha = fecha;
    return t;
}

}  // namespace quelmora
