// The reconciliation scenario: two BBVA statements and a folder of CFDI.
#include "support/conciliacion_escenario.h"

#include <filesystem>
#include <fstream>
#include <tuple>

#include "support/bbva_statement.h"
#include "support/cfdi_xml.h"
#include "support/sample_ledger.h"

namespace quelmora::fixtures {
namespace {

// Builds a set of bank movements and tax documents whose amounts, dates, names and RFCs are chosen
// to fit or clash with each other. Lists of Mov pass through write_cuenta, which keeps the running
// balance in a Libro and draws the statement. emitida and recibida prepare CfdiDesc values that
// write_escenario_conciliacion adjusts case by case and hands to write_cfdi. The links between
// both sides exist just as matching literals, so changing an amount, date or name in a movement
// usually means changing its CFDI too.
struct Mov {
    std::string fecha;  // "03/JUN"
    std::string descripcion;
    std::vector<std::string> abajo;
    // Plain decimal text without commas or sign, since Decimal::from_string parses it; abono
    // carries the direction.
    std::string importe;
    bool abono;
};

// Balances, totals and counts come from the Libro instead of being typed in, so adding a movement
// keeps the statement consistent. Both statements open at 10,000.00, independently of each other;
// June's movements then close it at 35,334.50.
void write_cuenta(const std::string& path, const std::string& del, const std::string& al, const std::vector<Mov>& movs) {
    BbvaCuenta c;
    c.periodo_del = del;
    c.periodo_al = al;
    c.fecha_corte = al;
    Decimal inicial = Decimal::from_string("10000.00");
    c.saldo_inicial = con_comas(inicial);
    Libro libro(inicial);
    for (const Mov& m : movs) {
        BbvaMovimiento x;
        x.oper = x.liq = m.fecha;
        x.descripcion = m.descripcion;
        x.abajo = m.abajo;
        Decimal importe = Decimal::from_string(m.importe);
        // The amount has to be booked before the balance is read below, because each row prints
        // the balance after its own movement.
        if (m.abono) x.abono = libro.abona(importe);
        else x.cargo = libro.carga(importe);
        x.saldo = x.saldo_liquidacion = con_comas(libro.saldo());
        c.movimientos.push_back(std::move(x));
    }
    // Read after the loop, when the Libro has seen every movement.
    c.saldo_final = con_comas(libro.saldo());
    c.total_abonos = con_comas(libro.abonos());
    c.num_abonos = std::to_string(libro.num_abonos());
    c.total_cargos = con_comas(libro.cargos());
    c.num_cargos = std::to_string(libro.num_cargos());
    write_bbva_cuenta(c, path);
}

// What is not set here keeps the CfdiDesc defaults: version 4.0, MXN, PUE and payment form 03.
// Cases that need something else change the returned copy.
CfdiDesc emitida(const char* id, const std::string& fecha, const std::string& rfc, const std::string& nombre,
                 const std::string& total, char tipo = 'I') {
    CfdiDesc d;
    d.tipo = tipo;
    d.uuid = id;
    d.fecha = fecha;
    d.emisor_rfc = kClienteRfc;
    d.receptor_rfc = rfc;
    d.receptor_nombre = nombre;
    d.total = total;
    return d;
}

// Reuses emitida with the client as receiver, then replaces both issuer fields, since the RFC set
// there and the default name are the client's.
CfdiDesc recibida(const char* id, const std::string& fecha, const std::string& rfc, const std::string& nombre,
                  const std::string& total) {
    CfdiDesc d = emitida(id, fecha, kClienteRfc, "COMERCIALIZADORA DEL BAJIO SA DE CV", total);
    d.emisor_rfc = rfc;
    d.emisor_nombre = nombre;
    return d;
}

}  // namespace

void write_escenario_conciliacion(const std::string& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir);
    write_cuenta(dir + "/junio.pdf", "01/06/2026", "30/06/2026",
                 {
                     {"03/JUN", "T20 SPEI RECIBIDOBANORTE", {"RFC ACM0101019Z7 FACTURA A-1"}, "11600.00", true},
                     {"04/JUN", "T20 SPEI RECIBIDOHSBC", {"ZETA COMERCIAL"}, "1234.00", true},
                     {"05/JUN", "T20 SPEI RECIBIDOSANTANDER", {"BET020202AA1 PAGO"}, "5000.00", true},
                     {"06/JUN", "T20 SPEI RECIBIDOBANAMEX", {"GAM030303BB2 PAGO"}, "5000.00", true},
                     {"10/JUN", "S39 SERV BANCA INTERNET", {}, "100.00", false},
                     {"12/JUN", "T17 SPEI ENVIADO SANTANDER", {"SUMINISTROS INDUSTRIALES"}, "2320.00", false},
                     {"15/JUN", "T17 SPEI ENVIADO BANORTE", {"NOMINA JUAN PEREZ"}, "8500.00", false},
                     {"16/JUN", "T20 SPEI RECIBIDOBANORTE", {"ACME DE MEXICO PARCIALIDAD 1"}, "4000.00", true},
                     {"20/JUN", "T20 SPEI RECIBIDOBAJIO", {"DELTA LOGISTICA FACTURAS 7 8 9"}, "7250.50", true},
                     {"23/JUN", "T17 SPEI ENVIADO BANORTE", {"DEVOLUCION ACME"}, "580.00", false},
                     {"25/JUN", "T20 SPEI RECIBIDOBANREGIO", {"OMEGA SERVICIOS"}, "2750.00", true},
                 });
    write_cuenta(dir + "/julio.pdf", "01/07/2026", "31/07/2026",
                 {
                     {"10/JUL", "T20 SPEI RECIBIDOBANORTE", {"ACME DE MEXICO PARCIALIDAD 2"}, "6000.00", true},
                 });

