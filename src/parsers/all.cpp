// The issuers, in the fixed order in which their detection rules are tried.
// A text that two rules accept goes to the one listed first.
#include "parsers/azteca.h"
#include "parsers/bajio.h"
#include "parsers/banamex.h"
#include "parsers/banorte.h"
#include "parsers/banregio.h"
#include "parsers/base.h"
#include "parsers/bbva.h"
#include "parsers/hsbc.h"
#include "parsers/inbursa.h"
#include "parsers/mercadopago.h"
#include "parsers/mifel.h"
#include "parsers/monex.h"
#include "parsers/nu.h"
#include "parsers/santander.h"
#include "parsers/scotiabank.h"

namespace quelmora {

void register_all_issuers() {
    // Order: Banorte, BBVA, Inbursa, Mercado Pago, Azteca, Santander, Mifel,
    // Banamex, Banregio, Monex, Scotiabank, BanBajío, HSBC, Nu.
    register_parser<BanorteParser>();
    register_parser<BBVAParser>();
    register_parser<InbursaParser>();
    register_parser<MercadoPagoParser>();
    register_parser<AztecaParser>();
    register_parser<SantanderParser>();
    register_parser<MifelParser>();
    register_parser<BanamexParser>();
    register_parser<BanregioParser>();
    register_parser<MonexParser>();
    register_parser<ScotiabankParser>();
    register_parser<BajioParser>();
    register_parser<HsbcParser>();
    register_parser<NuParser>();
}

}  // namespace quelmora
