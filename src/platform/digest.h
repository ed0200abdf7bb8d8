// SHA-1, SHA-256 and random bytes from the system's cryptography (OpenSSL on
// POSIX, CNG on Windows).
#pragma once
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quelmora::platform {

// SHA-256 fed piece by piece.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(const void* data, std::size_t n);
    void update(std::string_view s) { update(s.data(), s.size()); }
    // The digest; the object is spent afterwards.
    std::array<unsigned char, 32> finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

std::array<unsigned char, 32> sha256(std::string_view data);
std::array<unsigned char, 20> sha1(std::string_view data);

// Lower-case hexadecimal of bytes.
std::string hex(const unsigned char* data, std::size_t n);
template <std::size_t N>
std::string hex(const std::array<unsigned char, N>& a) {
    return hex(a.data(), N);
}

// n bytes from the system's cryptographic random source; throws
// std::runtime_error when it fails.
void random_bytes(unsigned char* out, std::size_t n);

}  // namespace quelmora::platform
