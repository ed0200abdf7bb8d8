// What the digests share on every system.
#include "platform/digest.h"

namespace quelmora::platform {

// Gives the SHA-256 of a whole buffer through the streaming class, and spells raw bytes as
// hexadecimal text.
std::array<unsigned char, 32> sha256(std::string_view data) {
    Sha256 d;
    d.update(data);
    return d.finish();
}

std::string hex(const unsigned char* data, std::size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        // High half first: byte 0x3A gives "3a".
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

}  // namespace quelmora::platform
