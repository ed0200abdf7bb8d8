// The console: arguments, the code page of what is printed, and typing a
// password without echo.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelmora::platform {

// The program's arguments after its name, as UTF-8 (on Windows they are read
// from the wide command line, so accented file names survive).
std::vector<std::string> arguments(int argc, char** argv);

// Makes UTF-8 output show correctly in the console (Windows' console code page).
void prepare_console();

// For the desktop: a console window made for this process alone (the program
// is a console program, so Windows gives it one when it is started from the
// Explorer or the Start menu) is closed, so that no console window stays behind
// the windows. A console the program was started from stays.
void leave_own_console();

// Whether standard input is a terminal (a console on Windows).
bool input_is_terminal();

// One line typed at the terminal with its echo off, after `prompt` is shown on
// standard error (once the echo is off, so nothing typed ahead shows); the echo
// comes back however the line ends, an interruption (Ctrl-C) included.
// Nothing at end of input.
std::optional<std::string> read_line_without_echo(std::string_view prompt);

}  // namespace quelmora::platform
