// Carrying out a reviewed classification plan: copying or moving each PDF into the
// vault, and recording every file that arrived in the vault's CSV log.
#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vault/plan.h"

namespace quelmora::vault {

inline constexpr const char* BITACORA = "_bitacora.csv";

// Counts by outcome: "clasificados", "duplicados", "sin_clasificar", "errores".
using Resumen = std::map<std::string, std::size_t>;

// Called after each entry with the entry, its position from 1 and the total.
using Progreso = std::function<void(const PlanEntry&, std::size_t, std::size_t)>;

// What became of the log in one run: the rows written, and when rows could not be
// written, the failure's message.
struct EstadoBitacora {
    std::size_t filas = 0;
    std::string error;  // empty when every row was written
};

// Files every entry that is neither "duplicado" nor "error". A destination is never
// written over: if it exists when the entry is carried out, the entry turns "error".
// A failed entry gets state "error" and the failure's message; the others keep their
// planned state. The entries are updated in place; the callback must not resize `plan`.
//
// Each filed entry is logged as soon as it lies in the vault, so that a run that is
// killed leaves every file it filed in the log. A second copy of a PDF given in the same
// batch ("duplicado" at the destination of an earlier entry of the plan) follows that
// entry: with `mover` its source is removed once the earlier entry has been filed, and
// if that entry fails the copy turns "error" too.
Resumen apply_plan(std::vector<PlanEntry>& plan, const std::filesystem::path& root = VAULT_ROOT, bool mover = false,
                   const Progreso& progress = {}, bool bitacora = true, EstadoBitacora* estado_bitacora = nullptr);

}  // namespace quelmora::vault
