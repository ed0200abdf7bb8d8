// The issuers, in the fixed order in which their detection rules are tried.
// A text that two rules accept goes to the one listed first.
#include "parsers/base.h"

namespace quelmora {

void register_all_issuers() {
    // Issuer parsers are listed here as they are added, in this order:
    // Banorte, BBVA, Inbursa, Mercado Pago, Azteca, Santander, Mifel, Banamex,
    // Banregio, Monex, Scotiabank, BanBajío, HSBC, Nu.
}

}  // namespace quelmora
