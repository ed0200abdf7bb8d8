// Length-prefixed messages between the batch and its worker processes.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quelmora::ipc {

// A message is a 4-byte little-endian length followed by that many bytes.
std::string frame(std::string_view payload);
// Reads exactly n bytes into p, false at the end of input or on error; and
// writes all of n bytes, false when the peer is gone.
using ReadExact = std::function<bool(char* p, std::size_t n)>;
using WriteAll = std::function<bool(const char* p, std::size_t n)>;
// Blocking write of a whole framed message; false when the peer is gone.
bool write_message(const WriteAll& write, std::string_view payload);
// Blocking read of one message; nullopt at end of input or on error.
std::optional<std::string> read_message(const ReadExact& read);
// Takes one complete message off the front of buf, if there is one.
std::optional<std::string> take_message(std::string& buf);
// The length the message at the front of buf announces, once its 4-byte
// header has arrived; lets a reader refuse a message before buffering it.
std::optional<std::size_t> announced_length(std::string_view buf);

}  // namespace quelmora::ipc
