// Banco Azteca business accounts: labelled header, year/month/day rows with an
// optional value date, detail lines under each movement.
#pragma once
#include <string>
#include <string_view>

#include "parsers/base.h"

namespace quelmora {

class AztecaParser : public BankParser {
public:
    static constexpr std::string_view kName = "Azteca";
    static bool detect(std::string_view text);

    std::string_view name() const override { return kName; }
    Statement parse(const std::string& pdf_path) override;
};

}  // namespace quelmora
