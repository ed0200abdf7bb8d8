// A composite font for fixtures: Type0 with Identity-H over a CIDFontType0
// whose FontFile3 is a CFF subset of a real OpenType (CFF) typeface, and a
// ToUnicode map that points every glyph into the Private Use Area
// (U+E000 + glyph index). The subset's glyph order is shuffled per document,
// as the producers of such statements do; each glyph's charstring is kept
// byte for byte.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/builder/pdf_builder.h"

namespace quelmora::pdf {

class CompositeFont {
public:
    // Subsets `otf_path` to the characters of `repertoire` (blank included
    // when wanted), glyph order shuffled with `seed`, and adds the font's
    // objects to `builder`. `base_font` is the /BaseFont name. Throws PdfError
    // when the file is not an OpenType CFF font or lacks a character.
    // With `private_use` false the ToUnicode map gives each glyph's own
    // character instead, as an ordinary embedded font does.
    CompositeFont(PdfBuilder& builder, const std::string& otf_path, std::u32string_view repertoire,
                  unsigned seed, std::string base_font = "QLMRXA+AllAndNone", bool private_use = true);

    // Text whose box starts at x with its upper edge at `top`.
    void text(PageBuilder& page, double x, double top, std::string_view utf8, double size) const;
    void text_right(PageBuilder& page, double right, double top, std::string_view utf8, double size) const;
    double width(std::string_view utf8, double size) const;

    int object() const { return type0_; }
    const std::string& base_font() const { return base_font_; }
    // The CFF program embedded, and the glyph index of a character in it.
    const std::string& program() const { return program_; }
    std::uint32_t glyph(char32_t c) const;
    // Characters by glyph index (index 0 is .notdef and has none).
    const std::map<std::uint32_t, char32_t>& characters() const { return chars_; }

private:
    std::string base_font_;
    std::string resource_;
    std::string program_;
    std::map<char32_t, std::uint32_t> glyphs_;
    std::map<std::uint32_t, char32_t> chars_;
    std::vector<double> widths_;  // 1/1000 em by glyph index
    double descent_ = -0.2;       // in units of the font size
    int type0_ = -1;
};

// A CFF subset of an OpenType CFF font's program: glyph `order[i]` of the
// source becomes glyph i (order[0] should be 0, .notdef). Charstrings,
// subroutines and the private dictionary are kept as stored.
std::string subset_cff(std::string_view cff, const std::vector<std::uint32_t>& order, std::string_view name);

}  // namespace quelmora::pdf
