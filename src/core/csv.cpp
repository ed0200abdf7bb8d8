// Fields of the program's CSV files that a spreadsheet must show as text.
#include "core/csv.h"

#include "core/unicode.h"

namespace quelmora {

namespace {

bool inicio_de_formula(char32_t c) {
    switch (c) {
        case U'=': case U'+': case U'-': case U'@':
        case U'＝': case U'＋': case U'－': case U'＠':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string sin_formula(std::string_view campo) {
    if (campo.empty()) return std::string(campo);
    const char primero = campo.front();
    if (primero == '\t' || primero == '\r' || primero == '\n') return "'" + std::string(campo);
    for (char32_t c : unicode::decode(campo)) {
        if (unicode::is_space(c)) continue;
        return inicio_de_formula(c) ? "'" + std::string(campo) : std::string(campo);
    }
    return std::string(campo);
}

}  // namespace quelmora
