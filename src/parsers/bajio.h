// Banco del Bajío statements: several accounts, each with its cover block,
// control row and movement table.
#pragma once
#include <string>
#include <string_view>

#include "parsers/base.h"

namespace quelmora {

class BajioParser : public BankParser {
public:
    static constexpr std::string_view kName = "BanBajío";
    static bool detect(std::string_view text);

    std::string_view name() const override { return kName; }
    Statement parse(const std::string& pdf_path) override;
};

}  // namespace quelmora
