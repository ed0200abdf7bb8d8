// Recovering HSBC statements whose text is EBCDIC drawn with Type3 fonts that
// carry wrong glyph names and no ToUnicode map.
#pragma once
#include <cstdint>
#include <string_view>

#include "pdf/document.h"

namespace quelmora {

// Whether a document's full text is such unreadable EBCDIC: at least 40 "@"
// (the EBCDIC blank read through the glyph names), more "@" than blanks, and
// a "(cid:" placeholder somewhere.
bool texto_ofuscado(std::string_view texto);

// Opening options for the raw-code reading: every Type3 character reports
// U+E000 + (code & 0xFF). The mode belongs to the one Document opened with
// them and ends with it, whichever way the reading ends.
pdf::OpenOptions codigos_originales();

// The character that carries a raw Type3 code through the raw-code reading.
char32_t portador_de_codigo(std::uint32_t code);

// Rewrites, in place, every character whose text is exactly one code point in
// U+E000..U+E0FF into the code page 037 character of its low byte. Other
// texts (longer, empty, outside the range) are left alone. Call once per page,
// before its words are taken.
void decodifica_pagina(pdf::Page& page);

}  // namespace quelmora
