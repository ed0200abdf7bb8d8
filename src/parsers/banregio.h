// Banregio statements: the checking statement with several accounts, and the
// business credit card.
#pragma once
#include <string>
#include <string_view>

#include "parsers/base.h"

namespace quelmora {

class BanregioParser : public BankParser {
public:
    static constexpr std::string_view kName = "Banregio";
    static bool detect(std::string_view text);

    std::string_view name() const override { return kName; }
    Statement parse(const std::string& pdf_path) override;
};

}  // namespace quelmora
