// Writes a copier-worn, image-only copy of a PDF (scripts/make-scans).
//   quelmora_make_scan SOURCE.pdf OUT.pdf [--dpi N] [--angle GRADOS] [--noise N]
//                      [--jpeg CALIDAD] [--seed N] [--blot PAGINA,X0,TOP,X1,BOTTOM]...
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "pdf/builder/scan.h"

// Fills a ScanLook from the command line and passes it with the two paths to write_scan, which
// makes the copy. Options left out keep the values ScanLook starts with. A usage mistake returns 2
// before write_scan is called, and an exception from it returns 1.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "uso: %s ORIGEN.pdf DESTINO.pdf [--dpi N] [--angle GRADOS] [--noise N] [--jpeg CALIDAD] "
                             "[--seed N] [--blot PAGINA,X0,TOP,X1,BOTTOM]...\n", argv[0]);
        return 2;
    }
    quelmora::pdf::ScanLook look;
    // Options come as name and value pairs after the two paths; the bound keeps argv[i + 1] within
    // the arguments.
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        const char* v = argv[i + 1];
        if (opt == "--dpi") look.dpi = std::atof(v);
        else if (opt == "--angle") look.angle = std::atof(v);
        else if (opt == "--noise") look.noise = std::atoi(v);
        else if (opt == "--jpeg") look.jpeg_quality = std::atoi(v);
        else if (opt == "--seed") look.seed = unsigned(std::strtoul(v, nullptr, 10));
        else if (opt == "--blot") {
            quelmora::pdf::ScanLook::Blot b;
            // sscanf returns how many fields it converted, so "1,10,20,30" gives 4 and is refused.
            if (std::sscanf(v, "%d,%lf,%lf,%lf,%lf", &b.page, &b.x0, &b.top, &b.x1, &b.bottom) != 5) {
                std::fprintf(stderr, "--blot espera PAGINA,X0,TOP,X1,BOTTOM\n");
                return 2;
            }
            // Each --blot adds one more mark, whereas repeating another option replaces its
            // earlier value.
            look.blots.push_back(b);
        } else {
            std::fprintf(stderr, "opción desconocida: %s\n", opt.c_str());
            return 2;
        }
    }
    try {
        quelmora::pdf::write_scan(argv[1], argv[2], look);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
