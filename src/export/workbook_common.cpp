// Period text, issue list, exact sums and file names for the workbook writers.
#include "export/workbook_common.h"

#include <filesystem>

#include "core/paths.h"

namespace quelmora::export_detail {

std::string periodo(const Statement& st) {
    if (!st.periodo_inicio || !st.periodo_fin) return "";
    return iso_date(*st.periodo_inicio) + " a " + iso_date(*st.periodo_fin);
}

// The same list as ValidationResult::issues(), built here so that writing a
// workbook needs nothing from the validator but its result.
std::vector<std::string> prefixed_issues(const ValidationResult& v) {
    std::vector<std::string> out;
    for (const AccountValidation& c : v.cuentas)
        for (const std::string& issue : c.issues) out.push_back("[" + c.cuenta + "] " + issue);
    return out;
}

std::string ocr_observation(const LecturaOcr& lectura) {
    return "Leído por OCR: " + std::to_string(lectura.corregidas.size()) + " palabra(s) corregida(s), " +
           std::to_string(lectura.dudosas.size()) + " dudosa(s)";
}

Sums sum_movements(const Account& a) {
    Sums s;
    for (const Transaction& t : a.movimientos) {
        if (t.cargo) s.cargos += *t.cargo;
        if (t.abono) s.abonos += *t.abono;
    }
    return s;
}

std::string file_name(const std::optional<std::string>& path) {
    if (!path) return "";
    return path_text(to_path(*path).filename());
}

}  // namespace quelmora::export_detail
