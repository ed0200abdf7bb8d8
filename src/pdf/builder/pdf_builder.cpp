// Statement fixtures: the PDF is written as object text, then parsed and saved
// by MuPDF's writer (compression, cross-reference table, encryption).
#include "pdf/builder/pdf_builder.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <stdexcept>

#include "core/errors.h"
#include "core/unicode.h"

namespace quelmora::pdf {
namespace {

// Turns drawing calls into a PDF held as text and saves it through MuPDF. PageBuilder methods
// append pieces of content in call order and note the fonts used, while PdfBuilder keeps raw
// objects under handles; real object numbers are given out in serialize. There the handles become
// references, the texts are put in the chosen order, and the cross-reference table is built from
// the offsets. write_with_mupdf then parses that text and writes it compressed, encrypted when a
// password is set. Font widths and the current content order are kept per thread.
struct StandardFont {
    const char* name;
    double descent;  // AFM descender, in units of the font size
};

constexpr StandardFont STANDARD_FONTS[] = {
    {"Helvetica", -0.207},   {"Helvetica-Bold", -0.207}, {"Helvetica-Oblique", -0.207},
    {"Helvetica-BoldOblique", -0.207}, {"Times-Roman", -0.217}, {"Times-Bold", -0.217},
    {"Times-Italic", -0.217}, {"Times-BoldItalic", -0.217}, {"Courier", -0.194},
    {"Courier-Bold", -0.194}, {"Courier-Oblique", -0.194}, {"Courier-BoldOblique", -0.194},
};

// "Times" is taken as an alias of Times-Roman; other names must match the table exactly or
// std::invalid_argument is thrown. The result refers to the static table, so callers may keep its
// name pointer.
const StandardFont& standard_font(std::string_view name) {
    if (name == "Times") name = "Times-Roman";
    for (const auto& f : STANDARD_FONTS)
        if (name == f.name) return f;
    throw std::invalid_argument("fuente no estándar: " + std::string(name));
}

// WinAnsi codes 0x80..0x9F that are not Latin-1.
constexpr std::pair<char32_t, unsigned char> WIN_ANSI_EXTRA[] = {
    {U'€', 0x80}, {U'‚', 0x82}, {U'ƒ', 0x83}, {U'„', 0x84}, {U'…', 0x85}, {U'†', 0x86}, {U'‡', 0x87},
    {U'ˆ', 0x88}, {U'‰', 0x89}, {U'Š', 0x8A}, {U'‹', 0x8B}, {U'Œ', 0x8C}, {U'Ž', 0x8E}, {U'‘', 0x91},
    {U'’', 0x92}, {U'“', 0x93}, {U'”', 0x94}, {U'•', 0x95}, {U'–', 0x96}, {U'—', 0x97}, {U'˜', 0x98},
    {U'™', 0x99}, {U'š', 0x9A}, {U'›', 0x9B}, {U'œ', 0x9C}, {U'ž', 0x9E}, {U'Ÿ', 0x9F},
};

// Gives -1 for a character without a code, which includes controls and U+0080 to U+009F. For
// example "ñ" (U+00F1) keeps its value 0xF1, while "€" (U+20AC) is found in the table as 0x80.
int win_ansi_code(char32_t cp) {
    if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (const auto& [u, code] : WIN_ANSI_EXTRA)
        if (u == cp) return code;
    return -1;
}

// The inverse of win_ansi_code. 0 means the code has no character, as for 0x7F or 0x81, and the
// width table leaves such codes at 0.
char32_t win_ansi_unicode(int code) {
    if ((code >= 0x20 && code <= 0x7E) || (code >= 0xA0 && code <= 0xFF)) return char32_t(code);
    for (const auto& [u, c] : WIN_ANSI_EXTRA)
        if (c == code) return u;
    return 0;
}

// Writes one byte per code point, with "?" for what WinAnsi lacks. Drawing and measuring both go
// through here, so a replaced character is also measured as "?".
std::string win_ansi(std::string_view utf8) {
    std::string out;
    for (char32_t cp : unicode::decode(utf8)) {
        int code = win_ansi_code(cp);
        out.push_back(static_cast<char>(code < 0 ? '?' : code));
    }
    return out;
}

// The hexadecimal form needs no escaping of parentheses or backslashes: the bytes of "Año" in
// WinAnsi become <41F16F>.
std::string hex_string(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out = "<";
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out + ">";
}

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s = buf;
    // "%.4f" leaves a decimal point that stops the trimming of zeros, so the zeros of a whole
    // number survive: 10 goes "10.0000", "10.", "10". A tiny negative such as -0.00001 ends as
    // "-0" and is returned as "0".
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// Advance widths (1/1000 em) of the standard fonts by WinAnsi code, measured
// once per thread from MuPDF's built-in fonts.
class Metrics {
public:
    Metrics() : ctx_(fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED)) {}
    ~Metrics() { fz_drop_context(ctx_); }

