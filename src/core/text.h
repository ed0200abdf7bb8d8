// Small text tests and joins that every parser uses alike.
#pragma once
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace quelmora {

inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Whether the text contains any of the parts (plain substring search, exact capitals).
template <class Parts>
bool contains_any(std::string_view text, const Parts& parts) {
    return std::any_of(std::begin(parts), std::end(parts), [&](std::string_view p) { return contains(text, p); });
}

// Whether the text begins with any of the prefixes.
template <class Prefixes>
bool starts_with_any(std::string_view text, const Prefixes& prefixes) {
    return std::any_of(std::begin(prefixes), std::end(prefixes), [&](std::string_view p) { return text.starts_with(p); });
}

// The pieces joined with the separator.
inline std::string join(const std::vector<std::string>& parts, std::string_view sep = " ") {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

}  // namespace quelmora
