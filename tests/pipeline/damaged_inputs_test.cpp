// Damaged variants of statement PDFs, of the kinds a hostile or unlucky user
// hands over: every one ends as exactly one result of its own, in time, and
// the batch goes on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "pdf/builder/pdf_builder.h"
#include "pipeline/batch.h"
#include "support/bbva_statement.h"
#include "support/temp_dir.h"

namespace quelmora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Binary mode keeps the bytes exactly as stored, which the offsets and searches below rely on. A
// file that cannot be opened comes back as an empty string, without an error.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the first occurrence of `from`; false when there is none.
bool replace_first(std::string& s, const std::string& from, const std::string& to) {
    // Works on raw bytes, so it finds only text that the PDF holds uncompressed. The callers
    // ignore the result: without a match the variant is an unchanged copy under its own name, and
    // still a valid input.
    std::size_t at = s.find(from);
    if (at == std::string::npos) return false;
    s.replace(at, from.size(), to);
    return true;
}

// A file name and the content to write under it; nothing reaches the disk until the test does so.
struct Variant {
    std::string name;
    std::string bytes;
};

// The damaged forms of one PDF.
std::vector<Variant> damaged(const std::string& tag, const std::string& pdf) {
    std::vector<Variant> out;
    // The tag leads the name, as in "bbva-cut50.pdf". This keeps the variants of different sources
    // apart, and the test later looks for "escaneo" in the path to know which came from the scan.
    auto add = [&](const std::string& kind, std::string bytes) { out.push_back({tag + "-" + kind + ".pdf", std::move(bytes)}); };
    // Multiplies before dividing so that small percentages survive integer division: 1000 bytes at
    // 1 percent leave 10. At 0 the file is empty.
    for (int percent : {0, 1, 10, 50, 90, 99}) add("cut" + std::to_string(percent), pdf.substr(0, pdf.size() * percent / 100));
    // Cuts into the end of the file, where a PDF keeps its startxref offset and end marker, while
    // the body stays whole.
    add("sin-cola", pdf.substr(0, pdf.size() - 30));
    // The fixed seed repeats the same damage on each run for the same input bytes. One generator
    // serves all rounds, so adding or reordering a round changes the variants after it.
    std::mt19937 rng(20260615);
    for (int flips : {1, 8, 64}) {
        for (int round = 0; round < 3; ++round) {
            std::string b = pdf;
            // The mask runs from 1 to 255 and is never 0, so each step really changes the byte it
            // hits.
            for (int k = 0; k < flips; ++k) b[rng() % b.size()] ^= char(1 + rng() % 255);
            add("flip" + std::to_string(flips) + "-" + std::to_string(round), std::move(b));
        }
    }
    {
        std::string b = pdf;  // no cross-reference table: the reader must rebuild it
        // The leading newline keeps the search from stopping at the "xref" inside "startxref".
        std::size_t x = b.rfind("\nxref"), t = b.rfind("trailer");
        // Erases from just after the newline up to "trailer", so that keyword still begins a line.
        if (x != std::string::npos && t != std::string::npos && t > x) b.erase(x + 1, t - x - 1);
        add("sin-xref", std::move(b));
    }
    {
        std::string b = pdf;
        // Prefixes a digit to the offset: 1234 becomes 91234.
        replace_first(b, "startxref\n", "startxref\n9");
        add("startxref-falso", std::move(b));
    }
    // No pages, the largest signed 32-bit number and a negative count, while the page itself stays
    // in the file.
    for (const std::string count : {"0", "2147483647", "-5"}) {
        std::string b = pdf;
        replace_first(b, "/Count 1", "/Count " + count);
        add("count" + count, std::move(b));
    }
    {
        std::string b = pdf;
        std::size_t at = b.find("/Length ");
        // Swaps only the eight characters of the key and its blank, so the old number stays behind
        // as a stray token: "/Length 512" becomes "/Length 99999999999 512".
        if (at != std::string::npos) b.replace(at, 8, "/Length 99999999999 ");
        add("length-absurdo", std::move(b));
    }
    {
        // The page tree's only kid is the tree itself.
        std::string b = pdf;
        std::size_t pages = b.find("/Type/Pages");
        if (pages == std::string::npos) pages = b.find("/Type /Pages");
        // Walks back from the page tree's type to its object header, then to the start of that
        // line, to get the object number: "2 0 obj" leads to "/Kids[2 0 R]". A search that fails
        // passes npos on to those that depend on it, and the bytes then stay as they were.
        std::size_t obj = pages == std::string::npos ? std::string::npos : b.rfind(" 0 obj", pages);
        std::size_t start = obj == std::string::npos ? std::string::npos : b.rfind('\n', obj);
        std::size_t kids = pages == std::string::npos ? std::string::npos : b.find("/Kids", pages);
        std::size_t close = kids == std::string::npos ? std::string::npos : b.find(']', kids);
        if (start != std::string::npos && close != std::string::npos)
            b.replace(kids, close + 1 - kids, "/Kids[" + b.substr(start + 1, obj - start - 1) + " 0 R]");
        add("ciclo", std::move(b));
    }
    return out;
}

