// Banco Santander México statements, read with doubled bold glyphs merged.
#pragma once
#include <string>
#include <string_view>

#include "parsers/base.h"

namespace quelmora {

class SantanderParser : public BankParser {
public:
    static constexpr std::string_view kName = "Santander";
    static bool detect(std::string_view text);

    std::string_view name() const override { return kName; }
    Statement parse(const std::string& pdf_path) override;
};

}  // namespace quelmora
