// Copier-worn scans: MuPDF draws the pages, Leptonica turns and compresses them.
#include "pdf/builder/scan.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "core/errors.h"
#include "ocr/pix.h"
#include "pdf/builder/pdf_builder.h"
#include "pdf/document.h"

namespace quelmora::pdf {
namespace {

using ocr::PixPtr;
using ocr::to_pix;

// Remakes a PDF as page images that look worn. write_scan renders each page in grey, lets wear
// darken the paper and add blots and speckle, then turns the image if asked and places it, as JPEG
// or raw pixels, on a new page of matching size. One generator, seeded from the look, runs through
// the whole document, so the marks on a page depend on the draws made for the pages before it.
void wear(GrayImage& image, const ScanLook& look, int page, std::mt19937& random) {
    const double px = image.dpi / 72.0;
    // Ink stays ink, paper turns grey.
    const double paper = std::clamp(look.paper, 0, 255);
    // Scaling keeps black at 0 and brings white down to the paper value: with paper 230, 255
    // becomes 230 and 128 becomes 115.
    for (auto& p : image.pixels) p = std::uint8_t(std::lround(p * paper / 255.0));
    for (const ScanLook::Blot& b : look.blots) {
        if (b.page != page) continue;
        // Points become pixels, and clamping cuts off what lies outside the image. At 144 dpi a
        // blot from 10 to 20 covers columns 20 to 39.
        const int x0 = std::clamp(int(b.x0 * px), 0, image.width), x1 = std::clamp(int(b.x1 * px), 0, image.width);
        const int y0 = std::clamp(int(b.top * px), 0, image.height), y1 = std::clamp(int(b.bottom * px), 0, image.height);
        std::uniform_int_distribution<int> grey(60, 200);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) image.pixels[std::size_t(y) * image.width + x] = std::uint8_t(grey(random));
    }
    if (look.noise > 0) {
        std::uniform_int_distribution<int> speckle(-look.noise, look.noise);
        // The sum is clamped before narrowing, or 250 + 10 would wrap round to 4.
        for (auto& p : image.pixels) p = std::uint8_t(std::clamp(int(p) + speckle(random), 0, 255));
    }
}

// Expects 8 bits per pixel. Leptonica pads rows to 32-bit words and GET_DATA_BYTE allows for their
// byte order, so pixels are copied singly into unpadded rows.
std::string raw_pixels(Pix* pix) {
    const int w = int(pixGetWidth(pix)), h = int(pixGetHeight(pix));
    std::string out(std::size_t(w) * h, '\0');
    l_uint32* data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[std::size_t(y) * w + x] = char(GET_DATA_BYTE(data + std::ptrdiff_t(y) * wpl, x));
    return out;
}

}  // namespace

void write_scan(const std::string& source_pdf, const std::string& out_pdf, const ScanLook& look) {
    Document source = Document::open(source_pdf);
    PdfBuilder builder;
    std::mt19937 random(look.seed);
    for (int n = 1; n <= source.page_count(); ++n) {
        GrayImage image = source.render_gray(n, look.dpi);
        wear(image, look, n, random);
        PixPtr pix = to_pix(image);
        // Turning comes after the wear, so blots and speckle lean with the sheet.
        if (look.angle != 0) {
            // Turned about the page's centre on a sheet of the same size, as a
            // sheet lies askew on the copier's glass.
            PixPtr turned(pixRotate(pix.get(), float(look.angle * std::numbers::pi / 180.0), L_ROTATE_AREA_MAP,
                                    L_BRING_IN_WHITE, 0, 0));
            if (!turned) throw PdfError("No se pudo girar la página " + std::to_string(n));
            pix = std::move(turned);
        }
        const int w = int(pixGetWidth(pix.get())), h = int(pixGetHeight(pix.get()));
        const std::string size = "/Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                                 " /ColorSpace /DeviceGray /BitsPerComponent 8";
        int object;
        if (look.jpeg_quality > 0) {
            l_uint8* bytes = nullptr;
            size_t length = 0;
            if (pixWriteMemJpeg(&bytes, &length, pix.get(), look.jpeg_quality, 0) != 0 || !bytes)
                throw PdfError("No se pudo comprimir la página " + std::to_string(n));
            std::string jpeg(reinterpret_cast<const char*>(bytes), length);
            // Leptonica allocated the buffer, so it is released with lept_free once copied.
            lept_free(bytes);
            object = builder.add_stream("/Type /XObject /Subtype /Image " + size + " /Filter /DCTDecode", jpeg);
        } else {
            object = builder.add_stream("/Type /XObject /Subtype /Image " + size, raw_pixels(pix.get()));
        }
        // Pixels go back to points: 1224 pixels at 144 dpi give 612.
        const double width = w * 72.0 / look.dpi, height = h * 72.0 / look.dpi;
        char cm[96];
        std::snprintf(cm, sizeof cm, "q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q", width, height);
        builder.page(width, height).xobject_resource("Im0", object).raw(cm);
    }
    builder.save(out_pdf);
}

}  // namespace quelmora::pdf