    // The returned reference stays valid while other fonts are added, since std::map does not move
    // its nodes.
    const std::array<int, 256>& widths(const char* font) {
        auto it = cache_.find(font);
        if (it != cache_.end()) return it->second;
        std::array<int, 256> w{};
        fz_font* f = nullptr;
        // fz_try is built on setjmp, so a local changed inside it must be marked with fz_var or
        // its value may be lost when MuPDF raises an error.
        fz_var(f);
        fz_try(ctx_) {
            f = fz_new_base14_font(ctx_, font);
            // Advances come as fractions of the em and are stored in thousandths, so 0.5 becomes
            // 500.
            for (int code = 32; code < 256; ++code)
                if (char32_t u = win_ansi_unicode(code))
                    w[code] = static_cast<int>(
                        std::lround(1000 * fz_advance_glyph(ctx_, f, fz_encode_character(ctx_, f, u), 0)));
        }
        fz_always(ctx_) fz_drop_font(ctx_, f);
        // fz_always has already released the font here, so the C++ exception leaves nothing of it
        // behind. A font that failed is not cached and is tried again next time.
        fz_catch(ctx_) throw PdfError(std::string("No se pudo cargar la fuente ") + font);
        return cache_.emplace(font, w).first->second;
    }

private:
    fz_context* ctx_;
    std::map<std::string, std::array<int, 256>> cache_;
};

// One instance per thread, because a MuPDF context made without locks must not be shared between
// threads.
Metrics& metrics() {
    thread_local Metrics m;
    return m;
}

// Writes 224 widths, one for each code from 32 to 255, as /FirstChar and /LastChar require. They
// come from the table text_width uses, so right-aligned texts end where a reader computes their
// end.
std::string font_object(const StandardFont& font) {
    std::string widths;
    const auto& w = metrics().widths(font.name);
    for (int code = 32; code < 256; ++code) widths += (code > 32 ? " " : "") + std::to_string(w[code]);
    return std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + font.name +
           " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 255 /Widths [" + widths + "] >>";
}

// A grey gradient standing in for a scanned sheet.
std::string scan_pixels(int side) {
    std::string data(static_cast<size_t>(side) * side, '\0');
    // The remainder keeps values between 200 and 255, which fits a byte: x = 1, y = 2 gives 200 +
    // 13 = 213, and x = 8, y = 0 wraps back to 200.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) data[y * side + x] = static_cast<char>(200 + (x * 7 + y * 3) % 56);
    return data;
}

// The image dictionary in serialize spells out 64 for width and height, so a change here must be
// made there too.
constexpr int SCAN_SIDE = 64;

// Read once, when a PdfBuilder is constructed; changing it later does not touch builders that
// already exist.
thread_local ContentOrder current_order = ContentOrder::AsWritten;

// The texts' order of drawing: indices into `texts` (column, top pairs).
std::vector<std::size_t> drawing_order(const std::vector<std::pair<double, double>>& texts, ContentOrder order) {
    std::vector<std::size_t> idx(texts.size());
    std::iota(idx.begin(), idx.end(), 0);
    switch (order) {
        case ContentOrder::AsWritten:
            break;
        case ContentOrder::ColumnByColumn:
            // Pairs compare by column, then by top. Texts at (50,100), (300,100), (50,120),
            // (300,120) are drawn as 0, 2, 1, 3; equal pairs keep their call order.
            std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return texts[a] < texts[b]; });
            break;
        case ContentOrder::BottomToTop:
            // Compares tops alone, so texts on one line keep their call order: the same four texts
            // are drawn as 2, 3, 0, 1.
            std::stable_sort(idx.begin(), idx.end(),
                             [&](std::size_t a, std::size_t b) { return texts[a].second > texts[b].second; });
            break;
        case ContentOrder::Shuffled: {
            std::mt19937 gen(20261218);  // the same order on every run and every library
            // The swaps are written out because the standard fixes the numbers mt19937 yields but
            // not how std::shuffle uses them.
            for (std::size_t i = idx.size(); i > 1; --i) std::swap(idx[i - 1], idx[gen() % i]);
            break;
        }
    }
    return idx;
}

