// Exact JSON form of conversion results, for crossing process boundaries.
// Amounts keep their scale ("12.50"), absent fields are null, dates are ISO.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "pipeline/process.h"

namespace quelmora {

nlohmann::json to_json(const ProcessedFile& r);
ProcessedFile processed_file_from_json(const nlohmann::json& j);

// The binary form that crosses to and from worker processes (MessagePack of
// the JSON form). Texts travel byte for byte, so a path that is not valid
// UTF-8 arrives as it left. Decoding throws on malformed input.
std::string encode_result(const ProcessedFile& r);
ProcessedFile decode_result(std::string_view bytes);

// One file for a worker to convert.
struct WorkerTask {
    std::string path;
    std::optional<std::string> banco;
    std::optional<std::string> password;
};
std::string encode_task(const WorkerTask& task);
WorkerTask decode_task(std::string_view bytes);

}  // namespace quelmora
