// process_pdf: every failure of one file becomes its result, with the right flag and text.
#include "pipeline/process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "parsers/base.h"
#include "pdf/builder/pdf_builder.h"
#include "support/bbva_statement.h"
#include "support/temp_dir.h"

namespace quelmora {
namespace {

using testing::TempDir;

// Compared whole with the pipeline's message, so changing even an accent or a full stop in either
// text breaks the encrypted cases below.
const std::string kSinClave = "El PDF está protegido con contraseña. Indica la contraseña para poder leerlo.";
const std::string kClaveMala =
    "El PDF está protegido con contraseña y la indicada no es correcta. Indica la contraseña para poder leerlo.";

// Saves a one-page PDF and returns its path. The caller's line decides what process_pdf can
// recognise: the cooperative's title matches no issuer, the Santander name does. The second line
// gives the page enough text to be read as a document.
std::string texto(const TempDir& dir, const std::string& name, const std::string& linea) {
    pdf::PdfBuilder b;
    b.page().text(40, 40, linea).text(40, 60, "Documento de prueba con texto suficiente para leerse.");
    auto path = dir.path(name);
    b.save(path);
    return path;
}

// Saves a BBVA sample. Called without a password it gives a file that opens with none; with
// "s3creta" process_pdf needs that same password.
std::string bbva(const TempDir& dir, const std::string& name, const std::string& password = "") {
    fixtures::BbvaCuenta c;
    c.password = password;
    auto path = dir.path(name);
    fixtures::write_bbva_cuenta(c, path);
    return path;
}

// The cases fill this by position, so the field order matters: {kSinClave, false, false, true}
// means exact text, not scanned, encrypted.
struct Esperado {
    std::string error;  // exact text, or its beginning when prefix is set
    bool prefix = false;
    bool scanned = false;
    bool encrypted = false;
};

// ASSERT_TRUE returns from this helper only. It keeps the lines after it from reading an absent
// error, but the calling test goes on with its next case.
void expect_failed(const ProcessedFile& r, const std::string& path, const Esperado& e) {
    EXPECT_EQ(r.pdf, path);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.statement);
    EXPECT_FALSE(r.validation);
    ASSERT_TRUE(r.error);
    // rfind with position 0 can match only at the very start, so a result of 0 means the message
    // begins with e.error. The rest of such a message is left free.
    if (e.prefix)
        EXPECT_EQ(r.error->rfind(e.error, 0), 0u) << *r.error;
    else
        EXPECT_EQ(*r.error, e.error);
    EXPECT_EQ(r.scanned, e.scanned) << *r.error;
    EXPECT_EQ(r.encrypted, e.encrypted) << *r.error;
}

TEST(ProcessPdf, FailuresBecomeResultsWithTheirFlags) {
    TempDir dir;
    pdf::PdfBuilder escaneo;
    // An image and no text on the page: the combination that sets the scanned flag.
    escaneo.page().scan_image();
    auto scan = dir.path("escaneo.pdf");
    escaneo.save(scan);

    fixtures::BbvaCuenta imposible;
    // June has 30 days, so this date cannot exist. The PDF itself is readable and the failure
    // comes from the parser, hence "ParseError: " and not "PdfError: ".
    imposible.periodo_al = "31/06/2026";
    auto fecha_mala = dir.path("fecha.pdf");
    fixtures::write_bbva_cuenta(imposible, fecha_mala);

    auto protegido = bbva(dir, "protegido.pdf", "s3creta");
    auto otro = texto(dir, "otro.pdf", "ESTADO DE CUENTA DE UNA COOPERATIVA");
    // Has the PDF header but no objects, cross-reference table or trailer, so it fails while being
    // read, before any bank matters.
    auto danado = dir.file("danado.pdf", "%PDF-1.4\nincompleto");

    struct Case {
        std::string path;
        // A {} in the table is nullopt: detect the bank, or use no password.
        std::optional<std::string> banco, password;
        Esperado esperado;
    } cases[] = {
        {scan, {}, {},
         {"El PDF no tiene capa de texto (parece escaneado). Requiere OCR previo; no está soportado.", false, true}},
        {protegido, {}, {}, {kSinClave, false, false, true}},
        {protegido, {}, "otra", {kClaveMala, false, false, true}},
        {otro, {}, {},
         {"ValueError: No se reconoció el banco emisor automáticamente. Bancos soportados: " + parser_names_joined() +
          ". Puedes forzar uno con la selección manual de banco (--banco en CLI o el selector de la interfaz)."}},
        {otro, "Patito", {}, {"ValueError: Banco 'Patito' no reconocido. Bancos soportados: " + parser_names_joined()}},
        {danado, {}, {}, {"PdfError: ", true}},
        {fecha_mala, {}, {}, {"ParseError: ", true}},
    };
    for (const auto& c : cases) {
        // Every case fails on the same lines of expect_failed, so the trace tells which file, bank
        // and password it was.
        SCOPED_TRACE(c.path + " " + c.banco.value_or("") + " " + c.password.value_or(""));
        expect_failed(process_pdf(c.path, c.banco, c.password), c.path, c.esperado);
    }
}

// Binary mode keeps every byte as it is; a text-mode read could translate line ends and damage the
// copy in ways the test did not ask for.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A copy of `path` changed by `damage`.
std::string damaged_copy(const TempDir& dir, const std::string& path, const std::string& name,
                         void (*damage)(std::string&)) {
    // Works on bytes in memory, so the original stays intact and several damages can start from
    // the same file.
    std::string bytes = slurp(path);
    damage(bytes);
    return dir.file(name, bytes);
}

// Bytes flipped inside every compressed stream.
void flip_stream_bytes(std::string& pdf) {
    // Searching again from at + 1 visits each match once, since the text searched for never
    // changes.
    for (std::size_t at = pdf.find("stream\n"); at != std::string::npos; at = pdf.find("stream\n", at + 1)) {
        // "endstream\n" contains "stream\n" too; the three characters before the match tell the
        // closing keyword from the opening one.
        if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) continue;
        // "stream\n" is 7 characters long, so a match at 93 puts the first data byte at 100.
        std::size_t data = at + 7;
        // With data at 100, bytes 108 to 111 change. XOR with a nonzero value alters each of them
        // and keeps the file's length, so object offsets still hold and only the stream contents
        // are bad.
        for (std::size_t k = data + 8; k < data + 12 && k < pdf.size(); ++k) pdf[k] = char(pdf[k] ^ 0x55);
    }
}

