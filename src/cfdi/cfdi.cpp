// CFDI reader on pugixml. pugixml does not resolve namespaces, so every
// element is recognised by its local name and the namespace URI that its
// prefix is bound to (a file may use any prefix). It never loads DTDs or
// external entities, so an XML file cannot make the reader fetch anything.
// The text reaches pugixml in UTF-8: files declared in Latin-1 or
// windows-1252 are converted first, other declared encodings are refused, and
// every text taken must be valid UTF-8, so no name is ever read garbled.
#include "cfdi/cfdi.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include <pugixml.hpp>

#include "core/errors.h"
#include "core/paths.h"
#include "core/system_errors.h"
#include "core/unicode.h"

namespace quelmora::cfdi {
namespace {

namespace fs = std::filesystem;

// These URIs are compared as exact strings, so one that differs in a single character is a
// different vocabulary and its elements are not found.
constexpr std::string_view NS_CFD3 = "http://www.sat.gob.mx/cfd/3";
constexpr std::string_view NS_CFD4 = "http://www.sat.gob.mx/cfd/4";
constexpr std::string_view NS_TFD = "http://www.sat.gob.mx/TimbreFiscalDigital";
constexpr std::string_view NS_PAGOS10 = "http://www.sat.gob.mx/Pagos";
constexpr std::string_view NS_PAGOS20 = "http://www.sat.gob.mx/Pagos20";
constexpr std::string_view NS_NOMINA12 = "http://www.sat.gob.mx/nomina12";
// The accepted values of TipoDeComprobante, one letter each. parse_cfdi reads further data from
// the complements only for P and N.
constexpr std::string_view TIPOS = "IEPNT";

// Returns a view into the node's own name ("cfdi:Emisor" gives "Emisor"), so it must not outlive
// the document.
std::string_view local_name(const pugi::xml_node& n) {
    std::string_view name = n.name();
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace URI bound to the element's prefix, looked up through its ancestors.
std::string_view namespace_of(const pugi::xml_node& n) {
    std::string_view name = n.name();
    auto colon = name.find(':');
    // An element without a prefix takes the default namespace from "xmlns". The search starts at
    // the element itself, which may carry its own declaration, and the nearest binding wins. An
    // unbound prefix gives an empty URI, which matches none of the constants above.
    std::string attr = colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    for (pugi::xml_node p = n; p && p.type() == pugi::node_element; p = p.parent())
        if (pugi::xml_attribute a = p.attribute(attr.c_str())) return a.value();
    return {};
}

bool is(const pugi::xml_node& n, std::string_view ns, std::string_view local) {
    return n.type() == pugi::node_element && local_name(n) == local && namespace_of(n) == ns;
}

// Looks at direct children only and returns the first match, or a null node that tests false.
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

// The single way this reader refuses a file: parse_cfdi lets the exception out, and
// read_cfdi_files turns it into an entry of rechazados.
[[noreturn]] void fail(const std::string& motivo) { throw ValueError(motivo); }

// Values quoted in a reason are cut to this many characters (an attribute may
// be megabytes long).
constexpr std::size_t kMaxCita = 40;

std::string cita(std::string_view v) {
    // A UTF-8 character takes at most 4 bytes, so 164 bytes of valid text hold at least 41
    // characters. That is enough to tell whether the value exceeds 40 without counting through all
    // of it.
    const std::string_view inicio = v.substr(0, 4 * (kMaxCita + 1));  // enough bytes for the characters kept
    if (v.size() <= kMaxCita || unicode::length(inicio) <= kMaxCita) return std::string(v);
    return unicode::left(inicio, kMaxCita) + "…";
}

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    const unsigned c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms. For three and four
    // bytes, lo and hi narrow the second byte for the same reason and more: E0 80 is overlong, ED
    // A0 would be a surrogate and F4 90 lies beyond U+10FFFF, so each is refused.
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned b = static_cast<unsigned char>(s[i + k]);
        // Only the first continuation byte has the narrowed range; the later ones need just the
        // 10xxxxxx pattern.
        if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return 0;
    }
    return n;
}

bool valid_utf8(std::string_view s) {
    // A length of 0 returns before the increment, so i advances on each pass.
    for (std::size_t i = 0, n; i < s.size(); i += n)
        if ((n = utf8_sequence(s, i)) == 0) return false;
    return true;
}

// windows-1252 bytes 0x80..0x9F; the five it leaves undefined keep their C1 code.
constexpr char16_t CP1252_80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string cp1252_to_utf8(std::string_view s) {
    std::u32string cps;
    cps.reserve(s.size());
    // Outside 0x80..0x9F the byte value is already the code point: 0xF1 becomes U+00F1 (ñ), while
    // 0x80 goes through the table to U+20AC (€).
    for (unsigned char b : s) cps.push_back(b >= 0x80 && b <= 0x9F ? char32_t(CP1252_80[b - 0x80]) : char32_t(b));
    return unicode::encode(cps);
}

// Changes ASCII letters only, independent of the locale, so the bytes of multi-byte UTF-8
// characters stay intact.
std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The encoding named in the XML declaration at the start of `xml`, or "".
std::string declared_encoding(std::string_view xml) {
    if (xml.starts_with("\xEF\xBB\xBF")) xml.remove_prefix(3);
    if (!xml.starts_with("<?xml")) return {};
    // The search is limited to the declaration, so the word "encoding" further down the document
    // is not mistaken for it. Without a closing "?>" the whole text is searched.
    const std::string_view decl = xml.substr(0, xml.find("?>"));
    std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    // Steps over the 8 letters of "encoding" to reach the equals sign, which may have blanks on
    // either side.
    at += 8;
    auto blanks = [&] {
        while (at < decl.size() && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\r' || decl[at] == '\n')) ++at;
    };
    blanks();
    if (at >= decl.size() || decl[at] != '=') return {};
    ++at;
    blanks();
    if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\'')) return {};
    // The value ends at the same kind of quote that opened it; a declaration without that closing
    // quote counts as naming no encoding.
    const char quote = decl[at++];
    const std::size_t end = decl.find(quote, at);
    if (end == std::string_view::npos) return {};
    return std::string(decl.substr(at, end - at));
}

