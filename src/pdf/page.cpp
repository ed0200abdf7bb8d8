// Words, plain text and duplicate removal on a page's character records. One
// implementation serves both kinds of record: the public Char of a Page and
// the lean Glyph that the text layer reads for its words and lines.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "core/unicode.h"
#include "pdf/document.h"
#include "pdf/glyphs.h"

namespace quelmora::pdf {
namespace {

// Horizontal and vertical distance beyond which a character starts a new word.
constexpr double WORD_X_TOLERANCE = 3.0;
constexpr double WORD_Y_TOLERANCE = 3.0;

struct Box {
    double x0, x1, top, bottom;
};

// What the shared algorithms ask of a page's characters.
struct CharView {
    const Page& page;
    std::size_t size() const { return page.chars.size(); }
    bool upright(std::size_t i) const { return page.chars[i].upright; }
    bool blank(std::size_t i) const { return detail::is_blank_text(page.chars[i].text); }
    std::string_view text(std::size_t i) const { return page.chars[i].text; }
    Box box(std::size_t i) const {
        const Char& c = page.chars[i];
        return {c.x0, c.x1, c.top, c.bottom};
    }
};

struct GlyphView {
    const detail::GlyphPage& page;
    std::size_t size() const { return page.glyphs.size(); }
    bool upright(std::size_t i) const { return page.glyphs[i].upright(); }
    bool blank(std::size_t i) const { return page.glyphs[i].blank(); }
    std::string_view text(std::size_t i) const { return page.text_of(page.glyphs[i]); }
    Box box(std::size_t i) const {
        const detail::Glyph& g = page.glyphs[i];
        return {g.x0, g.x1, g.top, g.bottom};
    }
};

// Upright text, character to character: a new word starts where the text goes
// back (left of the previous character's left edge), leaves a gap of more than
// the tolerance after it, or moves to another baseline. The box's lower edge
// stands for the baseline: it lies one descent below it, so a change of font
// or size within a run moves it by a fraction of a point only. Comparing with
// the previous character, not with the word so far, keeps apart what lies on
// other lines, however close: a column drawn top to bottom, or a value drawn
// under its label's last character.
bool begins_new_word(const Box& prev, const Box& c) {
    return c.x0 < prev.x0 || c.x0 > prev.x1 + WORD_X_TOLERANCE || std::abs(c.bottom - prev.bottom) > WORD_Y_TOLERANCE;
}

// Rotated text keeps the box rule: a character joins when it lies within the
// tolerances of the word's box.
bool begins_new_rotated_word(const Word& w, const Box& c) {
    return c.x0 > w.x1 + WORD_X_TOLERANCE || c.x1 < w.x0 - WORD_X_TOLERANCE ||
           c.top > w.bottom + WORD_Y_TOLERANCE || c.bottom < w.top - WORD_Y_TOLERANCE;
}

void extend(Word& w, std::string_view text, const Box& c) {
    w.text += text;
    w.x0 = std::min(w.x0, c.x0);
    w.x1 = std::max(w.x1, c.x1);
    w.top = std::min(w.top, c.top);
    w.bottom = std::max(w.bottom, c.bottom);
}

Word start_word(std::string_view text, const Box& c) { return Word{std::string(text), c.x0, c.x1, c.top, c.bottom}; }

// Characters in drawing order: blanks end a word, so do a change of
// orientation and the rules above.
template <class View>
std::vector<Word> words_in(const View& v) {
    std::vector<Word> out;
    bool open = false;
    bool upright = true;
    Word current;
    Box previous{};  // the last character of the open word
    for (std::size_t i = 0, n = v.size(); i < n; ++i) {
        const bool up = v.upright(i);
        if (open && up != upright) {
            out.push_back(std::move(current));
            open = false;
        }
        if (v.blank(i)) {
            if (open) out.push_back(std::move(current));
            open = false;
            continue;
        }
        const Box box = v.box(i);
        if (open && !(up ? begins_new_word(previous, box) : begins_new_rotated_word(current, box))) {
            extend(current, v.text(i), box);
            previous = box;
            continue;
        }
        if (open) out.push_back(std::move(current));
        current = start_word(v.text(i), box);
        previous = box;
        upright = up;
        open = true;
    }
    if (open) out.push_back(std::move(current));
    return out;
}

std::string text_from(std::vector<Word> words, int number) {
    std::string out;
    for (const Line& line : cluster_lines(std::move(words), number)) {
        if (!out.empty()) out.push_back('\n');
        out += line.text();
    }
    return out;
}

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

// Which characters survive duplicate removal. Characters of one kind (equal
// kind keys) are clustered by top, then by x0; each cluster keeps its
// character nearest the top-left. `kind(i)` gives a key ordered and compared
// as a whole; only equality decides the groups, so any consistent order serves.
template <class KindOf, class BoxOf>
std::vector<bool> kept_after_dedupe(std::size_t count, KindOf kind, BoxOf box, double tolerance) {
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return kind(a) < kind(b); });

