/*
 * Checks that wipe clears a string's full capacity in place and resets an optional, whether it
 * held a value or not.
 */
#include "core/secret.h"

#include <gtest/gtest.h>

#include <string>

namespace quelmora {
namespace {

TEST(Wipe, ZeroesTheWholeBufferAndEmptiesTheString) {
    for (std::string secret : {std::string("corto"), std::string(200, 'x')}) {
        secret.reserve(secret.size() + 50);  // spare room is overwritten too
        // Capacity and address are read before the call, because the checks afterwards compare
        // against the buffer as it stood then.
        const std::size_t capacity = secret.capacity();
        const char* buffer = secret.data();
        wipe(secret);
        EXPECT_TRUE(secret.empty());
        EXPECT_EQ(secret.data(), buffer);  // the same buffer, overwritten where it lies
        for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], '\0') << i;
    }
    std::optional<std::string> maybe = std::string("contraseña");
    wipe(maybe);
    EXPECT_FALSE(maybe);
    std::optional<std::string> none;
    wipe(none);
    EXPECT_FALSE(none);
}

}  // namespace
}  // namespace quelmora
