// Banco Inbursa checking-account statements.
#pragma once
#include <string>
#include <string_view>

#include "parsers/base.h"

namespace quelmora {

// Recognises Inbursa statements by the bank's legal names and reads a PDF into a Statement with
// one account.
class InbursaParser : public BankParser {
public:
    static constexpr std::string_view kName = "Inbursa";
    static bool detect(std::string_view text);

    std::string_view name() const override { return kName; }
    Statement parse(const std::string& pdf_path) override;
};

}  // namespace quelmora