    std::vector<bool> keep(count, false);
    for (size_t begin = 0; begin < order.size();) {
        size_t end = begin + 1;
        while (end < order.size() && kind(order[end]) == kind(order[begin])) ++end;
        std::vector<size_t> group(order.begin() + begin, order.begin() + end);
        for (const auto& row : clusters_by(group, [&](size_t i) { return box(i).top; }, tolerance)) {
            for (const auto& cell : clusters_by(row, [&](size_t i) { return box(i).x0; }, tolerance)) {
                size_t best = *std::min_element(cell.begin(), cell.end(), [&](size_t a, size_t b) {
                    const Box ba = box(a), bb = box(b);
                    return std::tie(ba.top, ba.x0) < std::tie(bb.top, bb.x0);
                });
                keep[best] = true;
            }
        }
        begin = end;
    }
    return keep;
}

}  // namespace

std::vector<Word> Page::words() const { return words_in(CharView{*this}); }

std::string Page::text() const { return text_from(words(), number); }

void Page::dedupe(double tolerance) {
    auto kind = [this](size_t i) {
        const Char& c = chars[i];
        return std::make_tuple(c.upright, std::cref(c.text), std::cref(c.fontname), size_key(c.size));
    };
    auto box = [this](size_t i) {
        const Char& c = chars[i];
        return Box{c.x0, c.x1, c.top, c.bottom};
    };
    std::vector<bool> keep = kept_after_dedupe(chars.size(), kind, box, tolerance);
    std::vector<Char> kept;
    kept.reserve(chars.size());
    for (size_t i = 0; i < chars.size(); ++i)
        if (keep[i]) kept.push_back(std::move(chars[i]));
    chars = std::move(kept);
}

namespace detail {

bool is_blank_text(std::string_view text) {
    if (text.empty()) return false;
    if (text.size() == 1 && text[0] > ' ' && text[0] < 0x7F) return false;  // the usual case: a visible ASCII letter
    for (char32_t cp : unicode::decode(text))
        if (!unicode::is_space(cp)) return false;
    return true;
}

int FontNames::intern(std::string_view name) {
    auto found = handles_.find(name);
    if (found != handles_.end()) return found->second;
    const std::string& stored = names_.emplace_back(name);
    int handle = static_cast<int>(names_.size()) - 1;
    handles_.emplace(std::string_view(stored), handle);
    return handle;
}

const std::string& FontNames::name(int handle) const {
    static const std::string none;
    return handle >= 0 && handle < static_cast<int>(names_.size()) ? names_[handle] : none;
}

void GlyphPage::add(Glyph g, std::string_view utf8) {
    g.text_at = static_cast<std::uint32_t>(text.size());
    g.text_len = static_cast<std::uint32_t>(utf8.size());
    text.append(utf8);
    g.flags = static_cast<std::uint8_t>((g.flags & ~Glyph::BLANK) | (is_blank_text(utf8) ? Glyph::BLANK : 0));
    glyphs.push_back(g);
}

void GlyphPage::extend_last(std::string_view utf8) {
    Glyph& g = glyphs.back();
    text.append(utf8);  // the last character's text ends the buffer
    g.text_len += static_cast<std::uint32_t>(utf8.size());
    g.flags = static_cast<std::uint8_t>((g.flags & ~Glyph::BLANK) | (is_blank_text(text_of(g)) ? Glyph::BLANK : 0));
}

std::vector<Word> words_of(const GlyphPage& page) { return words_in(GlyphView{page}); }

std::string text_of(const GlyphPage& page) { return text_from(words_of(page), page.number); }

void dedupe(GlyphPage& page, double tolerance) {
    // Font names are compared by handle: equal names share one.
    auto kind = [&page](size_t i) {
        const Glyph& g = page.glyphs[i];
        return std::make_tuple(g.upright(), page.text_of(g), g.name, size_key(g.size()));
    };
    auto box = [&page](size_t i) {
        const Glyph& g = page.glyphs[i];
        return Box{g.x0, g.x1, g.top, g.bottom};
    };
    std::vector<bool> keep = kept_after_dedupe(page.glyphs.size(), kind, box, tolerance);
    std::size_t out = 0;
    for (std::size_t i = 0; i < page.glyphs.size(); ++i)
        if (keep[i]) page.glyphs[out++] = page.glyphs[i];
    page.glyphs.resize(out);  // the texts stay in the buffer; nothing reads them any more
}

Page to_page(const GlyphPage& page, const FontNames& names) {
    Page out;
    out.number = page.number;
    out.width = page.width;
    out.height = page.height;
    out.rects = page.rects;
    out.images = page.images;
    out.damage = page.damage;
    out.chars.reserve(page.glyphs.size());
    for (const Glyph& g : page.glyphs) {
        Char& c = out.chars.emplace_back();
        c.text = page.text_of(g);
        c.fontname = names.name(g.name);
        c.x0 = g.x0;
        c.x1 = g.x1;
        c.top = g.top;
        c.bottom = g.bottom;
        c.size = c.bottom - c.top;
        c.upright = g.upright();
        c.type3 = g.flags & Glyph::TYPE3;
        c.code = g.code;
        c.font = g.font;
    }
    return out;
}

}  // namespace detail
}  // namespace quelmora::pdf