void zero_page_count(std::string& pdf) {
    // If the text is missing, the assertion leaves this function before replace, which would throw
    // on npos.
    std::size_t at = pdf.find("/Count 1");
    ASSERT_NE(at, std::string::npos);
    // Both texts have 8 characters, so nothing after them moves and the cross-reference offsets
    // stay right.
    pdf.replace(at, 8, "/Count 0");
}

// Lack of text alone does not make a scan. The blank page has no image, the flipped file has
// unreadable streams and the last one declares no pages; all three must be reported as damaged,
// with the scanned flag off.
TEST(ProcessPdf, OnlyPagesWithImagesAndNoTextAreScans) {
    TempDir dir;
    pdf::PdfBuilder escaneo;
    escaneo.page().scan_image();
    escaneo.page().scan_image();
    auto scan = dir.path("escaneo.pdf");
    escaneo.save(scan);

    pdf::PdfBuilder vacio;
    vacio.page();
    auto blanco = dir.path("en-blanco.pdf");
    vacio.save(blanco);

    auto original = bbva(dir, "original.pdf");
    auto volteado = damaged_copy(dir, original, "volteado.pdf", flip_stream_bytes);
    auto sin_paginas = damaged_copy(dir, original, "sin-paginas.pdf", zero_page_count);

    struct Case {
        std::string path;
        bool scan;
    } cases[] = {{scan, true}, {blanco, false}, {volteado, false}, {sin_paginas, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ProcessedFile r = process_pdf(c.path);
        if (c.scan)
            expect_failed(r, c.path,
                          {"El PDF no tiene capa de texto (parece escaneado). Requiere OCR previo; no está soportado.",
                           false, true});
        else
            expect_failed(r, c.path, {"PdfError: El PDF parece dañado: ", true});
    }
}

// Recognising the issuer is not enough: a statement with no accounts must come back as an error,
// not as an empty success. Neither flag is set.
TEST(ProcessPdf, RecognisedIssuerWithoutAccountsIsAFailure) {
    TempDir dir;
    auto path = texto(dir, "sin-cuentas.pdf", "BANCO SANTANDER MEXICO, GRUPO FINANCIERO SANTANDER");
    expect_failed(process_pdf(path), path,
                  {"Se reconoció el banco (Santander) pero no se detectó ninguna cuenta: el formato de este estado no "
                   "está soportado todavía."});
}

TEST(ProcessPdf, EmptyBankAndPasswordMeanAutomaticAndNone) {
    TempDir dir;
    auto path = bbva(dir, "junio.pdf");
    ProcessedFile r = process_pdf(path, "", "");  // empty bank and password: automatic, none
    // Stops the test before r.statement is read below. value_or is needed because a successful
    // result has no error to print.
    ASSERT_TRUE(r.ok()) << r.error.value_or("");
    EXPECT_EQ(r.pdf, path);
    EXPECT_TRUE(r.validation);
    EXPECT_FALSE(r.scanned);
    EXPECT_FALSE(r.encrypted);
    EXPECT_EQ(r.statement->banco, "BBVA");
}

// The order is the test: the same path first opens with its password, then must fail without one.
// A password remembered between calls would let the second call succeed.
TEST(ProcessPdf, AnEarlierPasswordIsClearedWhenNoneIsGiven) {
    TempDir dir;
    auto path = bbva(dir, "protegido.pdf", "s3creta");
    ASSERT_TRUE(process_pdf(path, std::nullopt, "s3creta").ok());
    expect_failed(process_pdf(path), path, {kSinClave, false, false, true});
    // An empty password counts as none, so the text is kSinClave and not the one for a wrong
    // password.
    expect_failed(process_pdf(path, std::nullopt, ""), path, {kSinClave, false, false, true});
}

}  // namespace
}  // namespace quelmora