// Turns each "{@N}" into a reference: with the first raw object at 5, "{@2}" becomes "7 0 R". The
// text between the marks must be a number, or std::stoi throws.
std::string replace_refs(std::string body, int first_raw_object) {
    for (size_t at = body.find("{@"); at != std::string::npos; at = body.find("{@", at)) {
        size_t end = body.find('}', at);
        // An opening mark that is never closed stays as written and ends the search.
        if (end == std::string::npos) break;
        int handle = std::stoi(body.substr(at + 2, end - at - 2));
        std::string ref = std::to_string(first_raw_object + handle) + " 0 R";
        body.replace(at, end - at + 1, ref);
        at += ref.size();
    }
    return body;
}

// Parses the PDF text and saves it through MuPDF's writer; throws PdfError.
void write_with_mupdf(const std::string& pdf, const std::string& path, const std::string& password) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    if (!ctx) throw PdfError("No se pudo escribir el PDF: sin memoria");
    fz_stream* stm = nullptr;
    pdf_document* doc = nullptr;
    // The message is carried out of the MuPDF block so that the context can be dropped before a
    // C++ exception is thrown.
    const char* message = nullptr;
    fz_var(message);
    fz_var(stm);
    fz_var(doc);
    fz_try(ctx) {
        stm = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(pdf.data()), pdf.size());
        doc = pdf_open_document_with_stream(ctx, stm);
        pdf_write_options opts = pdf_default_write_options;
        opts.do_compress = 1;
        // An empty password leaves the file unencrypted. fz_strlcpy cuts a longer password to the
        // size of the option's buffer.
        if (!password.empty()) {
            opts.do_encrypt = PDF_ENCRYPT_AES_256;
            opts.permissions = -1;
            fz_strlcpy(opts.upwd_utf8, password.c_str(), sizeof opts.upwd_utf8);
            fz_strlcpy(opts.opwd_utf8, (password + "-propietario").c_str(), sizeof opts.opwd_utf8);
        }
        pdf_save_document(ctx, doc, path.c_str(), &opts);
    }
    // Runs after success and failure alike; whichever pointer was not reached is still null, which
    // the drop functions accept.
    fz_always(ctx) {
        pdf_drop_document(ctx, doc);
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) message = fz_caught_message(ctx);
    // The message lives in the context, so it is copied before the context goes. Afterwards the
    // pointer is tested against null but not read through.
    std::string error = message ? message : "";
    fz_drop_context(ctx);
    if (message) throw PdfError("No se pudo escribir el PDF: " + error);
}

}  // namespace

// ---- PageBuilder --------------------------------------------------------------

PageBuilder::PageBuilder(double width, double height) : width_(width), height_(height) {}

// Records the font as used on this page, which is what makes serialize write an object for it.
// "Times" and "Times-Roman" share the key F_Times-Roman.
std::string PageBuilder::font_key(const std::string& font) {
    const StandardFont& f = standard_font(font);
    std::string key = std::string("F_") + f.name;
    fonts_[key] = f.name;
    return key;
}

PageBuilder& PageBuilder::text_at(double x, double top, std::string_view utf8, const TextStyle& style,
                                  double column) {
    const StandardFont& f = standard_font(style.font);
    // The box is one font size high with the descent at its foot, and y is flipped to PDF's
    // bottom-left origin. Helvetica at size 10 with top 100 on a 792-point page gives 792 - 100 -
    // 7.93 = 684.07.
    double baseline = height_ - top - (1 + f.descent) * style.size;
    // Each piece sets its own font and an absolute position, so it draws the same wherever the
    // content order puts it.
    content_.push_back({"BT /" + font_key(style.font) + " " + num(style.size) + " Tf 1 0 0 1 " + num(x) + " " +
                            num(baseline) + " Tm " + hex_string(win_ansi(utf8)) + " Tj ET\n",
                        true, column, top, in_cell_ ? cells_ : -1});
    return *this;
}

PageBuilder& PageBuilder::text(double x, double top, std::string_view utf8, const TextStyle& style) {
    return text_at(x, top, utf8, style, x);
}

// The right edge is also the sort column, so amounts of different widths stay in one column: a
// text 20 points wide with right 500 starts at 480 but sorts as 500.
PageBuilder& PageBuilder::text_right(double right, double top, std::string_view utf8, const TextStyle& style) {
    return text_at(right - PdfBuilder::text_width(utf8, style), top, utf8, style, right);
}

// The two copies are separate pieces with columns x and x + offset, so a content order may put
// other texts between them unless they are inside a cell.
PageBuilder& PageBuilder::overprinted(double x, double top, std::string_view utf8, const TextStyle& style,
                                      double offset) {
    text(x, top, utf8, style);
    return text(x + offset, top, utf8, style);
}

