// Mending OCR'd amounts and dates by the shape of their column.
#include "ocr/numbers.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace quelmora::ocr {
namespace {

// Recognises amounts, dates and RFC codes among words read by OCR and repairs those whose figures
// were read as letters. mend_page first marks the words that already read as amounts or dates,
// then uses them as evidence: another word is mended only when its column, or an RFC label to its
// left, shows what kind of value belongs there. The mending functions return an empty string when
// a repair would be a guess, and check the shape of what they built. misread_amounts changes
// nothing; it lists words in amount columns that still look like damaged figures.
constexpr double kAligned = 5.0;  // points between the edges of one column's words

// Plain range tests, because the text may hold UTF-8 bytes that are negative as char, for which
// std::isdigit is undefined.
bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The digit a letter is often read for, or 0 when it is not one of them.
char digit_for(char c) {
    // The results are characters, so '0' is a true answer and differs from the 0 that means "no
    // digit". In dates the '/' case is never reached, since fields has already split there.
    switch (c) {
        case 'O': case 'o': case 'Q': case 'D': return '0';
        case 'l': case 'I': case '|': case 'i': case '!': return '1';
        case 'Z': case 'z': return '2';
        case 'S': case 's': return '5';
        case 'B': return '8';
        case '/': return '7';
        default: return 0;
    }
}

// An amount's sign, currency sign and brackets around its figures.
struct Framed {
    // These are views into the text given to frame, which must outlive them.
    std::string_view head, core, tail;
};

// "-$1,234.50" splits into "-$", "1,234.50" and nothing; "(120.00)" into "(", "120.00" and ")".
// Text made only of such signs may leave an empty core.
Framed frame(std::string_view t) {
    std::size_t b = 0;
    while (b < t.size() && (t[b] == '-' || t[b] == '$' || t[b] == '(')) ++b;
    std::size_t e = t.size();
    while (e > b && (t[e - 1] == '-' || t[e - 1] == ')')) --e;
    return {t.substr(0, b), t.substr(b, e - b), t.substr(e)};
}

// Integer figures grouped by three with commas.
std::string grouped_by_three(std::string_view digits) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the figures left are a multiple of three: "1234567" gets one before
        // the 2 and one before the 5. Without i > 0, "123456" would begin with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

bool all_digits(std::string_view s) {
    // Empty text is refused, so a missing part, as in ".50" or "05//24", fails the shape tests.
    if (s.empty()) return false;
    for (char c : s)
        if (!digit(c)) return false;
    return true;
}

bool all_letters(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!letter(c)) return false;
    return true;
}

// Splits at '/' and '-' and notes each separator, so there is always one more field than
// separators: "05/ENE/24" gives three fields and "//". Empty text gives one empty field.
std::vector<std::string_view> fields(std::string_view t, std::string& separators) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= t.size(); ++i)
        if (i == t.size() || t[i] == '/' || t[i] == '-') {
            out.push_back(t.substr(start, i - start));
            if (i < t.size()) separators.push_back(t[i]);
            start = i + 1;
        }
    return out;
}

// Whether a word labelled RFC stands just left of word i on its row.
bool after_rfc_label(const std::vector<ReadWord>& words, std::size_t i) {
    const pdf::Word& w = words[i].word;
    for (const ReadWord& r : words) {
        const pdf::Word& l = r.word;
        // The label must be within 3 points of the word's height on the page and end no more than
        // 30 points before it starts.
        if (std::abs(l.top - w.top) > 3 || l.x1 > w.x0 || w.x0 - l.x1 > 30) continue;
        std::string t;
        // Points and colons are dropped and letters made capital, so "R.F.C.:" compares as "RFC".
        for (char c : l.text)
            if (c != '.' && c != ':') t.push_back(c >= 'a' && c <= 'z' ? char(c - 32) : c);
        if (t == "RFC" || t == "CONTRIBUYENTES") return true;
    }
    return false;
}

