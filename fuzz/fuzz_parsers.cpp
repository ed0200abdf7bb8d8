// The parsers without a PDF: the fuzz bytes after the first become pages of
// words (see synthetic_pages.h). The first byte picks the step, so that each
// run spends its time on one issuer's logic: 0..13 the parser at that place in
// the registry, served those pages as its file's text layer, followed by the
// checks of a parsed statement; 14 and 15 issuer detection on the pages' text
// (every class's rule, then the registry's choice). HSBC and Monex read their
// pages from the file itself and meet a missing file here; fuzz_text_layer
// covers them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness.h"
#include "pdf/reading_scope.h"
#include "synthetic_pages.h"

using namespace quelmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A path that is never a file: only the served pages answer for it.
    static const std::string path = "/nonexistent/quelmora-fuzz/estado.pdf";
    static const std::vector<ParserClass> classes = registered_parsers();
    if (size == 0) return 0;
    const std::size_t step = data[0] % (classes.size() + 2);
    fuzzing::SyntheticDocument doc =
        fuzzing::read_synthetic(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (step < classes.size()) {
        fuzzing::answered([&] {
            pdf::ReadingScope scope;
            scope.serve(path, std::move(doc.lines), doc.text);
            std::unique_ptr<BankParser> parser = get_parser_by_name(classes[step].name);
            fuzzing::after_parse(parser->parse(path), path);
        });
    } else {
        for (const ParserClass& cls : classes) (void)cls.detect(doc.text);
        fuzzing::answered([&] { (void)get_parser_for_text(doc.text); });
    }
    return 0;
}
