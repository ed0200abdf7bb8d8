// Amounts printed as statements print them.
#include "support/money_text.h"

namespace quelmora::fixtures {

std::string con_comas(const Decimal& d) {
    std::string s = d.rescaled(2).abs().to_string();
    std::size_t point = s.find('.');
    std::string ent = s.substr(0, point), out;
    for (std::size_t i = 0; i < ent.size(); ++i) {
        if (i > 0 && (ent.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(ent[i]);
    }
    return (d.is_negative() ? "-" : "") + out + s.substr(point);
}

}  // namespace quelmora::fixtures
