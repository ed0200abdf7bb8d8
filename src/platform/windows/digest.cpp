// Digests and random bytes on Windows' CNG (bcrypt).
#include "platform/digest.h"

#include <windows.h>
#include <bcrypt.h>

#include <climits>
#include <stdexcept>

namespace quelmora::platform {
namespace {

// Computes SHA-256 and SHA-1 digests and fills buffers with random bytes. Both digests go through
// Hash, which owns the system handles: Sha256 keeps one across its update calls, while sha1
// creates and finishes one within a single call. Data goes in first and finish comes once, at the
// end. A negative status from the system becomes a std::runtime_error.
bool ok(NTSTATUS s) { return s >= 0; }

// A hash object of the algorithm; the provider is opened once per call, which
// costs little beside hashing a file.
class Hash {
public:
    explicit Hash(LPCWSTR algorithm) {
        // The provider must open before a hash can be created from it. A constructor that throws
        // gets no destructor call, so close() releases here whatever was opened.
        if (!ok(BCryptOpenAlgorithmProvider(&alg_, algorithm, nullptr, 0)) ||
            !ok(BCryptCreateHash(alg_, &hash_, nullptr, 0, nullptr, 0, 0))) {
            close();
            throw std::runtime_error("el sistema no ofrece el resumen criptográfico");
        }
    }
    ~Hash() { close(); }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    void update(const void* data, std::size_t n) {
        auto* p = static_cast<const unsigned char*>(data);
        while (n > 0) {
            // The system call takes a 32-bit length, so larger input goes in pieces: 5368709120
            // bytes become 4294967295 and then 1073741825.
            const ULONG piece = n > ULONG_MAX ? ULONG_MAX : ULONG(n);
            if (!ok(BCryptHashData(hash_, const_cast<PUCHAR>(p), piece, 0)))
                throw std::runtime_error("el resumen criptográfico falló");
            p += piece;
            n -= piece;
        }
    }
    // n must be the algorithm's exact digest length, 32 for SHA-256 and 20 for SHA-1. The hash
    // accepts no more data afterwards.
    void finish(unsigned char* out, ULONG n) {
        if (!ok(BCryptFinishHash(hash_, out, n, 0))) throw std::runtime_error("el resumen criptográfico falló");
    }

private:
    void close() {
        // The hash goes before the provider it came from.
        if (hash_) BCryptDestroyHash(hash_);
        if (alg_) BCryptCloseAlgorithmProvider(alg_, 0);
        hash_ = nullptr;
        alg_ = nullptr;
    }
    BCRYPT_ALG_HANDLE alg_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

struct Sha256::State {
    Hash hash{BCRYPT_SHA256_ALGORITHM};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
// Defaulted here, where State is complete, because deleting it through the unique_ptr needs the
// full type.
Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t n) { state_->hash.update(data, n); }

std::array<unsigned char, 32> Sha256::finish() {
    std::array<unsigned char, 32> out{};
    state_->hash.finish(out.data(), ULONG(out.size()));
    return out;
}

std::array<unsigned char, 20> sha1(std::string_view data) {
    Hash h(BCRYPT_SHA1_ALGORITHM);
    h.update(data.data(), data.size());
    std::array<unsigned char, 20> out{};
    h.finish(out.data(), ULONG(out.size()));
    return out;
}

// On failure the buffer may be partly filled. The exception type matters to callers: marca()
// catches std::runtime_error to fall back on a mark of its own.
void random_bytes(unsigned char* out, std::size_t n) {
    while (n > 0) {
        const ULONG piece = n > ULONG_MAX ? ULONG_MAX : ULONG(n);
        if (!ok(BCryptGenRandom(nullptr, out, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            throw std::runtime_error("no hay bytes aleatorios del sistema");
        out += piece;
        n -= piece;
    }
}

}  // namespace quelmora::platform
