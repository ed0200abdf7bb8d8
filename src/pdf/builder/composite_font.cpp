// Composite CFF fonts for fixtures, subset in code from OpenType files.
#include "pdf/builder/composite_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "core/errors.h"
#include "core/unicode.h"
#include "pdf/cff.h"

namespace quelmora::pdf {
namespace {

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    // "%.3f" always prints a point, which stops the trimming: 100.000 becomes "100." and then
    // "100", and 12.500 becomes "12.5". A tiny negative ends as "-0" and is returned as "0".
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string op_bytes(int op) {
    // Two-byte operators are numbered 1200 plus their second byte, so 1207 is written as the bytes
    // 12 and 7.
    return op >= 1200 ? std::string{char(12), static_cast<char>(op - 1200)} : std::string(1, static_cast<char>(op));
}

std::string hex4(std::uint32_t v) {
    char buf[8];
    // The mask keeps the result at exactly four digits, the width of the two-byte codes used in
    // the page text and the ToUnicode map.
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
    return buf;
}

struct Face {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    explicit Face(const std::string& path) {
        if (FT_Init_FreeType(&lib)) throw PdfError("No se pudo iniciar FreeType");
        if (FT_New_Face(lib, path.c_str(), 0, &face)) {
            // A constructor that throws never reaches its destructor, so the library must be
            // released here.
            FT_Done_FreeType(lib);
            throw PdfError("No se pudo abrir la fuente " + path);
        }
    }
    ~Face() {
        // The face goes first because it belongs to the library, which destroys its remaining
        // faces when it closes.
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    // A copy would release the same FreeType handles twice.
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
};

std::string cff_table(FT_Face face, const std::string& path) {
    FT_ULong length = 0;
    // With a null buffer and length 0, FreeType only reports the table's size, which the second
    // call uses to fill the string.
    if (FT_Load_Sfnt_Table(face, TTAG_CFF, 0, nullptr, &length) || length == 0)
        throw PdfError("La fuente no es OpenType CFF: " + path);
    std::string data(length, '\0');
    FT_Load_Sfnt_Table(face, TTAG_CFF, 0, reinterpret_cast<FT_Byte*>(data.data()), &length);
    return data;
}

}  // namespace

// Builds a new CFF program holding the glyphs of order, in that order, so a glyph's position there
// becomes its new index. order should begin with 0, the .notdef glyph.
std::string subset_cff(std::string_view cff, const std::vector<std::uint32_t>& order, std::string_view name) {
    using namespace cff;
    FontSet set = read_font_set(cff);
    std::vector<DictEntry> top = read_dict(set.top_dicts.items[0]);
    std::vector<std::string_view> source = charstrings(cff, 0);
    std::vector<double> priv = dict_value(top, OP_PRIVATE);
    if (priv.size() != 2) throw CffError("CFF sin diccionario privado");
    // The Private operands are the size first and then the offset from the start of the CFF data.
    const auto priv_size = static_cast<std::size_t>(priv[0]);
    const auto priv_at = static_cast<std::size_t>(priv[1]);
    std::vector<DictEntry> private_dict = read_dict(cff.substr(priv_at, priv_size));
    std::string local_subrs;
    std::vector<double> subrs = dict_value(private_dict, OP_SUBRS);
    if (subrs.size() == 1) {
        // The Subrs offset counts from the start of the Private DICT, not of the file. All
        // subroutines are copied, since charstrings call them by numbers that depend on how many
        // there are.
        std::size_t at = priv_at + static_cast<std::size_t>(subrs[0]);
        local_subrs = std::string(cff.substr(at, read_index(cff, at).end - at));
    }

    // Private DICT with its Subrs right after it.
    std::string private_bytes;
    for (const DictEntry& e : private_dict)
        if (e.op != OP_SUBRS) private_bytes += e.operand_bytes + op_bytes(e.op);
    if (!local_subrs.empty())
        private_bytes += dict_int5(static_cast<int>(private_bytes.size() + 6)) + static_cast<char>(OP_SUBRS);

    std::vector<std::string> glyphs;
    for (std::uint32_t g : order) {
        if (g >= source.size()) throw CffError("CFF: glifo inexistente");
        glyphs.emplace_back(source[g]);
    }
    std::string charstrings_index = write_index(glyphs);
    std::string charset(1, '\0');  // format 0: one standard-string SID per glyph after .notdef
    // Starts at 1 because a charset leaves .notdef implicit. Each SID is written with its high
    // byte first.
    for (std::size_t i = 1; i < order.size(); ++i) {
        charset.push_back(static_cast<char>(i >> 8));
        charset.push_back(static_cast<char>(i & 0xFF));
    }

    // The old offsets are left out and written again with a fixed-width integer, so the dictionary
    // has the same size whatever the offsets are. No encoding is written back, because the
    // composite font selects glyphs by CID.
    auto top_dict = [&](int charset_at, int charstrings_at, int private_at) {
        std::string d;
        for (const DictEntry& e : top)
            if (e.op != OP_CHARSET && e.op != OP_ENCODING && e.op != OP_CHARSTRINGS && e.op != OP_PRIVATE)
                d += e.operand_bytes + op_bytes(e.op);
        d += dict_int5(charset_at) + char(OP_CHARSET);
        d += dict_int5(charstrings_at) + char(OP_CHARSTRINGS);
        d += dict_int5(static_cast<int>(private_bytes.size())) + dict_int5(private_at) + char(OP_PRIVATE);
        return d;
    };
    // The strings are kept whole and in order, so the string numbers in the copied Top DICT
    // entries still point to the right text.
    std::vector<std::string> strings(set.strings.items.begin(), set.strings.items.end());
    std::string head = std::string{1, 0, 4, 4} + write_index({std::string(name)});
    std::string tail = write_index(strings) +
                       std::string(cff.substr(set.strings.end, set.global_subrs.end - set.strings.end));
    // Measured with zero offsets, which is enough because the real ones take the same space. This
    // breaks the circle between the offsets and the size of the dictionary that holds them.
    std::size_t top_size = write_index({top_dict(0, 0, 0)}).size();
    // With 30 bytes of head, 60 of Top DICT and 100 of tail, the charset starts at 190. For 11
    // glyphs it takes 1 + 2 * 10 = 21 bytes, so the charstrings start at 211.
    int charset_at = static_cast<int>(head.size() + top_size + tail.size());
    int charstrings_at = charset_at + static_cast<int>(charset.size());
    int private_at = charstrings_at + static_cast<int>(charstrings_index.size());
    // The pieces must be joined in the order the offsets assume; moving one invalidates those of
    // the pieces after it.
    return head + write_index({top_dict(charset_at, charstrings_at, private_at)}) + tail + charset +
           charstrings_index + private_bytes + local_subrs;
}

CompositeFont::CompositeFont(PdfBuilder& builder, const std::string& otf_path, std::u32string_view repertoire,
                             unsigned seed, std::string base_font, bool private_use)
    : base_font_(std::move(base_font)) {
    Face face(otf_path);
    std::string cff = cff_table(face.face, otf_path);
    std::u32string chars(repertoire);
    // Sorting and removing duplicates makes the numbering depend on the set of characters and the
    // seed, not on how the repertoire was written. unique() only drops neighbours, so the sort
    // comes first.
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    std::shuffle(chars.begin(), chars.end(), std::mt19937(seed));

    // Index 0 is reserved for .notdef, with width 0, so real characters start at 1. order and
    // widths_ grow together and share that index.
    std::vector<std::uint32_t> order{0};
    const double em = face.face->units_per_EM;
    widths_.push_back(0);
    for (char32_t c : chars) {
        FT_UInt g = FT_Get_Char_Index(face.face, c);
        if (g == 0) throw PdfError("La fuente " + otf_path + " no tiene el carácter " + unicode::encode(c));
        // Unscaled loading gives metrics in font units, which the width below turns into
        // thousandths of an em: an advance of 1024 in an em of 2048 becomes 500.
        if (FT_Load_Glyph(face.face, g, FT_LOAD_NO_SCALE))
            throw PdfError("No se pudo leer un glifo de " + otf_path);
        auto index = static_cast<std::uint32_t>(order.size());
        order.push_back(g);
        glyphs_[c] = index;
        chars_[index] = c;
        widths_.push_back(std::round(1000.0 * face.face->glyph->metrics.horiAdvance / em));
    }
    descent_ = face.face->descender / em;
    // Drops a subset prefix, so "ABCDEF+Demo" gives "Demo". Without a plus sign, npos + 1 wraps to
    // 0 and the whole name is kept.
    program_ = subset_cff(cff, order, base_font_.substr(base_font_.find('+') + 1));

    std::string w;
    for (double v : widths_) w += num(v) + " ";
    std::string tounicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                            "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    std::vector<std::pair<std::uint32_t, char32_t>> indices(chars_.begin(), chars_.end());
    // A bfchar block may hold at most 100 entries, so 250 characters make blocks of 100, 100 and
    // 50.
    for (std::size_t at = 0; at < indices.size(); at += 100) {
        std::size_t n = std::min<std::size_t>(100, indices.size() - at);
        tounicode += std::to_string(n) + " beginbfchar\n";
        for (std::size_t i = at; i < at + n; ++i) {
            const auto [g, c] = indices[i];
            // With private_use, the map gives U+E000 plus the index instead of the real character:
            // glyph 5 reads as U+E005. The drawn shape does not change, only the text a reader
            // extracts.
            tounicode += "<" + hex4(g) + "> <" + hex4(private_use ? 0xE000 + g : static_cast<std::uint32_t>(c)) + ">\n";
        }
        tounicode += "endbfchar\n";
    }
    tounicode += "endcmap CMapName currentdict /CMap defineresource pop end end\n";

    const double bbox_scale = 1000.0 / em;
    const FT_BBox& bb = face.face->bbox;
    // Objects are added from the inside out, since each one names the number of those it refers
    // to.
    int file = builder.add_stream("/Subtype /CIDFontType0C", program_);
    int descriptor = builder.add_object(
        "<< /Type /FontDescriptor /FontName /" + base_font_ + " /Flags 4 /FontBBox [" + num(bb.xMin * bbox_scale) +
        " " + num(bb.yMin * bbox_scale) + " " + num(bb.xMax * bbox_scale) + " " + num(bb.yMax * bbox_scale) +
        "] /ItalicAngle 0 /Ascent " + num(face.face->ascender * bbox_scale) + " /Descent " +
        num(face.face->descender * bbox_scale) + " /CapHeight 700 /StemV 80 /FontFile3 {@" + std::to_string(file) +
        "} >>");
    // Identity-H passes the two-byte codes through as CIDs, so the widths listed from 0 must
    // follow the glyph order of the subset.
    int cid = builder.add_object("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + base_font_ +
                                 " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                                 "/FontDescriptor {@" + std::to_string(descriptor) + "} /DW 1000 /W [0 [" + w +
                                 "]] >>");
    int cmap = builder.add_stream("", tounicode);
    type0_ = builder.add_object("<< /Type /Font /Subtype /Type0 /BaseFont /" + base_font_ +
                                " /Encoding /Identity-H /DescendantFonts [{@" + std::to_string(cid) +
                                "}] /ToUnicode {@" + std::to_string(cmap) + "} >>");
    resource_ = "CF" + std::to_string(type0_);
    // Kept as a fraction of the em, rounded to thousandths: -212.4 becomes -0.212. text() uses it
    // to place the baseline.
    descent_ = std::round(face.face->descender * bbox_scale) / 1000.0;
}

std::uint32_t CompositeFont::glyph(char32_t c) const {
    auto it = glyphs_.find(c);
    if (it == glyphs_.end()) throw PdfError("Carácter fuera de la fuente compuesta: " + unicode::encode(c));
    return it->second;
}

double CompositeFont::width(std::string_view utf8, double size) const {
    double units = 0;
    // glyph() throws for a character outside the repertoire, so measuring fails just as drawing
    // does.
    for (char32_t c : unicode::decode(utf8)) units += widths_[glyph(c)];
    return units * size / 1000;
}

void CompositeFont::text(PageBuilder& page, double x, double top, std::string_view utf8, double size) const {
    std::string codes;
    for (char32_t c : unicode::decode(utf8)) codes += hex4(glyph(c));
    // top is measured down from the page's upper edge while PDF counts up from the bottom. With
    // height 792, top 100, size 10 and descent -0.2, the baseline is 792 - 100 - 8 = 684.
    double baseline = page.height() - top - (1 + descent_) * size;
    page.font_resource(resource_, type0_);
    page.raw_text(x, top, "BT /" + resource_ + " " + num(size) + " Tf 1 0 0 1 " + num(x) + " " + num(baseline) + " Tm <" +
             codes + "> Tj ET");
}

void CompositeFont::text_right(PageBuilder& page, double right, double top, std::string_view utf8,
                               double size) const {
    text(page, right - width(utf8, size), top, utf8, size);
}

}  // namespace quelmora::pdf
