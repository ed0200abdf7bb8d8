// Glyph-outline recovery: the page test, the font programs of a page, glyph
// tables by charstring hash, the rewrite with its fallback, and the three
// layers of the glyph table.
#include "parsers/monex_texto.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/unicode.h"
#include "pdf/builder/pdf_builder.h"
#include "pdf/temp_folder.h"
#include "support/cff_program.h"

namespace quelmora::monex {
namespace {

using quelmora::testing::cff_program;
using quelmora::testing::numbered_charstrings;
using quelmora::testing::TempFolder;

pdf::Char caracter(char32_t cp, std::string font = "Helvetica") {
    pdf::Char c;
    c.text = unicode::encode(cp);
    c.fontname = std::move(font);
    return c;
}

// Private-use characters come first, cycling from U+E000 to U+E12B, then plain "a"s, all in the
// same font.
pdf::Page pagina(int pua, int otros, std::string font = "Helvetica") {
    pdf::Page p;
    for (int i = 0; i < pua; ++i) p.chars.push_back(caracter(0xE000 + i % 300, font));
    for (int i = 0; i < otros; ++i) p.chars.push_back(caracter(U'a', font));
    return p;
}

struct CasoPagina {
    const char* nombre;
    int pua, otros;
    bool esperado;
};

class EsMonex : public ::testing::TestWithParam<CasoPagina> {};

TEST_P(EsMonex, CuentaLosCaracteresDeUsoPrivado) {
    EXPECT_EQ(es_monex(pagina(GetParam().pua, GetParam().otros)), GetParam().esperado);
}

// Two limits act together. The share must pass 60 in 100: 60 fails, 61 is enough. The count must
// reach 50: 49 of 49 is rejected although the whole page is private use. An empty page is rejected
// too.
INSTANTIATE_TEST_SUITE_P(Umbrales, EsMonex,
                         ::testing::Values(CasoPagina{"sesenta_de_cien", 60, 40, false},
                                           CasoPagina{"sesenta_y_uno_de_cien", 61, 39, true},
                                           CasoPagina{"setenta_de_setenta", 70, 0, true},
                                           CasoPagina{"cuarenta_y_nueve", 49, 0, false},
                                           CasoPagina{"cincuenta", 50, 0, true},
                                           CasoPagina{"vacia", 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST(EsMonexFuente, UnNombreAllAndNoneBastaSinUsoPrivado) {
    // The font name decides alone: three plain letters would fail on both count and share.
    EXPECT_TRUE(es_monex(pagina(0, 3, "ALKXKR+AllAndNone")));
    pdf::Page fuera = pagina(0, 60);
    fuera.chars.push_back(caracter(0xF900));  // past the Private Use Area
    EXPECT_FALSE(es_monex(fuera));
}

TEST(Nombre, QuitaBarraComillasYBlancos) {
    EXPECT_EQ(_nombre("/ALKXKR+AllAndNone"), "ALKXKR+AllAndNone");
    EXPECT_EQ(_nombre(" \"ALKXKR+AllAndNone\" "), "ALKXKR+AllAndNone");
    EXPECT_EQ(_nombre("'/X+Y'"), "X+Y");
}

// A glyph table whose rows are the hashes of the given charstrings.
TablaGlifos tabla_de(const std::vector<std::pair<std::string, std::string>>& filas) {
    TablaGlifos t;
    for (const auto& [cs, c] : filas) t.agrega(hash_glifo(cs), c);
    return t;
}

// Glyph tables are keyed by these 16 lowercase hexadecimal digits, so another digest, length or
// case would leave their rows unmatched.
TEST(HashGlifo, PrimerosOchoBytesDelSha1EnHexadecimal) {
    EXPECT_EQ(hash_glifo(""), "da39a3ee5e6b4b0d");  // SHA-1 of the empty string
    EXPECT_EQ(hash_glifo("abc"), "a9993e364706816a");
}

TEST(TablaGid, GlifosEnOrdenDelPrimerFontDelConjunto) {
    auto primera = numbered_charstrings(40, "a");
    auto segunda = numbered_charstrings(40, "b");
    std::string programa = cff_program({primera, segunda});
    // One row belongs to glyph 5 of the second font. Its absence from the result, which has only
    // glyphs 37 and 0, shows that a set is read through its first font.
    TablaGlifos t = tabla_de({{primera[37], "a"}, {segunda[5], "Z"}, {primera[0], " "}});
    TablaGid tabla = _tabla_gid(programa, t);
    EXPECT_EQ(tabla.size(), 2u);
    EXPECT_EQ(tabla.at(37), "a");
    EXPECT_EQ(tabla.at(0), " ");
}

pdf::EmbeddedFont fuente(std::string nombre, const std::string& programa) {
    return {std::move(nombre), std::vector<std::uint8_t>(programa.begin(), programa.end())};
}

std::string texto(const pdf::Page& p) {
    std::string out;
    for (const auto& c : p.chars) out += c.text;
    return out;
}

TEST(DecodificaPagina, GlifoConocidoDesconocidoYRespaldo) {
    auto cs = numbered_charstrings(40, "m");
    auto otra = numbered_charstrings(10, "o");
    TablaGlifos t = tabla_de({{cs[37], "a"}, {cs[2], "$"}});
    pdf::Page p;
    // The glyph number is the code point minus 0xE000: 0xE025 is glyph 37 and 0xE002 is glyph 2.
    // 0xDFFF lies one below that start, so it has no glyph and passes through unchanged.
    p.chars = {caracter(0xE025, "ALKXKR+AllAndNone"), caracter(0xE026, "ALKXKR+AllAndNone"),
               caracter(0xE002, "OTRO+Nombre"), caracter(0xFFFD, "ALKXKR+AllAndNone"),
               caracter(U'x', "Helvetica"), caracter(0xDFFF, "ALKXKR+AllAndNone")};
    p.chars[4].text = "fi";  // a two-character text stays
    // The first font has a program but none of its glyphs are in the table, so it yields no rows.
    // The fallback for OTRO+Nombre, which has no program here, must skip it and use the second
    // font, where glyph 2 is "$".
    decodifica_pagina(p, {fuente("VACIA+Otra", cff_program({otra})), fuente("ALKXKR+AllAndNone", cff_program({cs}))},
                      t);
    EXPECT_EQ(p.chars[0].text, "a");
    EXPECT_EQ(p.chars[1].text, "?");   // glyph 38 unknown
    EXPECT_EQ(p.chars[2].text, "$");   // font without program: first non-empty table
    EXPECT_EQ(p.chars[3].text, "?");   // U+FFFD is glyph 0x1FFD
    EXPECT_EQ(p.chars[4].text, "fi");
    EXPECT_EQ(p.chars[5].text, unicode::encode(0xDFFF));
}

TEST(DecodificaPagina, ProgramaIlegibleYSinTablasDaInterrogaciones) {
    pdf::Page p;
    p.chars = {caracter(0xE001, "A+AllAndNone"), caracter(0xE002, "A+AllAndNone")};
    // A program that cannot be read must not throw. It counts as an empty table, and with nothing
    // to fall back on each private-use character becomes "?", so the loss stays visible in the
    // text.
    decodifica_pagina(p, {fuente("A+AllAndNone", "no es CFF")}, TablaGlifos{});
    EXPECT_EQ(texto(p), "??");
}

TEST(CffDeFuentes, MismoNombreReemplazaElProgramaYConservaSuLugar) {
    TempFolder dir;
    pdf::PdfBuilder b;
    // Adds the chain of a composite font from the inside out, because each object refers to the
    // one before by the number the builder returned for it: program, descriptor, CID font, Type0
    // font.
    auto composite = [&b](const std::string& name, const std::string& program) {
        int file = b.add_stream("/Subtype /CIDFontType0C", program);
        int descriptor = b.add_object("<< /Type /FontDescriptor /FontName /" + name +
                                      " /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 "
                                      "/Descent -200 /CapHeight 700 /StemV 80 /FontFile3 {@" +
                                      std::to_string(file) + "} >>");
        int cid = b.add_object("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + name +
                               " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                               "/FontDescriptor {@" + std::to_string(descriptor) + "} >>");
        return b.add_object("<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                            " /Encoding /Identity-H /DescendantFonts [{@" + std::to_string(cid) + "}] >>");
    };
    int uno = composite("AAAAAA+AllAndNone", "uno");
    int dos = composite("BBBBBB+Otra", "dos");
    // Same name as the first font but another program. It is reachable only through the form's own
    // resources, so finding it means descending into the page's XObjects.
    int tres = composite("AAAAAA+AllAndNone", "tres");
    int forma = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /G {@" +
                                 std::to_string(tres) + "} >> >>",
                             "");
    b.page().text(10, 10, "x").font_resource("F1", uno).font_resource("F2", dos).xobject_resource("X", forma);
    b.save(dir.file("f.pdf"));
    pdf::Document doc = pdf::Document::open(dir.file("f.pdf"));
    auto fuentes = _cff_de_fuentes(doc, 1);
    // Three fonts give two entries. "tres", found inside the form, replaces the first program, but
    // the entry stays in position 0. The order matters because the fallback in decodifica_pagina
    // takes the first non-empty table.
    ASSERT_EQ(fuentes.size(), 2u);
    EXPECT_EQ(fuentes[0].name, "AAAAAA+AllAndNone");
    EXPECT_EQ(std::string(fuentes[0].program.begin(), fuentes[0].program.end()), "tres");
    EXPECT_EQ(fuentes[1].name, "BBBBBB+Otra");
}

// ---- Layers of the glyph table ------------------------------------------------

class EntornoTemporal {
public:
    // The previous value comes back in the destructor, so each test sees its own folders and
    // leaves nothing to the next. The name is kept as a bare pointer and must outlive the object,
    // as literals do.
    EntornoTemporal(const char* nombre, const std::string& valor) : nombre_(nombre) {
        if (const char* v = std::getenv(nombre)) antes_ = v, habia_ = true;
        ::setenv(nombre, valor.c_str(), 1);
    }
    ~EntornoTemporal() {
        if (habia_) ::setenv(nombre_, antes_.c_str(), 1);
        else ::unsetenv(nombre_);
    }

private:
    const char* nombre_;
    std::string antes_;
    bool habia_ = false;
};

void escribe(const std::filesystem::path& p, const std::string& contenido) { std::ofstream(p) << contenido; }

TEST(CapasDeGlifos, IntegradasLuegoArchivoDelEntornoLuegoAprendidas) {
    TempFolder dir;
    EntornoTemporal datos("QUELMORA_DATA", dir.file("datos"));
    EntornoTemporal glifos("QUELMORA_GLIFOS", dir.file("glifos.json"));
    escribe(dir.file("glifos.json"), R"({"c69da1508a27507c": "X", "00000000000000aa": "k", "00000000000000bb": "Q"})");
    // The count is of rows new to the learned file, so the "bb" row is counted although the
    // environment's file also has it; it loses only when the layers are joined. Nothing in the
    // test creates the data folder, so the call has to.
    EXPECT_EQ(aprende_glifos({{"00000000000000bb", "W"}, {"00000000000000cc", "%"}}), 2u);
    TablaGlifos t = tabla_glifos();
    EXPECT_EQ(*t.busca("c69da1508a27507c"), " ");  // the built-in row wins
    EXPECT_EQ(*t.busca("00000000000000aa"), "k");
    EXPECT_EQ(*t.busca("00000000000000bb"), "Q");  // the environment's file before the learned one
    EXPECT_EQ(*t.busca("00000000000000cc"), "%");
    EXPECT_EQ(*t.busca("75700395e229ca8d"), "ú");
    EXPECT_EQ(t.busca("00000000000000dd"), nullptr);
}

TEST(CapasDeGlifos, AprenderNuncaReemplazaUnaFilaYFusiona) {
    TempFolder dir;
    EntornoTemporal datos("QUELMORA_DATA", dir.file("datos"));
    EXPECT_EQ(aprende_glifos({{"00000000000000aa", "a"}}), 1u);
    // Of the two rows only "ab" is new, hence 1; "aa" keeps the "a" learned first.
    EXPECT_EQ(aprende_glifos({{"00000000000000aa", "b"}, {"00000000000000ab", "c"}}), 1u);
    std::map<std::string, std::string> filas;
    ASSERT_TRUE(lee_archivo_glifos(archivo_aprendidos(), filas));
    EXPECT_EQ(filas, (std::map<std::string, std::string>{{"00000000000000aa", "a"}, {"00000000000000ab", "c"}}));
    EXPECT_EQ(archivo_aprendidos(), std::filesystem::path(dir.file("datos")) / "glifos_aprendidos.json");
}

TEST(CapasDeGlifos, ArchivoMaloSeInformaUnaVezYSeIgnora) {
    TempFolder dir;
    EntornoTemporal datos("QUELMORA_DATA", dir.file("datos"));
    EntornoTemporal glifos("QUELMORA_GLIFOS", dir.file("malo.json"));
    // One bad key spoils the whole file: the valid "aa" row is dropped with it, and both tables
    // stay at the size of the built-in one. The data folder is fresh, so no learned rows add to
    // that size.
    escribe(dir.file("malo.json"), R"({"00000000000000aa": "k", "ZZ": "q"})");
    ::testing::internal::CaptureStderr();
    TablaGlifos primera = tabla_glifos();
    TablaGlifos segunda = tabla_glifos();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(primera.busca("00000000000000aa"), nullptr);
    EXPECT_EQ(primera.size(), GLIFOS().size());
    EXPECT_EQ(segunda.size(), GLIFOS().size());
    EXPECT_THAT(err, ::testing::HasSubstr(dir.file("malo.json")));
    EXPECT_EQ(err.find(dir.file("malo.json")), err.rfind(dir.file("malo.json")));  // once
}

TEST(CapasDeGlifos, FilasMalFormadasSeRechazan) {
    TempFolder dir;
    std::map<std::string, std::string> filas;
    // Keys are exactly 16 lowercase hexadecimal digits, and a value is a string of one character,
    // counted in characters and not in bytes: "ñ" takes two bytes in UTF-8 and is accepted.
    const std::pair<const char*, bool> casos[] = {
        {R"({"00000000000000aa": "k"})", true},  {R"({"00000000000000AA": "k"})", false},
        {R"({"00000000000000a": "k"})", false},  {R"({"00000000000000aa": "kk"})", false},
        {R"({"00000000000000aa": 5})", false},   {R"(["00000000000000aa"])", false},
        {R"({"00000000000000aa": "ñ"})", true},  {"no es json", false},
    };
    for (const auto& [contenido, bueno] : casos) {
        escribe(dir.file("capa.json"), contenido);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(lee_archivo_glifos(dir.file("capa.json"), filas), bueno) << contenido;
        ::testing::internal::GetCapturedStderr();
    }
    // A missing file is not an error: the learned file does not exist until something has been
    // learned.
    EXPECT_TRUE(lee_archivo_glifos(dir.file("no_existe.json"), filas));
}

}  // namespace
}  // namespace quelmora::monex
