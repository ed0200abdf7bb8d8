// An open PDF and its pages as plain data: characters, filled rectangles, and
// the words and text built from them. No MuPDF type crosses this header.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/text_layer.h"

namespace quelmora::pdf {

namespace detail {
struct DocumentAccess;
}

// One drawn character, in content-stream order. Points from the page's
// top-left corner. `text` may be rewritten before words are taken.
struct Char {
    std::string text;      // normally one character; "(cid:N)" when unmapped
    std::string fontname;  // the font's /BaseFont, subset prefix kept
    double size = 0;       // box height
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
    bool upright = true;   // drawn without rotation
    bool type3 = false;    // drawn with a Type3 font
    std::uint32_t code = 0;  // character code as written in the content stream
    int font = -1;         // index into Document::fonts(), -1 when unknown
};

// A filled rectangle with its fill colour as RGB components 0..1.
struct FilledRect {
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
    std::array<double, 3> rgb{};
};

// One page read from a document. Plain data: it outlives its document.
struct Page {
    int number = 0;  // counted from 1
    double width = 0, height = 0;
    std::vector<Char> chars;
    std::vector<FilledRect> rects;
    bool images = false;  // the page draws an image
    std::string damage;   // the reader's first complaint about the page's contents, or empty

    // Words of the characters as they are now, in drawing order: blanks
    // separate words; a character starts a new one when it lies left of the
    // previous character, more than 3 pt right of its end, or more than 3 pt
    // above or below its baseline.
    std::vector<Word> words() const;
    // Words grouped into lines, words joined by one blank, lines by line feeds.
    std::string text() const;
    // Drops characters that repeat an earlier one (same text, font and size)
    // within `tolerance` points in both x0 and top.
    void dedupe(double tolerance = 1.0);
};

// A font met while reading pages, for steps that need the font itself.
struct FontInfo {
    std::string base_font;  // /BaseFont of the font dictionary
    std::string subtype;    // Type1, TrueType, Type3, Type0, ...
    bool type3 = false;
};

// The embedded program of a composite font, under the font's /BaseFont name.
struct EmbeddedFont {
    std::string name;
    std::vector<std::uint8_t> program;
};

// A page drawn in shades of grey: one byte a pixel, 0 black, 255 white, rows
// from the page's top. Pixel (x, y) covers the points from (x, y) * 72 / dpi.
struct GrayImage {
    int width = 0, height = 0;
    double dpi = 0;
    std::vector<std::uint8_t> pixels;  // width * height, row by row
};

struct OpenOptions {
    // Type3 characters report U+E000 + (code & 0xFF) instead of their mapped
    // text. Applies to this one document only.
    bool raw_type3_codes = false;
};

// An open PDF. Each Document owns its own reader context: documents may be
// used on different threads at once, but one Document on one thread at a time.
class Document {
public:
    // Opens the file with the password registered for its path. Throws
    // EncryptedPDFError for a missing or wrong password, PdfError otherwise.
    static Document open(const std::string& path, OpenOptions options = {});

    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    int page_count() const;
    // Reads page `number` (from 1). Throws PdfError when the page cannot be read.
    Page page(int number);

    // Draws page `number` (from 1) at `dpi` dots per inch. Throws PdfError when
    // the page cannot be drawn or the image would be unreasonably large.
    GrayImage render_gray(int number, double dpi);
    // The resolution at which the page's largest image is drawn (its pixels
    // across the width it covers), or 0 when the page draws no image.
    double image_resolution(int number);

    // Fonts met so far by page(); Char::font indexes this list.
    const std::vector<FontInfo>& fonts() const;
    // The decoded embedded program of a font (FontFile, FontFile2 or FontFile3
    // of its descriptor, or of its first descendant's for a composite font);
    // empty when the font embeds none.
    std::vector<std::uint8_t> font_program(int font) const;
    // FontFile3 of the first descendant of every composite font in the page's
    // resources and, depth first, in its forms' resources (each resource
    // dictionary walked once), in the order found, repeats included.
    // Throws PdfError when the resources cannot be read.
    std::vector<EmbeddedFont> composite_font_programs(int number);

private:
    friend struct detail::DocumentAccess;
    struct Impl;
    explicit Document(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quelmora::pdf
