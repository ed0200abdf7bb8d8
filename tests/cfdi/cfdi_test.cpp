// Reading stamped CFDI files: fields of every type and version, and the files refused.
#include "cfdi/cfdi.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/unicode.h"
#include "support/cfdi_xml.h"
#include "support/temp_dir.h"
#include "support/values.h"

namespace quelmora::cfdi {
namespace {

using fixtures::CfdiDesc;
using fixtures::cfdi_xml;
using fixtures::uuid_n;
using testing::dec;
using testing::TempDir;
using testing::ymd;

// Checks the CFDI reader against XML built from small descriptions. Most tests start from a valid
// description such as the one made here, change what they are about, turn it into text with
// cfdi_xml and compare what parse_cfdi returns or the message of the ValueError it throws. The
// last test writes real files to a temporary folder and reads them with read_cfdi_folder, where a
// bad file is reported in a list instead of thrown. The lower-case UUID and issuer RFC given here
// let the first test prove that both are read in capitals.
CfdiDesc factura(std::string version, std::string prefijo) {
    CfdiDesc d;
    d.version = std::move(version);
    d.prefijo = std::move(prefijo);
    d.uuid = "a1b2c3d4-0000-4000-8000-00000000abcd";  // lower case in the file
    d.fecha = "2026-06-03";
    d.emisor_rfc = "cdb010203ab1";
    d.receptor_rfc = "ACM0101019Z7";
    d.receptor_nombre = "ACME DE MÉXICO & ASOCIADOS";
    d.total = "11600.50";
    d.moneda = "USD";
    d.tipo_cambio = "17.2500";
    d.metodo = "PPD";
    d.forma = "99";
    d.serie = "A";
    d.folio = "123";
    return d;
}

TEST(CfdiReader, ReadsTheFieldsOfBothVersionsWithAnyPrefix) {
    using P = std::pair<const char*, const char*>;
    // The pairs cover each version with the usual prefix, then 4.0 with none and 3.3 with an
    // unusual one, so a reader that looked for the literal text "cfdi:" would fail.
    for (auto [version, prefijo] : {P{"3.3", "cfdi"}, P{"4.0", "cfdi"}, P{"4.0", ""}, P{"3.3", "x"}}) {
        SCOPED_TRACE(std::string(version) + " prefix '" + prefijo + "'");
        Cfdi c = parse_cfdi(cfdi_xml(factura(version, prefijo)), "f.xml");
        EXPECT_EQ(c.archivo, "f.xml");
        EXPECT_EQ(c.version, version);
        EXPECT_EQ(c.tipo, 'I');
        EXPECT_EQ(c.uuid, "A1B2C3D4-0000-4000-8000-00000000ABCD");
        EXPECT_EQ(c.fecha, ymd(2026, 6, 3));
        EXPECT_EQ(c.emisor_rfc, "CDB010203AB1");
        EXPECT_EQ(c.emisor_nombre, "COMERCIALIZADORA DEL BAJIO SA DE CV");
        EXPECT_EQ(c.receptor_rfc, "ACM0101019Z7");
        // XML cannot hold a bare ampersand in an attribute, so this also shows that the escaped
        // form is turned back into the character.
        EXPECT_EQ(c.receptor_nombre, "ACME DE MÉXICO & ASOCIADOS");
        EXPECT_TRUE(c.total.identical(*dec("11600.50")));
        EXPECT_EQ(c.moneda, "USD");
        // The file says 17.2500: here the value counts, not the number of decimals written.
        EXPECT_EQ(c.tipo_cambio, dec("17.25"));
        EXPECT_EQ(c.metodo_pago, "PPD");
        EXPECT_EQ(c.forma_pago, "99");
        EXPECT_EQ(c.serie, "A");
        EXPECT_EQ(c.folio, "123");
        EXPECT_TRUE(c.pagos.empty());
    }
}

TEST(CfdiReader, PaymentComplementsOfBothVersions) {
    for (const char* version : {"3.3", "4.0"}) {
        SCOPED_TRACE(version);
        CfdiDesc d;
        d.version = version;
        d.tipo = 'P';
        d.uuid = uuid_n(7);
        // A payment receipt moves no money in its own header, hence the currency XXX and no method
        // or form; the real currency and form stand in each payment.
        d.moneda = "XXX";
        d.metodo.reset();
        d.forma.reset();
        // The payments differ in date, currency, form and number of documents, so values taken
        // from the wrong payment would show. The first one's documents, 3000.00 and 1000.00, add
        // up to its 4000.00.
        d.pagos = {{"2026-06-10", "4000.00", "MXN", "03", {{uuid_n(1), "3000.00", 2}, {uuid_n(2), "1000.00", 1}}},
                   {"2026-07-01", "50.00", "USD", "02", {{uuid_n(3), "50.00", 1, "USD"}}}};
        Cfdi c = parse_cfdi(cfdi_xml(d), "p.xml");
        EXPECT_EQ(c.tipo, 'P');
        // ASSERT ends the test here when the count is wrong; the lines below index into the list
        // and must not run on a shorter one.
        ASSERT_EQ(c.pagos.size(), 2u);
        EXPECT_EQ(c.pagos[0].fecha, ymd(2026, 6, 10));
        EXPECT_EQ(c.pagos[0].monto, *dec("4000"));
        EXPECT_EQ(c.pagos[0].moneda, "MXN");
        EXPECT_EQ(c.pagos[0].forma, "03");
        ASSERT_EQ(c.pagos[0].documentos.size(), 2u);
        EXPECT_EQ(c.pagos[0].documentos[0].uuid, uuid_n(1));
        EXPECT_EQ(c.pagos[0].documentos[0].imp_pagado, dec("3000.00"));
        EXPECT_EQ(c.pagos[0].documentos[0].num_parcialidad, 2);
        EXPECT_EQ(c.pagos[0].documentos[1].uuid, uuid_n(2));
        EXPECT_EQ(c.pagos[1].moneda, "USD");
        EXPECT_EQ(c.pagos[1].documentos[0].moneda, "USD");
    }
}

TEST(CfdiReader, PayrollTakesItsPaymentDateAndCreditNoteItsRelations) {
    CfdiDesc n;
    n.tipo = 'N';
    n.uuid = uuid_n(9);
    n.fecha = "2026-06-14";
    n.nomina_fecha_pago = "2026-06-15";
    n.total = "8500.00";
    // Issue and payment dates are one day apart on purpose: the 14th here would mean that the
    // payroll date was ignored.
    EXPECT_EQ(parse_cfdi(cfdi_xml(n), "n.xml").fecha, ymd(2026, 6, 15));

    CfdiDesc e;
    e.tipo = 'E';
    e.uuid = uuid_n(10);
    e.total = "100.00";
    e.tipo_relacion = "01";
    e.relacionados = {uuid_n(1), uuid_n(2)};
    Cfdi c = parse_cfdi(cfdi_xml(e), "e.xml");
    EXPECT_EQ(c.tipo, 'E');
    EXPECT_EQ(c.tipo_relacion, "01");
    // The comparison covers order as well: relations must come back as the file lists them.
    EXPECT_EQ(c.relacionados, (std::vector<std::string>{uuid_n(1), uuid_n(2)}));
}

TEST(CfdiReader, RefusesWhatIsNotAStampedCfdiWithItsReason) {
    // Each case built from this valid description breaks one thing, so the reason found can only
    // come from that change.
    CfdiDesc ok = factura("4.0", "cfdi");
    auto with = [&](auto change) {
        CfdiDesc d = ok;
        change(d);
        return cfdi_xml(d);
    };
    auto replace = [](std::string s, const std::string& from, const std::string& to) {
        // Replaces the first match only. `from` must occur in the text: otherwise find gives npos
        // and std::string::replace throws std::out_of_range.
        return s.replace(s.find(from), from.size(), to);
    };
    struct Case { const char* name; std::string xml; const char* reason; };
    const Case cases[] = {
        {"truncated", cfdi_xml(ok).substr(0, 200), "XML mal formado"},
        {"not xml", "%PDF-1.4 binary", "XML mal formado"},
        {"other root", "<?xml version=\"1.0\"?><factura Total=\"1\"/>", "no es un CFDI: el elemento raíz es factura"},
        {"other namespace", replace(cfdi_xml(ok), "http://www.sat.gob.mx/cfd/4", "urn:otro"), "no es un CFDI"},
        {"version mismatch", replace(cfdi_xml(ok), "Version=\"4.0\"", "Version=\"3.2\""),
         "versión de CFDI no soportada: 3.2"},
        {"unstamped", with([](CfdiDesc& d) { d.uuid.clear(); }), "no está timbrado"},
        {"bad uuid", with([](CfdiDesc& d) { d.uuid = "1234"; }), "UUID no válido"},
        {"bad total", with([](CfdiDesc& d) { d.total = "1,160.00"; }), "importe no válido en Total: '1,160.00'"},
        {"bad date", with([](CfdiDesc& d) { d.fecha = "2026-02-30"; }), "fecha no válida en Fecha"},
        {"bad type", with([](CfdiDesc& d) { d.tipo = 'X'; }), "tipo de comprobante no válido"},
        {"no issuer rfc", with([](CfdiDesc& d) { d.emisor_rfc.clear(); }), "falta el atributo Rfc en Emisor"},
        {"payment without payments", with([](CfdiDesc& d) { d.tipo = 'P'; }), "comprobante de pago sin complemento"},
        // Amounts that cannot be counted in cents in 64 bits, as the reconciliation counts them.
        {"total of 64 bits", with([](CfdiDesc& d) { d.total = "9223372036854775807"; }),
         "importe fuera de rango en Total: '9223372036854775807'"},
        {"total of 64 bits in tenths", with([](CfdiDesc& d) { d.total = "922337203685477580.7"; }),
         "importe fuera de rango en Total: '922337203685477580.7'"},
        {"total beyond 64 bits", with([](CfdiDesc& d) { d.total = "99999999999999999999.00"; }),
         "importe fuera de rango en Total"},
        {"payment beyond the cents", with([](CfdiDesc& d) {
             d.tipo = 'P';
             // One cent too many: 92233720368547758.08 is 9223372036854775808 cents, and a signed
             // 64-bit integer ends at 9223372036854775807.
             d.pagos = {{"2026-06-10", "92233720368547758.08", "MXN", "03", {}}};
         }),
         "importe fuera de rango en Monto"},
        // Names are never read in the wrong encoding.
        {"other declared encoding", replace(cfdi_xml(ok), "encoding=\"UTF-8\"", "encoding=\"Shift_JIS\""),
         "codificación no admitida: 'Shift_JIS' (se leen UTF-8, ISO-8859-1 y windows-1252)"},
        {"Latin-1 bytes in a UTF-8 file", with([](CfdiDesc& d) { d.emisor_nombre = "PANADER\xCD" "A"; }),
         "el atributo Nombre de Emisor no es texto UTF-8 válido"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parse_cfdi(c.xml, "x.xml");
            ADD_FAILURE() << "accepted";
        } catch (const ValueError& e) {
            // The reason need only be part of the message, so the cases may quote just its telling
            // words; the full message is printed on a mismatch.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// The text of `xml` (ASCII, or UTF-8 below U+10000) in UTF-16 little-endian with its mark.
std::string utf16le(const std::string& xml) {
    std::string out = "\xFF\xFE";
    for (char32_t c : unicode::decode(xml)) {
        // Low byte first: the opening quote U+201C is written as 1C 20, and an ASCII letter as
        // itself followed by 00.
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

TEST(CfdiReader, DeclaredEncodingsAreReadAsDeclared) {
    CfdiDesc d = factura("4.0", "cfdi");
    // The curly quotes matter: windows-1252 has them at 93 and 94, where ISO-8859-1 has control
    // codes, so they tell the two encodings apart.
    d.emisor_nombre = "PANADERÍA ÑOÑO “LA ESPIGA”";
    const std::string utf8 = cfdi_xml(d);
    // The same file written in an 8-bit encoding: both names in its bytes.
    auto declared = [&](const std::string& encoding, const std::string& name_bytes) {
        std::string x = utf8;
        // The first "UTF-8" in the text is the one in the XML declaration; 5 is its length.
        x.replace(x.find("UTF-8"), 5, encoding);
        x.replace(x.find(d.emisor_nombre), d.emisor_nombre.size(), name_bytes);
        // Seven bytes are replaced for six letters, as É takes two bytes in UTF-8 and one, C9, in
        // the 8-bit encodings.
        x.replace(x.find("MÉXICO"), 7, "M\xC9XICO");
        return x;
    };
    struct Case { const char* name; std::string xml; const char* nombre; };
    // The UTF-16 case still declares UTF-8 in its first line, so it passes only if the byte order
    // mark outweighs the declaration.
    const Case cases[] = {
        {"UTF-8", utf8, "PANADERÍA ÑOÑO “LA ESPIGA”"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, "PANADERÍA ÑOÑO “LA ESPIGA”"},
        {"UTF-16", utf16le(utf8), "PANADERÍA ÑOÑO “LA ESPIGA”"},
        {"windows-1252", declared("windows-1252", "PANADER\xCD" "A \xD1O\xD1O \x93LA ESPIGA\x94"),
         "PANADERÍA ÑOÑO “LA ESPIGA”"},
        // Files labelled Latin-1 come from programs that write windows-1252.
        {"ISO-8859-1", declared("ISO-8859-1", "PANADER\xCD" "A \xD1O\xD1O \x93LA ESPIGA\x94"),
         "PANADERÍA ÑOÑO “LA ESPIGA”"},
        {"latin1 in single quotes", [&] {
             // The literal is split after \xCD because a hexadecimal escape takes every hex digit
             // that follows, and the A would be read as part of it.
             std::string x = declared("latin1", "PANADER\xCD" "A \xD1O\xD1O");
             // 17 is the length of encoding="latin1" with its quotes; XML accepts either kind of
             // quote.
             x.replace(x.find("encoding=\"latin1\""), 17, "encoding='latin1'");
             return x;
         }(),
         "PANADERÍA ÑOÑO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Cfdi f = parse_cfdi(c.xml, "f.xml");
            EXPECT_EQ(f.emisor_nombre, c.nombre);
            EXPECT_EQ(f.receptor_nombre, "ACME DE MÉXICO & ASOCIADOS");
        } catch (const ValueError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(CfdiReader, AHugeValueIsQuotedOnlyByItsBeginning) {
    CfdiDesc d = factura("4.0", "cfdi");
    for (std::string* field : {&d.version, &d.uuid}) {
        // Kept so that the field can be put back: the second round must fail for its UUID, not for
        // the version spoiled in the first.
        const std::string saved = *field;
        *field = std::string(15u << 20, '9');
        try {
            parse_cfdi(cfdi_xml(d), "x.xml");
            ADD_FAILURE() << "accepted";
        } catch (const ValueError& e) {
            const std::string m = e.what();
            EXPECT_LT(m.size(), 200u) << m.substr(0, 300);
            EXPECT_NE(m.find(std::string(40, '9') + "…"), std::string::npos) << m.substr(0, 300);
            // Together with the line above this fixes the cut at exactly 40 characters: 40 nines
            // and an ellipsis are present, 41 nines in a row are not.
            EXPECT_EQ(m.find(std::string(41, '9')), std::string::npos);
        }
        *field = saved;
    }
}

TEST(CfdiReader, FolderReportsBadAndRepeatedFilesByNameAndReadsTheRest) {
    TempDir dir;
    CfdiDesc a = factura("4.0", "cfdi");
    a.uuid = uuid_n(1);
    CfdiDesc b = factura("3.3", "cfdi");
    b.uuid = uuid_n(2);
    // b is written before a, yet a.XML is expected first below, so the order comes from the names
    // and not from when the files were created.
    fixtures::write_cfdi(b, dir.path("b.xml"));
    // The capital extension checks that .XML is read like .xml.
    fixtures::write_cfdi(a, dir.path("a.XML"));
    fixtures::write_cfdi(a, dir.path("sub/copia.xml"));  // same UUID as a.XML, read after it
    dir.file("roto.xml", "<cfdi:Comprobante");
    dir.file("notas.txt", "no es XML y no se lee");
    dir.file("otro.xml", "<?xml version=\"1.0\"?><html/>");

    LecturaCfdi r = read_cfdi_folder(dir.root());
    ASSERT_EQ(r.cfdis.size(), 2u);
    EXPECT_EQ(r.cfdis[0].archivo, "a.XML");
    EXPECT_EQ(r.cfdis[1].archivo, "b.xml");
    // Two read and three refused make five of the six files: notas.txt is passed over without
    // being reported.
    ASSERT_EQ(r.rechazados.size(), 3u);
    EXPECT_EQ(r.rechazados[0].archivo, "otro.xml");
    EXPECT_EQ(r.rechazados[0].motivo, "no es un CFDI: el elemento raíz es html");
    EXPECT_EQ(r.rechazados[1].archivo, "roto.xml");
    // Only the beginning is compared, since what follows depends on the details of the syntax
    // error.
    EXPECT_TRUE(r.rechazados[1].motivo.starts_with("XML mal formado")) << r.rechazados[1].motivo;
    EXPECT_EQ(r.rechazados[2].archivo, "sub/copia.xml");
    EXPECT_EQ(r.rechazados[2].motivo, "UUID repetido " + uuid_n(1) + " (ya leído en a.XML)");

    // A missing folder is not an exception: it yields no CFDI and a single refusal carrying the
    // reason.
    LecturaCfdi none = read_cfdi_folder(dir.root() / "no-existe");
    EXPECT_TRUE(none.cfdis.empty());
    ASSERT_EQ(none.rechazados.size(), 1u);
    EXPECT_EQ(none.rechazados[0].motivo, "la carpeta de CFDI no existe");
}

}  // namespace
}  // namespace quelmora::cfdi