// The text to give pugixml and the encoding to read it in. UTF-16 and UTF-32
// (a byte-order mark or NUL bytes in the first four) are left to pugixml;
// byte-oriented files are taken by their declaration.
std::pair<std::string, pugi::xml_encoding> as_utf8(std::string_view xml) {
    // Markup in UTF-16 or UTF-32 shows a NUL within its first four bytes even without a byte-order
    // mark, as in "<" 00 "?" 00. This test must come first, because the declaration can only be
    // searched in byte-oriented text.
    const std::string_view head = xml.substr(0, 4);
    if (head.find('\0') != std::string_view::npos || head.starts_with("\xFE\xFF") || head.starts_with("\xFF\xFE"))
        return {std::string(xml), pugi::encoding_auto};
    const std::string declared = declared_encoding(xml);
    const std::string name = lower_ascii(declared);
    // XML without a declared encoding is UTF-8 by default. The label is not proof, though:
    // opt_attr checks the bytes of each attribute it takes.
    if (name.empty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii")
        return {std::string(xml), pugi::encoding_utf8};
    // As web browsers do, a file labelled Latin-1 is read as windows-1252, the
    // superset that the programs writing such files use.
    if (name == "iso-8859-1" || name == "iso8859-1" || name == "iso_8859-1" || name == "latin1" ||
        name == "latin-1" || name == "l1" || name == "windows-1252" || name == "cp1252")
        return {cp1252_to_utf8(xml), pugi::encoding_utf8};
    // Reading an unknown encoding as if it were UTF-8 could garble names, so the file is refused
    // with the declared label quoted.
    fail("codificación no admitida: '" + cita(declared) + "' (se leen UTF-8, ISO-8859-1 y windows-1252)");
}

// A missing attribute and one holding only blanks both give nullopt, so req_attr refuses both and
// optional fields treat them alike. The UTF-8 check applies only to attributes that are asked for;
// bad bytes elsewhere do not reject the file.
std::optional<std::string> opt_attr(const pugi::xml_node& n, const char* name) {
    pugi::xml_attribute a = n.attribute(name);
    if (!a) return std::nullopt;
    if (!valid_utf8(a.value()))
        fail("el atributo " + std::string(name) + " de " + cita(local_name(n)) +
             " no es texto UTF-8 válido (el archivo está en otra codificación que la que declara)");
    std::string v = unicode::trim(a.value());
    if (v.empty()) return std::nullopt;
    return v;
}

std::string req_attr(const pugi::xml_node& n, const char* name) {
    auto v = opt_attr(n, name);
    if (!v) fail("falta el atributo " + std::string(name) + " en " + cita(local_name(n)));
    return *v;
}

// Whether the amount can be counted in cents in 64 bits, as the reconciliation counts.
bool en_centavos(const Decimal& d) {
    // rescaled reports an amount that does not fit by throwing std::overflow_error. The check is
    // made while reading so that the refusal can name the attribute.
    try {
        (void)d.rescaled(2);
        return true;
    } catch (const std::overflow_error&) {
        return false;
    }
}

// Tells a number that is merely too big from text that is no number, so that amount can give the
// right reason. "-12345678901234567890.00" qualifies; "1e5", "1.2.3" and a lone "." do not.
bool plain_number(std::string_view t) {
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
    const std::size_t point = t.find('.');
    const std::string_view ent = t.substr(0, point), dec = point == t.npos ? "" : t.substr(point + 1);
    return t.find_first_of("0123456789") != t.npos && ent.find_first_not_of("0123456789") == t.npos &&
           dec.find_first_not_of("0123456789") == t.npos;
}

Decimal amount(const pugi::xml_node& n, const char* name, const std::string& text) {
    auto d = Decimal::parse(text);
    // Two cases count as out of range: digits that Decimal::parse does not accept although they
    // form a plain number, and a parsed value that cannot be held in cents. What fails to parse
    // otherwise is reported below as not valid.
    if ((!d && plain_number(text)) || (d && !en_centavos(*d)))
        fail("importe fuera de rango en " + std::string(name) + ": '" + cita(text) + "'");
    if (!d) fail("importe no válido en " + std::string(name) + ": '" + cita(text) + "'");
    return *d;
}

Decimal req_amount(const pugi::xml_node& n, const char* name) { return amount(n, name, req_attr(n, name)); }

// An absent amount stays nullopt instead of becoming zero, but one that is present and unreadable
// still refuses the whole file.
std::optional<Decimal> opt_amount(const pugi::xml_node& n, const char* name) {
    auto v = opt_attr(n, name);
    if (!v) return std::nullopt;
    return amount(n, name, *v);
}

// "2026-06-03T10:15:00" or "2026-06-03": the calendar date.
Date req_date(const pugi::xml_node& n, const char* name) {
    std::string v = req_attr(n, name);
    // Only the first ten characters make the date; a shorter value is passed whole and left to
    // parse_iso_date. Anything longer must have a T next, so "2026-06-03 10:15" is refused.
    auto d = parse_iso_date(std::string_view(v).substr(0, 10));
    if (!d || (v.size() > 10 && v[10] != 'T')) fail("fecha no válida en " + std::string(name) + ": '" + cita(v) + "'");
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
        // Dashes are required at these four places and hexadecimal digits everywhere else, which
        // gives the 8-4-4-4-12 grouping of 36 characters.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string req_uuid(const pugi::xml_node& n, const char* name) {
    // Upper case is applied before the check so that the same UUID written in either case compares
    // equal, in the search for repeated files and between documents that cite each other.
    std::string u = upper_ascii(req_attr(n, name));
    if (!is_uuid(u)) fail("UUID no válido en " + std::string(name) + ": '" + cita(u) + "'");
    return u;
}

std::string rfc_of(const pugi::xml_node& n) { return upper_ascii(req_attr(n, "Rfc")); }

// Appends to c.pagos, so payments spread over several Complemento elements add up in document
// order.
void read_pagos(const pugi::xml_node& complemento, Cfdi& c) {
    // Each pass uses one namespace for all three levels, so a Pago or DoctoRelacionado of one
    // version is not taken from inside a Pagos of the other.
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
                        // std::stoi throws both when no number can be read and when it does not
                        // fit an int. Either becomes a refusal that quotes the value.
                        try {
                            doc.num_parcialidad = std::stoi(*n);
                        } catch (const std::exception&) {
                            fail("NumParcialidad no válido: '" + cita(*n) + "'");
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
    // The size is checked before opening, so a huge file is refused without being loaded into
    // memory.
    auto size = fs::file_size(p, ec);
    if (ec) fail("no se pudo leer el archivo: " + describe_system_error(ec));
    if (size > kMaxBytesCfdi) fail("archivo demasiado grande para ser un CFDI (" + std::to_string(size) + " bytes)");
    std::ifstream in(p, std::ios::binary);
    if (!in) fail("no se pudo abrir el archivo");
    std::ostringstream ss;
    ss << in.rdbuf();
    if (!in && !in.eof()) fail("no se pudo leer el archivo");
    return ss.str();
}

}  // namespace

// Returns a complete Cfdi or throws; no partly filled one gets out. The root's namespace is
// settled first, because the lookups of its children depend on it, and the document type comes
// before the complements, whose reading it decides.
Cfdi parse_cfdi(std::string_view xml, std::string archivo) {
    pugi::xml_document doc;
    const auto [text, encoding] = as_utf8(xml);
    // Default parsing: no DOCTYPE processing beyond skipping it, no external entities.
    pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), pugi::parse_default, encoding);
    if (!r) fail(std::string("XML mal formado: ") + r.description() + " (byte " + std::to_string(r.offset) + ")");

    pugi::xml_node root = doc.document_element();
    if (!root) fail("no es un CFDI: el archivo no tiene elementos");
    std::string_view ns = namespace_of(root);
    if (local_name(root) != "Comprobante" || (ns != NS_CFD3 && ns != NS_CFD4))
        fail("no es un CFDI: el elemento raíz es " + cita(root.name()));

    Cfdi c;
    c.archivo = std::move(archivo);
    c.version = req_attr(root, "Version");
    // Namespace and version must agree: 3.3 belongs to cfd/3 and 4.0 to cfd/4. A cfd/3 document
    // that says 4.0 is refused.
    if ((ns == NS_CFD3 && c.version != "3.3") || (ns == NS_CFD4 && c.version != "4.0"))
        fail("versión de CFDI no soportada: " + cita(c.version));

    std::string tipo = upper_ascii(req_attr(root, "TipoDeComprobante"));
    if (tipo.size() != 1 || TIPOS.find(tipo[0]) == std::string_view::npos)
        fail("tipo de comprobante no válido: '" + cita(tipo) + "'");
    // From here on tipo is one of the letters in TIPOS, which the complement loop below relies on.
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
    // The names may be missing and are then empty, whereas a missing Rfc refuses the file.
    c.emisor_nombre = opt_attr(emisor, "Nombre").value_or("");
    c.receptor_rfc = rfc_of(receptor);
    c.receptor_nombre = opt_attr(receptor, "Nombre").value_or("");

    // 3.3 has one CfdiRelacionados; 4.0 may repeat it. The first relation type is kept.
    for (pugi::xml_node rel : children(root, ns, "CfdiRelacionados")) {
        // A group with a blank TipoRelacion does not count as the first, so a later group can
        // still supply the type. The related UUIDs of all groups are kept.
        if (!c.tipo_relacion) c.tipo_relacion = opt_attr(rel, "TipoRelacion");
        for (pugi::xml_node r : children(rel, ns, "CfdiRelacionado")) c.relacionados.push_back(req_uuid(r, "UUID"));
    }

    pugi::xml_node timbre;
    // A document may have several Complemento elements, with the stamp in any of them. The loop
    // therefore visits them all, and the stamp's absence is judged only afterwards.
    for (pugi::xml_node comp : children(root, ns, "Complemento")) {
        if (!timbre) timbre = child(comp, NS_TFD, "TimbreFiscalDigital");
        if (c.tipo == 'P') read_pagos(comp, c);
        // For payroll the day of payment replaces the issue date read earlier; without a FechaPago
        // the issue date stays.
        if (c.tipo == 'N')
            if (pugi::xml_node nomina = child(comp, NS_NOMINA12, "Nomina"))
                if (opt_attr(nomina, "FechaPago")) c.fecha = req_date(nomina, "FechaPago");
    }
    if (!timbre) fail("no está timbrado: falta el TimbreFiscalDigital");
    c.uuid = req_uuid(timbre, "UUID");
    // Tested after the loop because the payments may sit in any Complemento. A type P document
    // that carries none has nothing to match against a movement.
    if (c.tipo == 'P' && c.pagos.empty()) fail("comprobante de pago sin complemento de pagos");
    return c;
}

