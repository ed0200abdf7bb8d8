// Continuity between the statements of the vault: months missing, openings
// that do not follow the previous closing, periods filed twice with different
// figures (see pipeline/continuity.h).
#pragma once
#include <filesystem>
#include <vector>

#include "pipeline/batch.h"
#include "pipeline/continuity.h"
#include "vault/plan.h"

namespace quelmora::vault {

// The statements of an analysed plan: every entry that was converted and is
// not in state "error" (new, renamed, duplicate of one already filed),
// matched with its conversion by the PDF path. `resultados` are the
// conversions the plan was built from.
Continuidad continuidad_de_plan(const std::vector<PlanEntry>& plan, const std::vector<ProcessedFile>& resultados);

// Everything filed in the vault at `root`: every PDF below it except those in
// "_SIN CLASIFICAR", converted again with `opciones` (worker processes, no
// workbook written). A missing root gives an empty result.
Continuidad continuidad_de_boveda(const std::filesystem::path& root = VAULT_ROOT, const BatchOptions& opciones = {});

}  // namespace quelmora::vault
