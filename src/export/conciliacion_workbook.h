// The reconciliation workbook CONCILIACION.xlsx.
#pragma once
#include <filesystem>

#include "cfdi/conciliacion.h"

namespace quelmora {

// The name the front ends give the workbook.
inline constexpr char kConciliacionFile[] = "CONCILIACION.xlsx";

// Writes the sheets "Resumen" (counts, and amounts per account and month),
// "Conciliados" (one row per movement and CFDI paired, with the reason),
// "Movimientos sin CFDI" and "CFDI sin movimiento". Amounts are numbers with
// the money format, dates are dates, every table has its filter and frozen
// headings. Folders, replacement and failures as export_statement.
std::filesystem::path export_conciliacion(const cfdi::Conciliacion& c, const std::filesystem::path& output_path);

}  // namespace quelmora
