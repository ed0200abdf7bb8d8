// Banorte (Banco Mercantil del Norte): Enlace Global and Inversión Enlace statements.
#pragma once
#include <string>
#include <string_view>

#include "parsers/base.h"

namespace quelmora {

class BanorteParser : public BankParser {
public:
    static constexpr std::string_view kName = "Banorte";
    static bool detect(std::string_view text);

    std::string_view name() const override { return kName; }
    Statement parse(const std::string& pdf_path) override;
};

// The web address that the bank prints in its statement footers, as detection
// looks for it: QUELMORA_BANORTE_HOST when set and not empty, else the bank's own.
std::string banorte_host();

}  // namespace quelmora
