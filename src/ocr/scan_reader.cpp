// Tesseract and Leptonica behind read_scan: nothing else in the tree sees them.
#include "ocr/scan_reader.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/errors.h"
#include "core/paths.h"
#include "core/unicode.h"
#include "ocr/pix.h"
#include "platform/environment.h"

namespace quelmora::ocr {
namespace {

constexpr const char* kLanguage = "spa";

// The folder of the language data: `tessdata` beside the program when it is
// there (the Windows installation), otherwise the system's own.
std::string tessdata_folder() {
    std::error_code ec;
    const std::filesystem::path beside = platform::own_executable().parent_path() / "tessdata";
    if (std::filesystem::is_regular_file(beside / (std::string(kLanguage) + ".traineddata"), ec))
        return path_text(beside);
    return {};
}

// The language data read by the program rather than by the engine, whose C
// library would read a path with accents in the system's code page on Windows.
bool read_language_file(const char* name, std::vector<char>* data) {
    std::ifstream in(to_path(name), std::ios::binary);
    if (!in) return false;
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// One recogniser per thread, loaded on first use: loading the language data
// costs more than a small page.
tesseract::TessBaseAPI& engine() {
    thread_local std::unique_ptr<tesseract::TessBaseAPI> api;
    if (!api) {
        auto fresh = std::make_unique<tesseract::TessBaseAPI>();
        const std::string folder = tessdata_folder();
        // Without the word lists: a statement's names, codes and references are
        // not dictionary words, and the lists would "mend" them into some.
        std::vector<std::string> names = {"load_system_dawg", "load_freq_dawg"}, values = {"0", "0"};
        if (fresh->Init(folder.empty() ? nullptr : folder.c_str(), 0, kLanguage, tesseract::OEM_LSTM_ONLY, nullptr, 0,
                        &names, &values, false, &read_language_file) != 0)
            throw PdfError(std::string("No se encontraron los datos de idioma del OCR (") + kLanguage +
                           ".traineddata). Reinstala el programa o instala el paquete de idioma español de Tesseract.");
        fresh->SetPageSegMode(tesseract::PSM_AUTO);
        api = std::move(fresh);
    }
    return *api;
}

// A recognised word in pixels, with the height of its row's baseline under it.
struct PixelWord {
    std::string text;
    int x0, x1, top, bottom;
    double baseline;
    int confidence;
    int line;  // the recogniser's text line
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

double scan_resolution(double image_dpi, double fallback) {
    if (image_dpi >= 200) return std::min(std::round(image_dpi), 600.0);
    return fallback;
}

std::vector<ReadWord> recognise(const pdf::GrayImage& image, std::chrono::seconds limit) {
    if (image.width <= 0 || image.height <= 0 || image.dpi <= 0) return {};
    PixPtr pix = to_pix(image);
    // Straightened: a page scanned a degree or two askew gives level lines.
    l_float32 angle = 0, confidence = 0;
    PixPtr straight(pixDeskewGeneral(pix.get(), 0, 0.0f, 0.0f, 0, 0, &angle, &confidence));
    if (!straight) straight = std::move(pix);
    else pix.reset();

    tesseract::TessBaseAPI& api = engine();
    api.SetImage(straight.get());
    api.SetSourceResolution(int(image.dpi));
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(int(std::chrono::milliseconds(limit).count()));
    const int status = api.Recognize(&monitor);
    if (status != 0 || monitor.deadline_exceeded()) {
        api.Clear();
        throw PdfError("La lectura por OCR de una página tardó más de " + std::to_string(limit.count()) +
                       " s o no se pudo completar");
    }
    std::vector<PixelWord> found;
    int line = -1;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) do {
            if (it->Empty(tesseract::RIL_WORD)) continue;
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) ++line;
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
            if (!text || text[0] == '\0') continue;
            PixelWord w{text.get(), 0, 0, 0, 0, 0, int(std::lround(it->Confidence(tesseract::RIL_WORD))),
                        std::max(line, 0)};
            it->BoundingBox(tesseract::RIL_WORD, &w.x0, &w.top, &w.x1, &w.bottom);
            int bx0, by0, bx1, by1;
            if (it->Baseline(tesseract::RIL_WORD, &bx0, &by0, &bx1, &by1) && bx1 != bx0)
                w.baseline = by0 + double(by1 - by0) * ((w.x0 + w.x1) / 2.0 - bx0) / double(bx1 - bx0);
            else
                w.baseline = w.bottom;
            found.push_back(std::move(w));
        } while (it->Next(tesseract::RIL_WORD));
    it.reset();
    api.Clear();

    // A text layer's word box spans its font's height whatever the letters:
    // every word of a row gets the row's height above and below its baseline,
    // taken from the typical word of that row, so "enero" and "ABONO" on one
    // row share a top as they would in a text layer.
    std::vector<double> cap_of_line(std::size_t(line + 1), 0);
    for (int l = 0; l <= line; ++l) {
        std::vector<double> heights;
        for (const PixelWord& w : found)
            if (w.line == l) heights.push_back(std::max(1.0, w.baseline - w.top));
        if (!heights.empty()) cap_of_line[std::size_t(l)] = median(std::move(heights));
    }
    const double scale = 72.0 / image.dpi;
    std::vector<ReadWord> out;
    out.reserve(found.size());
    for (PixelWord& w : found) {
        const double cap = cap_of_line[std::size_t(w.line)];
        // A word never holds a blank: a recognised word that does is split,
        // its box shared out by characters.
        const std::string_view text = w.text;
        const double total = double(unicode::length(text));
        auto blank_at = [&](std::size_t i) -> std::size_t {  // bytes of a blank at i, or 0
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return 1;
            if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) return 2;
            return 0;
        };
        std::size_t i = 0;
        while (i < text.size()) {
            if (std::size_t b = blank_at(i)) {
                i += b;
                continue;
            }
            std::size_t end = i;
            while (end < text.size() && !blank_at(end)) ++end;
            const double from = double(unicode::length(text.substr(0, i))) / total;
            const double to = double(unicode::length(text.substr(0, end))) / total;
            ReadWord r;
            r.word.text = std::string(text.substr(i, end - i));
            r.word.x0 = (w.x0 + (w.x1 + 1 - w.x0) * from) * scale;
            r.word.x1 = (w.x0 + (w.x1 + 1 - w.x0) * to) * scale;
            r.word.top = (w.baseline - 1.1 * cap) * scale;
            r.word.bottom = (w.baseline + 0.29 * cap) * scale;
            r.confidence = std::clamp(w.confidence, 0, 100);
            out.push_back(std::move(r));
            i = end;
        }
    }
    return out;
}

ScanReading read_scan(const std::string& pdf_path, const ScanOptions& options) {
    pdf::Document doc = pdf::Document::open(pdf_path);
    ScanReading out;
    const int pages = doc.page_count();
    out.lectura.paginas = pages;
    for (int n = 1; n <= pages; ++n) {
        if (options.progress) options.progress(n, pages);
        const double dpi = scan_resolution(doc.image_resolution(n), options.dpi);
        std::vector<ReadWord> words;
        try {
            words = recognise(doc.render_gray(n, dpi), options.page_limit);
        } catch (const PdfError& e) {
            throw PdfError("Página " + std::to_string(n) + ": " + e.what());
        }
        std::vector<std::string> read(words.size());
        for (std::size_t i = 0; i < words.size(); ++i) read[i] = words[i].word.text;
        for (const Mending& m : mend_page(words))
            out.lectura.corregidas.push_back({n, m.read, m.used, words[m.index].confidence});
        std::vector<bool> doubtful(words.size());
        for (std::size_t i : misread_amounts(words)) doubtful[i] = true;
        std::vector<pdf::Word> plain;
        plain.reserve(words.size());
        for (std::size_t i = 0; i < words.size(); ++i) {
            const ReadWord& w = words[i];
            if (w.confidence < kDoubtfulConfidence && (is_amount(w.word.text) || is_date(w.word.text)))
                doubtful[i] = true;
            if (doubtful[i]) out.lectura.dudosas.push_back({n, read[i], w.word.text, w.confidence});
            plain.push_back(w.word);
        }
        if (n > 1) out.text.push_back('\n');
        const std::size_t page_start = out.text.size();
        for (pdf::Line& l : pdf::cluster_lines(std::move(plain), n)) {
            if (out.text.size() != page_start) out.text.push_back('\n');
            out.text += l.text();
            out.lines.push_back(std::move(l));
        }
    }
    return out;
}

}  // namespace quelmora::ocr