// draw is a plain function pointer, so the lambdas passed in cannot capture anything.
std::string built(const TempDir& dir, const std::string& name, void (*draw)(pdf::PdfBuilder&)) {
    pdf::PdfBuilder b;
    draw(b);
    auto path = dir.path(name);
    b.save(path);
    return path;
}

TEST(DamagedInputs, EveryVariantEndsAsOneResultOfItsOwnInTime) {
    TempDir dir;
    auto bbva = dir.path("fuente/bbva.pdf");
    fixtures::write_bbva_cuenta({}, bbva);
    auto scan = built(dir, "fuente/escaneo.pdf", [](pdf::PdfBuilder& b) { b.page().scan_image(); });
    // Deep nesting and a small decompression bomb (32 MiB of blanks, a few
    // dozen KiB compressed) drawn by the builder itself.
    auto nested = built(dir, "anidado.pdf", [](pdf::PdfBuilder& b) {
        b.page().raw(std::string(200000, '[')).text(40, 40, "ESTADO DE CUENTA");
    });
    auto bomb = built(dir, "bomba.pdf", [](pdf::PdfBuilder& b) {
        b.page().raw(std::string(32 << 20, ' ')).text(40, 40, "ESTADO DE CUENTA");
    });
    // The damage is also applied to an example statement from the source tree, not only to PDFs
    // drawn by the test.
    auto hsbc = fs::path(QUELMORA_SOURCE_DIR) / "examples" / "HSBC Cuenta Flexible Pyme junio 2026.pdf";

    std::vector<std::string> paths{nested, bomb};
    for (const auto& [tag, source] : std::vector<std::pair<std::string, fs::path>>{
             {"bbva", bbva}, {"escaneo", scan}, {"hsbc", hsbc}}) {
        for (auto& v : damaged(tag, slurp(source))) paths.push_back(dir.file("variantes/" + v.name, v.bytes));
    }
    paths.push_back(dir.file("variantes/vacio.pdf", ""));
    paths.push_back(dir.file("variantes/texto.pdf", "esto no es un PDF\n"));
    // The length must be given because the literal contains zero bytes; without it the string
    // would end at the first one, after 8 of its 16 bytes.
    paths.push_back(dir.file("variantes/binario.pdf", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)));
    auto fifo = dir.path("variantes/tuberia.pdf");
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here, so a plain open would hang the worker.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    paths.push_back(fifo);
    fs::create_directories(dir.path("variantes/carpeta.pdf"));
    paths.push_back(dir.path("variantes/carpeta.pdf"));

    // The limits are a backstop, not an accepted ending: a variant that finishes only because it
    // ran into one fails the message check below.
    BatchOptions o;
    o.workers = 2;
    o.time_limit = std::chrono::seconds(30);
    o.memory_limit_mib = 1024;
    // Counted by index, so results may arrive in any order. The counters have no lock, so the
    // callback must not run on two threads at once.
    std::vector<int> seen(paths.size(), 0);
    std::size_t handed = 0;
    process_batch_each(paths, o, [&](std::size_t i, ProcessedFile&& r) {
        // Guards the write to seen[i]. ASSERT leaves only the lambda here, so the batch still runs
        // on and the totals below show the loss.
        ASSERT_LT(i, paths.size());
        ++seen[i];
        ++handed;
        EXPECT_EQ(r.pdf, paths[i]);
        // Exactly one shape: converted, or failed with a message.
        EXPECT_NE(r.ok(), r.error.has_value()) << paths[i];
        if (r.error) {
            // One result is not enough: a worker stopped by a limit or ended unexpectedly also
            // yields a message, and both of those are refused.
            EXPECT_EQ(r.error->find("superó el límite"), std::string::npos) << paths[i] << ": " << *r.error;
            EXPECT_EQ(r.error->find("terminó de forma inesperada"), std::string::npos) << paths[i] << ": " << *r.error;
        }
        // Damage is never taken for a scan: only the scan's own intact pages are.
        if (r.scanned) {
            EXPECT_NE(paths[i].find("escaneo"), std::string::npos) << paths[i];
        }
    });
    EXPECT_EQ(handed, paths.size());
    // The total alone could hide one file reported twice and another lost, so each index must have
    // been seen exactly once.
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(seen[i], 1) << paths[i];
}

}  // namespace
}  // namespace quelmora
