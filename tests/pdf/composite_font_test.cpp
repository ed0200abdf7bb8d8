// Composite CFF fonts drawn by the builder: the reader gives Private Use
// characters, the embedded program is the subset, and the subset keeps each
// glyph's charstring as stored in the typeface.
#include "pdf/builder/composite_font.h"

#include <gtest/gtest.h>

#include "core/unicode.h"
#include "parsers/monex_texto.h"
#include "pdf/cff.h"
#include "pdf/document.h"
#include "pdf/temp_folder.h"
#include "support/typefaces.h"

namespace quelmora::pdf {
namespace {

using quelmora::testing::TempFolder;

// Draws text with CompositeFont, whose glyph numbers depend on a seed, and shows that the text can
// still be recovered. The first test takes the whole path: save, reopen, pull the embedded program
// out of the document, hash its charstrings into a table and decode the page in place. The second
// compares the programs of two seeds in memory and saves nothing.
TEST(CompositeFont, TextComesBackInThePrivateUseAreaAndDecodesByHash) {
    TempFolder dir;
    PdfBuilder b;
    const std::u32string repertoire = U" $,.:0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyzÉáéíóúñ";
    CompositeFont font(b, quelmora::testing::typeface("heros"), repertoire, 7);
    font.text(b.page(), 50, 100, "Saldo inicial: $1,234.50", 9);
    b.save(dir.file("c.pdf"));

    Document doc = Document::open(dir.file("c.pdf"));
    Page page = doc.page(1);
    // "Saldo" and a blank make 6, "inicial:" and a blank 9 more, and the amount 9, which gives 24:
    // blanks count as characters.
    ASSERT_EQ(page.chars.size(), 24u);
    EXPECT_EQ(page.chars[0].fontname, "QLMRXA+AllAndNone");
    EXPECT_EQ(page.chars[0].text, unicode::encode(0xE000 + font.glyph(U'S')));
    EXPECT_NEAR(page.chars[0].x0, 50, 0.01);
    EXPECT_NEAR(page.chars[0].top, 100, 0.01);
    EXPECT_NEAR(page.chars.back().x1, 50 + font.width("Saldo inicial: $1,234.50", 9), 0.01);
    EXPECT_TRUE(monex::es_monex(page));  // by the font's name

    auto fuentes = monex::_cff_de_fuentes(doc, 1);
    ASSERT_EQ(fuentes.size(), 1u);
    EXPECT_EQ(std::string(fuentes[0].program.begin(), fuentes[0].program.end()), font.program());
    monex::TablaGlifos tabla;
    auto cs = cff::charstrings(font.program());
    // The table goes from the hash of an outline to its character, so decoding does not depend on
    // the glyph numbers this seed happened to give.
    for (const auto& [g, c] : font.characters()) tabla.agrega(monex::hash_glifo(cs[g]), unicode::encode(c));
    monex::decodifica_pagina(page, fuentes, tabla);
    std::string texto;
    for (const auto& w : page.words()) texto += (texto.empty() ? "" : " ") + w.text;
    EXPECT_EQ(texto, "Saldo inicial: $1,234.50");
}

TEST(CompositeFont, GlyphOrderChangesWithTheSeedButCharstringsDoNot) {
    PdfBuilder b;
    const std::u32string repertoire = U"0123456789ABC";
    CompositeFont uno(b, quelmora::testing::typeface("termes"), repertoire, 1);
    CompositeFont dos(b, quelmora::testing::typeface("termes"), repertoire, 2);
    bool otro_orden = false;
    // One character with a different glyph number is enough, since a shuffle may leave some in
    // place.
    for (char32_t ch : repertoire) otro_orden = otro_orden || uno.glyph(ch) != dos.glyph(ch);
    EXPECT_TRUE(otro_orden);
    auto a = cff::charstrings(uno.program());
    auto c = cff::charstrings(dos.program());
    // 13 characters give 14 charstrings, because a CFF font holds .notdef as glyph 0 besides the
    // ones asked for.
    ASSERT_EQ(a.size(), repertoire.size() + 1);
    for (char32_t ch : repertoire) EXPECT_EQ(a[uno.glyph(ch)], c[dos.glyph(ch)]);
}

}  // namespace
}  // namespace quelmora::pdf
