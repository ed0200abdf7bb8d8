// Parser registry and bank detection.
#include "parsers/base.h"

#include <mutex>

#include "core/errors.h"
#include "core/unicode.h"
#include "pdf/text_layer.h"

namespace quelmora {

void register_all_issuers();

namespace {

std::vector<ParserClass>& registry() {
    static std::vector<ParserClass> list;
    return list;
}

bool& registering_issuers() {
    static bool flag = false;
    return flag;
}

// Issuers are registered once, before the registry is first read.
void ensure_issuers() {
    static std::once_flag once;
    std::call_once(once, [] {
        registering_issuers() = true;
        register_all_issuers();
        registering_issuers() = false;
    });
}

}  // namespace

ParserClass register_parser(ParserClass cls) {
    if (!registering_issuers()) ensure_issuers();
    registry().push_back(cls);
    return cls;
}

std::vector<ParserClass> registered_parsers() {
    ensure_issuers();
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

std::unique_ptr<BankParser> get_parser(const std::string& pdf_path, std::string_view banco) {
    std::string text = pdf::extract_full_text(pdf_path);
    if (unicode::length(unicode::trim(text)) < MIN_TEXT_CHARS)
        throw ScannedPDFError(
            "El PDF no tiene capa de texto (parece escaneado). Requiere OCR previo; no está soportado.");
    if (!banco.empty()) return get_parser_by_name(banco);
    for (const auto& c : registered_parsers())
        if (c.detect(text)) return c.create();
    throw ValueError("No se reconoció el banco emisor automáticamente. Bancos soportados: " + parser_names_joined() +
                     ". Puedes forzar uno con la selección manual de banco (--banco en CLI o el selector de la interfaz).");
}

}  // namespace quelmora
