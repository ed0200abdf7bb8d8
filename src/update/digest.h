// SHA-256 in lower-case hexadecimal, whole or fed piece by piece.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace quelmora::update {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(std::string_view bytes);
    std::string hex();  // ends the digest

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::string sha256_hex(std::string_view bytes);

}  // namespace quelmora::update
