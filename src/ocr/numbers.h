// Amounts and dates read from a scan: the words whose shape OCR bent (a letter
// O for 0, l or I for 1, S for 5, a comma read as a dot, a lost separator) are
// mended where their column leaves no doubt, and the shaky ones are told.
#pragma once
#include <string>
#include <vector>

#include "pdf/text_layer.h"

namespace quelmora::ocr {

// A recognised word, in points on its page, with the recogniser's confidence.
struct ReadWord {
    pdf::Word word;
    int confidence = 100;  // 0-100
};

// What was done to one word.
struct Mending {
    std::size_t index = 0;  // into the page's words
    std::string read;       // as recognised
    std::string used;       // as it is now
};

// Amount words: "1,234.56", "$1,234.56", "-12.00", "1234.56-", "(5.00)".
bool is_amount(const std::string& text);
// Date words: "05/01/2024", "5-01-24", "05/ENE/2024", "05-ENE", "05ENE".
bool is_date(const std::string& text);

// The amount a word nearly is, written as `grouped` says (thousands by commas
// or none), or empty text when the word is not nearly an amount or could be
// read two ways. A word that already is an amount gives itself back.
std::string mended_amount(const std::string& text, bool grouped);
// The date a word nearly is (letters for digits in its number fields), or
// empty text.
std::string mended_date(const std::string& text);

// The RFC a word nearly is: three or four letters, a date of six figures
// (letters read for figures there are put right when the date then holds),
// three letters or figures. Empty text when the word is no RFC or is one already.
std::string mended_rfc(const std::string& text);

// Mends one page's words in place (quote marks read beside a word's figures
// dropped too). A word is mended only when at least two
// words of the page that are already amounts end where it ends (a right-aligned
// amount column), or, for dates, when two others begin where it begins that
// are dates or mend into dates, one of them as read; amounts follow the
// column's grouping. An RFC is mended where a word "RFC" (or
// "Contribuyentes:") stands just left of it. Gives every change.
std::vector<Mending> mend_page(std::vector<ReadWord>& words);

// Words that stand in an amount column (as mend_page tells one) and carry a
// figure among letters or other signs, no amount even mended: an amount OCR
// could not read. Bare figures (counts, references) are not among them.
std::vector<std::size_t> misread_amounts(const std::vector<ReadWord>& words);

}  // namespace quelmora::ocr
