// --cfdi: after converting, reconcile the movements with the CFDI folder.
#include "cli/conciliar.h"

#include <iostream>

#include "cfdi/conciliacion.h"
#include "cli/terminal.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/system_errors.h"
#include "core/unicode.h"
#include "export/conciliacion_workbook.h"

namespace quelmora::cli {

namespace fs = std::filesystem;

// Checks the client's RFC and reconciles converted statements with a folder of CFDI, writing the
// result to a workbook. The command line calls rfc_invalido before converting anything; once the
// batch is done it obtains the path from destino_conciliacion and passes it to conciliar. Failures
// are printed here and come back as status 1, so the caller only has to merge the status.
std::optional<std::string> rfc_invalido(const std::string& rfc) {
    std::string r = cfdi::normalizar_rfc(rfc);
    std::size_t n = unicode::length(r);
    bool ok = n == 12 || n == 13;
    // Works on decoded characters because Ñ takes two bytes in UTF-8. The value is normalised
    // first, but the error message quotes it as typed.
    for (char32_t c : unicode::decode(r))
        ok = ok && ((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'&' || c == U'Ñ');
    if (ok) return std::nullopt;
    return "argumento --rfc: RFC no válido: '" + rfc + "'";
}

fs::path destino_conciliacion(const std::optional<std::string>& consolidado, const std::optional<std::string>& output_dir,
                              const std::vector<const ProcessedFile*>& converted) {
    fs::path folder;
    if (consolidado) folder = to_path(*consolidado).parent_path();
    else if (output_dir) folder = to_path(*output_dir);
    else if (!converted.empty()) folder = to_path(converted.front()->pdf).parent_path();
    return folder / kConciliacionFile;
}

int conciliar(const std::vector<const ProcessedFile*>& converted, const std::string& carpeta,
              const std::optional<std::string>& rfc, const fs::path& destino) {
    std::vector<Statement> estados;
    // Copies every statement, and each entry must hold one: the pointer is followed without a
    // test.
    for (const ProcessedFile* r : converted) estados.push_back(*r->statement);
    cfdi::OpcionesConciliacion opciones;
    opciones.rfc = rfc;
    cfdi::AvisosConciliacion avisos;
    avisos.rechazado = [](const cfdi::ArchivoRechazado& a) {
        std::cerr << "[ERROR] CFDI omitido " << shown(a.archivo) << ": " << shown(a.motivo) << std::endl;
    };
    cfdi::Conciliacion c;
    try {
        c = cfdi::conciliar_con_cfdi(estados, to_path(carpeta), opciones, avisos);
    } catch (const ValueError& e) {
        std::cerr << "[ERROR] Conciliación: " << shown(e.what()) << " (usa --rfc)" << std::endl;
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "[ERROR] Conciliación: " << shown(describe_failure(e)) << std::endl;
        return 1;
    }
    // A separate try, so that a failed write names the workbook.
    try {
        export_conciliacion(c, destino);
    } catch (const std::exception& e) {
        std::cerr << "[ERROR] exportando la conciliación " << shown(path_text(destino)) << ": "
                  << shown(describe_failure(e)) << std::endl;
        return 1;
    }
    std::cout << "[OK] Conciliación: " << shown(path_text(destino)) << "  (RFC " << shown(c.rfc) << ", " << c.cfdis.size()
              << " CFDI leídos, " << c.rechazados.size() << " omitidos)\n"
              << "  Conciliados: " << c.conciliados.size() << " movimiento(s)\n"
              << "  Movimientos sin CFDI: " << c.movimientos_sin_cfdi.size() << "\n"
              << "  CFDI sin movimiento: " << c.partidas_sin_movimiento.size() + c.ppd_pendientes().size()
              << std::endl;
    return 0;
}

}  // namespace quelmora::cli