    // The first write_cfdi creates this folder, which the plain ofstream writes at the end rely
    // on.
    const std::string c = dir + "/cfdi/";
    write_cfdi(emitida(uuid::kPueConRfc, "2026-06-01", "ACM0101019Z7", "ACME DE MEXICO SA DE CV", "11600.00"),
               c + "A-1.xml");
    // Dated so that closeness alone would pair each with the other's deposit.
    write_cfdi(emitida(uuid::kMismoImporteBet, "2026-06-06", "BET020202AA1", "BETA SISTEMAS SA DE CV", "5000.00"),
               c + "A-2.xml");
    // The deposit naming BET is of 05/JUN, the date of this GAM invoice, and the one naming GAM is
    // of 06/JUN, the date of A-2, so the RFC in the text has to decide.
    write_cfdi(emitida(uuid::kMismoImporteGam, "2026-06-05", "GAM030303BB2", "GAMA TEXTIL SA DE CV", "5000.00"),
               c + "A-3.xml");

    // Paid in two parts, 4,000.00 on 16/JUN and 6,000.00 on 10/JUL, each backed by one of the
    // payment complements below.
    CfdiDesc ppd = emitida(uuid::kPpd, "2026-06-10", "ACM0101019Z7", "ACME DE MEXICO SA DE CV", "10000.00");
    ppd.metodo = "PPD";
    ppd.forma = "99";
    write_cfdi(ppd, c + "A-4.xml");
    for (auto [id, fecha, monto, parcialidad, version, archivo] :
         {std::tuple{uuid::kComplementoJunio, "2026-06-15", "4000.00", 1, "3.3", "CP-1.xml"},
          std::tuple{uuid::kComplementoJulio, "2026-07-10", "6000.00", 2, "4.0", "CP-2.xml"}}) {
        // The document itself totals 0 in currency XXX with no method or form; the money is in the
        // Pago node, which points back to the PPD invoice. Version 3.3 makes CP-1 use pago10 and
        // 4.0 makes CP-2 use pago20.
        CfdiDesc p = emitida(id, fecha, "ACM0101019Z7", "ACME DE MEXICO SA DE CV", "0", 'P');
        p.version = version;
        p.moneda = "XXX";
        p.metodo.reset();
        p.forma.reset();
        p.pagos = {{fecha, monto, "MXN", "03", {{uuid::kPpd, monto, parcialidad}}}};
        write_cfdi(p, c + archivo);
    }

