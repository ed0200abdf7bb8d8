// The launcher: a batch worker, the command line (any argument) or the desktop (none).
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return quelmora::cli::main(args);
}