// An amount read into letters: a figure among other signs, no longer than the
// longest amount a statement prints.
bool garbled_figures(const std::string& t) {
    // "1,2E4.50" qualifies because of the E. "1,234.5" does not: it holds nothing but figures and
    // the usual signs.
    if (t.size() > 16 || std::none_of(t.begin(), t.end(), digit)) return false;
    return std::any_of(t.begin(), t.end(), [](char c) {
        return !digit(c) && c != '.' && c != ',' && c != '$' && c != '-' && c != '(' && c != ')';
    });
}

// The word without the quote marks OCR sometimes reads beside figures (specks
// near a date or an amount).
std::string without_quotes(const std::string& t) {
    // Gives the number of bytes to cut at one end: 1 for a plain quote, the whole UTF-8 sequence
    // for a curly one, and 0 to stop the loops below.
    auto quote_at_end = [&](std::string_view s, bool front) -> std::size_t {
        if (s.empty()) return 0;
        const char c = front ? s.front() : s.back();
        if (c == '"' || c == '\'' || c == '`') return 1;
        for (std::string_view q : {"\u2018", "\u2019", "\u201C", "\u201D"})
            if (front ? s.substr(0, q.size()) == q : (s.size() >= q.size() && s.substr(s.size() - q.size()) == q))
                return q.size();
        return 0;
    };
    std::string_view s = t;
    while (std::size_t n = quote_at_end(s, true)) s.remove_prefix(n);
    while (std::size_t n = quote_at_end(s, false)) s.remove_suffix(n);
    return std::string(s);
}

}  // namespace

bool is_amount(const std::string& text) {
    const Framed f = frame(text);
    const std::string_view c = f.core;
    const std::size_t dot = c.rfind('.');
    // Exactly two figures must follow the last point: in "1,234.50" the point is at 5 and the size
    // is 8.
    if (dot == std::string_view::npos || c.size() - dot != 3 || !all_digits(c.substr(dot + 1))) return false;
    const std::string_view whole = c.substr(0, dot);
    if (all_digits(whole)) return true;
    // 1-3 figures, then groups of ",ddd".
    const std::size_t first = whole.find(',');
    // npos is greater than 3, so this also refuses text with neither a comma nor figures alone.
    if (first == 0 || first > 3 || !all_digits(whole.substr(0, first))) return false;
    for (std::size_t i = first; i < whole.size(); i += 4)
        if (whole[i] != ',' || i + 4 > whole.size() || !all_digits(whole.substr(i + 1, 3))) return false;
    return true;
}

// Only the shape is tested, not the calendar: "45/99/2024" passes.
bool is_date(const std::string& text) {
    std::string seps;
    const auto f = fields(text, seps);
    if (f.size() == 1) {  // "05ENE"
        const std::string_view t = f[0];
        return t.size() >= 4 && t.size() <= 5 && all_letters(t.substr(t.size() - 3)) &&
               all_digits(t.substr(0, t.size() - 3));
    }
    // Both separators must be the same, so "05/01-24" is refused.
    if (f.size() > 3 || (seps.size() == 2 && seps[0] != seps[1])) return false;
    if (f.size() == 3 && f[0].size() == 4)  // 2024-01-05
        return all_digits(f[0]) && all_digits(f[1]) && f[1].size() == 2 && all_digits(f[2]) && f[2].size() == 2;
    if (!all_digits(f[0]) || f[0].size() > 2) return false;
    const bool month_number = all_digits(f[1]) && f[1].size() <= 2;
    const bool month_name = all_letters(f[1]) && f[1].size() == 3;
    if (!month_number && !month_name) return false;
    // Two fields need a month name: "05/ENE" is a date, "05/01" is not.
    if (f.size() == 2) return month_name;
    return all_digits(f[2]) && (f[2].size() == 2 || f[2].size() == 4);
}

