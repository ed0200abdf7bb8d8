// UTF-8 helpers on utf8proc.
#include "core/unicode.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace quelmora::unicode {

// Converts between UTF-8 and UTF-32 and builds text helpers on that pair. Most helpers decode the
// whole input, work on code points and encode the result, while length and trim_chars work on the
// bytes directly. Character tests rest on utf8proc's general categories, and is_space decides what
// trim and split_ws treat as blank. Nothing is kept between calls.
std::u32string decode(std::string_view s) {
    std::u32string out;
    // Every step below consumes at least one byte and adds one code point, so the byte count is an
    // upper bound.
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    utf8proc_ssize_t left = utf8proc_ssize_t(s.size());
    while (left > 0) {
        utf8proc_int32_t cp;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        // Skipping a single byte keeps the loop moving and resumes at the next possible start. A
        // cut-off E2 82 gives two U+FFFD, one for each byte.
        if (n <= 0) {
            out.push_back(0xFFFD);
            n = 1;
        } else {
            out.push_back(char32_t(cp));
        }
        p += n;
        left -= n;
    }
    return out;
}

std::string encode(char32_t cp) {
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t n = utf8proc_encode_char(utf8proc_int32_t(cp), buf);
    // A value above U+10FFFF encodes to zero bytes; the literal is U+FFFD in UTF-8.
    if (n <= 0) return "\xEF\xBF\xBD";
    return std::string(reinterpret_cast<char*>(buf), std::size_t(n));
}

std::string encode(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        if (c < 0x80) out.push_back(char(c));
        else out += encode(c);
    }
    return out;
}

std::size_t length(std::string_view s) {
    std::size_t n = 0;
    // Continuation bytes look like 10xxxxxx and are not counted: "é" is C3 A9, and only C3 counts.
    // On invalid input the result can differ from decode(s).size().
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string left(std::string_view s, std::size_t n) {
    auto u = decode(s);
    // Text that is short enough comes back byte for byte, invalid bytes included; only a cut goes
    // through the encoder.
    if (u.size() <= n) return std::string(s);
    return encode(std::u32string_view(u).substr(0, n));
}

std::string right(std::string_view s, std::size_t n) {
    auto u = decode(s);
    if (u.size() <= n) return std::string(s);
    return encode(std::u32string_view(u).substr(u.size() - n));
}

std::string upper(std::string_view s) {
    auto u = decode(s);
    // One code point maps to one code point, so the count never changes.
    for (auto& c : u) c = char32_t(utf8proc_toupper(utf8proc_int32_t(c)));
    return encode(u);
}

std::string lower(std::string_view s) {
    auto u = decode(s);
    for (auto& c : u) c = char32_t(utf8proc_tolower(utf8proc_int32_t(c)));
    return encode(u);
}

std::string strip_accents(std::string_view s) {
    std::string in(s);
    utf8proc_uint8_t* out = nullptr;
    // The result is a new malloc buffer; a negative length reports failure, such as invalid UTF-8,
    // and the input is then returned with its accents.
    utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(in.c_str()), utf8proc_ssize_t(in.size()),
                                      &out, utf8proc_option_t(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT));
    if (n < 0) return in;
    // Frees the buffer on every way out, also if decode throws.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> guard(out, &std::free);
    auto u = decode(std::string_view(reinterpret_cast<char*>(out), std::size_t(n)));
    std::u32string kept;
    kept.reserve(u.size());
    for (char32_t c : u) {
        auto cat = utf8proc_category(utf8proc_int32_t(c));
        // "Ñ" arrives as N plus U+0303 and leaves as N. Spacing marks (MC) go too, which includes
        // vowel signs of some Indic scripts.
        if (cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_MC || cat == UTF8PROC_CATEGORY_ME) continue;
        kept.push_back(c);
    }
    return encode(kept);
}

bool is_letter(char32_t cp) {
    auto cat = utf8proc_category(utf8proc_int32_t(cp));
    // Relies on utf8proc numbering the letter categories LU, LL, LT, LM and LO consecutively.
    return cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO;
}

bool is_digit(char32_t cp) { return utf8proc_category(utf8proc_int32_t(cp)) == UTF8PROC_CATEGORY_ND; }

bool is_space(char32_t cp) {
    // These are control characters (category CC), which the separator categories below would miss.
    if (cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0x1C || cp == 0x1D || cp == 0x1E || cp == 0x1F || cp == 0x85)
        return true;
    auto cat = utf8proc_category(utf8proc_int32_t(cp));
    return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

bool is_upper(char32_t cp) { return utf8proc_category(utf8proc_int32_t(cp)) == UTF8PROC_CATEGORY_LU; }
bool is_lower(char32_t cp) { return utf8proc_category(utf8proc_int32_t(cp)) == UTF8PROC_CATEGORY_LL; }

std::string trim(std::string_view s) {
    auto u = decode(s);
    std::size_t b = 0, e = u.size();
    while (b < e && is_space(u[b])) ++b;
    while (e > b && is_space(u[e - 1])) --e;
    // Nothing to trim: the original bytes are returned without re-encoding.
    if (b == 0 && e == u.size()) return std::string(s);
    return encode(std::u32string_view(u).substr(b, e - b));
}

// The search goes byte by byte, so a non-ASCII character in chars could cut through another
// character that shares one of its bytes.
std::string trim_chars(std::string_view s, std::string_view chars) {
    std::size_t b = s.find_first_not_of(chars);
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(chars);
    return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> split_ws(std::string_view s) {
    std::vector<std::string> out;
    std::u32string cur;
    for (char32_t c : decode(s)) {
        if (is_space(c)) {
            if (!cur.empty()) out.push_back(encode(cur)), cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    // The last word has no blank after it to push it out.
    if (!cur.empty()) out.push_back(encode(cur));
    return out;
}

std::string collapse_ws(std::string_view s) {
    std::string out;
    for (auto& w : split_ws(s)) {
        if (!out.empty()) out.push_back(' ');
        out += w;
    }
    return out;
}

}  // namespace quelmora::unicode