// PDF wants the lower-left corner: top 100 and bottom 120 on a 792-point page give y 672 and
// height 20. The closing "0 g" returns to black, or later texts would take the fill colour.
PageBuilder& PageBuilder::rect(double x0, double top, double x1, double bottom, Rgb fill) {
    content_.push_back({num(fill.r) + " " + num(fill.g) + " " + num(fill.b) + " rg " + num(x0) + " " +
                        num(height_ - bottom) + " " + num(x1 - x0) + " " + num(bottom - top) + " re f 0 g\n"});
    return *this;
}

// The flag makes serialize write the image and its /Scan resource. The matrix stretches the unit
// square over the page, and q and Q keep it from affecting later pieces.
PageBuilder& PageBuilder::scan_image() {
    image_ = true;
    content_.push_back({"q " + num(width_) + " 0 0 " + num(height_) + " 0 0 cm /Scan Do Q\n"});
    return *this;
}

PageBuilder& PageBuilder::raw(std::string_view operators) {
    content_.push_back({std::string(operators) + '\n'});
    return *this;
}

PageBuilder& PageBuilder::raw_text(double x, double top, std::string_view operators) {
    content_.push_back({std::string(operators) + '\n', true, x, top, in_cell_ ? cells_ : -1});
    return *this;
}

// Numbers start at 1 and are not reused on the page, so two adjacent cells remain apart; -1 marks
// a text outside a cell.
PageBuilder& PageBuilder::begin_cell() {
    ++cells_;
    in_cell_ = true;
    return *this;
}

PageBuilder& PageBuilder::end_cell() {
    in_cell_ = false;
    return *this;
}

// The content stream: every piece in its place, the texts (a cell's pieces as
// one) among themselves in the given order.
std::string PageBuilder::content(ContentOrder order) const {
    std::vector<std::vector<std::size_t>> units;  // runs of text pieces that move together
    std::vector<std::pair<double, double>> where;
    for (std::size_t i = 0; i < content_.size(); ++i) {
        const Piece& p = content_[i];
        if (!p.text) continue;
        // A text joins the unit before it when the piece just before is a text of the same cell. A
        // rectangle or raw piece in between splits the cell into two units.
        if (p.cell >= 0 && i > 0 && content_[i - 1].text && content_[i - 1].cell == p.cell) {
            units.back().push_back(i);
            continue;
        }
        // A unit is sorted by the position of its first piece.
        units.push_back({i});
        where.emplace_back(p.column, p.top);
    }
    const std::vector<std::size_t> unit_at_slot = drawing_order(where, order);
    std::string out;
    std::size_t slot = 0;
    for (std::size_t i = 0; i < content_.size(); ++i) {
        const Piece& p = content_[i];
        if (!p.text) {
            out += p.operators;
            continue;
        }
        // This must be the same test as in the first pass, so that slots and units match one to
        // one.
        if (p.cell >= 0 && i > 0 && content_[i - 1].text && content_[i - 1].cell == p.cell) continue;
        // Slots stay put and the units move through them: for texts A, B, a rectangle, then C, the
        // order 2, 0, 1 draws C, A, the rectangle, B.
        for (std::size_t k : units[unit_at_slot[slot++]]) out += content_[k].operators;
    }
    return out;
}

// The "@" tells a raw object's handle from a standard font's name when serialize resolves the
// resource.
PageBuilder& PageBuilder::font_resource(std::string_view name, int object) {
    fonts_[std::string(name)] = "@" + std::to_string(object);
    return *this;
}

PageBuilder& PageBuilder::xobject_resource(std::string_view name, int object) {
    xobjects_[std::string(name)] = object;
    return *this;
}

// ---- PdfBuilder ---------------------------------------------------------------

ContentOrderScope::ContentOrderScope(ContentOrder order) : previous_(current_order) { current_order = order; }
// Restores the order found on entry, so nested scopes must end in reverse order, as locals do.
ContentOrderScope::~ContentOrderScope() { current_order = previous_; }

PdfBuilder::PdfBuilder() : order_(current_order) {}
PdfBuilder::~PdfBuilder() = default;

PageBuilder& PdfBuilder::page(double width, double height) {
    // Pages are held by pointer so that references given out earlier survive growth of the vector.
    // The constructor is private, which rules out std::make_unique.
    pages_.push_back(std::unique_ptr<PageBuilder>(new PageBuilder(width, height)));
    return *pages_.back();
}

void PdfBuilder::set_password(std::string user_password) { password_ = std::move(user_password); }

