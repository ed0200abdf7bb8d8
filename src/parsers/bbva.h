// BBVA México: checking and business account statements, and credit cards.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "parsers/base.h"
#include "pdf/text_layer.h"

namespace quelmora {

class BBVAParser : public BankParser {
public:
    static constexpr std::string_view kName = "BBVA";
    static bool detect(std::string_view text);

    std::string_view name() const override { return kName; }
    Statement parse(const std::string& pdf_path) override;
};

// Credit card statements, read after the common header step.
bool es_tarjeta(std::string_view whole_text);
void parse_tarjeta(Statement& statement, Account& account, const std::vector<pdf::Line>& lines,
                   const std::string& whole_text);

}  // namespace quelmora
