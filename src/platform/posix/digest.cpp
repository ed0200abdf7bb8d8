// Digests and random bytes on OpenSSL.
#include "platform/digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace quelmora::platform {

// Runs SHA-256 on an OpenSSL context kept behind the header's opaque State, computes SHA-1 in a
// single call and draws random bytes. The context is set up by the constructor, takes successive
// updates and is closed by one finish. Failures reported by OpenSSL become std::runtime_error.
struct Sha256::State {
    EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->ctx = EVP_MD_CTX_new();
    if (!state_->ctx || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here;
        // freeing null does nothing.
        EVP_MD_CTX_free(state_->ctx);
        throw std::runtime_error("SHA-256 no disponible");
    }
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->ctx); }

void Sha256::update(const void* data, std::size_t n) {
    if (EVP_DigestUpdate(state_->ctx, data, n) != 1) throw std::runtime_error("SHA-256 falló");
}

std::array<unsigned char, 32> Sha256::finish() {
    std::array<unsigned char, 32> out{};
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(state_->ctx, out.data(), &n) != 1 || n != out.size())
        throw std::runtime_error("SHA-256 falló");
    return out;
}

std::array<unsigned char, 20> sha1(std::string_view data) {
    std::array<unsigned char, 20> out{};
    unsigned int n = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &n, EVP_sha1(), nullptr) != 1 || n != out.size())
        throw std::runtime_error("SHA-1 falló");
    return out;
}

void random_bytes(unsigned char* out, std::size_t n) {
    while (n > 0) {
        // RAND_bytes counts in int, so a larger request is filled in pieces of at most INT_MAX
        // bytes.
        const int piece = n > std::size_t(INT_MAX) ? INT_MAX : int(n);
        if (RAND_bytes(out, piece) != 1) throw std::runtime_error("no hay bytes aleatorios del sistema");
        out += piece;
        n -= std::size_t(piece);
    }
}

}  // namespace quelmora::platform
