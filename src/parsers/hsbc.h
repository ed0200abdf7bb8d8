// HSBC México: checking accounts and credit cards, read through the EBCDIC
// text recovery whether or not the text layer needs it.
#pragma once
#include <string>
#include <string_view>

#include "parsers/base.h"

namespace quelmora {

class HsbcParser : public BankParser {
public:
    static constexpr std::string_view kName = "HSBC";
    static bool detect(std::string_view text);

    std::string_view name() const override { return kName; }
    Statement parse(const std::string& pdf_path) override;
};

}  // namespace quelmora
