// Glyph-outline text recovery: page test, font programs of a page, glyph
// tables by charstring hash, and the character rewrite.
#include "parsers/monex_texto.h"

#include <openssl/evp.h>

#include <algorithm>

#include "core/unicode.h"
#include "pdf/cff.h"

namespace quelmora::monex {
namespace {

constexpr std::string_view kFuenteMonex = "AllAndNone";
constexpr char32_t kInicioPua = 0xE000;
constexpr char32_t kFinPua = 0xF8FF;
constexpr std::size_t kMinPua = 50;
constexpr double kProporcionPua = 0.6;

std::string_view como_texto(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The single code point of a text, or 0 when it has not exactly one.
char32_t unico(const std::string& texto) {
    if (texto.empty() || texto.size() > 4) return 0;
    std::u32string cps = unicode::decode(texto);
    return cps.size() == 1 ? cps[0] : 0;
}

}  // namespace

bool es_monex(const pdf::Page& page) {
    if (page.chars.empty()) return false;
    std::size_t pua = 0;
    for (const pdf::Char& c : page.chars) {
        if (c.fontname.find(kFuenteMonex) != std::string::npos) return true;
        char32_t cp = unico(c.text);
        if (cp >= kInicioPua && cp <= kFinPua) ++pua;
    }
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
    recorta();
    return s;
}

std::vector<pdf::EmbeddedFont> _cff_de_fuentes(pdf::Document& doc, int page_number) {
    std::vector<pdf::EmbeddedFont> fuentes;
    for (pdf::EmbeddedFont& f : doc.composite_font_programs(page_number)) {
        std::string nombre = _nombre(f.name);
        auto it = std::find_if(fuentes.begin(), fuentes.end(), [&](const auto& g) { return g.name == nombre; });
        if (it != fuentes.end()) it->program = std::move(f.program);
        else fuentes.push_back({std::move(nombre), std::move(f.program)});
    }
    return fuentes;
}

std::string hash_glifo(std::string_view charstring) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(charstring.data(), charstring.size(), digest, &len, EVP_sha1(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 8; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

std::vector<std::string> hashes_de_programa(std::string_view program) {
    std::vector<std::string> out;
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
    return cp >= kInicioPua ? static_cast<long>(cp - kInicioPua) : -1;
}

void decodifica_pagina(pdf::Page& page, const std::vector<pdf::EmbeddedFont>& fuentes, const TablaGlifos& glifos) {
    std::vector<std::pair<std::string, TablaGid>> tablas;
    for (const pdf::EmbeddedFont& f : fuentes) {
        TablaGid tabla;
        try {
            tabla = _tabla_gid(como_texto(f.program), glifos);
        } catch (const std::exception&) {
            tabla.clear();
        }
        tablas.emplace_back(f.name, std::move(tabla));
    }
    const TablaGid* primera = nullptr;
    for (const auto& [nombre, tabla] : tablas)
        if (!tabla.empty()) {
            primera = &tabla;
            break;
        }
    for (pdf::Char& c : page.chars) {
        long g = glifo_de(c.text);
        if (g < 0) continue;
        const TablaGid* tabla = nullptr;
        for (const auto& [nombre, t] : tablas)
            if (nombre == c.fontname) {
                tabla = &t;
                break;
            }
        if (!tabla || tabla->empty()) tabla = primera;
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
