// Runs a program as a user would and keeps what it printed on each stream.
#pragma once
#include <string>
#include <vector>

namespace quelmora::testing {

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

// argv[0] is the program's path. No standard input.
RunResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {});

}  // namespace quelmora::testing
