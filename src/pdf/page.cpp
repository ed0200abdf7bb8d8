// Words, plain text and duplicate removal on a page's character records.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "core/unicode.h"
#include "pdf/document.h"

namespace quelmora::pdf {
namespace {

// Horizontal and vertical distance beyond which a character starts a new word.
constexpr double WORD_X_TOLERANCE = 3.0;
constexpr double WORD_Y_TOLERANCE = 3.0;

bool is_blank(const std::string& text) {
    if (text.empty()) return false;
    if (text.size() == 1 && text[0] > ' ' && text[0] < 0x7F) return false;  // the usual case: a visible ASCII letter
    for (char32_t cp : unicode::decode(text))
        if (!unicode::is_space(cp)) return false;
    return true;
}

bool begins_new_word(const Word& w, const Char& c) {
    return c.x0 > w.x1 + WORD_X_TOLERANCE || c.x1 < w.x0 - WORD_X_TOLERANCE ||
           c.top > w.bottom + WORD_Y_TOLERANCE || c.bottom < w.top - WORD_Y_TOLERANCE;
}

void extend(Word& w, const Char& c) {
    w.text += c.text;
    w.x0 = std::min(w.x0, c.x0);
    w.x1 = std::max(w.x1, c.x1);
    w.top = std::min(w.top, c.top);
    w.bottom = std::max(w.bottom, c.bottom);
}

Word start_word(const Char& c) { return Word{c.text, c.x0, c.x1, c.top, c.bottom}; }

// Chain clustering of values: sorted distinct values, a new cluster when a value
// lies more than `tolerance` above the previous one. Gives each item its cluster.
std::vector<int> cluster_ids(const std::vector<double>& values, double tolerance) {
    std::vector<double> distinct = values;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<int> id_of(distinct.size());
    for (size_t i = 1; i < distinct.size(); ++i)
        id_of[i] = id_of[i - 1] + (distinct[i] > distinct[i - 1] + tolerance ? 1 : 0);
    std::vector<int> ids;
    ids.reserve(values.size());
    for (double v : values)
        ids.push_back(id_of[std::lower_bound(distinct.begin(), distinct.end(), v) - distinct.begin()]);
    return ids;
}

// Items (indices into chars) split into clusters by a coordinate, each cluster in
// the items' order.
template <class Key>
std::vector<std::vector<size_t>> clusters_by(const std::vector<size_t>& items, Key key, double tolerance) {
    std::vector<double> values;
    for (size_t i : items) values.push_back(key(i));
    std::vector<int> ids = cluster_ids(values, tolerance);
    int count = ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end()) + 1;
    std::vector<std::vector<size_t>> out(count);
    for (size_t k = 0; k < items.size(); ++k) out[ids[k]].push_back(items[k]);
    return out;
}

// Sizes compare equal when they agree to 1/10000 pt: two copies of one glyph
// drawn at different places come out of the arithmetic with tiny differences.
long long size_key(double size) { return std::llround(size * 1e4); }

}  // namespace

std::vector<Word> Page::words() const {
    std::vector<Word> out;
    bool open = false;
    bool upright = true;
    Word current;
    for (const Char& c : chars) {
        if (open && c.upright != upright) {
            out.push_back(std::move(current));
            open = false;
        }
        if (is_blank(c.text)) {
            if (open) out.push_back(std::move(current));
            open = false;
            continue;
        }
        if (open && !begins_new_word(current, c)) {
            extend(current, c);
            continue;
        }
        if (open) out.push_back(std::move(current));
        current = start_word(c);
        upright = c.upright;
        open = true;
    }
    if (open) out.push_back(std::move(current));
    return out;
}

std::string Page::text() const {
    std::string out;
    for (const Line& line : cluster_lines(words(), number)) {
        if (!out.empty()) out.push_back('\n');
        out += line.text();
    }
    return out;
}

void Page::dedupe(double tolerance) {
    // Characters of one kind (orientation, text, font, size) are clustered by top,
    // then by x0; each cluster keeps its character nearest the top-left.
    std::vector<size_t> order(chars.size());
    std::iota(order.begin(), order.end(), 0);
    auto kind = [this](size_t i) {
        const Char& c = chars[i];
        return std::make_tuple(c.upright, std::cref(c.text), std::cref(c.fontname), size_key(c.size));
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return kind(a) < kind(b); });

    std::vector<bool> keep(chars.size(), false);
    for (size_t begin = 0; begin < order.size();) {
        size_t end = begin + 1;
        while (end < order.size() && kind(order[end]) == kind(order[begin])) ++end;
        std::vector<size_t> group(order.begin() + begin, order.begin() + end);
        for (const auto& row : clusters_by(group, [this](size_t i) { return chars[i].top; }, tolerance)) {
            for (const auto& cell : clusters_by(row, [this](size_t i) { return chars[i].x0; }, tolerance)) {
                size_t best = *std::min_element(cell.begin(), cell.end(), [this](size_t a, size_t b) {
                    return std::tie(chars[a].top, chars[a].x0) < std::tie(chars[b].top, chars[b].x0);
                });
                keep[best] = true;
            }
        }
        begin = end;
    }
    std::vector<Char> kept;
    kept.reserve(chars.size());
    for (size_t i = 0; i < chars.size(); ++i)
        if (keep[i]) kept.push_back(std::move(chars[i]));
    chars = std::move(kept);
}

}  // namespace quelmora::pdf
