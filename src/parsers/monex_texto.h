// Recovering Monex statements, whose text is drawn with an embedded CFF font
// whose glyphs sit in the Private Use Area: each glyph is known by a hash of
// its stored charstring and translated with the glyph table.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "parsers/monex_glifos.h"
#include "pdf/document.h"

namespace quelmora::monex {

// The unknown-glyph mark.
inline constexpr std::string_view kDesconocido = "?";

// Whether a page carries its text in the Private Use Area: a character of a
// font named "...AllAndNone", or at least 50 characters that are one code
// point in U+E000..U+F8FF and more than 0.6 of the page's characters.
bool es_monex(const pdf::Page& page);

// A font name from a /BaseFont text: leading slash, quotes and blanks removed.
std::string _nombre(std::string_view base_font);

// The CFF programs of the page's composite fonts (page resources, then forms,
// depth first, each resource dictionary once), by font name in the order first
// found; a name found again replaces the program and keeps its place.
std::vector<pdf::EmbeddedFont> _cff_de_fuentes(pdf::Document& doc, int page_number);

// The glyph hash of a stored charstring.
std::string hash_glifo(std::string_view charstring);
// The hashes of the first font of a CFF set, in glyph order; a glyph whose
// bytes cannot be had hashes the empty string. Throws cff::CffError when the
// program is not a CFF set.
std::vector<std::string> hashes_de_programa(std::string_view program);

// Glyph index to character, for the glyphs of the program's first font whose
// hash the table knows.
using TablaGid = std::unordered_map<std::uint32_t, std::string>;
TablaGid _tabla_gid(std::string_view program, const TablaGlifos& glifos);

// The glyph index a character record carries (code point - U+E000), or -1
// when its text is not exactly one code point at U+E000 or above.
long glifo_de(const std::string& texto);

// Rewrites, in place, every character whose text is one code point at U+E000
// or above into the character of glyph (code point - U+E000) of its font's
// table; the first non-empty table of the page when its font has none; "?"
// when no table has the glyph.
void decodifica_pagina(pdf::Page& page, const std::vector<pdf::EmbeddedFont>& fuentes,
                       const TablaGlifos& glifos);
// The same with the tables of the page's fonts already built (by font name,
// in the page's order; each table outlives the call).
void decodifica_pagina(pdf::Page& page, const std::vector<std::pair<std::string_view, const TablaGid*>>& tablas);
// The same with the page's own fonts and the glyph table as it is now.
void decodifica_pagina(pdf::Document& doc, pdf::Page& page);

}  // namespace quelmora::monex
