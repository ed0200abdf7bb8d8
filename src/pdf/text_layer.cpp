// The text layer: password registry, line clustering, and the document-wide
// readings that every parser starts from.
#include "pdf/text_layer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "core/unicode.h"
#include "pdf/document.h"
#include "pdf/glyphs.h"
#include "pdf/reading_scope.h"
#include "pdf/full_text.h"

namespace quelmora::pdf {
namespace {

// Lower-cased path -> password. Process-wide; each worker process registers the
// password of its own file right before opening it.
std::unordered_map<std::string, std::string>& password_registry() {
    static std::unordered_map<std::string, std::string> registry;
    return registry;
}

void close_line(std::vector<Line>& lines, Line& line) {
    std::stable_sort(line.words.begin(), line.words.end(),
                     [](const Word& a, const Word& b) { return a.x0 < b.x0; });
    lines.push_back(std::move(line));
}

}  // namespace

std::string Line::text() const {
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out.push_back(' ');
        out += w.text;
    }
    return out;
}

void set_password(std::string_view pdf_path, std::string_view password) {
    std::string key = unicode::lower(pdf_path);
    if (password.empty())
        password_registry().erase(key);
    else
        password_registry()[key] = std::string(password);
}

std::string registered_password(std::string_view pdf_path) {
    auto& registry = password_registry();
    auto it = registry.find(unicode::lower(pdf_path));
    return it == registry.end() ? std::string() : it->second;
}

std::vector<Line> cluster_lines(std::vector<Word> words, int page_no, double tolerance) {
    std::vector<Line> lines;
    if (words.empty()) return lines;
    std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        return a.top != b.top ? a.top < b.top : a.x0 < b.x0;
    });
    Line current{page_no, words.front().top, {}};
    for (auto& w : words) {
        if (!current.words.empty() && std::abs(w.top - current.top) > tolerance) {
            close_line(lines, current);
            current = Line{page_no, w.top, {}};
        }
        current.words.push_back(std::move(w));
    }
    close_line(lines, current);
    return lines;
}

struct ReadingScope::Kept {
    std::string path;
    std::string password;  // registered when the file was read
    std::string text;      // plain text of every page
    std::vector<Line> lines;
    bool lines_kept = false;  // false once handed over
    bool served = false;      // given by serve(): never read, never handed over
};

namespace {

using detail::DocumentAccess;

// Reads every page once: its lines into `lines`, its plain text into `text`
// (the same text as the pages' own, joined by line feeds).
void read_lines_and_text(const std::string& pdf_path, std::vector<Line>& lines, std::string& text) {
    Document doc = Document::open(pdf_path);
    for (int n = 1; n <= doc.page_count(); ++n) {
        if (n > 1) text.push_back('\n');
        const std::size_t page_start = text.size();
        for (Line& line : cluster_lines(detail::words_of(DocumentAccess::glyph_page(doc, n)), n)) {
            if (text.size() != page_start) text.push_back('\n');
            text += line.text();
            lines.push_back(std::move(line));
        }
    }
}

// The innermost reading scope of this thread, or null.
thread_local ReadingScope* t_scope = nullptr;

}  // namespace

namespace detail {

struct ScopeAccess {
    // What the current scope keeps of `path`, reading the file first when it
    // keeps nothing of it; null outside any scope.
    static ReadingScope::Kept* kept(const std::string& path) {
        if (!t_scope) return nullptr;
        ReadingScope::Kept* k = t_scope->kept_.get();
        if (k && k->path == path && (k->served || k->password == registered_password(path))) return k;
        auto fresh = std::make_unique<ReadingScope::Kept>();
        fresh->password = registered_password(path);
        read_lines_and_text(path, fresh->lines, fresh->text);
        fresh->path = path;
        fresh->lines_kept = true;
        t_scope->kept_ = std::move(fresh);
        return t_scope->kept_.get();
    }
    // The kept lines of `path`, handed over once; nullopt when there are none.
    static std::optional<std::vector<Line>> take_lines(const std::string& path) {
        ReadingScope::Kept* k = kept(path);
        if (k && k->served) return k->lines;
        if (!k || !k->lines_kept) return std::nullopt;
        k->lines_kept = false;
        return std::move(k->lines);
    }
    static void release_lines(const std::string& path) {
        ReadingScope::Kept* k = t_scope ? t_scope->kept_.get() : nullptr;
        if (k && k->path == path && k->lines_kept && !k->served) {
            k->lines_kept = false;
            std::vector<Line>().swap(k->lines);
        }
    }
    // What serve() gave for `path` in the current scope, or null.
    static ReadingScope::Kept* served(const std::string& path) {
        ReadingScope::Kept* k = t_scope ? t_scope->kept_.get() : nullptr;
        return k && k->served && k->path == path ? k : nullptr;
    }
    static std::optional<std::string> text(const std::string& path) {
        ReadingScope::Kept* k = kept(path);
        if (!k) return std::nullopt;
        return k->text;
    }
};

void release_kept_lines(const std::string& path) { ScopeAccess::release_lines(path); }

}  // namespace detail

ReadingScope::ReadingScope() : outer_(t_scope) { t_scope = this; }

ReadingScope::~ReadingScope() { t_scope = outer_; }

void ReadingScope::serve(const std::string& path, std::vector<Line> lines, std::string text) {
    auto k = std::make_unique<Kept>();
    k->path = path;
    k->lines = std::move(lines);
    k->text = std::move(text);
    k->served = true;
    kept_ = std::move(k);
}

std::vector<Line> extract_lines(const std::string& pdf_path, bool dedupe) {
    if (auto* served = detail::ScopeAccess::served(pdf_path)) return served->lines;
    if (!dedupe)
        if (auto kept = detail::ScopeAccess::take_lines(pdf_path)) return std::move(*kept);
    Document doc = Document::open(pdf_path);
    std::vector<Line> lines;
    for (int n = 1; n <= doc.page_count(); ++n) {
        detail::GlyphPage page = DocumentAccess::glyph_page(doc, n);
        if (dedupe) detail::dedupe(page);
        auto page_lines = cluster_lines(detail::words_of(page), n);
        std::move(page_lines.begin(), page_lines.end(), std::back_inserter(lines));
    }
    return lines;
}

std::string extract_full_text(const std::string& pdf_path, bool dedupe) {
    if (auto* served = detail::ScopeAccess::served(pdf_path)) return served->text;
    if (!dedupe)
        if (auto kept = detail::ScopeAccess::text(pdf_path)) return std::move(*kept);
    Document doc = Document::open(pdf_path);
    std::string text;
    for (int n = 1; n <= doc.page_count(); ++n) {
        if (n > 1) text.push_back('\n');
        detail::GlyphPage page = DocumentAccess::glyph_page(doc, n);
        if (dedupe) detail::dedupe(page);
        text += detail::text_of(page);
    }
    return text;
}

FullText read_full_text(const std::string& pdf_path) {
    Document doc = Document::open(pdf_path);
    FullText out;
    out.pages = doc.page_count();
    for (int n = 1; n <= doc.page_count(); ++n) {
        if (n > 1) out.text.push_back('\n');
        detail::GlyphPage page = DocumentAccess::glyph_page(doc, n);
        out.text += detail::text_of(page);
        out.images = out.images || page.images;
        if (!out.damaged_page && !page.damage.empty()) {
            out.damaged_page = n;
            out.damage = page.damage;
        }
    }
    return out;
}

}  // namespace quelmora::pdf
