// A drawn page as a Leptonica image, for the OCR reader and the scan fixtures.
#pragma once
#include <leptonica/allheaders.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/errors.h"
#include "pdf/document.h"

namespace quelmora::ocr {

struct PixDeleter {
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// An 8-bit grey Leptonica image of `image`, with its resolution. Throws
// PdfError when there is no memory for it.
inline PixPtr to_pix(const pdf::GrayImage& image) {
    PixPtr pix(pixCreate(image.width, image.height, 8));
    if (!pix) throw PdfError("No hay memoria para la imagen de la página");
    l_uint32* data = pixGetData(pix.get());
    const l_int32 wpl = pixGetWpl(pix.get());
    for (int y = 0; y < image.height; ++y) {
        l_uint32* line = data + std::ptrdiff_t(y) * wpl;
        const std::uint8_t* row = image.pixels.data() + std::ptrdiff_t(y) * image.width;
        for (int x = 0; x < image.width; ++x) SET_DATA_BYTE(line, x, row[x]);
    }
    pixSetResolution(pix.get(), int(image.dpi), int(image.dpi));
    return pix;
}

}  // namespace quelmora::ocr
