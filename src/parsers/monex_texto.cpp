// Glyph-outline text recovery: page test, font programs of a page, glyph
// tables by charstring hash, and the character rewrite.
#include "parsers/monex_texto.h"

#include <utf8proc.h>

#include <algorithm>

#include "core/unicode.h"
#include "pdf/cff.h"
#include "platform/digest.h"

namespace quelmora::monex {
namespace {

// Decides whether a page hides its text in Private Use code points and, if so, puts real
// characters in their place. The path runs from a font program to the hashes of its charstrings,
// from the hashes to a table of glyph index to character, and from there to each character record.
// The three decodifica_pagina overloads feed one another: one gathers the page's fonts, the next
// builds their tables, and the last rewrites the text in place. The page test counts code points
// that the rewrite replaces, so it has to be asked first.
constexpr std::string_view kFuenteMonex = "AllAndNone";
constexpr char32_t kInicioPua = 0xE000;
constexpr char32_t kFinPua = 0xF8FF;
constexpr std::size_t kMinPua = 50;
constexpr double kProporcionPua = 0.6;

std::string_view como_texto(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The single code point of a text, or 0 when it has not exactly one (a lone
// byte that is no character counts as U+FFFD, as unicode::decode reads it).
char32_t unico(const std::string& texto) {
    // A code point takes at most four bytes in UTF-8, so a longer text is ruled out without
    // decoding.
    if (texto.empty() || texto.size() > 4) return 0;
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(texto.data()),
                                    static_cast<utf8proc_ssize_t>(texto.size()), &cp);
    // U+FFFD lies above U+E000, so a lone bad byte is later looked up as glyph 0xFFFD - 0xE000 =
    // 8189 and is not left as it stands.
    if (n <= 0) return texto.size() == 1 ? char32_t(0xFFFD) : 0;
    return static_cast<std::size_t>(n) == texto.size() ? static_cast<char32_t>(cp) : 0;
}

}  // namespace

bool es_monex(const pdf::Page& page) {
    if (page.chars.empty()) return false;
    std::size_t pua = 0;
    for (const pdf::Char& c : page.chars) {
        // One character in this font settles the matter, whatever the counts say; a substring
        // search also accepts a name with a prefix.
        if (c.fontname.find(kFuenteMonex) != std::string::npos) return true;
        char32_t cp = unico(c.text);
        if (cp >= kInicioPua && cp <= kFinPua) ++pua;
    }
    // Both limits must hold: 49 of 49 characters fail the minimum, and 70 of 120 fail the share,
    // which needs more than 72.
    return pua >= kMinPua && static_cast<double>(pua) > kProporcionPua * static_cast<double>(page.chars.size());
}

std::string _nombre(std::string_view base_font) {
    std::string s(base_font);
    auto recorta = [&s] {
        std::size_t b = s.find_first_not_of(" \"'");
        std::size_t e = s.find_last_not_of(" \"'");
        s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    recorta();
    if (!s.empty() && s[0] == '/') s.erase(0, 1);
    // Trimmed again because the slash may have covered blanks or quotes.
    recorta();
    return s;
}

std::vector<pdf::EmbeddedFont> _cff_de_fuentes(pdf::Document& doc, int page_number) {
    std::vector<pdf::EmbeddedFont> fuentes;
    for (pdf::EmbeddedFont& f : doc.composite_font_programs(page_number)) {
        std::string nombre = _nombre(f.name);
        // The order of first sight matters later: the rewrite falls back on the first table that
        // is not empty.
        auto it = std::find_if(fuentes.begin(), fuentes.end(), [&](const auto& g) { return g.name == nombre; });
        if (it != fuentes.end()) it->program = std::move(f.program);
        else fuentes.push_back({std::move(nombre), std::move(f.program)});
    }
    return fuentes;
}

std::string hash_glifo(std::string_view charstring) {
    // The first 8 bytes of the SHA-1, as the reference table keeps them.
    return platform::hex(platform::sha1(charstring).data(), 8);
}

std::vector<std::string> hashes_de_programa(std::string_view program) {
    std::vector<std::string> out;
    // The position in this list is the glyph index, so every charstring must add exactly one hash.
    for (std::string_view cs : pdf::cff::charstrings(program, 0)) out.push_back(hash_glifo(cs));
    return out;
}

TablaGid _tabla_gid(std::string_view program, const TablaGlifos& glifos) {
    TablaGid tabla;
    std::vector<std::string> hashes = hashes_de_programa(program);
    for (std::size_t g = 0; g < hashes.size(); ++g)
        if (const std::string* c = glifos.busca(hashes[g])) tabla.emplace(static_cast<std::uint32_t>(g), *c);
    return tabla;
}

long glifo_de(const std::string& texto) {
    char32_t cp = unico(texto);
    // U+E041, for example, gives glyph 65.
    return cp >= kInicioPua ? static_cast<long>(cp - kInicioPua) : -1;
}

void decodifica_pagina(pdf::Page& page, const std::vector<pdf::EmbeddedFont>& fuentes, const TablaGlifos& glifos) {
    std::vector<TablaGid> propias;
    propias.reserve(fuentes.size());
    for (const pdf::EmbeddedFont& f : fuentes) {
        try {
            propias.push_back(_tabla_gid(como_texto(f.program), glifos));
        } catch (const std::exception&) {
            // An unreadable program still gets an empty table, so that propias[i] keeps belonging
            // to fuentes[i].
            propias.emplace_back();
        }
    }
    std::vector<std::pair<std::string_view, const TablaGid*>> tablas;
    // Pointers into propias are taken only now that it has stopped growing.
    for (std::size_t i = 0; i < fuentes.size(); ++i) tablas.emplace_back(fuentes[i].name, &propias[i]);
    decodifica_pagina(page, tablas);
}

void decodifica_pagina(pdf::Page& page, const std::vector<std::pair<std::string_view, const TablaGid*>>& tablas) {
    const TablaGid* primera = nullptr;
    for (const auto& [nombre, tabla] : tablas)
        if (!tabla->empty()) {
            primera = tabla;
            break;
        }
    // Neighbouring characters mostly share a font, so the last lookup is kept; the pointer to the
    // name stays valid because the loop changes only c.text.
    const std::string* ultima_fuente = nullptr;  // the font of the character before, and its table
    const TablaGid* ultima_tabla = nullptr;
    for (pdf::Char& c : page.chars) {
        long g = glifo_de(c.text);
        if (g < 0) continue;
        const TablaGid* tabla = nullptr;
        if (ultima_fuente && *ultima_fuente == c.fontname) {
            tabla = ultima_tabla;
        } else {
            for (const auto& [nombre, t] : tablas)
                if (nombre == c.fontname) {
                    tabla = t;
                    break;
                }
            // The fallback also covers a font whose own table is empty, and it is remembered like
            // any other result.
            if (!tabla || tabla->empty()) tabla = primera;
            ultima_fuente = &c.fontname;
            ultima_tabla = tabla;
        }
        const std::string* caracter = nullptr;
        if (tabla) {
            auto it = tabla->find(static_cast<std::uint32_t>(g));
            if (it != tabla->end()) caracter = &it->second;
        }
        c.text = caracter ? *caracter : std::string(kDesconocido);
    }
}

void decodifica_pagina(pdf::Document& doc, pdf::Page& page) {
    decodifica_pagina(page, _cff_de_fuentes(doc, page.number), tabla_glifos());
}

}  // namespace quelmora::monex
