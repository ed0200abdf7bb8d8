// Writes the seeds of fuzz_cfdi: the tests' CFDI texts (tests/support/cfdi_xml.h)
// of every type and version, and one in windows-1252: fuzz_cfdi_seed OUT_DIR
#include <filesystem>
#include <fstream>
#include <iostream>

#include "support/cfdi_xml.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_cfdi_seed OUT_DIR\n";
        return 2;
    }
    namespace fs = std::filesystem;
    using quelmora::fixtures::CfdiDesc;
    using quelmora::fixtures::uuid_n;
    const fs::path out = argv[1];
    fs::create_directories(out);
    // Binary mode writes the bytes unchanged, which the windows-1252 seed depends on. A file of
    // the same name is replaced.
    auto write = [&](const char* name, const std::string& xml) { std::ofstream(out / name, std::ios::binary) << xml; };

    // The base of all the seeds: each later description starts as a copy and changes only the
    // fields that make it different, so an edit here reaches the others.
    CfdiDesc factura;
    factura.uuid = uuid_n(1);
    factura.emisor_rfc = "CDB010203AB1";
    factura.receptor_rfc = "ACM0101019Z7";
    // The É and the & put a non-ASCII letter and a character that XML must escape into the text.
    factura.receptor_nombre = "ACME DE MÉXICO & ASOCIADOS";
    factura.total = "11600.50";
    factura.serie = "A";
    factura.folio = "123";
    write("ingreso_40", quelmora::fixtures::cfdi_xml(factura));

    CfdiDesc v33 = factura;
    v33.version = "3.3";
    v33.prefijo = "x";
    v33.moneda = "USD";
    v33.tipo_cambio = "17.2500";
    write("ingreso_33_usd", quelmora::fixtures::cfdi_xml(v33));

    CfdiDesc ppd = factura;
    ppd.metodo = "PPD";
    ppd.forma = "99";
    write("ingreso_ppd", quelmora::fixtures::cfdi_xml(ppd));

    CfdiDesc pago = factura;
    pago.tipo = 'P';
    pago.uuid = uuid_n(2);
    pago.total = "0";
    pago.metodo.reset();
    // The two payments cover invoice 1 exactly: 4000.00 + 7600.50 = 11600.50, the total set above.
    pago.pagos = {{"2026-06-10", "4000.00", "MXN", "03", {{uuid_n(1), "4000.00", 1}}},
                  {"2026-07-10", "7600.50", "MXN", "03", {{uuid_n(1), "7600.50", 2}, {uuid_n(5), "0.50", 1}}}};
    write("pago", quelmora::fixtures::cfdi_xml(pago));
    pago.version = "3.3";
    write("pago_33", quelmora::fixtures::cfdi_xml(pago));

    CfdiDesc nota = factura;
    nota.tipo = 'E';
    nota.uuid = uuid_n(3);
    nota.total = "450.00";
    nota.tipo_relacion = "01";
    // Points at the invoice's UUID, so this seed refers to a document that another seed contains.
    nota.relacionados = {uuid_n(1)};
    write("egreso", quelmora::fixtures::cfdi_xml(nota));

    CfdiDesc nomina = factura;
    nomina.tipo = 'N';
    nomina.uuid = uuid_n(4);
    nomina.total = "8500.00";
    nomina.nomina_fecha_pago = "2026-06-15";
    write("nomina", quelmora::fixtures::cfdi_xml(nomina));

    CfdiDesc traslado = factura;
    traslado.tipo = 'T';
    traslado.total = "0";
    traslado.prefijo = "";
    write("traslado", quelmora::fixtures::cfdi_xml(traslado));

    CfdiDesc latin = factura;
    latin.emisor_nombre = "PANADERIA NONO";
    std::string x = quelmora::fixtures::cfdi_xml(latin);
    // Only the declared encoding changes here; the bytes follow below. If the text were not found,
    // replace would throw, since find returns npos.
    x.replace(x.find("UTF-8"), 5, "windows-1252");
    // The ASCII placeholder is 14 characters long and easy to find; single windows-1252 bytes for
    // Í, Ñ and curly quotes take its place. The literal is split after \xCD because A is a hex
    // digit and would otherwise be read as part of the escape.
    x.replace(x.find("PANADERIA NONO"), 14, "PANADER\xCD" "A \xD1O\xD1O \x93LA ESPIGA\x94");
    write("ingreso_windows_1252", x);
    return 0;
}
