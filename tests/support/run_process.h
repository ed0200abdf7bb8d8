// Runs a program as a user would and keeps what it printed on each stream.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quelmora::testing {

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

// argv[0] is the program's path. Standard input reads `input`, or nothing.
RunResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {},
                      const std::optional<std::string>& input = std::nullopt);

}  // namespace quelmora::testing
