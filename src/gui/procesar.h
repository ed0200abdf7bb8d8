// The conversion window ("Procesar PDFs a Excel") and its background job.
#pragma once
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/job.h"
#include "gui/shell.h"

class QWidget;

namespace quelmora::gui {

using LogFn = std::function<void(const std::string& text)>;
using DoneFn = std::function<void(const std::vector<std::string>& escaneados, const std::vector<std::string>& protegidos)>;
using ProgressStepFn = std::function<void(int done, int total)>;

// What the job reports beyond its log lines.
struct ConvertExtras {
    // A failure of the job itself (output folder, consolidated workbook, the
    // batch as a whole), as a text for a box; the job still ends with on_done.
    std::function<void(const std::string& texto)> on_error;
    // A workbook or folder was written: the PDF it belongs to (empty for the
    // consolidated workbook and the output folder) and its path.
    std::function<void(const std::string& pdf, const std::string& ruta)> on_written;
    // The executable started as a batch worker (tests); empty: this program.
    std::string worker_executable;
    // Also a CSV and/or an OFX file per converted PDF, beside its workbook.
    bool csv = false;
    bool ofx = false;
    // Scans are read by OCR (page by page in the log) instead of refused.
    bool ocr = false;
};

// The conversion job: converts every PDF on worker processes, writes the
// workbooks asked for into out_dir and reports through the callbacks. Runs on
// the calling thread; touches no widget.
void _convert(const std::vector<std::string>& pdf_paths, const std::string& out_dir, bool consolidado,
              bool individuales, const std::optional<std::string>& banco, const LogFn& log, const DoneFn& on_done,
              const std::optional<std::string>& password = std::nullopt, const ProgressStepFn& on_progress = {},
              const ConvertExtras& extras = {});

void _build_procesar_modulo(QWidget* parent, SetStatus set_status);

}  // namespace quelmora::gui
