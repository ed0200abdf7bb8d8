// Banamex (Citibanamex): classic checking accounts, Priority and credit cards.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "parsers/base.h"
#include "pdf/text_layer.h"

namespace quelmora {

class BanamexParser : public BankParser {
public:
    static constexpr std::string_view kName = "Banamex";
    static bool detect(std::string_view text);

    std::string_view name() const override { return kName; }
    Statement parse(const std::string& pdf_path) override;

private:
    // Classic layout: header fields, then one account per summary row with
    // the figures of its CONTRATO section.
    void fill_header();
    void fill_cuentas();
    // Priority layout: a one-account cover of label-and-value lines.
    void fill_priority();
    // Movement table of both layouts: anchor lines and their continuations.
    void fill_movimientos();
    // Credit-card layout (banamex_tarjeta.cpp).
    void fill_tarjeta();

    // "$1,234.50" -> 1234.50; no value when what is left is not a number.
    static std::optional<Decimal> to_decimal(std::string_view text);

    Statement st_;
    std::vector<pdf::Line> lines_;
    std::string joined_;  // the lines' texts joined by line feeds
};

}  // namespace quelmora
