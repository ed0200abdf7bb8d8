// Scanned-looking copies of PDFs for tests: every page drawn to an image and
// worn as an office copier wears it, then wrapped as an image-only PDF.
#pragma once
#include <string>
#include <vector>

namespace quelmora::pdf {

struct ScanLook {
    double dpi = 300;       // resolution of the page images
    double angle = 0;       // degrees the sheet lies askew, clockwise
    int paper = 245;        // grey of the paper (255: white)
    int noise = 0;          // speckle amplitude, 0-255
    int jpeg_quality = 85;  // 0: stored without JPEG (lossless)
    unsigned seed = 1;      // of the speckle
    // Smudges over the page, in points of the original page: whatever they
    // cover is hard or impossible to read.
    struct Blot {
        int page = 1;
        double x0 = 0, top = 0, x1 = 0, bottom = 0;
    };
    std::vector<Blot> blots;
};

// Writes `out_pdf`, an image-only copy of `source_pdf` (its registered
// password opens it). Throws PdfError when either cannot be done.
void write_scan(const std::string& source_pdf, const std::string& out_pdf, const ScanLook& look = {});

}  // namespace quelmora::pdf