// "1.234,5O" gives the figures 123450 with separators after 1 and 4 of them. The last leaves two
// decimals, the first fits a thousands group, and the result is "1,234.50", or "1234.50" when not
// `grouped`. Text that is already an amount comes back as it is, whatever `grouped` says.
std::string mended_amount(const std::string& text, bool grouped) {
    if (is_amount(text)) return text;
    const Framed f = frame(text);
    const std::string_view c = f.core;
    if (c.empty()) return {};
    // A leading S may as well be a dollar sign: not ours to choose.
    if (!c.empty() && (c[0] == 'S' || c[0] == 's')) return {};
    std::string digits;
    std::vector<std::size_t> separator_at;  // figures before each separator
    int real_digits = 0, letters = 0;
    for (char ch : c) {
        if (digit(ch)) {
            digits.push_back(ch);
            ++real_digits;
        } else if (ch == '.' || ch == ',') {
            separator_at.push_back(digits.size());
        } else if (char d = digit_for(ch)) {
            digits.push_back(d);
            ++letters;
        } else {
            return {};
        }
    }
    // A bare run of figures may be a count, not an amount that lost its point.
    if (real_digits < 2 || digits.size() < 3 || separator_at.empty()) return {};
    // The last separator is the decimal point: two figures after it.
    if (digits.size() - separator_at.back() != 2) return {};
    const std::size_t whole = digits.size() - 2;
    if (whole == 0) return {};
    // Earlier separators must sit where thousands are grouped; missing ones are
    // put back, misplaced ones make the word ambiguous.
    for (std::size_t k = 0; k + 1 < separator_at.size(); ++k) {
        const std::size_t at = separator_at[k];
        // In "12.34.50" the first point has two of the four whole figures after it, which is no
        // thousands group, so the word is refused. A doubled separator, as in "1234,.50", fails on
        // at >= whole.
        if (at == 0 || at >= whole || (whole - at) % 3 != 0) return {};
    }
    const std::string_view integer(digits.data(), whole);
    std::string out(f.head);
    out += grouped ? grouped_by_three(integer) : std::string(integer);
    out += '.';
    out.append(digits, whole, 2);
    out += f.tail;
    return is_amount(out) ? out : std::string();
}

// "O5/ENE/2O24" becomes "05/ENE/2024". A date in one piece, such as "O5ENE", is not mended.
std::string mended_date(const std::string& text) {
    if (is_date(text)) return text;
    std::string seps;
    const auto f = fields(text, seps);
    if (f.size() < 2 || f.size() > 3) return {};
    std::string out;
    for (std::size_t k = 0; k < f.size(); ++k) {
        if (k > 0) out.push_back(seps[k - 1]);
        const std::string_view field = f[k];
        // A three-letter month is copied as read; sent through digit_for, "DIC" would fail at its
        // C.
        const bool month_name = k == 1 && field.size() == 3 && all_letters(field);
        if (month_name) {
            out += field;
            continue;
        }
        for (char ch : field) {
            if (digit(ch))
                out.push_back(ch);
            else if (char d = digit_for(ch))
                out.push_back(d);
            else
                return {};
        }
    }
    return is_date(out) ? out : std::string();
}

// Mends only the six date figures: "ABCD8O0115XY2" becomes "ABCD800115XY2". The letters before
// them and the three characters after them must already fit, since a letter and a figure there
// cannot be told apart by shape.
std::string mended_rfc(const std::string& text) {
    if (text.size() != 12 && text.size() != 13) return {};
    // 12 characters have 3 leading letters and 13 have 4.
    const std::size_t letters = text.size() - 9;
    std::string out = text;
    for (std::size_t i = 0; i < letters; ++i)
        if (!(text[i] >= 'A' && text[i] <= 'Z') && text[i] != '&') return {};
    int real = 0;
    for (std::size_t i = letters; i < letters + 6; ++i) {
        if (digit(text[i])) {
            ++real;
        } else if (char d = digit_for(text[i])) {
            out[i] = d;
        } else {
            return {};
        }
    }
    for (std::size_t i = letters + 6; i < text.size(); ++i)
        if (!digit(text[i]) && !(text[i] >= 'A' && text[i] <= 'Z')) return {};
    // At least four of the six must have been read as figures. Unlike the amount and date
    // versions, a text that needs no change gives an empty result.
    if (real < 4 || out == text) return {};
    const int month = (out[letters + 2] - '0') * 10 + (out[letters + 3] - '0');
    const int day = (out[letters + 4] - '0') * 10 + (out[letters + 5] - '0');
    if (month < 1 || month > 12 || day < 1 || day > 31) return {};
    return out;
}

