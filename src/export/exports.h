// Exports for other programs: one CSV file per statement (the consolidated
// workbook's movement columns) and one OFX 2.2 file per statement for
// accounting and personal-finance programs.
#pragma once
#include <filesystem>
#include <string>

#include "model/statement.h"

namespace quelmora {

// The CSV text: UTF-8 with a byte-order mark, comma-separated, CRLF line ends,
// a header row and one row per movement (statement's account order, then
// movement order) with the columns Fecha, Banco, Cuenta, Producto,
// Descripción, Referencia, Tipo, Cargo, Abono, Saldo, Archivo. Dates are ISO
// (2026-06-30), amounts plain decimals with a point, exactly as extracted.
// A text that a spreadsheet would take for a formula (starting with = + - @,
// a tab or a carriage return) is written with a leading apostrophe.
std::string csv_text(const Statement& statement);

// The OFX 2.2 (XML) document: one STMTRS per deposit account, one CCSTMTRS
// per credit account (es_credito), each with the period, the closing balance
// as LEDGERBAL and one STMTTRN per movement with a FITID that depends only on
// the account, the date, the amount, the description and the movement's
// ordinal among identical ones, so the same statement gives the same FITIDs.
std::string ofx_text(const Statement& statement);

// The movement's FITID as ofx_text writes it (exposed for tests and callers
// that match imported movements).
std::string ofx_fitid(const Statement& statement, const Account& account, const Transaction& movement, int ordinal);

// Write the text files; folders are created, an existing file replaced through
// a temporary file beside it. Return `output_path`; throw ExportError (Spanish
// message) when the file cannot be written.
std::filesystem::path export_csv(const Statement& statement, const std::filesystem::path& output_path);
std::filesystem::path export_ofx(const Statement& statement, const std::filesystem::path& output_path);

}  // namespace quelmora
