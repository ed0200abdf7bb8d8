// The one conversion road from a PDF path to a checked statement.
#pragma once
#include <functional>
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
    bool read_by_ocr = false;  // the pages were scans and OCR read them (failed or not)

    bool ok() const { return !error && statement.has_value(); }
    bool operator==(const ProcessedFile&) const = default;
};

// What becomes of a file whose pages are scans without a text layer: refused,
// or read by OCR.
struct OcrChoice {
    bool enabled = false;
    std::function<void(int page, int pages)> progress;  // before each page is read
};

// Never throws: every failure becomes a failed ProcessedFile.
ProcessedFile process_pdf(const std::string& pdf_path, const std::optional<std::string>& banco = std::nullopt,
                          const std::optional<std::string>& password = std::nullopt, const OcrChoice& ocr = {});

}  // namespace quelmora
