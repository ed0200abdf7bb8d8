// The command line's reconciliation of converted statements with CFDI (--cfdi, --rfc).
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/process.h"

namespace quelmora::cli {

// The usage error for a --rfc value that cannot be an RFC, or nullopt when it is fine.
std::optional<std::string> rfc_invalido(const std::string& rfc);

// Where CONCILIACION.xlsx goes: beside the consolidated workbook when one is
// written, else into the output folder, else beside the first converted PDF.
std::filesystem::path destino_conciliacion(const std::optional<std::string>& consolidado,
                                           const std::optional<std::string>& output_dir,
                                           const std::vector<const ProcessedFile*>& converted);

// Reconciles the converted statements with the CFDI below `carpeta`, writes
// the workbook to `destino` and prints the counts on standard output; refused
// CFDI files are reported on standard error. Gives 0, or 1 when the client's
// RFC cannot be determined or the workbook cannot be written.
int conciliar(const std::vector<const ProcessedFile*>& converted, const std::string& carpeta,
              const std::optional<std::string>& rfc, const std::filesystem::path& destino);

}  // namespace quelmora::cli