    // 1,000.00 + 2,500.00 + 3,750.50 = 7,250.50, the deposit of 20/JUN. Folio stays unset, so the
    // 7, 8 and 9 of its text appear just in the file names.
    write_cfdi(emitida(uuid::kTresA, "2026-06-01", "DEL040404CC3", "DELTA LOGISTICA SA DE CV", "1000.00"), c + "A-7.xml");
    write_cfdi(emitida(uuid::kTresB, "2026-06-05", "DEL040404CC3", "DELTA LOGISTICA SA DE CV", "2500.00"), c + "A-8.xml");
    write_cfdi(emitida(uuid::kTresC, "2026-06-08", "DEL040404CC3", "DELTA LOGISTICA SA DE CV", "3750.50"), c + "A-9.xml");

    // Matches the 2,320.00 charge of 12/JUN, whose text holds just the start of the issuer's name.
    CfdiDesc compra = recibida(uuid::kRecibida, "2026-06-08", "SUM050505DD4", "SUMINISTROS INDUSTRIALES DEL CENTRO SA DE CV",
                               "2320.00");
    compra.version = "3.3";
    write_cfdi(compra, c + "recibidas/SUM-77.xml");

    CfdiDesc devolucion = emitida(uuid::kNotaDevolucion, "2026-06-22", "ACM0101019Z7", "ACME DE MEXICO SA DE CV",
                                  "580.00", 'E');
    write_cfdi(devolucion, c + "NC-1.xml");
    write_cfdi(emitida(uuid::kFacturaNeta, "2026-06-18", "OME060606EE5", "OMEGA SERVICIOS SC", "3200.00"), c + "A-10.xml");
    // 3,200.00 - 450.00 = 2,750.00, the deposit of 25/JUN; relacionados ties the note to its
    // invoice, whereas the refund note above has no such link.
    CfdiDesc nota = emitida(uuid::kNotaNeta, "2026-06-19", "OME060606EE5", "OMEGA SERVICIOS SC", "450.00", 'E');
    nota.tipo_relacion = "01";
    nota.relacionados = {uuid::kFacturaNeta};
    write_cfdi(nota, c + "NC-2.xml");

    // Issued on the 14th but with payment date the 15th, the day of the 8,500.00 charge.
    CfdiDesc nomina = emitida(uuid::kNomina, "2026-06-14", "PEGJ800101AB1", "JUAN PEREZ GOMEZ", "8500.00", 'N');
    nomina.nomina_fecha_pago = "2026-06-15";
    nomina.forma = "99";
    write_cfdi(nomina, c + "nomina/N-1.xml");

    // Amount and name agree with the deposit of 04/JUN; the distance in dates is what sets them
    // apart.
    write_cfdi(emitida(uuid::kFueraDeVentana, "2026-05-02", "ZET070707FF6", "ZETA COMERCIAL SA DE CV", "1234.00"),
               c + "A-11.xml");
    CfdiDesc traslado = emitida(uuid::kTraslado, "2026-06-02", kClienteRfc, "COMERCIALIZADORA DEL BAJIO SA DE CV", "0", 'T');
    traslado.metodo.reset();
    traslado.forma.reset();
    write_cfdi(traslado, c + "T-1.xml");
    // Replacing the issuer RFC leaves the client's RFC on neither side. The issuer name is still
    // the client's default, so the RFC alone tells it apart.
    CfdiDesc ajeno = emitida(uuid::kAjeno, "2026-06-03", "ACM0101019Z7", "ACME DE MEXICO SA DE CV", "777.00");
    ajeno.emisor_rfc = "OTR080808GG7";
    write_cfdi(ajeno, c + "otro-rfc.xml");

    write_cfdi(emitida(uuid::kPueConRfc, "2026-06-01", "ACM0101019Z7", "ACME DE MEXICO SA DE CV", "11600.00"),
               c + "z-copia de A-1.xml");
    // The root start tag is never closed, so the text is not well-formed XML.
    std::ofstream(c + "roto.xml") << "<?xml version=\"1.0\"?><cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/4\"";
    std::ofstream(c + "leeme.txt") << "no es un CFDI";
}

}  // namespace quelmora::fixtures
