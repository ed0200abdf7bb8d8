// CFDI reader on pugixml. pugixml does not resolve namespaces, so every
// element is recognised by its local name and the namespace URI that its
// prefix is bound to (a file may use any prefix). It never loads DTDs or
// external entities, so an XML file cannot make the reader fetch anything.
#include "cfdi/cfdi.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include <pugixml.hpp>

#include "core/errors.h"
#include "core/unicode.h"

namespace quelmora::cfdi {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view NS_CFD3 = "http://www.sat.gob.mx/cfd/3";
constexpr std::string_view NS_CFD4 = "http://www.sat.gob.mx/cfd/4";
constexpr std::string_view NS_TFD = "http://www.sat.gob.mx/TimbreFiscalDigital";
constexpr std::string_view NS_PAGOS10 = "http://www.sat.gob.mx/Pagos";
constexpr std::string_view NS_PAGOS20 = "http://www.sat.gob.mx/Pagos20";
constexpr std::string_view NS_NOMINA12 = "http://www.sat.gob.mx/nomina12";
constexpr std::string_view TIPOS = "IEPNT";

std::string_view local_name(const pugi::xml_node& n) {
    std::string_view name = n.name();
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace URI bound to the element's prefix, looked up through its ancestors.
std::string_view namespace_of(const pugi::xml_node& n) {
    std::string_view name = n.name();
    auto colon = name.find(':');
    std::string attr = colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    for (pugi::xml_node p = n; p && p.type() == pugi::node_element; p = p.parent())
        if (pugi::xml_attribute a = p.attribute(attr.c_str())) return a.value();
    return {};
}

bool is(const pugi::xml_node& n, std::string_view ns, std::string_view local) {
    return n.type() == pugi::node_element && local_name(n) == local && namespace_of(n) == ns;
}

pugi::xml_node child(const pugi::xml_node& parent, std::string_view ns, std::string_view local) {
    for (pugi::xml_node c : parent.children())
        if (is(c, ns, local)) return c;
    return {};
}

std::vector<pugi::xml_node> children(const pugi::xml_node& parent, std::string_view ns, std::string_view local) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c : parent.children())
        if (is(c, ns, local)) out.push_back(c);
    return out;
}

[[noreturn]] void fail(const std::string& motivo) { throw ValueError(motivo); }

std::optional<std::string> opt_attr(const pugi::xml_node& n, const char* name) {
    pugi::xml_attribute a = n.attribute(name);
    if (!a) return std::nullopt;
    std::string v = unicode::trim(a.value());
    if (v.empty()) return std::nullopt;
    return v;
}

std::string req_attr(const pugi::xml_node& n, const char* name) {
    auto v = opt_attr(n, name);
    if (!v) fail("falta el atributo " + std::string(name) + " en " + std::string(local_name(n)));
    return *v;
}

Decimal amount(const pugi::xml_node& n, const char* name, const std::string& text) {
    auto d = Decimal::parse(text);
    if (!d) fail("importe no válido en " + std::string(name) + ": '" + text + "'");
    return *d;
}

Decimal req_amount(const pugi::xml_node& n, const char* name) { return amount(n, name, req_attr(n, name)); }

std::optional<Decimal> opt_amount(const pugi::xml_node& n, const char* name) {
    auto v = opt_attr(n, name);
    if (!v) return std::nullopt;
    return amount(n, name, *v);
}

// "2026-06-03T10:15:00" or "2026-06-03": the calendar date.
Date req_date(const pugi::xml_node& n, const char* name) {
    std::string v = req_attr(n, name);
    auto d = parse_iso_date(std::string_view(v).substr(0, 10));
    if (!d || (v.size() > 10 && v[10] != 'T')) fail("fecha no válida en " + std::string(name) + ": '" + v + "'");
    return *d;
}

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

