// Whether this build runs under AddressSanitizer (gcc and clang spell it differently).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QUELMORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELMORA_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QUELMORA_ADDRESS_SANITIZER
#define QUELMORA_ADDRESS_SANITIZER 0
#endif
