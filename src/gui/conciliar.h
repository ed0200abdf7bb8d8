// The reconciliation window ("Conciliar con CFDI") and its background job.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/procesar.h"
#include "gui/shell.h"

namespace quelmora::gui {

// Converts the PDFs on worker processes, reads the CFDI folder, reconciles and
// writes CONCILIACION.xlsx into out_dir, reporting through `log`; `on_done`
// gets the workbook's path, or "" when none was written. Touches no widget.
void _conciliar(const std::vector<std::string>& pdf_paths, const std::string& carpeta_cfdi,
                const std::optional<std::string>& rfc, const std::string& out_dir, const LogFn& log,
                const std::function<void(const std::string& libro)>& on_done, const std::string& worker_executable = {});

void _build_conciliar_modulo(QWidget* parent, SetStatus set_status);

}  // namespace quelmora::gui