bool is_uuid(std::string_view u) {
    if (u.size() != 36) return false;
    for (std::size_t i = 0; i < u.size(); ++i) {
        char c = u[i];
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string req_uuid(const pugi::xml_node& n, const char* name) {
    std::string u = upper_ascii(req_attr(n, name));
    if (!is_uuid(u)) fail("UUID no válido en " + std::string(name) + ": '" + u + "'");
    return u;
}

std::string rfc_of(const pugi::xml_node& n) { return upper_ascii(req_attr(n, "Rfc")); }

void read_pagos(const pugi::xml_node& complemento, Cfdi& c) {
    for (std::string_view ns : {NS_PAGOS10, NS_PAGOS20}) {
        for (pugi::xml_node pagos : children(complemento, ns, "Pagos")) {
            for (pugi::xml_node p : children(pagos, ns, "Pago")) {
                Pago pago;
                pago.fecha = req_date(p, "FechaPago");
                pago.monto = req_amount(p, "Monto");
                pago.moneda = upper_ascii(req_attr(p, "MonedaP"));
                pago.tipo_cambio = opt_amount(p, "TipoCambioP");
                pago.forma = opt_attr(p, "FormaDePagoP");
                for (pugi::xml_node d : children(p, ns, "DoctoRelacionado")) {
                    DocumentoPagado doc;
                    doc.uuid = req_uuid(d, "IdDocumento");
                    doc.imp_pagado = opt_amount(d, "ImpPagado");
                    if (auto m = opt_attr(d, "MonedaDR")) doc.moneda = upper_ascii(*m);
                    if (auto n = opt_attr(d, "NumParcialidad")) {
                        try {
                            doc.num_parcialidad = std::stoi(*n);
                        } catch (const std::exception&) {
                            fail("NumParcialidad no válido: '" + *n + "'");
                        }
                    }
                    pago.documentos.push_back(std::move(doc));
                }
                c.pagos.push_back(std::move(pago));
            }
        }
    }
}

std::string read_file(const fs::path& p) {
    std::error_code ec;
    auto size = fs::file_size(p, ec);
    if (ec) fail("no se pudo leer el archivo: " + ec.message());
    if (size > kMaxBytesCfdi) fail("archivo demasiado grande para ser un CFDI (" + std::to_string(size) + " bytes)");
    std::ifstream in(p, std::ios::binary);
    if (!in) fail("no se pudo abrir el archivo");
    std::ostringstream ss;
    ss << in.rdbuf();
    if (!in && !in.eof()) fail("no se pudo leer el archivo");
    return ss.str();
}

}  // namespace

Cfdi parse_cfdi(std::string_view xml, std::string archivo) {
    pugi::xml_document doc;
    // Default parsing: no DOCTYPE processing beyond skipping it, no external entities.
    pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
    if (!r) fail(std::string("XML mal formado: ") + r.description() + " (byte " + std::to_string(r.offset) + ")");

    pugi::xml_node root = doc.document_element();
    if (!root) fail("no es un CFDI: el archivo no tiene elementos");
    std::string_view ns = namespace_of(root);
    if (local_name(root) != "Comprobante" || (ns != NS_CFD3 && ns != NS_CFD4))
        fail("no es un CFDI: el elemento raíz es " + std::string(root.name()));

    Cfdi c;
    c.archivo = std::move(archivo);
    c.version = req_attr(root, "Version");
    if ((ns == NS_CFD3 && c.version != "3.3") || (ns == NS_CFD4 && c.version != "4.0"))
        fail("versión de CFDI no soportada: " + c.version);

    std::string tipo = upper_ascii(req_attr(root, "TipoDeComprobante"));
    if (tipo.size() != 1 || TIPOS.find(tipo[0]) == std::string_view::npos)
        fail("tipo de comprobante no válido: '" + tipo + "'");
    c.tipo = tipo[0];
    c.fecha = req_date(root, "Fecha");
    c.serie = opt_attr(root, "Serie");
    c.folio = opt_attr(root, "Folio");
    c.total = req_amount(root, "Total");
    c.moneda = upper_ascii(req_attr(root, "Moneda"));
    c.tipo_cambio = opt_amount(root, "TipoCambio");
    if (auto m = opt_attr(root, "MetodoPago")) c.metodo_pago = upper_ascii(*m);
    c.forma_pago = opt_attr(root, "FormaPago");

    pugi::xml_node emisor = child(root, ns, "Emisor");
    pugi::xml_node receptor = child(root, ns, "Receptor");
    if (!emisor) fail("falta el emisor (Emisor)");
    if (!receptor) fail("falta el receptor (Receptor)");
    c.emisor_rfc = rfc_of(emisor);
    c.emisor_nombre = opt_attr(emisor, "Nombre").value_or("");
    c.receptor_rfc = rfc_of(receptor);
    c.receptor_nombre = opt_attr(receptor, "Nombre").value_or("");

    // 3.3 has one CfdiRelacionados; 4.0 may repeat it. The first relation type is kept.
    for (pugi::xml_node rel : children(root, ns, "CfdiRelacionados")) {
        if (!c.tipo_relacion) c.tipo_relacion = opt_attr(rel, "TipoRelacion");
        for (pugi::xml_node r : children(rel, ns, "CfdiRelacionado")) c.relacionados.push_back(req_uuid(r, "UUID"));
    }

    pugi::xml_node timbre;
    for (pugi::xml_node comp : children(root, ns, "Complemento")) {
        if (!timbre) timbre = child(comp, NS_TFD, "TimbreFiscalDigital");
        if (c.tipo == 'P') read_pagos(comp, c);
        if (c.tipo == 'N')
            if (pugi::xml_node nomina = child(comp, NS_NOMINA12, "Nomina"))
                if (opt_attr(nomina, "FechaPago")) c.fecha = req_date(nomina, "FechaPago");
    }
    if (!timbre) fail("no está timbrado: falta el TimbreFiscalDigital");
    c.uuid = req_uuid(timbre, "UUID");
    if (c.tipo == 'P' && c.pagos.empty()) fail("comprobante de pago sin complemento de pagos");
    return c;
}

std::vector<fs::path> collect_xml(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec)) continue;
        std::string ext = upper_ascii(it->path().extension().string());
        if (ext == ".XML") out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

LecturaCfdi read_cfdi_files(const std::vector<fs::path>& files, const fs::path& base) {
    LecturaCfdi out;
    std::map<std::string, std::string> seen;  // UUID -> file that carried it first
    for (const fs::path& f : files) {
        std::string name = base.empty() ? f.filename().string() : f.lexically_relative(base).generic_string();
        if (name.empty()) name = f.filename().string();
        try {
            Cfdi c = parse_cfdi(read_file(f), name);
            auto [it, fresh] = seen.emplace(c.uuid, name);
            if (!fresh) {
                out.rechazados.push_back({name, "UUID repetido " + c.uuid + " (ya leído en " + it->second + ")"});
                continue;
            }
            out.cfdis.push_back(std::move(c));
        } catch (const Error& e) {
            out.rechazados.push_back({name, e.what()});
        } catch (const std::exception& e) {
            out.rechazados.push_back({name, std::string("no se pudo leer: ") + e.what()});
        }
    }
    return out;
}

LecturaCfdi read_cfdi_folder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        LecturaCfdi out;
        out.rechazados.push_back({folder.string(), "la carpeta de CFDI no existe"});
        return out;
    }
    return read_cfdi_files(collect_xml(folder), folder);
}

}  // namespace quelmora::cfdi
