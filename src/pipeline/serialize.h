// Exact JSON form of conversion results, for crossing process boundaries.
// Amounts keep their scale ("12.50"), absent fields are null, dates are ISO.
#pragma once
#include <cstddef>
#include <optional>
#include <stdexcept>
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

// What the calling process accepts from a worker, whatever the worker sends:
// a result nests seven levels deep (result, statement, accounts, account,
// movements, movement, field) and a movement takes 17 values, so twenty
// thousand movements take some 340,000; decoding stops past these bounds
// instead of following the input (two million values of the costliest kind,
// empty objects, take about 160 MiB).
inline constexpr std::size_t MAX_RESULT_DEPTH = 32;
inline constexpr std::size_t MAX_RESULT_VALUES = 2'000'000;

// Thrown by decode_result for an answer past the bounds above, or not of the
// result's form; the message completes "una respuesta …" in Spanish.
struct MalformedAnswer : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One file for a worker to convert.
struct WorkerTask {
    std::string path;
    std::optional<std::string> banco;
    std::optional<std::string> password;
    bool ocr = false;  // scans are read by OCR instead of refused
};
// Neither leaves a copy of the password behind but the one it returns.
std::string encode_task(const WorkerTask& task);
WorkerTask decode_task(std::string_view bytes);

}  // namespace quelmora
