// CFF font set reading: header, INDEX, DICT, CharStrings.
#include "pdf/cff.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace quelmora::pdf::cff {
namespace {

// Parses CFF programs held in memory and writes the INDEX and integer pieces for building one.
// Bytes are fetched through byte_at, whose bounds check turns a read past the end into a CffError.
// read_font_set chains read_index calls, each starting where the last ended, and charstrings goes
// on through the font's top DICT to its glyph data. Items are views, so the caller's buffer must
// outlive them.
std::uint32_t byte_at(std::string_view p, std::size_t at) {
    if (at >= p.size()) throw CffError("CFF truncado");
    return static_cast<unsigned char>(p[at]);
}

std::uint32_t read_offset(std::string_view p, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | byte_at(p, at + i);
    return v;
}

// A real number operand (nibbles after byte 30); `at` points past byte 30.
double read_real(std::string_view d, std::size_t& at) {
    // Nibbles build a decimal text that strtod converts when nibble F ends it: bytes 1A 5F give
    // "1.5".
    std::string text;
    for (;;) {
        std::uint32_t b = byte_at(d, at++);
        for (std::uint32_t nib : {b >> 4, b & 15u}) {
            if (nib <= 9) text.push_back(static_cast<char>('0' + nib));
            else if (nib == 0xA) text.push_back('.');
            else if (nib == 0xB) text.push_back('E');
            else if (nib == 0xC) text += "E-";
            else if (nib == 0xE) text.push_back('-');
            else if (nib == 0xF) return text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
            else throw CffError("CFF: número real no válido");
        }
    }
}

}  // namespace

Index read_index(std::string_view p, std::size_t pos) {
    Index out;
    std::uint32_t count = read_offset(p, pos, 2);
    if (count == 0) {
        // An empty INDEX is just its two count bytes, with no offset size or offsets after them.
        out.end = pos + 2;
        return out;
    }
    int off_size = static_cast<int>(byte_at(p, pos + 2));
    if (off_size < 1 || off_size > 4) throw CffError("CFF: tamaño de desplazamiento no válido");
    std::size_t offsets = pos + 3;
    // With count 2 and one-byte offsets at 3, data is 3 + 3 - 1 = 5, so offset 1 lands on byte 6,
    // just past the offsets.
    std::size_t data = offsets + static_cast<std::size_t>(count + 1) * off_size - 1;  // offsets count from 1
    std::uint32_t prev = read_offset(p, offsets, off_size);
    if (prev != 1) throw CffError("CFF: INDEX no empieza en 1");
    out.items.reserve(count);
    for (std::uint32_t i = 1; i <= count; ++i) {
        std::uint32_t next = read_offset(p, offsets + static_cast<std::size_t>(i) * off_size, off_size);
        // Equal offsets give an empty item, but a decreasing one would make the unsigned length
        // below wrap.
        if (next < prev || data + next > p.size()) throw CffError("CFF: INDEX fuera del programa");
        out.items.push_back(p.substr(data + prev, next - prev));
        prev = next;
    }
    out.end = data + prev;
    return out;
}

std::vector<DictEntry> read_dict(std::string_view d) {
    std::vector<DictEntry> out;
    // Operands gather here until an operator closes the entry; any left at the end without one are
    // not returned.
    DictEntry current;
    std::size_t at = 0;
    while (at < d.size()) {
        std::size_t start = at;
        std::uint32_t b0 = byte_at(d, at++);
        if (b0 <= 21) {
            current.op = static_cast<int>(b0);
            // Byte 12 announces a second operator byte: 12 then 30 becomes 1230, which is OP_ROS.
            if (b0 == 12) current.op = 1200 + static_cast<int>(byte_at(d, at++));
            out.push_back(std::move(current));
            current = DictEntry{};
            continue;
        }
        double v = 0;
        // One byte covers -107 to 107 and the two-byte forms go on from there: 247 then 0 is 108,
        // 251 then 0 is -108.
        if (b0 >= 32 && b0 <= 246) v = static_cast<int>(b0) - 139;
        else if (b0 >= 247 && b0 <= 250) v = (static_cast<int>(b0) - 247) * 256 + static_cast<int>(byte_at(d, at++)) + 108;
        else if (b0 >= 251 && b0 <= 254) v = -(static_cast<int>(b0) - 251) * 256 - static_cast<int>(byte_at(d, at++)) - 108;
        else if (b0 == 28) {
            // The 16-bit cast restores the sign: FF FE is read as 65534 and becomes -2.
            v = static_cast<std::int16_t>(read_offset(d, at, 2));
            at += 2;
        } else if (b0 == 29) {
            v = static_cast<std::int32_t>(read_offset(d, at, 4));
            at += 4;
        } else if (b0 == 30) v = read_real(d, at);
        else throw CffError("CFF: operando de DICT no válido");
        current.operands.push_back(v);
        current.operand_bytes.append(d.substr(start, at - start));
    }
    return out;
}

FontSet read_font_set(std::string_view p) {
    FontSet set;
    if (byte_at(p, 0) != 1) throw CffError("CFF: versión no reconocida");
    set.header_size = byte_at(p, 2);
    set.names = read_index(p, set.header_size);
    set.top_dicts = read_index(p, set.names.end);
    set.strings = read_index(p, set.top_dicts.end);
    set.global_subrs = read_index(p, set.strings.end);
    // Names and top DICTs are paired by position, so each name needs a DICT.
    if (set.names.items.empty() || set.top_dicts.items.size() < set.names.items.size())
        throw CffError("CFF: conjunto sin fuentes");
    return set;
}

// The first matching entry wins. An operator stored without operands gives the same empty result
// as an absent one.
std::vector<double> dict_value(const std::vector<DictEntry>& dict, int op) {
    for (const DictEntry& e : dict)
        if (e.op == op) return e.operands;
    return {};
}

std::vector<std::string_view> charstrings(std::string_view p, std::size_t font) {
    FontSet set = read_font_set(p);
    if (font >= set.top_dicts.items.size()) throw CffError("CFF: no existe la fuente pedida");
    std::vector<double> at = dict_value(read_dict(set.top_dicts.items[font]), OP_CHARSTRINGS);
    // The offset counts from the start of the program. It is checked while still a double, since
    // casting a negative or huge value to size_t would be undefined.
    if (at.size() != 1 || at[0] <= 0 || at[0] >= static_cast<double>(p.size()))
        throw CffError("CFF: fuente sin CharStrings");
    return read_index(p, static_cast<std::size_t>(at[0])).items;
}

std::string write_index(const std::vector<std::string>& items) {
    std::string out;
    auto put = [&out](std::uint32_t v, int size) {
        for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(static_cast<std::uint32_t>(items.size()), 2);
    if (items.empty()) return out;
    std::size_t total = 1;
    for (const auto& s : items) total += s.size();
    // The last offset equals `total` and decides the width: 254 bytes of items give 255 and fit
    // one byte, 255 give 256 and need two.
    int off_size = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
    out.push_back(static_cast<char>(off_size));
    std::uint32_t off = 1;
    put(off, off_size);
    for (const auto& s : items) {
        off += static_cast<std::uint32_t>(s.size());
        put(off, off_size);
    }
    for (const auto& s : items) out += s;
    return out;
}

// Writes the form read_dict takes after byte 29, high byte first: 1000 becomes 29, 0, 0, 3, 232.
std::string dict_int5(int value) {
    auto v = static_cast<std::uint32_t>(value);
    return std::string{static_cast<char>(29), static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
                       static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

}  // namespace quelmora::pdf::cff
