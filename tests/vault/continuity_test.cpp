// Continuity over the vault: statements filed by the plan, read back from the
// vault's folders and from the plan itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/process.h"
#include "support/bbva_statement.h"
#include "vault/apply.h"
#include "vault/continuity.h"
#include "vault/vault_fixtures.h"

namespace quelmora::vault {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// One month of account 0123456789: opening balance and the credits that make the closing one.
fixtures::BbvaCuenta mes(const std::string& mm, const std::string& abbr, const std::string& anterior,
                         const std::vector<std::string>& abonos, const std::string& total, const std::string& final_) {
    fixtures::BbvaCuenta c;
    c.periodo_del = "01/" + mm + "/2026";
    c.periodo_al = c.fecha_corte = "28/" + mm + "/2026";
    c.saldo_inicial = anterior;
    c.saldo_final = final_;
    for (std::size_t i = 0; i < abonos.size(); ++i)
        c.movimientos.push_back({std::to_string(10 + i) + "/" + abbr, std::to_string(10 + i) + "/" + abbr,
                                 "T20 SPEI RECIBIDO", std::nullopt, abonos[i], std::nullopt, std::nullopt, {}, {}});
    c.total_abonos = total;
    c.num_abonos = std::to_string(abonos.size());
    c.total_cargos = "0.00";
    c.num_cargos = "0";
    return c;
}

TEST(VaultContinuity, FiledStatementsShowTheMissingMonthTheRepeatedOneAndTheWrongOpening) {
    ScratchDir dir;
    const auto entrada = dir / "entrada";
    std::vector<std::pair<std::string, fixtures::BbvaCuenta>> pdfs = {
        {"abril.pdf", mes("04", "ABR", "10,000.00", {"500.00"}, "500.00", "10,500.00")},
        {"junio.pdf", mes("06", "JUN", "12,000.00", {"500.00"}, "500.00", "12,500.00")},
        {"junio otra vez.pdf", mes("06", "JUN", "12,000.00", {"250.00", "250.00"}, "500.00", "12,500.00")},
        {"julio.pdf", mes("07", "JUL", "12,600.00", {"100.00"}, "100.00", "12,700.00")},
    };
    fs::create_directories(entrada);
    std::vector<ProcessedFile> resultados;
    for (const auto& [name, cuenta] : pdfs) {
        fixtures::write_bbva_cuenta(cuenta, (entrada / name).string());
        resultados.push_back(process_pdf((entrada / name).string()));
        ASSERT_TRUE(resultados.back().ok()) << name << ": " << resultados.back().error.value_or("");
    }
    const auto root = dir / "boveda";
    std::vector<PlanEntry> plan = build_plan(resultados, root);
    apply_plan(plan, root);

    const std::vector<std::string> esperado = {
        "✗ BBVA 0123456789: falta el estado de cuenta de 2026-05 (entre 2026-04 y 2026-06).",
        "⚠ BBVA 0123456789 2026-06: el mismo periodo viene 2 veces con cifras distintas (FIRST: saldo anterior "
        "12000.00, saldo final 12500.00, N1 movimiento(s); SECOND: saldo anterior 12000.00, saldo final 12500.00, "
        "N2 movimiento(s)).",
        "⚠ BBVA 0123456789 2026-07: el saldo anterior 12600.00 no es el saldo final de 2026-06 (12500.00); "
        "diferencia 100.00.",
    };
    auto sin_archivos = [](std::vector<std::string> lines) {
        // The file names of the repeated month depend on where each was filed; the rest is fixed.
        for (auto& l : lines) {
            auto open = l.find(" (");
            if (l.find("cifras distintas") != std::string::npos) l = l.substr(0, open);
        }
        return lines;
    };

    // From the plan the window analysed.
    const Continuidad del_plan = continuidad_de_plan(plan, resultados);
    EXPECT_EQ(sin_archivos(continuity_lines(del_plan)), sin_archivos(esperado));
    EXPECT_EQ(continuity_lines(del_plan)[1],
              "⚠ BBVA 0123456789 2026-06: el mismo periodo viene 2 veces con cifras distintas (junio.pdf: saldo "
              "anterior 12000.00, saldo final 12500.00, 1 movimiento(s); junio otra vez.pdf: saldo anterior "
              "12000.00, saldo final 12500.00, 2 movimiento(s)).");

    // From everything filed in the vault, converted again; the unfiled corner is left out.
    testing::write_file(root / SIN_CLASIFICAR / "roto.pdf", "no es un PDF");
    BatchOptions o;
    o.workers = 1;
    const Continuidad de_boveda = continuidad_de_boveda(root, o);
    EXPECT_EQ(sin_archivos(continuity_lines(de_boveda)), sin_archivos(esperado));
    ASSERT_EQ(de_boveda.filas.size(), 5u);  // April, the missing May, June twice, July
    EXPECT_EQ(de_boveda.filas[1].situacion, Situacion::falta);

    EXPECT_TRUE(continuidad_de_boveda(dir / "no existe", o).filas.empty());
}

}  // namespace
}  // namespace quelmora::vault
