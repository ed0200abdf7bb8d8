// Banca Mifel: demand accounts in pesos or dollars, and credit cards.
#pragma once
#include <string>
#include <string_view>

#include "parsers/base.h"

namespace quelmora {

class MifelParser : public BankParser {
public:
    static constexpr std::string_view kName = "Mifel";
    static bool detect(std::string_view text);

    std::string_view name() const override { return kName; }
    Statement parse(const std::string& pdf_path) override;
};

// The web address that detection accepts besides the bank's legal names:
// QUELMORA_MIFEL_HOST when set and not blank, else the address the bank prints.
std::string mifel_host();

}  // namespace quelmora
