// The command-line converter.
#include "cli/cli.h"

#include <iostream>

#include "core/version.h"

namespace quelmora::cli {

int main(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        if (a == "--version") {
            std::cout << "quelmora " << APP_VERSION << "\n";
            return 0;
        }
    }
    std::cerr << "quelmora: error: el convertidor aún no está disponible en esta versión\n";
    return 2;
}

}  // namespace quelmora::cli
