// Banco Monex statements: one account per currency, rows of six amounts read
// by position, loose description lines attached by gray band. The text is
// drawn with a Private Use font and recovered from the glyph outlines first.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dates.h"
#include "parsers/base.h"
#include "pdf/document.h"

namespace quelmora {

class MonexParser : public BankParser {
public:
    static constexpr std::string_view kName = "Monex";
    static bool detect(std::string_view text);

    std::string_view name() const override { return kName; }
    Statement parse(const std::string& pdf_path) override;
};

namespace monex {

// A gray band of a page: (top, bottom).
using Franja = std::pair<double, double>;
// The page's gray bands: fills at least 300 pt wide whose every colour
// component lies in 0.9..0.97, sorted by top then bottom.
std::vector<Franja> _franjas(const std::vector<pdf::FilledRect>& rects);
// The block of a line at `top` on page `page`: (page, 2i) inside band i
// widened by 1 pt, (page, 2i - 1) in the gap before it, (page, 2n - 1) below
// the last one.
std::pair<int, int> _banda_de(int page, double top, const std::vector<Franja>& franjas);
// A date "dd/mmm" of the statement: the year of the period's end (the current
// year without a period), December in a period that ends in January the year
// before. None for an unknown month or an impossible date.
std::optional<Date> _fecha(int dia, std::string_view mes, const std::optional<Date>& periodo_fin);

}  // namespace monex
}  // namespace quelmora
