// The issuers, in the fixed order in which their detection rules are tried.
// A text that two rules accept goes to the one listed first.
#include "parsers/base.h"
#include "parsers/azteca.h"
#include "parsers/bbva.h"
#include "parsers/mifel.h"

namespace quelmora {

void register_all_issuers() {
    // Order: Banorte, BBVA, Inbursa, Mercado Pago, Azteca, Santander, Mifel,
    // Banamex, Banregio, Monex, Scotiabank, BanBajío, HSBC, Nu.
    register_parser<BBVAParser>();
    register_parser<AztecaParser>();
    register_parser<MifelParser>();
}

}  // namespace quelmora
