// Mercado Pago account statements (electronic payment funds).
#pragma once
#include <string>
#include <string_view>

#include "parsers/base.h"

namespace quelmora {

class MercadoPagoParser : public BankParser {
public:
    static constexpr std::string_view kName = "Mercado Pago";
    static bool detect(std::string_view text);

    std::string_view name() const override { return kName; }
    Statement parse(const std::string& pdf_path) override;
};

// The wallet's web address as the issuer prints it on its statements, which
// detection accepts on its own. QUELMORA_MERCADOPAGO_HOST replaces it.
inline constexpr std::string_view MERCADOPAGO_HOST = "www.mercadopago.com.mx";
inline constexpr const char* MERCADOPAGO_HOST_ENV = "QUELMORA_MERCADOPAGO_HOST";
std::string mercadopago_host();

}  // namespace quelmora