// The handle is the index in objects_, counted together with add_stream, so objects must not be
// removed or reordered.
int PdfBuilder::add_object(std::string body) {
    objects_.push_back({std::move(body), false, {}});
    return static_cast<int>(objects_.size()) - 1;
}

int PdfBuilder::add_stream(std::string dict_entries, std::string data) {
    objects_.push_back({std::move(dict_entries), true, std::move(data)});
    return static_cast<int>(objects_.size()) - 1;
}

double PdfBuilder::text_width(std::string_view utf8, const TextStyle& style) {
    const auto& w = metrics().widths(standard_font(style.font).name);
    double units = 0;
    // Taking the bytes as unsigned char keeps codes above 127 from becoming negative indices.
    for (unsigned char code : win_ansi(utf8)) units += w[code];
    return units * style.size / 1000;
}

// Object numbers: 1 catalogue, 2 page tree, then the standard fonts, the raw
// objects, and for each page its page object, contents and scan image.
std::string PdfBuilder::serialize() const {
    std::map<std::string, int> font_numbers;  // standard font -> object
    for (const auto& p : pages_)
        for (const auto& [key, font] : p->fonts_)
            if (font[0] != '@') font_numbers.emplace(font, 0);
    // With two standard fonts, one raw object and two pages, the fonts take 3 and 4, the raw
    // object 5, and the pages 6 to 8 and 9 to 11.
    int next = 3;
    for (auto& [font, number] : font_numbers) number = next++;
    const int first_raw = next;
    next += static_cast<int>(objects_.size());
    const int first_page = next;

    std::vector<std::string> bodies(next + 3 * pages_.size());
    std::string kids;
    for (size_t i = 0; i < pages_.size(); ++i) kids += std::to_string(first_page + 3 * i) + " 0 R ";
    bodies[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    bodies[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>";
    for (const auto& [font, number] : font_numbers) bodies[number] = font_object(standard_font(font));
    for (size_t i = 0; i < objects_.size(); ++i) {
        const RawObject& o = objects_[i];
        // References are replaced in the body alone; stream data goes out untouched, even if it
        // contains "{@".
        std::string body = replace_refs(o.body, first_raw);
        bodies[first_raw + i] = o.stream ? "<< " + body + " /Length " + std::to_string(o.data.size()) +
                                               " >>\nstream\n" + o.data + "\nendstream"
                                         : body;
    }
    for (size_t i = 0; i < pages_.size(); ++i) {
        const PageBuilder& p = *pages_[i];
        int n = first_page + 3 * static_cast<int>(i);
        std::string fonts;
        for (const auto& [key, font] : p.fonts_) {
            int obj = font[0] == '@' ? first_raw + std::stoi(font.substr(1)) : font_numbers.at(font);
            fonts += "/" + key + " " + std::to_string(obj) + " 0 R ";
        }
        std::string xobjects = p.image_ ? "/Scan " + std::to_string(n + 2) + " 0 R " : "";
        for (const auto& [key, object] : p.xobjects_) xobjects += "/" + key + " " + std::to_string(first_raw + object) + " 0 R ";
        if (!xobjects.empty()) xobjects = " /XObject << " + xobjects + ">>";
        bodies[n] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(p.width_) + " " + num(p.height_) +
                    "] /Resources << /Font << " + fonts + ">>" + xobjects + " >> /Contents " +
                    std::to_string(n + 1) + " 0 R >>";
        const std::string content = p.content(order_);
        bodies[n + 1] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
        // A page without a scan still fills its third number, with a null object, so that page i
        // stays at first_page + 3 * i.
        std::string pixels = scan_pixels(SCAN_SIDE);
        bodies[n + 2] = p.image_ ? "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace "
                                   "/DeviceGray /BitsPerComponent 8 /Length " +
                                       std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream"
                                 : "null";
    }

    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets(bodies.size());
    for (size_t n = 1; n < bodies.size(); ++n) {
        // The table needs the byte position of each object's header, so it is taken just before
        // the object is appended.
        offsets[n] = out.size();
        out += std::to_string(n) + " 0 obj\n" + (bodies[n].empty() ? "null" : bodies[n]) + "\nendobj\n";
    }
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(bodies.size()) + "\n0000000000 65535 f \n";
    for (size_t n = 1; n < bodies.size(); ++n) {
        char entry[24];
        // An entry must be exactly 20 bytes, hence the space before the line break: 10 digits,
        // space, 5 digits, space, "n", space, newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[n]);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies.size()) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

void PdfBuilder::save(const std::string& path) const { write_with_mupdf(serialize(), path, password_); }

}  // namespace quelmora::pdf
