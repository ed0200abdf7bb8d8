// The command-line converter.
#pragma once
#include <string>
#include <vector>

namespace quelmora::cli {

// Runs the command line on the arguments after the program name; gives the exit status.
int main(const std::vector<std::string>& args);

}  // namespace quelmora::cli
