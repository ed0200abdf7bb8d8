// Exact JSON form of conversion results, for crossing process boundaries.
// Amounts keep their scale ("12.50"), absent fields are null, dates are ISO.
#pragma once
#include <nlohmann/json.hpp>

#include "pipeline/process.h"

namespace quelmora {

nlohmann::json to_json(const ProcessedFile& r);
ProcessedFile processed_file_from_json(const nlohmann::json& j);

}  // namespace quelmora
