// Electronic invoices (CFDI 3.3 and 4.0) read from their stamped XML files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"

namespace quelmora::cfdi {

// One related document that a payment settles (in whole or in part).
struct DocumentoPagado {
    std::string uuid;                        // IdDocumento, upper case
    std::optional<Decimal> imp_pagado;       // amount of this document paid by the payment
    std::optional<std::string> moneda;       // MonedaDR
    std::optional<int> num_parcialidad;
};

// One payment of a payment complement (type P).
struct Pago {
    Date fecha;                              // FechaPago
    Decimal monto;
    std::string moneda;                      // MonedaP
    std::optional<Decimal> tipo_cambio;      // TipoCambioP
    std::optional<std::string> forma;        // FormaDePagoP
    std::vector<DocumentoPagado> documentos;
};

// One stamped CFDI.
struct Cfdi {
    std::string archivo;                     // file name as reported (relative to the folder read)
    std::string version;                     // "3.3" or "4.0"
    char tipo = 'I';                         // I, E, P, N or T
    std::string uuid;                        // from the TimbreFiscalDigital, upper case
    Date fecha;                              // issue date (payroll: its payment date)
    std::optional<std::string> serie, folio;
    std::string emisor_rfc, emisor_nombre;
    std::string receptor_rfc, receptor_nombre;
    Decimal total;
    std::string moneda = "MXN";
    std::optional<Decimal> tipo_cambio;
    std::optional<std::string> metodo_pago;  // PUE or PPD
    std::optional<std::string> forma_pago;
    std::optional<std::string> tipo_relacion;  // CfdiRelacionados/@TipoRelacion
    std::vector<std::string> relacionados;     // UUIDs of CfdiRelacionado, upper case
    std::vector<Pago> pagos;                   // type P only
};

// A file that was not taken, with the reason shown to the user.
struct ArchivoRechazado {
    std::string archivo;
    std::string motivo;
};

struct LecturaCfdi {
    std::vector<Cfdi> cfdis;                   // in file order
    std::vector<ArchivoRechazado> rechazados;  // in file order
};

// Files larger than this are refused unread.
inline constexpr std::uintmax_t kMaxBytesCfdi = 16u * 1024u * 1024u;

// Reads one CFDI from its XML text. Throws ValueError with the Spanish reason
// when the text is not well-formed XML or not a stamped CFDI 3.3/4.0, when it
// declares an encoding other than UTF-8, ISO-8859-1 or windows-1252 or a text
// it holds is not in the encoding declared, or when an amount cannot be
// counted in cents in 64 bits. Values quoted in a reason are cut short.
Cfdi parse_cfdi(std::string_view xml, std::string archivo);

// Reads the given files in the given order. Each file that cannot be read, is
// malformed, is not a CFDI or repeats a UUID read before is listed in
// `rechazados` with its reason and skipped; nothing stops the reading.
LecturaCfdi read_cfdi_files(const std::vector<std::filesystem::path>& files,
                            const std::filesystem::path& base = {});

// Every file below `folder` whose extension is ".xml" in any case, sorted by
// path, read with read_cfdi_files (names reported relative to the folder).
// A folder that does not exist gives one rejected entry naming it.
LecturaCfdi read_cfdi_folder(const std::filesystem::path& folder);

// The XML files read_cfdi_folder would read, in its order.
std::vector<std::filesystem::path> collect_xml(const std::filesystem::path& folder);

}  // namespace quelmora::cfdi
