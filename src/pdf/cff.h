// A small reader of CFF font programs (the compact font format embedded as
// FontFile3): INDEX structures, DICT tokens, and a font's stored charstrings.
// Nothing is decoded beyond what the callers need; charstrings stay as stored.
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quelmora::pdf::cff {

// The program is not a readable CFF font set.
class CffError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An INDEX: its items (views into the program) and the offset just past it.
struct Index {
    std::vector<std::string_view> items;
    std::size_t end = 0;
};

// One DICT entry: its operands as numbers, their bytes as stored, and the
// operator (0..21, or 1200 + second byte for the two-byte operators).
struct DictEntry {
    std::vector<double> operands;
    std::string operand_bytes;
    int op = 0;
};

// Top-level structures of a font set.
struct FontSet {
    std::size_t header_size = 0;
    Index names;
    Index top_dicts;
    Index strings;
    Index global_subrs;
};

Index read_index(std::string_view program, std::size_t pos);
std::vector<DictEntry> read_dict(std::string_view dict);
FontSet read_font_set(std::string_view program);
// The operands of `op` in a DICT, or empty when absent.
std::vector<double> dict_value(const std::vector<DictEntry>& dict, int op);

// The charstrings of font `font` of the set, in glyph order, bytes as stored
// (subroutine calls not expanded). Throws CffError when they cannot be had.
std::vector<std::string_view> charstrings(std::string_view program, std::size_t font = 0);

// Writing, for font programs made in code.
std::string write_index(const std::vector<std::string>& items);
// An integer as a five-byte DICT operand (fixed size, for offsets).
std::string dict_int5(int value);

inline constexpr int OP_CHARSET = 15;
inline constexpr int OP_ENCODING = 16;
inline constexpr int OP_CHARSTRINGS = 17;
inline constexpr int OP_PRIVATE = 18;
inline constexpr int OP_SUBRS = 19;
inline constexpr int OP_ROS = 1230;
inline constexpr int OP_FDARRAY = 1236;
inline constexpr int OP_FDSELECT = 1237;

}  // namespace quelmora::pdf::cff
