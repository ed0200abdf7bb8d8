// Writes the lines of each PDF given as the synthetic pages that fuzz_parsers
// reads: fuzz_parsers_seed OUT_DIR FILE.pdf...
#include <filesystem>
#include <fstream>
#include <iostream>

#include "core/errors.h"
#include "parsers/base.h"
#include "pdf/text_layer.h"
#include "synthetic_pages.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: fuzz_parsers_seed OUT_DIR FILE.pdf...\n";
        return 2;
    }
    namespace fs = std::filesystem;
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        try {
            const auto classes = quelmora::registered_parsers();
            const std::string full = quelmora::pdf::extract_full_text(argv[i]);
            std::size_t step = classes.size();
            // The first class whose rule accepts the text wins, in registry order. When none does,
            // step stays at classes.size(), which fuzz_parsers reads as a run of issuer detection
            // instead of a parser.
            for (std::size_t k = 0; k < classes.size() && step == classes.size(); ++k)
                if (classes[k].detect(full)) step = k;
            // The step goes out as the leading byte because fuzz_parsers takes it modulo
            // classes.size() + 2, which gives any value up to classes.size() back unchanged.
            std::string text = char(step) + quelmora::fuzzing::write_synthetic(quelmora::pdf::extract_lines(argv[i]));
            std::ofstream(fs::path(argv[1]) / fs::path(argv[i]).stem(), std::ios::binary) << text;
        } catch (const quelmora::Error& e) {
            // A refused PDF costs only its own seed: the loop goes on and the exit status becomes
            // 1.
            std::cerr << argv[i] << ": " << e.what() << "\n";
            status = 1;
        }
    }
    return status;
}
