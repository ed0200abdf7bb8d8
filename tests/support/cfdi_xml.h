// Stamped CFDI XML files written from a small description, for the reader and
// reconciliation tests and the benchmark.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quelmora::fixtures {

struct CfdiDocPagado {
    std::string uuid;
    std::string imp_pagado;        // "4000.00"
    int parcialidad = 1;
    std::string moneda = "MXN";
};

struct CfdiPago {
    std::string fecha;             // "2026-06-10" (the time is added)
    std::string monto;
    std::string moneda = "MXN";
    std::string forma = "03";
    std::vector<CfdiDocPagado> documentos;
};

struct CfdiDesc {
    std::string version = "4.0";   // "3.3" or "4.0"
    char tipo = 'I';
    std::string uuid;              // empty: no fiscal stamp at all
    std::string fecha = "2026-06-01";
    std::string emisor_rfc = "CDB010203AB1", emisor_nombre = "COMERCIALIZADORA DEL BAJIO SA DE CV";
    std::string receptor_rfc = "XAXX010101000", receptor_nombre = "PUBLICO EN GENERAL";
    std::string total = "0";
    std::string moneda = "MXN";
    std::optional<std::string> tipo_cambio;
    std::optional<std::string> metodo = "PUE";
    std::optional<std::string> forma = "03";
    std::optional<std::string> serie, folio;
    std::optional<std::string> tipo_relacion;  // "01" nota de crédito
    std::vector<std::string> relacionados;
    std::vector<CfdiPago> pagos;               // type P
    std::optional<std::string> nomina_fecha_pago;  // type N
    std::string prefijo = "cfdi";              // namespace prefix of the CFDI elements
};

// The XML text of the described CFDI.
std::string cfdi_xml(const CfdiDesc& d);
// Writes it to `path` (parent folders created).
void write_cfdi(const CfdiDesc& d, const std::string& path);
// A well-formed UUID made from a number: "00000000-0000-4000-8000-00000000002A" for 42.
std::string uuid_n(unsigned long long n);

}  // namespace quelmora::fixtures
