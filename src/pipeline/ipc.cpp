// Length-prefixed messages between processes.
#include "pipeline/ipc.h"

#include <cstdint>

#include "core/secret.h"

namespace quelmora::ipc {
namespace {

// Frames and unframes byte strings for a stream: writing goes through frame, blocking reads
// through read_message, and a reader that gathers input in pieces uses announced_length and
// take_message on its own buffer.
constexpr std::uint32_t kMaxMessage = 1u << 30;

// Going through unsigned char keeps bytes above 127 from being sign-extended; 2C 01 00 00 gives 44
// + 256 = 300.
std::uint32_t decode_length(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

}  // namespace

std::string frame(std::string_view payload) {
    std::uint32_t n = std::uint32_t(payload.size());
    std::string out;
    out.reserve(payload.size() + 4);
    for (int i = 0; i < 4; ++i) out.push_back(char((n >> (8 * i)) & 0xFF));
    out.append(payload);
    return out;
}

bool write_message(const WriteAll& write, std::string_view payload) {
    std::string f = frame(payload);
    bool ok = write(f.data(), f.size());
    wipe(f);  // a task carries the PDF's password
    return ok;
}

std::optional<std::string> read_message(const ReadExact& read) {
    char head[4];
    if (!read(head, 4)) return std::nullopt;
    std::uint32_t n = decode_length(head);
    // Checked before the body is allocated, so an announced length above 1 GiB costs no memory.
    if (n > kMaxMessage) return std::nullopt;
    std::string body(n, '\0');
    if (!read(body.data(), n)) return std::nullopt;
    return body;
}

std::optional<std::size_t> announced_length(std::string_view buf) {
    if (buf.size() < 4) return std::nullopt;
    return decode_length(buf.data());
}

std::optional<std::string> take_message(std::string& buf) {
    if (buf.size() < 4) return std::nullopt;
    std::uint32_t n = decode_length(buf.data());
    // An incomplete message leaves buf untouched, so the caller can append more and try again.
    if (buf.size() < 4 + std::size_t(n)) return std::nullopt;
    std::string body = buf.substr(4, n);
    buf.erase(0, 4 + std::size_t(n));
    return body;
}

}  // namespace quelmora::ipc
