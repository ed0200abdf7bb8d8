// Writers of the sample statements in examples/, one per issuer.
#pragma once
#include <string>

namespace quelmora::fixtures {

// Each writes its issuer's samples into `dir` (which exists).
void write_banorte_examples(const std::string& dir);
void write_bbva_examples(const std::string& dir);
void write_inbursa_examples(const std::string& dir);
void write_mercadopago_examples(const std::string& dir);
void write_azteca_examples(const std::string& dir);
void write_santander_examples(const std::string& dir);
void write_mifel_examples(const std::string& dir);
void write_banamex_examples(const std::string& dir);
void write_banregio_examples(const std::string& dir);
void write_monex_examples(const std::string& dir);
void write_scotiabank_examples(const std::string& dir);
void write_bajio_examples(const std::string& dir);
void write_hsbc_examples(const std::string& dir);
void write_nu_examples(const std::string& dir);

}  // namespace quelmora::fixtures
