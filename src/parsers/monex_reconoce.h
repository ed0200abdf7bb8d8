// The whole-document side of the Monex recovery: every Private Use page is
// rewritten with the glyph table, and glyphs the table does not know are
// recognised from their outlines: drawn on the em square (position against
// the baseline kept) and compared with reference drawings of the same
// characters in several freely licensed typefaces. Near-identical shapes
// (I l | 1, O 0) are settled by the company the glyph keeps in the document.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/monex_glifos.h"
#include "pdf/document.h"

namespace quelmora::monex {

struct PaginaMonex {
    pdf::Page page;
    std::vector<pdf::EmbeddedFont> fuentes;  // of the page, when it is a Monex page
    bool monex = false;
};

// Rewrites every Monex page of the document in place. Gives the rows (glyph
// hash to character) recognised by outline, which the table did not have.
std::map<std::string, std::string> decodifica_documento(std::vector<PaginaMonex>& paginas,
                                                        const TablaGlifos& glifos);

// ---- Outline drawings ---------------------------------------------------------

inline constexpr int kLado = 16;  // side of the shape drawing, in cells

// A glyph drawn: its ink box in thousandths of an em against the baseline
// (y upwards), and its shape scaled into a kLado x kLado square keeping its
// proportions, each cell's ink from 0 to 15. An empty glyph has no ink.
struct Dibujo {
    bool vacio = true;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    std::array<std::uint8_t, kLado * kLado> forma{};
    // Bands of rows with ink, from the top, with no ink between them: 2 or
    // more for a mark set apart above (the dot of "i", an accent) or below
    // (the dots of ":"). `inclinacion` is how far the top band's upper half
    // lies right of its lower half, in heights of the band: a dot stands
    // upright (a slanted face leans it a little), an acute leans far.
    int bandas = 1;
    double inclinacion = 0;
};

// The drawings of a font program (CFF, OpenType or TrueType bytes), for the
// glyph indices asked; a glyph that cannot be drawn has no entry.
std::map<std::uint32_t, Dibujo> dibuja_glifos(std::string_view programa, const std::vector<std::uint32_t>& glifos);
// The drawings of characters of a font file, through its own character map.
std::map<char32_t, Dibujo> dibuja_caracteres(std::string_view programa, std::u32string_view caracteres);

// The characters the references cover.
std::u32string_view caracteres_de_referencia();

// What the outline says of one glyph, before the document's company is heard.
struct Candidatos {
    std::string caracter;             // accepted alone: clearly closer than any other character
    std::vector<std::string> grupo;   // or a group of near-identical shapes left to the company
    double distancia = 0, siguiente = 0;  // best and next different character
    std::string mejor, segundo;
};
Candidatos reconoce(const Dibujo& d);

}  // namespace quelmora::monex
