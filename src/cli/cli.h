// The command-line converter.
#pragma once
#include <string>
#include <vector>

namespace quelmora::cli {

// Runs the command line on the arguments after the program name; gives the exit status.
int main(const std::vector<std::string>& args);

// What a build without the desktop application does when started without arguments.
int no_desktop();

}  // namespace quelmora::cli
