// Movement types from descriptions: an ordered keyword table, first match wins.
#include "pipeline/classify.h"

#include <vector>

#include "core/regex.h"

namespace quelmora {
namespace {

struct TypeRule {
    const char* tipo;
    const char* pattern;  // alternatives joined with |
};

// A keyword written between (?<![\p{L}\p{Nd}_]) and (?![\p{L}\p{Nd}_]) must
// stand alone: no letter of any alphabet, digit or underscore touches it.
// Order matters: "ABONO SPEI RECIBIDO" is a SPEI, "DEPOSITO EN EFECTIVO" is cash.
// Accented spellings are distinct letters: "COMISIÓN" is not "COMISION".
constexpr TypeRule TYPE_RULES[] = {
    {"SPEI RECIBIDO", R"(SPEI\s*RECIBIDO)"},
    {"SPEI ENVIADO", R"(SPEI\s*ENVIADO)"},
    {"TRASPASO", R"(TRASPASO)"},
    {"CHEQUE", R"(CHEQUE|CH\.\s*DEV)"},
    {"COMISIÓN", R"(COMISION|COM\.\s|CGO[\s.]*X)"},
    {"IVA", R"((?<![\p{L}\p{Nd}_])IVA(?![\p{L}\p{Nd}_]))"},
    {"ISR / IMPUESTO", R"((?<![\p{L}\p{Nd}_])ISR(?![\p{L}\p{Nd}_])|IMPUESTO|RETENC)"},
    {"INTERESES", R"(INTERES)"},
    {"NÓMINA", R"(NOMINA)"},
    {"DOMICILIACIÓN", R"(DOMICILIA)"},
    {"TPV", R"((?<![\p{L}\p{Nd}_])TPV(?![\p{L}\p{Nd}_])|TERMINAL PUNTO)"},
    {"ATM / EFECTIVO", R"((?<![\p{L}\p{Nd}_])ATM(?![\p{L}\p{Nd}_])|CAJERO|EFECTIVO)"},
    {"DEPÓSITO", R"(DEPOSITO|ABONO)"},
    {"PAGO", R"((?<![\p{L}\p{Nd}_])PAGO(?![\p{L}\p{Nd}_]))"},
};

constexpr const char* SIN_TIPO = "OTRO";

struct CompiledRule {
    std::string tipo;
    Regex regex;
};

const std::vector<CompiledRule>& compiled_rules() {
    static const std::vector<CompiledRule> rules = [] {
        std::vector<CompiledRule> out;
        for (const auto& r : TYPE_RULES) out.push_back({r.tipo, Regex(r.pattern, Regex::IgnoreCase)});
        return out;
    }();
    return rules;
}

}  // namespace

std::string classify(std::string_view descripcion) {
    for (const auto& rule : compiled_rules())
        if (rule.regex.contains(descripcion)) return rule.tipo;
    return SIN_TIPO;
}

}  // namespace quelmora
