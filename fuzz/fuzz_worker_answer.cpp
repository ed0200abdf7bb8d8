// What the calling process of a batch does with the bytes a worker sends: the
// framing of messages over reads of any size, the bound on an answer's length
// (MAX_WORKER_ANSWER_BYTES, checked from the announced length before anything
// is kept) and the decoding of a result with its depth and value bounds.
//
// The fuzz bytes are decoded twice: whole, as one answer, and as the stream
// of a worker's connection cut into reads whose sizes the first byte chooses.
// Every answer must come out as a result or as MalformedAnswer; a result must
// cross the boundary again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pipeline/batch.h"
#include "pipeline/ipc.h"
#include "pipeline/serialize.h"
#include "pipeline/worker.h"

namespace {

using namespace quelmora;

void decode(std::string_view answer) {
    ProcessedFile result;
    try {
        result = decode_result(answer);
    } catch (const MalformedAnswer&) {
        return;
    }
    if (!(decode_result(encode_result(result)) == result)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    decode(bytes);
    if (bytes.empty()) return 0;

    const std::size_t read_size = 1 + std::size_t(static_cast<unsigned char>(bytes[0]));
    const std::string_view stream = bytes.substr(1);
    std::string buffer;
    for (std::size_t at = 0; at < stream.size(); at += read_size) {
        buffer.append(stream.substr(at, read_size));
        for (;;) {
            if (auto n = ipc::announced_length(buffer); n && *n > MAX_WORKER_ANSWER_BYTES) return 0;
            auto message = ipc::take_message(buffer);
            if (!message) break;
            if (!message->empty() && (*message)[0] == WORKER_MSG_RESULT) decode(std::string_view(*message).substr(1));
        }
    }
    return 0;
}
