// The full text of a document together with what tells a scan (pages of
// images without text) from a damaged file (no text, no image, or contents
// that did not decode).
#pragma once
#include <string>

namespace quelmora::pdf {

struct FullText {
    std::string text;      // as extract_full_text gives it
    int pages = 0;
    bool images = false;   // some page draws an image
    int damaged_page = 0;  // the first page whose contents could not be read whole, or 0
    std::string damage;    // the reader's complaint about that page
};

// Throws as extract_full_text does.
FullText read_full_text(const std::string& pdf_path);

}  // namespace quelmora::pdf
