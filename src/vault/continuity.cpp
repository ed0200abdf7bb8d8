// Continuity over the vault: the plan's conversions, or every PDF filed.
#include "vault/continuity.h"

#include <map>

#include "core/paths.h"

namespace quelmora::vault {

namespace fs = std::filesystem;

Continuidad continuidad_de_plan(const std::vector<PlanEntry>& plan, const std::vector<ProcessedFile>& resultados) {
    // Paths are normalised as text on both sides, so "a/./b.pdf" meets "a/b.pdf" without touching
    // the disk. The map points into `resultados`, and emplace keeps the first conversion of a
    // repeated path.
    std::map<fs::path, const ProcessedFile*> por_ruta;
    for (const auto& r : resultados)
        if (r.ok()) por_ruta.emplace(to_path(r.pdf).lexically_normal(), &r);
    std::vector<const Statement*> statements;
    for (const PlanEntry& e : plan) {
        if (e.estado == ERROR_ESTADO) continue;
        auto it = por_ruta.find(e.origen.lexically_normal());
        if (it != por_ruta.end()) statements.push_back(&*it->second->statement);
    }
    return continuidad(statements);
}

Continuidad continuidad_de_boveda(const fs::path& root, const BatchOptions& opciones) {
    std::vector<std::string> pdfs;
    for (const std::string& pdf : collect_pdfs(path_text(root))) {
        // Only the first component below the root is compared, so a folder of that name deeper
        // down is still included.
        const fs::path rel = to_path(pdf).lexically_relative(root);
        if (!rel.empty() && path_text(*rel.begin()) == SIN_CLASIFICAR) continue;
        pdfs.push_back(pdf);
    }
    // With nothing to convert, no batch is started.
    if (pdfs.empty()) return {};
    return continuidad(process_batch(pdfs, opciones));
}

}  // namespace quelmora::vault
