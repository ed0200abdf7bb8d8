// Small pieces both workbook writers compute the same way.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "model/statement.h"
#include "validation/validate.h"

namespace quelmora::export_detail {

// A text that is present and not empty.
inline bool has_text(const std::optional<std::string>& s) { return s && !s->empty(); }

// "2026-06-01 a 2026-06-30" when both period dates are present, else empty.
std::string periodo(const Statement& st);

// Every issue as "[account label] issue", account order then issue order.
std::vector<std::string> prefixed_issues(const ValidationResult& v);

// The account's charges and credits summed exactly; absent amounts count as nothing.
struct Sums {
    Decimal cargos;
    Decimal abonos;
};
Sums sum_movements(const Account& a);

// "Leído por OCR: N palabra(s) corregida(s), M dudosa(s)".
std::string ocr_observation(const LecturaOcr& lectura);

// The last path component of the statement's source file, or empty.
std::string file_name(const std::optional<std::string>& path);

}  // namespace quelmora::export_detail
