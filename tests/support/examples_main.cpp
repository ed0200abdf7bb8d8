// Writes the sample statements of examples/: realistic statements drawn with
// the project's own PDF builder, the first thing a newcomer converts.
#include <filesystem>
#include <iostream>

#include "support/examples.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uso: quelmora_make_examples CARPETA\n";
        return 2;
    }
    std::string dir = argv[1];
    std::filesystem::create_directories(dir);
    // One line per issuer, in the registry's order.
    quelmora::fixtures::write_banorte_examples(dir);
    quelmora::fixtures::write_bbva_examples(dir);
    quelmora::fixtures::write_inbursa_examples(dir);
    quelmora::fixtures::write_mercadopago_examples(dir);
    quelmora::fixtures::write_azteca_examples(dir);
    quelmora::fixtures::write_santander_examples(dir);
    quelmora::fixtures::write_mifel_examples(dir);
    quelmora::fixtures::write_banamex_examples(dir);
    quelmora::fixtures::write_banregio_examples(dir);
    quelmora::fixtures::write_monex_examples(dir);
    quelmora::fixtures::write_scotiabank_examples(dir);
    quelmora::fixtures::write_bajio_examples(dir);
    quelmora::fixtures::write_hsbc_examples(dir);
    quelmora::fixtures::write_nu_examples(dir);
    std::cout << "Ejemplos escritos en " << dir << "\n";
    return 0;
}
