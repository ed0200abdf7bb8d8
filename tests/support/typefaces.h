// OpenType CFF typefaces of Debian's fonts-texgyre package, used to draw
// glyph-substituted statements (GUST Font License: embedding subsets is allowed).
#pragma once
#include <string>

namespace quelmora::testing {

inline const std::string kTexGyreFolder = "/usr/share/texmf/fonts/opentype/public/tex-gyre/";

// The file of a TeX Gyre face, e.g. typeface("heros") -> texgyreheros-regular.otf.
inline std::string typeface(const std::string& family, const std::string& style = "regular") {
    return kTexGyreFolder + "texgyre" + family + "-" + style + ".otf";
}

}  // namespace quelmora::testing
