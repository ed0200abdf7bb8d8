// Prints the lines of a PDF as the parsers receive them, with each word's box:
// from its text layer, or with --ocr as OCR reads its pages. For comparing a
// scan's reading with its text original.
//   quelmora_ocr_lines [--ocr] FILE.pdf
#include <cstdio>
#include <exception>
#include <string>

#include "ocr/scan_reader.h"
#include "pdf/text_layer.h"

int main(int argc, char** argv) {
    bool ocr = argc > 2 && std::string(argv[1]) == "--ocr";
    if (argc < 2 || (argc > 2 && !ocr)) {
        std::fprintf(stderr, "uso: %s [--ocr] ARCHIVO.pdf\n", argv[0]);
        return 2;
    }
    try {
        const std::string path = argv[argc - 1];
        auto lines = ocr ? quelmora::ocr::read_scan(path).lines : quelmora::pdf::extract_lines(path);
        for (const auto& l : lines) {
            std::printf("p%d %6.1f |", l.page, l.top);
            for (const auto& w : l.words) std::printf(" %s[%.1f-%.1f,%.1f]", w.text.c_str(), w.x0, w.x1, w.top);
            std::printf("\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
