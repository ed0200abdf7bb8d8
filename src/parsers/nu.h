// Nu México credit card statements, in the regulated and the application layout.
#pragma once
#include <string>
#include <string_view>

#include "parsers/base.h"

namespace quelmora {

class NuParser : public BankParser {
public:
    static constexpr std::string_view kName = "Nu";
    static bool detect(std::string_view text);

    std::string_view name() const override { return kName; }
    Statement parse(const std::string& pdf_path) override;
};

}  // namespace quelmora
