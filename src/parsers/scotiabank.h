// Scotiabank Inverlat account statements: one account, run-together labels,
// movements anchored by day and month at the left margin.
#pragma once
#include <string>
#include <string_view>

#include "parsers/base.h"

namespace quelmora {

class ScotiabankParser : public BankParser {
public:
    static constexpr std::string_view kName = "Scotiabank";
    // Environment variable that replaces the web domain detection looks for.
    static constexpr const char* kHostEnv = "QUELMORA_SCOTIABANK_HOST";
    static bool detect(std::string_view text);

    std::string_view name() const override { return kName; }
    Statement parse(const std::string& pdf_path) override;
};

}  // namespace quelmora
