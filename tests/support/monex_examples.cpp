// Monex sample statements for examples/: drawn in typefaces whose glyphs are
// in no glyph table, so the program reads them by their outlines.
#include "support/examples.h"
#include "support/monex_statement.h"
#include "support/typefaces.h"

namespace quelmora::fixtures {

void write_monex_examples(const std::string& dir) {
    MonexEstado global = monex_de_muestra(testing::typeface("heros"), 21, 24, {"Peso Mexicano", "Dólar Americano"});
    global.cliente = "7654321";
    write_monex_statement(global, dir + "/Monex Cuenta Global junio 2026.pdf");

    MonexEstado pagella = monex_de_muestra(testing::typeface("pagella"), 8, 30);
    pagella.titular = "SERVICIOS LOGISTICOS DEL CENTRO SA DE CV";
    pagella.contrato = "2085311";
    pagella.rfc = "SLC150820QK4";
    pagella.oficina = "GUADALAJARA";
    pagella.clabe = "112320000208531103";
    write_monex_statement(pagella, dir + "/Monex Cuenta Empresarial junio 2026.pdf");
}

}  // namespace quelmora::fixtures