std::vector<fs::path> collect_xml(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    // A path that is missing or is not a folder gives an empty list; read_cfdi_folder tells that
    // case apart before calling.
    if (!fs::is_directory(folder, ec)) return out;
    // The error_code forms keep file system errors from throwing. An error while advancing ends
    // the walk, and the files found so far are returned.
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec)) continue;
        std::string ext = upper_ascii(path_text(it->path().extension()));
        if (ext == ".XML") out.push_back(it->path());
    }
    // Directory order is unspecified. Sorting fixes which of two files with the same UUID is read
    // first and therefore kept.
    std::sort(out.begin(), out.end());
    return out;
}

LecturaCfdi read_cfdi_files(const std::vector<fs::path>& files, const fs::path& base) {
    LecturaCfdi out;
    std::map<std::string, std::string> seen;  // UUID -> file that carried it first
    for (const fs::path& f : files) {
        // With a base, the name is the path relative to it, so files with equal names in different
        // subfolders can be told apart. An empty result, when no relative path can be formed,
        // falls back to the file name.
        std::string name = base.empty() ? path_text(f.filename()) : generic_path_text(f.lexically_relative(base));
        if (name.empty()) name = path_text(f.filename());
        try {
            Cfdi c = parse_cfdi(read_file(f), name);
            // The UUID is registered only after the whole file has been read, so a refused file
            // does not make a good copy that follows count as repeated. emplace leaves an existing
            // entry alone, so the message names the first file.
            auto [it, fresh] = seen.emplace(c.uuid, name);
            if (!fresh) {
                out.rechazados.push_back({name, "UUID repetido " + c.uuid + " (ya leído en " + it->second + ")"});
                continue;
            }
            out.cfdis.push_back(std::move(c));
        } catch (const Error& e) {
            // A failure stays with its own file and the loop continues. The program's own errors
            // already carry a readable reason; other exceptions get a prefix below.
            out.rechazados.push_back({name, e.what()});
        } catch (const std::exception& e) {
            out.rechazados.push_back({name, "no se pudo leer: " + describe_failure(e)});
        }
    }
    return out;
}

LecturaCfdi read_cfdi_folder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        // Reported as a rejected entry because an empty result would look the same as a folder
        // without XML files.
        LecturaCfdi out;
        out.rechazados.push_back({path_text(folder), "la carpeta de CFDI no existe"});
        return out;
    }
    return read_cfdi_files(collect_xml(folder), folder);
}

}  // namespace quelmora::cfdi
