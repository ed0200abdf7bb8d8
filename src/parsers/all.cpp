// The issuers, in the fixed order in which their detection rules are tried.
// A text that two rules accept goes to the one listed first.
#include "parsers/base.h"
#include "parsers/banamex.h"
#include "parsers/bbva.h"

namespace quelmora {

void register_all_issuers() {
    // Order: Banorte, BBVA, Inbursa, Mercado Pago, Azteca, Santander, Mifel,
    // Banamex, Banregio, Monex, Scotiabank, BanBajío, HSBC, Nu.
    register_parser<BBVAParser>();
    register_parser<BanamexParser>();
}

}  // namespace quelmora
