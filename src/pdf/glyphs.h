// Lean character records of one page, as the text layer reads them for words,
// lines and page text. Internal to src/pdf; Page and Char are built from these
// only where a caller asks for a page itself.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <deque>
#include <unordered_map>
#include <vector>

#include "pdf/document.h"

namespace quelmora::pdf::detail {

// One drawn character. The box is kept in the reader's own single precision:
// every coordinate is exactly what Char carries as a double.
struct Glyph {
    enum Flag : std::uint8_t { UPRIGHT = 1, TYPE3 = 2, BLANK = 4 };
    float x0 = 0, x1 = 0, top = 0, bottom = 0;
    std::uint32_t text_at = 0;   // first byte of the text in GlyphPage::text
    std::uint32_t text_len = 0;  // bytes of text
    std::int32_t name = -1;      // the font name's handle in the document's FontNames
    std::int32_t font = -1;      // index into Document::fonts(), -1 when unknown
    std::uint32_t code = 0;      // character code as written in the content stream
    std::uint8_t flags = 0;

    bool upright() const { return flags & UPRIGHT; }
    bool blank() const { return flags & BLANK; }
    double size() const { return double(bottom) - double(top); }
};

// Font names of one document, each stored once; equal names share a handle.
class FontNames {
public:
    FontNames() = default;
    FontNames(const FontNames&) = delete;  // the handles' views point into this object's strings
    FontNames& operator=(const FontNames&) = delete;
    FontNames(FontNames&&) = default;
    FontNames& operator=(FontNames&&) = default;

    int intern(std::string_view name);
    const std::string& name(int handle) const;

private:
    std::deque<std::string> names_;  // a deque never moves its strings
    std::unordered_map<std::string_view, int> handles_;  // views into names_'s strings
};

// One page as read: its characters with their texts in one buffer.
struct GlyphPage {
    int number = 0;
    double width = 0, height = 0;
    std::vector<Glyph> glyphs;
    std::string text;  // the characters' texts, back to back
    std::vector<FilledRect> rects;
    bool images = false;  // the page draws an image
    std::string damage;   // the reader's first complaint about the page's contents, or empty

    std::string_view text_of(const Glyph& g) const { return std::string_view(text).substr(g.text_at, g.text_len); }
    // Appends a character whose text is `utf8` (flags other than BLANK as given).
    void add(Glyph g, std::string_view utf8);
    // Appends more text to the last character.
    void extend_last(std::string_view utf8);
};

// Whether a character's text is white space only (an empty text is not).
bool is_blank_text(std::string_view text);

// The same rules as Page::words(), Page::text() and Page::dedupe().
std::vector<Word> words_of(const GlyphPage& page);
std::string text_of(const GlyphPage& page);
void dedupe(GlyphPage& page, double tolerance = 1.0);

// The page's characters as public records, font names spelled out.
Page to_page(const GlyphPage& page, const FontNames& names);

// A document opened on `path` reads it its own way: the lines that the current
// reading scope keeps of that path will not be asked for, and are let go.
void release_kept_lines(const std::string& path);

// Reads a page of an open document as lean records. Throws as Document::page.
struct DocumentAccess {
    static GlyphPage glyph_page(Document& doc, int number);
    static const FontNames& names(const Document& doc);
};

}  // namespace quelmora::pdf::detail
