// SHA-256 in hexadecimal over the system's digest.
#include "update/digest.h"

#include "platform/digest.h"

namespace quelmora::update {

// Forwards SHA-256 work to the platform's digest and returns it as hexadecimal text; keeping the
// platform type behind a pointer leaves its header out of update/digest.h.
struct Sha256::Impl {
    platform::Sha256 digest;
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) { impl_->digest.update(bytes); }

std::string Sha256::hex() { return platform::hex(impl_->digest.finish()); }

std::string sha256_hex(std::string_view bytes) { return platform::hex(platform::sha256(bytes)); }

}  // namespace quelmora::update
