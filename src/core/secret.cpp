// Overwriting secrets: through a volatile pointer, which the compiler may not
// treat as dead stores even right before the memory is freed.
#include "core/secret.h"

#include <atomic>

namespace quelmora {

void wipe(std::string& secret) noexcept {
    // Within its capacity the string never reallocates, so the whole buffer,
    // spare room included, is the string's own to overwrite.
    secret.resize(secret.capacity());
    volatile char* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) p[i] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    secret.clear();
}

void wipe(std::optional<std::string>& secret) noexcept {
    if (secret) wipe(*secret);
    secret.reset();
}

}  // namespace quelmora
