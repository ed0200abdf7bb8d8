// CFDI XML writer for fixtures: the elements and attributes the reader takes,
// in the layout the tax authority's stamped files have.
#include "support/cfdi_xml.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace quelmora::fixtures {
namespace {

// Turns a CfdiDesc into CFDI XML by appending to one string from top to bottom, so elements come
// out in the order of the statements in cfdi_xml. Attribute values go through attr, which escapes
// them with esc; the prefix and element names are inserted as given. The description's version
// picks the namespaces, and its type decides which complement is added. write_cfdi puts the
// resulting text on disk, and uuid_n supplies predictable identifiers.
std::string esc(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string attr(const char* name, const std::string& value) { return std::string(" ") + name + "=\"" + esc(value) + "\""; }
// An unset optional drops the attribute entirely, while a set but empty string still prints
// name="". Literals are wrapped in std::string at the calls because a bare const char* would
// convert equally well to both overloads and be ambiguous.
std::string attr(const char* name, const std::optional<std::string>& value) { return value ? attr(name, *value) : ""; }

}  // namespace

// %012llX pads to twelve uppercase hex digits, so the result keeps the 36 characters of a UUID for
// n below 2^48.
std::string uuid_n(unsigned long long n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%012llX", n);
    return buf;
}

std::string cfdi_xml(const CfdiDesc& d) {
    // Just the exact text "4.0" selects the version 4 namespaces and pago20; other values take the
    // 3.3 set with pago10, though Version is printed as given.
    const bool v4 = d.version == "4.0";
    // An empty prefix yields <Comprobante xmlns="...">, a default namespace; "cfdi" yields
    // <cfdi:Comprobante xmlns:cfdi="...">.
    const std::string p = d.prefijo.empty() ? "" : d.prefijo + ":";
    const std::string xmlns = d.prefijo.empty() ? "xmlns" : "xmlns:" + d.prefijo;
    const std::string ns = v4 ? "http://www.sat.gob.mx/cfd/4" : "http://www.sat.gob.mx/cfd/3";
    const std::string pg = v4 ? "pago20" : "pago10";
    const std::string pg_ns = v4 ? "http://www.sat.gob.mx/Pagos20" : "http://www.sat.gob.mx/Pagos";

    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<" + p + "Comprobante " + xmlns + "=\"" + ns + "\"";
    x += " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
    x += " xmlns:tfd=\"http://www.sat.gob.mx/TimbreFiscalDigital\"";
    if (d.tipo == 'P') x += " xmlns:" + pg + "=\"" + pg_ns + "\"";
    if (d.tipo == 'N') x += " xmlns:nomina12=\"http://www.sat.gob.mx/nomina12\"";
    x += attr("Version", d.version) + attr("Serie", d.serie) + attr("Folio", d.folio);
    x += attr("Fecha", d.fecha + "T10:00:00") + attr("FormaPago", d.forma);
    // SubTotal repeats the total, as does the single Concepto below, so no taxes are modelled and
    // the amounts agree.
    x += attr("NoCertificado", std::string("30001000000400002434")) + attr("SubTotal", d.total);
    x += attr("Moneda", d.moneda) + attr("TipoCambio", d.tipo_cambio) + attr("Total", d.total);
    x += attr("TipoDeComprobante", std::string(1, d.tipo));
    if (v4) x += attr("Exportacion", std::string("01"));
    x += attr("MetodoPago", d.metodo) + attr("LugarExpedicion", std::string("37000")) + ">\n";
    // tipo_relacion has no effect unless relacionados has entries; left unset, it prints as "01".
    if (!d.relacionados.empty()) {
        x += "  <" + p + "CfdiRelacionados" + attr("TipoRelacion", d.tipo_relacion.value_or("01")) + ">\n";
        for (const auto& u : d.relacionados) x += "    <" + p + "CfdiRelacionado" + attr("UUID", u) + "/>\n";
        x += "  </" + p + "CfdiRelacionados>\n";
    }
    x += "  <" + p + "Emisor" + attr("Rfc", d.emisor_rfc) + attr("Nombre", d.emisor_nombre) +
         attr("RegimenFiscal", std::string("601")) + "/>\n";
    x += "  <" + p + "Receptor" + attr("Rfc", d.receptor_rfc) + attr("Nombre", d.receptor_nombre) +
         attr("UsoCFDI", std::string(d.tipo == 'P' ? "CP01" : "G03")) + "/>\n";
    x += "  <" + p + "Conceptos>\n    <" + p + "Concepto" + attr("ClaveProdServ", std::string("84111506")) +
         attr("Cantidad", std::string("1")) + attr("Descripcion", std::string("Servicio")) +
         attr("ValorUnitario", d.total) + attr("Importe", d.total) + "/>\n  </" + p + "Conceptos>\n";
    // Written even when nothing goes inside, so a CFDI without a stamp still has an empty
    // Complemento.
    x += "  <" + p + "Complemento>\n";
    if (d.tipo == 'P') {
        x += "    <" + pg + ":Pagos" + attr("Version", std::string(v4 ? "2.0" : "1.0")) + ">\n";
        // Each DoctoRelacionado must sit inside its own Pago, which is why the closing tag follows
        // the inner loop.
        for (const auto& pago : d.pagos) {
            x += "      <" + pg + ":Pago" + attr("FechaPago", pago.fecha + "T12:00:00") +
                 attr("FormaDePagoP", pago.forma) + attr("MonedaP", pago.moneda) + attr("Monto", pago.monto) + ">\n";
            for (const auto& doc : pago.documentos)
                x += "        <" + pg + ":DoctoRelacionado" + attr("IdDocumento", doc.uuid) +
                     attr("MonedaDR", doc.moneda) + attr("NumParcialidad", std::to_string(doc.parcialidad)) +
                     attr("ImpPagado", doc.imp_pagado) + "/>\n";
            x += "      </" + pg + ":Pago>\n";
        }
        x += "    </" + pg + ":Pagos>\n";
    }
    if (d.tipo == 'N')
        x += "    <nomina12:Nomina" + attr("Version", std::string("1.2")) + attr("TipoNomina", std::string("O")) +
             attr("FechaPago", d.nomina_fecha_pago) + attr("NumDiasPagados", std::string("15")) + "/>\n";
    if (!d.uuid.empty())
        x += "    <tfd:TimbreFiscalDigital" + attr("Version", std::string("1.1")) + attr("UUID", d.uuid) +
             attr("FechaTimbrado", d.fecha + "T10:05:00") + attr("RfcProvCertif", std::string("SAT970701NN3")) +
             "/>\n";
    x += "  </" + p + "Complemento>\n";
    x += "</" + p + "Comprobante>\n";
    return x;
}

// Folders come first because ofstream does not create them. Binary mode keeps "\n" as is on every
// platform, and the temporary stream closes at the end of the statement, so the file can be read
// on return.
void write_cfdi(const CfdiDesc& d, const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << cfdi_xml(d);
}

}  // namespace quelmora::fixtures
