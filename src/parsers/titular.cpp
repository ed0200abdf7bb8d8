// Holder name: the first line near the top of a statement shaped like a name.
#include "parsers/titular.h"

#include <algorithm>
#include <string_view>

#include "core/regex.h"
#include "core/unicode.h"

namespace quelmora {
namespace {

// Texts that mark a line as a heading, a label or a figure, never a name.
constexpr std::string_view RECHAZOS[] = {
    "ESTADO DE CUENTA", "PAGINA",     "PÁGINA",      "RESUMEN",  "SUCURSAL",      "PERIODO",
    "TU PAGO",          "CUENTA",     "TARJETA",     "BANCO",    "CLABE",         "RFC",
    "TOTAL",            "INFORMACION", "INFORMACIÓN", "DETALLE", "SALDO",         "MONEDA",
    "CLIENTE",          "CONTRIBUYENTE", "REGISTRO FEDERAL", "COMISION", "COMISIÓN", "INTERES",
    "INTERÉS",          "FECHA",      "IMPORTE",     "MOVIMIENTO",
};

// First words of an address line.
constexpr std::string_view PALABRAS_CALLE[] = {
    "BLVD", "BLVD.", "AV",   "AV.",   "AVE",       "AVE.",     "AVENIDA",  "CALLE",   "CALZ",
    "CALZ.", "CARR", "CARR.", "CARRETERA", "PRIV", "PRIV.",    "PROL",     "PROL.",   "COL",
    "COL.", "ANDADOR", "CIRCUITO", "CTO", "CTO.",  "CAMINO",   "PASEO",
};

// Counted in characters, after the margin folio has been removed.
constexpr std::size_t MIN_CHARS = 8;

// A folio printed down the left margin, one digit per line, that line
// clustering glues to the start of the name: "1 2 3 EMPRESA".
const Regex& folio_margen() {
    // A blank must follow the last digit, and each digit must stand alone. "12 EMPRESA" is left as
    // it is, and its digits then make parece_nombre() refuse it.
    static const Regex re(R"(^\d(?:\s+\d)*\s+)");
    return re;
}

const Regex& tres_mayusculas() {
    // Three capitals in a row ask for at least one real word, so a line of initials such as "A. B.
    // C. D." is refused.
    static const Regex re("[A-ZÁÉÍÓÚÑ]{3}");
    return re;
}

std::string texto_izquierdo(const pdf::Line& line, double x_max) {
    std::string out;
    for (const auto& w : line.words) {
        // A word counts by where it starts, so one that begins before x_max and runs past it is
        // kept whole.
        if (!(w.x0 < x_max)) continue;
        if (!out.empty()) out.push_back(' ');
        out += w.text;
    }
    return out;
}

bool tiene_digito(std::string_view text) {
    auto cps = unicode::decode(text);
    return std::any_of(cps.begin(), cps.end(), unicode::is_digit);
}

bool tiene_minuscula(std::string_view text) {
    auto cps = unicode::decode(text);
    return std::any_of(cps.begin(), cps.end(), unicode::is_lower) || unicode::upper(text) != text;
}

bool contiene_alguno(std::string_view text, const auto& textos) {
    // Looks for substrings, not whole words: "CUENTA" also rejects "CUENTAS". An empty entry would
    // reject every line.
    return std::any_of(std::begin(textos), std::end(textos),
                       [&](const auto& t) { return text.find(std::string_view(t)) != std::string_view::npos; });
}

bool empieza_con_calle(std::string_view text) {
    auto palabras = unicode::split_ws(text);
    if (palabras.empty()) return false;
    std::string primera = unicode::upper(palabras.front());
    // The first word must match in full, so "COL. CENTRO" is taken for an address while "COLEGIO
    // DEL SUR" is not.
    return std::find(std::begin(PALABRAS_CALLE), std::end(PALABRAS_CALLE), primera) != std::end(PALABRAS_CALLE);
}

bool parece_nombre(std::string_view text, const std::vector<std::string>& excluir) {
    if (unicode::length(text) < MIN_CHARS || tiene_digito(text)) return false;
    // Runs before the word lists, so the text has no lowercase by then and entries of excluir must
    // be in capitals to match.
    if (tiene_minuscula(text)) return false;
    if (contiene_alguno(text, RECHAZOS) || contiene_alguno(text, excluir) || empieza_con_calle(text)) return false;
    return tres_mayusculas().contains(text);
}

}  // namespace

std::optional<std::string> titular_probable(const std::vector<pdf::Line>& lines, std::size_t limite, double x_max,
                                            const std::vector<std::string>& excluir, std::size_t desde) {
    // Also protects the subtraction below, which is unsigned and would wrap around if desde were
    // past the end.
    if (desde >= lines.size()) return std::nullopt;
    std::size_t fin = desde + std::min(limite, lines.size() - desde);
    for (std::size_t i = desde; i < fin; ++i) {
        std::string text = texto_izquierdo(lines[i], x_max);
        text = unicode::trim(folio_margen().replace_all(text, ""));
        if (parece_nombre(text, excluir)) return unicode::trim_chars(unicode::collapse_ws(text), " ,-");
    }
    return std::nullopt;
}

}  // namespace quelmora
