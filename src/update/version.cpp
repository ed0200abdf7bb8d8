// Version comparison.
#include "update/version.h"

#include <algorithm>

#include "core/unicode.h"

namespace quelmora::update {

namespace {

// Splits version texts into digit strings and compares them number by number, without converting
// to integers, so a long number cannot overflow. Malformed text is not an error: "v1.02.x" reads
// as 1, 2, 0.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// -1, 0 or 1 for two digit texts without leading zeros.
int compare_numbers(const std::string& a, const std::string& b) {
    // Without leading zeros the longer number is the larger: "10" beats "9", which plain text
    // order would reverse. At equal length, text order and numeric order agree.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::vector<std::string> version_numbers(std::string_view version) {
    std::string text = unicode::trim(version);
    std::size_t start = text.find_first_not_of("vV");
    text = start == std::string::npos ? std::string() : text.substr(start);
    std::vector<std::string> out;
    std::size_t pos = 0;
    // A trailing dot leaves pos equal to the size, which yields an empty, skipped piece; the next
    // step passes the end and stops the loop.
    while (pos <= text.size()) {
        std::size_t dot = text.find('.', pos);
        if (dot == std::string::npos) dot = text.size();
        std::string_view piece(text.data() + pos, dot - pos);
        if (!piece.empty()) {
            std::size_t n = 0;
            while (n < piece.size() && is_ascii_digit(piece[n])) ++n;
            std::string_view digits = piece.substr(0, n);
            std::size_t nz = digits.find_first_not_of('0');
            // "02-rc1" gives "2", "000" gives "0".
            out.emplace_back(nz == std::string_view::npos ? std::string("0") : std::string(digits.substr(nz)));
        }
        pos = dot + 1;
    }
    if (out.empty()) out.emplace_back("0");
    return out;
}

bool is_newer_version(std::string_view remote, std::string_view local) {
    auto r = version_numbers(remote), l = version_numbers(local);
    std::size_t n = std::min(r.size(), l.size());
    for (std::size_t i = 0; i < n; ++i) {
        int c = compare_numbers(r[i], l[i]);
        if (c != 0) return c > 0;
    }
    return r.size() > l.size();
}

}  // namespace quelmora::update