// Changes the words in place and returns, in word order, the index with the text before and after.
std::vector<Mending> mend_page(std::vector<ReadWord>& words) {
    // These marks are taken before anything is changed and are not updated, so a mended word never
    // counts as an amount or date read clean.
    std::vector<bool> amount(words.size()), date(words.size());
    bool page_grouped = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        amount[i] = is_amount(words[i].word.text);
        date[i] = !amount[i] && is_date(words[i].word.text);
        if (amount[i] && words[i].word.text.find(',') != std::string::npos) page_grouped = true;
    }
    std::vector<Mending> changes;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (amount[i] || date[i]) continue;
        pdf::Word& w = words[i].word;
        if (std::string rfc = after_rfc_label(words, i) ? mended_rfc(w.text) : std::string(); !rfc.empty()) {
            // The old text is recorded before the next line overwrites it and moves `rfc` away.
            changes.push_back({i, w.text, rfc});
            w.text = std::move(rfc);
            continue;
        }
        // Amounts: right edges in one column.
        int in_column = 0, with_commas = 0, plain_thousands = 0;
        for (std::size_t j = 0; j < words.size(); ++j) {
            // Amounts are compared by their right edge, because figures of different length line
            // up there.
            if (!amount[j] || std::abs(words[j].word.x1 - w.x1) > kAligned) continue;
            ++in_column;
            const std::string& t = words[j].word.text;
            if (t.find(',') != std::string::npos)
                ++with_commas;
            else if (frame(t).core.size() > 6)
                ++plain_thousands;
        }
        const std::string bare = without_quotes(w.text);
        std::string used;
        if (in_column >= 2 && !bare.empty()) {
            // The column's own commas decide first. A core longer than 6, such as "1234.50", shows
            // a column printing thousands without commas. Only when the column shows neither does
            // the rest of the page decide.
            const bool grouped = with_commas > 0 || (plain_thousands == 0 && page_grouped);
            used = mended_amount(bare, grouped);
        }
        if (used.empty() && !bare.empty()) {
            // A column of dates: two other words beginning here that are dates,
            // or become dates mended, one of them a date as read.
            int clean = 0, dates = 0;
            for (std::size_t j = 0; j < words.size(); ++j) {
                // Dates are compared by their left edge, and the word may not vouch for itself.
                if (j == i || std::abs(words[j].word.x0 - w.x0) > kAligned) continue;
                if (date[j]) ++clean;
                if (date[j] || !mended_date(without_quotes(words[j].word.text)).empty()) ++dates;
            }
            if (clean >= 1 && dates >= 2) used = mended_date(bare);
        }
        if (used.empty() || used == w.text) continue;
        changes.push_back({i, w.text, used});
        w.text = used;
    }
    return changes;
}

// Reads the texts as they stand, so after mend_page the mended amounts count as neighbours too. At
// least two amounts must share the right edge, which leaves out codes that merely mix letters and
// figures elsewhere on the page.
std::vector<std::size_t> misread_amounts(const std::vector<ReadWord>& words) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& t = words[i].word.text;
        if (is_amount(t) || is_date(t) || !garbled_figures(t)) continue;
        int in_column = 0;
        for (std::size_t j = 0; j < words.size(); ++j)
            if (j != i && is_amount(words[j].word.text) && std::abs(words[j].word.x1 - words[i].word.x1) <= kAligned)
                ++in_column;
        if (in_column >= 2) out.push_back(i);
    }
    return out;
}

}  // namespace quelmora::ocr
