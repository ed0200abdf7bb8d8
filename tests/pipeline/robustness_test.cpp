// Every parser, forced onto documents that are not its own (public PDFs of
// other producers and the other issuers' samples), fails cleanly or converts:
// it never crashes, hangs or throws past process_pdf.
#include <gtest/gtest.h>

#include <filesystem>

#include "parsers/base.h"
#include "pipeline/process.h"

namespace quelmora {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> pdfs_in(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".pdf") out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Robustness, EveryParserOnForeignDocuments) {
    fs::path root(QUELMORA_SOURCE_DIR);
    auto files = pdfs_in(root / ".." / "shared" / "corpus" / "pdf-samples");
    auto samples = pdfs_in(root / "examples");
    files.insert(files.end(), samples.begin(), samples.end());
    ASSERT_FALSE(samples.empty());
    for (const auto& f : files) {
        for (const auto& name : parser_names()) {
            ProcessedFile r = process_pdf(f, name);
            EXPECT_EQ(r.pdf, f);
            // Either shape, never both.
            EXPECT_NE(r.ok(), r.error.has_value()) << f << " / " << name;
        }
    }
}

}  // namespace
}  // namespace quelmora
