// The two workbook writers: one workbook per statement, and one consolidated
// workbook for a whole batch in the canonical movement schema.
#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/statement.h"
#include "pipeline/continuity.h"
#include "validation/validate.h"

namespace quelmora {

// A converted statement with its validation, when it has one.
using EstadoValidado = std::pair<Statement, std::optional<ValidationResult>>;
// A PDF of the batch that could not be converted: its file name and the reason.
using ArchivoOmitido = std::pair<std::string, std::string>;

// Writes the statement's workbook: the "Resumen" sheet (header data, accounts,
// validation and its observations) and one sheet per account with its
// movements and totals. Without a validation the summary has no validation row
// and no observations. Missing parent folders are created and an existing
// file is replaced. The file is written under a temporary name beside the
// target and renamed into place, so a failure never leaves half a workbook and
// never destroys the previous one. Returns `output_path`; throws ExportError
// (with a Spanish message) when the folder or the file cannot be written.
std::filesystem::path export_statement(const Statement& statement, const std::filesystem::path& output_path,
                                       const std::optional<ValidationResult>& validation = std::nullopt);

// Writes the consolidated workbook: "Resumen" (one row per account of every
// statement, sorted by account number, date and file name, then one row per
// skipped file), "Movimientos" (every movement, sorted by date, bank and
// account number) and one sheet per bank. `results` are in the caller's order.
// Folders, replacement, return value and failures as export_statement.
std::filesystem::path export_consolidated(const std::vector<EstadoValidado>& results,
                                          const std::filesystem::path& output_path,
                                          const std::vector<ArchivoOmitido>& omitidos = {});

// The consolidated workbook gathered one statement at a time, for batches too
// large to hold: each statement is reduced at once to the rows the workbook
// will show, and write() gives the same workbook as export_consolidated with
// the statements in the order of their `order` numbers.
class Consolidado {
public:
    // Excel's limit of rows per sheet, header included; a movement sheet
    // that would pass it continues on "<name> (2)", "<name> (3)", ...
    static constexpr int kMaxSheetRows = 1048576;

    explicit Consolidado(int max_sheet_rows = kMaxSheetRows);
    ~Consolidado();
    Consolidado(Consolidado&&) noexcept;
    Consolidado& operator=(Consolidado&&) noexcept;

    // `order` is the statement's place in the batch; statements may be added
    // in any order, each order number once.
    void add(std::size_t order, const Statement& statement, const std::optional<ValidationResult>& validation);
    std::size_t statements() const;
    std::size_t movements() const;
    // The continuity of the statements added, as the workbook's sheet shows it.
    Continuidad continuidad() const;
    std::filesystem::path write(const std::filesystem::path& output_path,
                                const std::vector<ArchivoOmitido>& omitidos = {}) const;

private:
    struct Data;
    std::unique_ptr<Data> d_;
};

}  // namespace quelmora
