// The sample statements in examples/ convert from the command line with the
// validation their construction predicts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace quelmora {
namespace {

namespace fs = std::filesystem;

// Samples built to break, with the validation they must get.
const std::map<std::string, std::string> kRotos = {
    {"BBVA saldo corrido con error junio 2026.pdf", "0/100 baja"},
};

TEST(Examples, ConvertWithTheValidationTheirConstructionPredicts) {
    fs::path examples = fs::path(QUELMORA_SOURCE_DIR) / "examples";
    std::size_t pdfs = 0;
    // Counts the PDFs directly inside the folder, without descending, and with the extension in
    // lower case. This number is what the OK lines are checked against at the end.
    for (const auto& e : fs::directory_iterator(examples))
        if (e.path().extension() == ".pdf") ++pdfs;
    // With no samples the loop below would check nothing and 0 == 0 would pass.
    ASSERT_GT(pdfs, 0u);

    testing::TempDir out;
    auto r = testing::run_process({QUELMORA_BINARY, examples.string(), "-d", out.root().string(), "--consolidado",
                                   (out.root() / "CONSOLIDADO.xlsx").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // A sample that fails validation is still a successful conversion: the broken one must not
    // change the status or write to the error stream.
    EXPECT_EQ(r.err, "");

    std::istringstream lines(r.out);
    std::string line;
    std::size_t ok = 0;
    while (std::getline(lines, line)) {
        // rfind with position 0 tests whether the line starts with "[". Other lines, such as the
        // broken balance warning, are passed over.
        if (line.rfind("[", 0) != 0 || line.find("] OK   ") == std::string::npos) continue;
        ++ok;
        // The 7 is the length of "] OK   ", so the name starts right after it.
        auto name_start = line.find("] OK   ") + 7;
        const std::string marca = "  (validación ";
        auto name_end = line.find(marca);
        ASSERT_NE(name_end, std::string::npos) << line;
        std::string name = line.substr(name_start, name_end - name_start);
        // The final 1 drops the closing parenthesis, so "  (validación 100/100 alta)" yields
        // "100/100 alta". Lengths are in bytes, for the accented letter too, which agrees with
        // what find returns.
        std::string validacion = line.substr(name_end + marca.size(), line.size() - name_end - marca.size() - 1);
        auto roto = kRotos.find(name);
        EXPECT_EQ(validacion, roto == kRotos.end() ? "100/100 alta" : roto->second) << name;
    }
    EXPECT_EQ(ok, pdfs) << r.out;
    // The warning must point at the exact movement; the two balances differ by 100.00.
    EXPECT_NE(r.out.find("[MAESTRA PYME BBVA 0198765432] Saldo corrido roto en mov #7 (2026-06-15 S39 SERV BANCA "
                         "INTERNET): esperado 193615.81, PDF dice 193715.81"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(out.root() / "CONSOLIDADO.xlsx"));
}

}  // namespace
}  // namespace quelmora
