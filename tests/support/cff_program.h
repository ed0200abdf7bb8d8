// Minimal CFF font sets made in code for tests: each font is a list of
// charstrings stored as given.
#pragma once
#include <string>
#include <vector>

#include "pdf/cff.h"

namespace quelmora::testing {

// A CFF set with one font per entry of `fonts`, each with those charstrings.
inline std::string cff_program(const std::vector<std::vector<std::string>>& fonts) {
    using namespace pdf::cff;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < fonts.size(); ++i) names.push_back("Prueba" + std::to_string(i));
    std::string head = std::string{1, 0, 4, 4} + write_index(names);
    std::string tail = write_index({}) + write_index({});  // strings, global subrs
    std::vector<std::string> tops(fonts.size(), dict_int5(0) + char(OP_CHARSTRINGS));
    const std::size_t top_size = write_index(tops).size();
    std::size_t at = head.size() + top_size + tail.size();
    std::string body;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        tops[i] = dict_int5(static_cast<int>(at + body.size())) + char(OP_CHARSTRINGS);
        body += write_index(fonts[i]);
    }
    return head + write_index(tops) + tail + body;
}

// Charstrings that differ from each other: "glyph N" plus endchar.
inline std::vector<std::string> numbered_charstrings(int count, const std::string& tag = "g") {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(tag + std::to_string(i) + "\x0e");
    return out;
}

}  // namespace quelmora::testing
