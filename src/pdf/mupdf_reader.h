// MuPDF side of the text layer: reads one page's characters and rectangles.
// Internal to src/pdf; nothing outside this folder includes it.
#pragma once
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/document.h"
#include "pdf/glyphs.h"

namespace quelmora::pdf::detail {

// A font met while reading, kept alive for the document's lifetime.
struct LoadedFont {
    FontInfo info;
    pdf_font_desc* desc = nullptr;  // kept
    pdf_obj* dict = nullptr;        // kept; may be null when not found
    double descent = 0;             // in units of the font size, as the layout reference computes it
    // Widths as the file declares them (1/1000 em, fractions kept): MuPDF keeps
    // whole numbers only, which shifts glyphs by up to 0.5/1000 em each.
    bool has_widths = false;
    int first_char = 0;
    std::vector<float> simple_widths;
    std::unordered_map<int, float> cid_widths;
    float default_width = 0;
    bool composite = false;  // Type0: widths by CID
    int name = -1;           // handle of info.base_font in FontTable::names
};

// The fonts of one document, filled as pages are read.
struct FontTable {
    std::vector<LoadedFont> fonts;
    std::vector<FontInfo> infos;  // parallel to fonts, for Document::fonts()
    std::unordered_map<const pdf_font_desc*, int> by_desc;
    FontNames names;  // every font name met, once
    void drop(fz_context* ctx);
};

struct PageReadOptions {
    bool raw_type3_codes = false;
};

// Reads page `index` (from 0) into `out` (glyphs, rects, width, height).
// Returns false and sets `error` when MuPDF fails; never throws.
bool read_page(fz_context* ctx, pdf_document* doc, int index, const PageReadOptions& options,
               FontTable& fonts, GlyphPage& out, std::string& error);

}  // namespace quelmora::pdf::detail
