// Kind names of failures for the messages shown to users.
#include "core/errors.h"

#include <new>

namespace quelmora {

std::string error_kind(const std::exception& e) {
    if (auto* q = dynamic_cast<const Error*>(&e)) return q->kind();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "MemoryError";
    if (dynamic_cast<const std::invalid_argument*>(&e)) return "ValueError";
    if (dynamic_cast<const std::out_of_range*>(&e)) return "IndexError";
    if (dynamic_cast<const std::overflow_error*>(&e)) return "OverflowError";
    return "Error";
}

}  // namespace quelmora
