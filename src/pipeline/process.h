// The one conversion road from a PDF path to a checked statement.
#pragma once
#include <optional>
#include <string>

#include "model/statement.h"
#include "validation/validate.h"

namespace quelmora {

struct ProcessedFile {
    std::string pdf;  // the path exactly as given
    std::optional<Statement> statement;
    std::optional<ValidationResult> validation;
    std::optional<std::string> error;
    bool scanned = false;
    bool encrypted = false;

    bool ok() const { return !error && statement.has_value(); }
    bool operator==(const ProcessedFile&) const = default;
};

// Never throws: every failure becomes a failed ProcessedFile.
ProcessedFile process_pdf(const std::string& pdf_path, const std::optional<std::string>& banco = std::nullopt,
                          const std::optional<std::string>& password = std::nullopt);

}  // namespace quelmora
