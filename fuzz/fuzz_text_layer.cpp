// The fuzz bytes as a PDF file (on /dev/shm: the parsers take a path): the
// whole text layer (pages with characters, rectangles, images and fonts; words,
// lines, page text; every document-wide reading), issuer detection, then every
// issuer's parser by manual selection and the checks that follow a parse.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "harness.h"
#include "pdf/document.h"
#include "pdf/full_text.h"
#include "pdf/reading_scope.h"
#include "pdf/text_layer.h"

using namespace quelmora;

namespace {

// The input's file, on a memory file system when there is one.
std::string input_path() {
    const char* shm = "/dev/shm";
    std::string dir = access(shm, W_OK) == 0 ? shm : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    return dir + "/quelmora-fuzz-text-layer-" + std::to_string(getpid()) + ".pdf";
}

void remove_input();

bool write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        ok = n > 0;
        if (ok) done += std::size_t(n);
    }
    return close(fd) == 0 && ok;
}

void read_document(const std::string& path, bool raw_type3_codes) {
    pdf::Document doc = pdf::Document::open(path, {raw_type3_codes});
    for (int n = 1; n <= doc.page_count(); ++n) {
        pdf::Page page = doc.page(n);
        (void)page.words();
        (void)page.text();
        page.dedupe();
        (void)page.text();
        (void)doc.composite_font_programs(n);
    }
    for (int f = 0; f < int(doc.fonts().size()); ++f) (void)doc.font_program(f);
}

void remove_input() { unlink(input_path().c_str()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = input_path();
    static const bool cleanup = std::atexit(remove_input) == 0;
    (void)cleanup;
    if (!write_file(path, data, size)) std::abort();
    for (bool raw : {false, true}) fuzzing::answered([&] { read_document(path, raw); });
    fuzzing::answered([&] { (void)pdf::extract_lines(path, true); });
    fuzzing::answered([&] { (void)pdf::extract_full_text(path, true); });
    fuzzing::answered([&] { (void)pdf::read_full_text(path); });
    fuzzing::answered([&] {
        pdf::ReadingScope scope;
        (void)get_parser(path);
    });
    // One reading of the lines and text serves every parser, as a conversion's
    // reading scope serves its parser; HSBC and Monex read the file themselves.
    bool read = false;
    std::vector<pdf::Line> lines;
    std::string text;
    fuzzing::answered([&] {
        lines = pdf::extract_lines(path);
        text = pdf::extract_full_text(path);
        read = true;
    });
    fuzzing::every_parser(path, [&](pdf::ReadingScope& scope) {
        if (read) scope.serve(path, lines, text);
    });
    return 0;
}
