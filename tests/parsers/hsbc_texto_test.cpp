// EBCDIC text recovery: the unreadable-text signature, the code page rewrite of
// page characters, and the raw-code reading that belongs to one document.
#include "parsers/hsbc_texto.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/unicode.h"
#include "parsers/hsbc.h"
#include "pdf/text_layer.h"
#include "support/hsbc_statement.h"
#include "support/temp_dir.h"

namespace quelmora {
namespace {

using fixtures::HsbcCuenta;
using fixtures::HsbcTexto;
using testing::TempDir;

// Repeats a string n times, so the cases below can sit exactly on either side of a limit. Zero or
// a negative n gives an empty string.
std::string veces(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Three conditions must hold together: at least 40 "@", strictly more "@" than blanks, and a
// placeholder of the form (cid:N). With 40 "@" against 39 blanks the text counts as unreadable;
// one more blank makes a tie and the answer turns to false. The volume of "@" alone proves
// nothing, as the 4000 "@" rows show.
TEST(TextoOfuscado, NeedsFortyArrobasMoreThanBlanksAndACidPlaceholder) {
    struct Case {
        std::string texto;
        bool esperado;
        const char* que;
    } cases[] = {
        {veces("@", 40) + veces(" ", 39) + "(cid:129)", true, "40 @, 39 blanks"},
        {veces("@", 40) + veces(" ", 40) + "(cid:129)", false, "as many blanks as @"},
        {veces("@", 39) + "(cid:129)", false, "39 @"},
        {veces("@", 4000) + "(cid129)", false, "no placeholder"},
        {veces("@", 4000), false, "only @"},
        {veces("@", 40) + veces("\n", 60) + veces("\t", 10) + "(cid:5)", true, "line feeds and tabs are no blanks"},
        {veces("Ã@Â@", 300) + veces(" ", 100) + "(cid:137)(cid:145)", true, "600 @ among odd letters"},
        {"BANCO @ (cid:1) Saldo", false, "an ordinary statement"},
    };
    for (const auto& c : cases) EXPECT_EQ(texto_ofuscado(c.texto), c.esperado) << c.que;
}

// Fills in the text and the Type3 flag and leaves the code and the position at their defaults, so
// a test built on it shows what decoding does from the text alone.
pdf::Char caracter(std::string text, bool type3 = true) {
    pdf::Char c;
    c.text = std::move(text);
    c.type3 = type3;
    return c;
}

// The carrier of a code as UTF-8. The table below expects carriers from U+E000 up to U+E0FF, one
// for each low byte: 0x1F5 must give the same digit 5 as 0xF5, since U+E1F5 would fall outside the
// range and stay undecoded.
std::string portador(std::uint32_t code) { return unicode::encode(portador_de_codigo(code)); }

// A character is rewritten when its text is exactly one code point in the carrier range. Two
// carriers in one text, ligatures, placeholders and empty text must come back byte for byte,
// because a real page can mix them with carriers.
TEST(DecodificaPagina, RewritesOnlySingleCarrierCharacters) {
    struct Case {
        pdf::Char antes;
        std::string despues;
        const char* que;
    } cases[] = {
        {caracter(portador(0x40)), " ", "EBCDIC blank"},
        {caracter(portador(0xC1)), "A", "capital A"},
        {caracter(portador(0xF0)), "0", "digit 0"},
        {caracter(portador(0xF5)), "5", "digit 5"},
        {caracter(portador(0xF9)), "9", "digit 9"},
        {caracter("\uE0FF"), "\u009F", "the last carrier"},
        {caracter(portador(0x81)), "a", "small a"},
        {caracter(portador(0x4B)), ".", "period"},
        {caracter(portador(0x6B)), ",", "comma"},
        {caracter(portador(0x5B)), "$", "dollar"},
        {caracter(portador(0x61)), "/", "slash"},
        {caracter(portador(0x60)), "-", "hyphen"},
        {caracter(portador(0x69)), "Ñ", "capital enye"},
        {caracter(portador(0x1F5)), "5", "a code above 255 keeps its low byte"},
        {caracter(portador(0x00)), std::string(1, '\0'), "control bytes have their character too"},
        {caracter("\uE005", false), "\t", "not Type3, but the code point decides"},
        {caracter("\uE100"), "\uE100", "beyond the carrier range"},
        {caracter("\uE0FF\uE0C1"), "\uE0FF\uE0C1", "two carriers"},
        {caracter("fi"), "fi", "a ligature"},
        {caracter("€"), "€", "another three-byte character"},
        {caracter(""), "", "empty text"},
        {caracter("@"), "@", "an ordinary character"},
        {caracter("(cid:193)"), "(cid:193)", "a placeholder"},
    };
    pdf::Page page;
    for (const auto& c : cases) page.chars.push_back(c.antes);
    decodifica_pagina(page);
    // Decoding works in place and must neither drop nor add characters, even for control bytes.
    // The loop below pairs characters with cases by index, so a different size has to stop the
    // test here.
    ASSERT_EQ(page.chars.size(), std::size(cases));
    for (std::size_t i = 0; i < page.chars.size(); ++i)
        EXPECT_EQ(page.chars[i].text, cases[i].despues) << cases[i].que;
}

// Five letters alternate with four different blank codes. All four must decode to something the
// word builder splits on, not just the common 0x40; otherwise neighbouring words would run
// together.
TEST(DecodificaPagina, BlanksOfTheCodePageSeparateWords) {
    // 0x41 no-break space, 0x25 line feed, 0x15 next line, 0x40 blank.
    const std::uint32_t codigos[] = {0xC1, 0x41, 0xC2, 0x25, 0xC3, 0x15, 0xC4, 0x40, 0xC5};
    pdf::Page page;
    double x = 10;
    for (auto code : codigos) {
        pdf::Char c = caracter(portador(code));
        // Each character starts where the one before it ends, so there is no gap on the page to
        // split at. Any word break found later comes from the decoded text.
        c.x0 = x, c.x1 = x + 5, c.top = 100, c.bottom = 108;
        x += 5;
        page.chars.push_back(c);
    }
    ASSERT_EQ(page.words().size(), 1u);  // carriers are letters to the word builder
    decodifica_pagina(page);
    std::vector<std::string> words;
    for (const auto& w : page.words()) words.push_back(w.text);
    EXPECT_EQ(words, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
}

// ---- Reading an EBCDIC statement ------------------------------------------------------

HsbcCuenta cuenta_corta(HsbcTexto texto) {
    HsbcCuenta c;
    c.texto = texto;
    c.saldo_inicial = "1,000.00";
    // The figures agree: 1,000.00 less 250.00 leaves 750.00. On the page the reference is printed
    // between the description and the amounts, which gives the single line searched for below.
    c.movimientos = {{"03", "PAGO DE SERVICIOS", "250.00", {}, "750.00", {"HS000123"}, {}}};
    return c;
}

// Reads the same file twice. The ordinary reading must look unreadable, and the reading with
// original codes must yield carriers that decode to the printed text.
TEST(CodigosOriginales, CarriersComeFromTheCodesThemselves) {
    TempDir dir;
    auto path = dir.path("ebcdic.pdf");
    fixtures::write_hsbc_cuenta(cuenta_corta(HsbcTexto::ebcdic), path);

    // An ordinary reading trusts the glyph names: gibberish with "@" blanks.
    std::string ordinario = pdf::extract_full_text(path);
    EXPECT_TRUE(texto_ofuscado(ordinario)) << ordinario;
    EXPECT_EQ(ordinario.find("PAGO"), std::string::npos);

    pdf::Document doc = pdf::Document::open(path, codigos_originales());
    pdf::Page page = doc.page(1);
    ASSERT_FALSE(page.chars.empty());
    for (const auto& c : page.chars) {
        ASSERT_TRUE(c.type3);
        // The text has to follow from the character's own code and not from its glyph name, since
        // in this document the names are what mislead the ordinary reading.
        EXPECT_EQ(c.text, portador(c.code)) << c.code;
    }
    decodifica_pagina(page);
    EXPECT_NE(page.text().find("03 PAGO DE SERVICIOS HS000123 250.00 750.00"), std::string::npos) << page.text();
}

// The raw-code setting belongs to the Document opened with it. Neither an exception nor a second
// document open at the same time may leak it into other readings or switch it off for its owner.
TEST(CodigosOriginales, EndWithTheirDocumentWhenAPageFails) {
    TempDir dir;
    auto path = dir.path("ebcdic.pdf");
    fixtures::write_hsbc_cuenta(cuenta_corta(HsbcTexto::ebcdic), path);
    {
        pdf::Document raw = pdf::Document::open(path, codigos_originales());
        // Pages count from 1, so this is the first number past the end.
        EXPECT_THROW(raw.page(raw.page_count() + 1), PdfError);
        // A document read while the raw one is still open maps as usual.
        EXPECT_EQ(pdf::Document::open(path).page(1).chars.front().text, "@");
        // The same first character seen both ways: its code 0x40 is a blank in EBCDIC and "@" in
        // ASCII. The raw document still gives the carrier after its failed page and after the
        // ordinary reading above.
        EXPECT_EQ(raw.page(1).chars.front().text, portador(0x40));
    }
    // A file that breaks off after its header makes the parser itself fail, which covers the
    // exception path inside HsbcParser as well as the one in Document.
    EXPECT_THROW(HsbcParser().parse(dir.file("roto.pdf", "%PDF-1.4 roto")), PdfError);
    // Readings after the failures map Type3 fonts the ordinary way.
    pdf::Page page = pdf::Document::open(path).page(1);
    ASSERT_FALSE(page.chars.empty());
    EXPECT_EQ(page.chars.front().text, "@");
    EXPECT_TRUE(texto_ofuscado(pdf::extract_full_text(path)));
}

// The password is set per path, outside the parser, so the same call to parse fails twice and then
// succeeds. The readable description at the end also shows that the raw-code reading inside the
// parser works on an encrypted file.
TEST(CodigosOriginales, ProtectedStatementsNeedTheirPassword) {
    TempDir dir;
    auto path = dir.path("protegido.pdf");
    HsbcCuenta c = cuenta_corta(HsbcTexto::ebcdic);
    c.password = "clave-hsbc";
    fixtures::write_hsbc_cuenta(c, path);
    pdf::set_password(path, "");
    EXPECT_THROW(HsbcParser().parse(path), EncryptedPDFError);
    pdf::set_password(path, "otra");
    EXPECT_THROW(HsbcParser().parse(path), EncryptedPDFError);
    pdf::set_password(path, "clave-hsbc");
    Statement st = HsbcParser().parse(path);
    pdf::set_password(path, "");
    ASSERT_EQ(st.cuentas.at(0).movimientos.size(), 1u);
    EXPECT_EQ(st.cuentas[0].movimientos[0].descripcion, "PAGO DE SERVICIOS");
}

}  // namespace
}  // namespace quelmora
