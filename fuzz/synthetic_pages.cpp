/*
 * Converts between a plain-text notation and words placed on PDF pages, in both directions.
 * Reading repairs the bytes to valid UTF-8, then walks lines, tab segments and words while
 * carrying a current top and a current x, which explicit numbers override. The words gathered for
 * each page are then grouped by pdf::cluster_lines, and the document's text is built from those
 * same lines, so the two agree. Writing gives explicit coordinates for each line and word, so
 * reading a seed back does not depend on the default spacing.
 */
#include "synthetic_pages.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include <utf8proc.h>

#include "core/unicode.h"

namespace quelmora::fuzzing {
namespace {

constexpr double kLineStep = 12, kCharWidth = 5, kWordGap = 3, kHeight = 8, kMaxCoordinate = 5000;

// The loop runs one step past the end so that the last piece is emitted too: "a\tb\t" gives "a",
// "b" and "", and an empty input gives one empty piece.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == sep) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

// A plain decimal number (digits, at most one point) at the start of s, up to
// `stop`; consumes it and the stop character.
std::optional<double> number(std::string_view& s, char stop) {
    // At most 12 characters are taken, so a run of 13 digits fails at the stop check. For "12.5:"
    // the value goes 1, 12, then scale drops to 0.1 and adds 0.5.
    std::size_t i = 0;
    bool point = false;
    double value = 0, scale = 1;
    while (i < s.size() && i < 12 && ((s[i] >= '0' && s[i] <= '9') || (s[i] == '.' && !point))) {
        if (s[i] == '.') {
            point = true;
        } else if (point) {
            scale /= 10;
            value += (s[i] - '0') * scale;
        } else {
            value = value * 10 + (s[i] - '0');
        }
        ++i;
    }
    // On failure s is left as it was, so a caller can try another stop character on the same text.
    if (i == 0 || i >= s.size() || s[i] != stop) return std::nullopt;
    s.remove_prefix(i + 1);
    return std::min(value, kMaxCoordinate);
}

// The bytes with every byte that starts no UTF-8 sequence read as U+FFFD.
std::string sanitized(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
    utf8proc_ssize_t left = utf8proc_ssize_t(bytes.size());
    while (left > 0) {
        utf8proc_int32_t cp;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        // A bad byte is replaced and skipped alone, which keeps the loop moving and lets a valid
        // sequence right after it survive.
        if (n <= 0) {
            out += "\xEF\xBF\xBD";
            n = 1;
        } else {
            out.append(reinterpret_cast<const char*>(p), std::size_t(n));
        }
        p += n;
        left -= n;
    }
    return out;
}

// The code point at the start of valid UTF-8 `s` and its length in bytes.
std::pair<char32_t, std::size_t> first_code_point(std::string_view s) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()), utf8proc_ssize_t(s.size()), &cp);
    return n > 0 ? std::pair{char32_t(cp), std::size_t(n)} : std::pair{char32_t(0xFFFD), std::size_t(1)};
}

// Two decimals without trailing zeros: 12.50 becomes "12.5" and 100.00 becomes "100", since
// stripping stops at the point.
std::string fixed(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

SyntheticDocument read_synthetic(std::string_view bytes) {
    const std::string utf8 = sanitized(bytes);
    SyntheticDocument doc;
    std::vector<std::vector<pdf::Word>> pages(1);
    double top = 0;
    for (std::string_view line : split(utf8, '\n')) {
        if (line.starts_with('\f')) {
            // The rest of a form-feed line is dropped, and top restarts so that the new page's
            // first unplaced line falls at 12.
            pages.emplace_back();
            top = 0;
            continue;
        }
        if (line.starts_with('@')) {
            std::string_view rest = line.substr(1);
            if (auto t = number(rest, ' ')) {
                top = *t;
                line = rest;
            } else {
                // An "@" without a valid number is no error: the line keeps it as ordinary text
                // and takes the default step.
                top += kLineStep;
            }
        } else {
            top += kLineStep;
        }
        double x = 0;
        for (std::string_view segment : split(line, '\t')) {
            std::optional<double> right;
            std::string_view rest = segment;
            // "X0:" is tried before "X0,X1:". If neither fits completely, segment still holds the
            // whole text, so a half-written prefix is read as words.
            if (auto x0 = number(rest, ':')) {
                x = *x0;
                segment = rest;
            } else if (auto x0b = number(rest, ',')) {
                if (auto x1 = number(rest, ':')) {
                    x = *x0b;
                    // The right edge is never left of x0, so a word's width cannot be negative.
                    right = std::max(*x0b, *x1);
                    segment = rest;
                }
            }
            // Words: runs of code points that are not blanks; 5 pt a code point.
            std::size_t i = 0;
            while (i < segment.size()) {
                // i skips the leading blanks while j runs to the end of the word; a segment with
                // only blanks left ends the loop.
                std::size_t j = i, count = 0;
                bool in_word = false;
                while (j < segment.size()) {
                    auto [cp, n] = first_code_point(segment.substr(j));
                    if (unicode::is_space(cp)) {
                        if (in_word) break;
                        i = j + n;
                    } else {
                        in_word = true;
                        ++count;
                    }
                    j += n;
                }
                if (!in_word) break;
                pdf::Word w;
                w.text = std::string(segment.substr(i, j - i));
                w.x0 = x;
                // Without an explicit edge, "SPEI" at x 100 spans 100 to 120 and the next word
                // starts at 123. An explicit edge serves the segment's first word only, hence the
                // reset below.
                w.x1 = right ? *right : x + kCharWidth * double(count);
                right.reset();
                w.top = top;
                w.bottom = top + kHeight;
                x = w.x1 + kWordGap;
                pages.back().push_back(std::move(w));
                i = j;
            }
        }
    }
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (p > 0) doc.text.push_back('\n');
        // Remembering where the page began keeps a newline from preceding its first line; empty
        // pages still add their separator.
        const std::size_t page_start = doc.text.size();
        for (pdf::Line& l : pdf::cluster_lines(std::move(pages[p]), int(p) + 1)) {
            if (doc.text.size() != page_start) doc.text.push_back('\n');
            doc.text += l.text();
            doc.lines.push_back(std::move(l));
        }
    }
    return doc;
}

std::string write_synthetic(const std::vector<pdf::Line>& lines) {
    std::string out;
    int page = 1;
    for (const pdf::Line& l : lines) {
        // One form feed is written per page passed, so pages without lines keep later page numbers
        // right.
        for (; page < l.page; ++page) out += "\f\n";
        // Negative positions become 0 because the notation has no sign and number would refuse
        // one.
        out += "@" + fixed(std::max(0.0, l.top)) + " ";
        bool first = true;
        for (const pdf::Word& w : l.words) {
            if (!first) out.push_back('\t');
            first = false;
            out += fixed(std::max(0.0, w.x0)) + "," + fixed(std::max(0.0, w.x1)) + ":" + w.text;
        }
        out.push_back('\n');
    }
    return out;
}

}  // namespace quelmora::fuzzing
