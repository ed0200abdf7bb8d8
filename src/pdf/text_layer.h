// The text layer of a PDF as the parsers see it: words with boxes, visual
// lines, the document's plain text, and the password registry.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quelmora::pdf {

// Points from the page's top-left corner.
struct Word {
    std::string text;  // never contains a blank
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
    double cx() const { return (x0 + x1) / 2; }
};

struct Line {
    int page = 0;         // counted from 1
    double top = 0;       // top of the word that opened the line
    std::vector<Word> words;  // by x0
    std::string text() const;  // words joined by one blank
};

// Registers the password for a PDF under its path lower-cased; an empty
// password removes the entry. Process-wide, not locked.
void set_password(std::string_view pdf_path, std::string_view password);
// The registered password, or empty text.
std::string registered_password(std::string_view pdf_path);

// Every line of the document, page by page, each page's lines by top.
// dedupe drops characters drawn twice (same text, font and size within 1 pt).
// Throws EncryptedPDFError for a missing or wrong password and PdfError when
// the reader cannot open or read the file.
std::vector<Line> extract_lines(const std::string& pdf_path, bool dedupe = false);

// Plain text of every page, pages joined by one line feed (none after the last).
std::string extract_full_text(const std::string& pdf_path, bool dedupe = false);

// Groups one page's words into lines: sorted by (top, x0), a word joins the
// current line while |top - line top| <= tolerance, comparing with the line's
// first word only.
std::vector<Line> cluster_lines(std::vector<Word> words, int page_no, double tolerance = 2.5);

}  // namespace quelmora::pdf
