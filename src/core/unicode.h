// Unicode text helpers on UTF-8 strings (utf8proc). Every count is in code points.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quelmora::unicode {

// Decodes UTF-8; invalid bytes become U+FFFD.
std::u32string decode(std::string_view s);
std::string encode(std::u32string_view s);
std::string encode(char32_t cp);

// Number of code points.
std::size_t length(std::string_view s);
// The first n code points (all when shorter).
std::string left(std::string_view s, std::size_t n);
// The last n code points (all when shorter).
std::string right(std::string_view s, std::size_t n);

// Upper/lower case, accents kept: "é" -> "É".
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// Compatibility decomposition (NFKD) with combining marks dropped: "Ñoño" -> "Nono".
std::string strip_accents(std::string_view s);

bool is_letter(char32_t cp);     // any alphabet
bool is_digit(char32_t cp);      // decimal digit of any script
bool is_space(char32_t cp);      // white space, Unicode blanks included
bool is_upper(char32_t cp);
bool is_lower(char32_t cp);

// Trims white space (Unicode blanks included) at both ends.
std::string trim(std::string_view s);
// Trims the given ASCII characters at both ends.
std::string trim_chars(std::string_view s, std::string_view chars);
// Splits on runs of white space; no empty pieces.
std::vector<std::string> split_ws(std::string_view s);
// Runs of white space become one blank; trimmed.
std::string collapse_ws(std::string_view s);

}  // namespace quelmora::unicode
