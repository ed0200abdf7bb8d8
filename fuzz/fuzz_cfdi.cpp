// The CFDI reader on any bytes as one XML file, then the reconciliation of what
// it read: three copies of the document (issued by the client and received by
// it, in turn) against movements of its own amounts and of their sums, so that
// the overflow-safe sums meet whatever amounts the fuzzer finds. The reader may
// refuse the file (its ValueError is an answer); the reconciliation may not
// fail at all.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cfdi/cfdi.h"
#include "cfdi/conciliacion.h"
#include "harness.h"

using namespace quelmora;
using namespace quelmora::cfdi;

namespace {

void add(std::vector<Movimiento>& movs, const Decimal& importe, const Date& fecha, const std::string& moneda) {
    if (importe.mantissa() == std::numeric_limits<std::int64_t>::min()) return;
    for (Sentido s : {Sentido::Deposito, Sentido::Cargo}) {
        Movimiento m;
        m.fecha = fecha;
        m.importe = importe.abs();
        m.sentido = s;
        m.moneda = moneda;
        m.descripcion = "SPEI";
        movs.push_back(std::move(m));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<Cfdi> c;
    fuzzing::answered(
        [&] { c = parse_cfdi(std::string_view(reinterpret_cast<const char*>(data), size), "f.xml"); });
    if (!c) return 0;

    std::vector<Movimiento> movs;
    std::vector<Decimal> importes{c->total};
    add(movs, c->total, c->fecha, c->moneda);
    for (const Pago& p : c->pagos) {
        add(movs, p.monto, p.fecha, p.moneda);
        importes.push_back(p.monto);
        for (const DocumentoPagado& d : p.documentos)
            if (d.imp_pagado) importes.push_back(*d.imp_pagado);
    }
    // Sums of two and three equal amounts, for the sets of invoices.
    fuzzing::answered([&] {
        add(movs, c->total + c->total, c->fecha, c->moneda);
        add(movs, c->total + c->total + c->total, c->fecha, c->moneda);
    });

    LecturaCfdi lectura;
    for (int k = 0; k < 3; ++k) {
        Cfdi copia = *c;
        copia.archivo = "f" + std::to_string(k) + ".xml";
        copia.uuid += "-" + std::to_string(k);
        lectura.cfdis.push_back(std::move(copia));
    }
    for (const std::string& rfc : {c->emisor_rfc, c->receptor_rfc}) {
        Conciliacion r = conciliar(movs, lectura, rfc);
        (void)r.ppd_pendientes();
    }
    return 0;
}
