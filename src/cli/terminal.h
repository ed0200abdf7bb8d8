// What the command line shows on the terminal and reads from it. Text that
// comes from outside (file names, PDF and CFDI contents) never reaches the
// terminal as control characters or escape sequences: they are shown as \xNN,
// as bytes that are not UTF-8 are. The terminal calls themselves (no echo
// while a password is typed) are kept here, in terminal.cpp.
#pragma once
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace quelmora::cli {

// One line of text as it may be printed: bytes that are not UTF-8, control
// characters (line feeds and tabs included) and the C1 controls appear as \xNN.
std::string shown(std::string_view text);

// While it lives, everything written to the stream passes through the same
// escaping, line feeds aside (the program's own line structure); the stream
// gets its buffer back at the end.
class SafeOutput {
public:
    explicit SafeOutput(std::ostream& stream);
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

private:
    class Buffer;
    std::ostream& stream_;
    std::unique_ptr<Buffer> buffer_;
};

// The password given as "-": one line of standard input. At a terminal it is
// asked for with "Contraseña: " and typed without echo; it is taken exactly as
// typed (blanks included), and the echo comes back however the prompt ends,
// an interruption (Ctrl-C) included. From a pipe or file a line's CR LF end
// counts as its end. Empty means none.
std::optional<std::string> password_from_stdin();

}  // namespace quelmora::cli
