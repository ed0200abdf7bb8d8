// The text layer: password registry, line clustering, and the document-wide
// readings that every parser starts from.
#include "pdf/text_layer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/unicode.h"
#include "pdf/document.h"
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

std::vector<Line> extract_lines(const std::string& pdf_path, bool dedupe) {
    Document doc = Document::open(pdf_path);
    std::vector<Line> lines;
    for (int n = 1; n <= doc.page_count(); ++n) {
        Page page = doc.page(n);
        if (dedupe) page.dedupe();
        auto page_lines = cluster_lines(page.words(), n);
        std::move(page_lines.begin(), page_lines.end(), std::back_inserter(lines));
    }
    return lines;
}

std::string extract_full_text(const std::string& pdf_path, bool dedupe) {
    Document doc = Document::open(pdf_path);
    std::string text;
    for (int n = 1; n <= doc.page_count(); ++n) {
        if (n > 1) text.push_back('\n');
        Page page = doc.page(n);
        if (dedupe) page.dedupe();
        text += page.text();
    }
    return text;
}

FullText read_full_text(const std::string& pdf_path) {
    Document doc = Document::open(pdf_path);
    FullText out;
    out.pages = doc.page_count();
    for (int n = 1; n <= doc.page_count(); ++n) {
        if (n > 1) out.text.push_back('\n');
        Page page = doc.page(n);
        out.text += page.text();
        out.images = out.images || page.images;
        if (!out.damaged_page && !page.damage.empty()) {
            out.damaged_page = n;
            out.damage = page.damage;
        }
    }
    return out;
}

}  // namespace quelmora::pdf
