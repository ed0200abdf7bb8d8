// Pages without a text layer read by OCR (Tesseract, with Leptonica for the
// image work): each page drawn at a resolution that suits its image,
// straightened, recognised word by word, and its words given back in points
// like a text layer's, through the same line clustering.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "model/statement.h"
#include "ocr/numbers.h"
#include "pdf/document.h"
#include "pdf/text_layer.h"

namespace quelmora::ocr {

struct ScanOptions {
    // The resolution used when the page's image does not tell a better one.
    double dpi = 300;
    // A page whose recognition takes longer fails its file.
    std::chrono::seconds page_limit{180};
    // Called before each page is read: page from 1, pages in the file.
    std::function<void(int page, int pages)> progress;
};

// Words below this confidence that are amounts or dates are doubtful, and so
// are words in an amount column that are no amount.
inline constexpr int kDoubtfulConfidence = 40;

struct ScanReading {
    std::vector<pdf::Line> lines;  // every page's lines, as extract_lines gives them
    std::string text;              // as extract_full_text gives it
    LecturaOcr lectura;
};

// The resolution a page is drawn at: the image's own when it is known and at
// least 200 dpi (at most 600), otherwise `fallback`.
double scan_resolution(double image_dpi, double fallback = 300);

// Reads every page of the PDF (already registered with its password) by OCR.
// Throws PdfError when the file cannot be read, the language data is missing
// or a page takes longer than the limit.
ScanReading read_scan(const std::string& pdf_path, const ScanOptions& options = {});

// The words of one drawn page, straightened, in points of that page.
std::vector<ReadWord> recognise(const pdf::GrayImage& image, std::chrono::seconds limit = std::chrono::seconds(180));

}  // namespace quelmora::ocr
