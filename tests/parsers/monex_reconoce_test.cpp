// Reading Monex statements whose glyphs are in no table: recognition by
// outline, settling near-identical shapes by their company, and learning
// only from statements that balance.
#include "parsers/monex_reconoce.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/unicode.h"
#include "parsers/monex.h"
#include "parsers/monex_texto.h"
#include "pdf/temp_folder.h"
#include "pipeline/serialize.h"
#include "validation/validate.h"
#include <sstream>
#include "support/monex_statement.h"
#include "support/typefaces.h"

namespace quelmora::monex {
namespace {

using fixtures::MonexEstado;
using quelmora::testing::TempFolder;
using quelmora::testing::typeface;

class SinTablas {
public:
    explicit SinTablas(const std::string& datos) {
        guarda("QUELMORA_DATA", datos);
        guarda("QUELMORA_GLIFOS", "");
    }
    ~SinTablas() {
        for (const auto& [n, v] : antes_)
            if (v) ::setenv(n.c_str(), v->c_str(), 1);
            else ::unsetenv(n.c_str());
    }

private:
    void guarda(const std::string& n, const std::string& v) {
        const char* a = std::getenv(n.c_str());
        antes_.emplace_back(n, a ? std::optional<std::string>(a) : std::nullopt);
        if (v.empty()) ::unsetenv(n.c_str());
        else ::setenv(n.c_str(), v.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> antes_;
};

// What the statement says when every glyph is known.
Statement con_tabla(const MonexEstado& e, TempFolder& dir, const std::string& nombre) {
    auto filas = fixtures::write_monex_statement(e, dir.file(nombre));
    std::ofstream(dir.file(nombre + ".json")) << nlohmann::json(filas).dump();
    ::setenv("QUELMORA_GLIFOS", dir.file(nombre + ".json").c_str(), 1);
    Statement st = MonexParser().parse(dir.file(nombre));
    ::unsetenv("QUELMORA_GLIFOS");
    return st;
}

std::map<std::string, std::string> aprendidas() {
    std::map<std::string, std::string> filas;
    lee_archivo_glifos(archivo_aprendidos(), filas);
    return filas;
}

class PorContorno : public ::testing::TestWithParam<const char*> {};

TEST_P(PorContorno, UnEstadoEnUnaTipografiaDesconocidaSeLeeExactoYSeAprende) {
    TempFolder dir;
    SinTablas sin(dir.file("datos"));
    MonexEstado e = fixtures::monex_de_muestra(typeface(GetParam()), 31, 30, {"Peso Mexicano", "Dólar Americano"});
    Statement esperado = con_tabla(e, dir, "esperado.pdf");
    ASSERT_TRUE(std::filesystem::copy_file(dir.file("esperado.pdf"), dir.file("nuevo.pdf")));
    ASSERT_TRUE(aprendidas().empty());

    Statement st = MonexParser().parse(dir.file("nuevo.pdf"));
    st.archivo_origen = esperado.archivo_origen;
    EXPECT_EQ(st, esperado);
    {
        ProcessedFile a, b;
        a.statement = st;
        b.statement = esperado;
        std::string ja = to_json(a).dump(1), jb = to_json(b).dump(1);
        std::istringstream la(ja), lb(jb);
        std::string x, y;
        while (std::getline(la, x) && std::getline(lb, y))
            if (x != y) ADD_FAILURE() << x << " vs " << y;
    }
    ASSERT_EQ(st.cuentas.size(), esperado.cuentas.size());
    for (std::size_t i = 0; i < st.cuentas.size(); ++i) {
        ASSERT_EQ(st.cuentas[i].movimientos.size(), esperado.cuentas[i].movimientos.size());
        for (std::size_t j = 0; j < st.cuentas[i].movimientos.size(); ++j)
            EXPECT_EQ(st.cuentas[i].movimientos[j].descripcion, esperado.cuentas[i].movimientos[j].descripcion);
    }
    EXPECT_EQ(st.titular, esperado.titular);
    EXPECT_EQ(st.sucursal, esperado.sucursal);
    EXPECT_EQ(st.rfc, esperado.rfc);
    EXPECT_EQ(st.no_cliente, esperado.no_cliente);
    EXPECT_EQ(st.periodo_fin, esperado.periodo_fin);
    for (std::size_t i = 0; i < st.cuentas.size(); ++i) {
        EXPECT_EQ(st.cuentas[i].nombre_producto, esperado.cuentas[i].nombre_producto);
        EXPECT_EQ(st.cuentas[i].clabe, esperado.cuentas[i].clabe);
        for (std::size_t j = 0; j < st.cuentas[i].movimientos.size(); ++j)
            EXPECT_EQ(st.cuentas[i].movimientos[j].referencia, esperado.cuentas[i].movimientos[j].referencia);
    }
    EXPECT_EQ(validate(st).score, 100);
    auto filas = aprendidas();
    EXPECT_GT(filas.size(), 50u);

    // Another statement in the same typeface, its glyphs in another order:
    // every glyph it uses is now known by its hash.
    MonexEstado otro = fixtures::monex_de_muestra(typeface(GetParam()), 32, 12);
    fixtures::write_monex_statement(otro, dir.file("otro.pdf"));
    pdf::Document doc = pdf::Document::open(dir.file("otro.pdf"));
    std::vector<PaginaMonex> paginas;
    for (int n = 1; n <= doc.page_count(); ++n)
        paginas.push_back({doc.page(n), _cff_de_fuentes(doc, n), true});
    EXPECT_TRUE(decodifica_documento(paginas, tabla_glifos()).empty());
    for (const auto& p : paginas)
        for (const auto& c : p.page.chars) EXPECT_NE(c.text, "?");
    EXPECT_EQ(validate(MonexParser().parse(dir.file("otro.pdf"))).score, 100);
}

INSTANTIATE_TEST_SUITE_P(Tipografias, PorContorno, ::testing::Values("heros", "pagella"),
                         [](const auto& info) { return std::string(info.param); });

TEST(Aprendizaje, UnEstadoQueNoCuadraNoEnsenaNada) {
    TempFolder dir;
    SinTablas sin(dir.file("datos"));
    MonexEstado e = fixtures::monex_de_muestra(typeface("heros"), 33, 10);
    e.cuentas[0].total_abonos = "1.00";  // the bank's total disagrees
    fixtures::write_monex_statement(e, dir.file("roto.pdf"));
    Statement st = MonexParser().parse(dir.file("roto.pdf"));
    ASSERT_EQ(st.cuentas.size(), 1u);
    EXPECT_LT(validate(st).score, 100);
    EXPECT_FALSE(std::filesystem::exists(archivo_aprendidos()));
}

TEST(Reconoce, UnGlifoVacioEsUnBlancoYLosCaracteresSeDibujan) {
    EXPECT_EQ(reconoce(Dibujo{}).caracter, " ");
    auto dibujos = dibuja_caracteres("no es una fuente", U"A");
    EXPECT_TRUE(dibujos.empty());
}

// A dot or an accent is drawn apart from the body of its letter: the rows
// of ink show a gap, and the top piece of an acute leans far where a dot
// stands upright (also in slanted faces), which tells "i" from "í" and "l"
// from "í" however near their outlines are.
TEST(Reconoce, LasMarcasSeparadasSeMidenAparte) {
    struct Caso {
        char32_t caracter;
        bool partido;
        bool aguda;
    };
    const Caso casos[] = {{U'i', true, false}, {U'j', true, false}, {U':', true, false}, {U';', true, false},
                          {U'í', true, true},  {U'é', true, true},  {U'ó', true, true},  {U'Ó', true, true},
                          {U'l', false, false}, {U'f', false, false}, {U'1', false, false}, {U'%', false, false},
                          {U'"', false, false}, {U'5', false, false}};
    for (const auto& [familia, estilo] : {std::pair{"heros", "regular"}, std::pair{"heros", "italic"},
                                          std::pair{"pagella", "italic"}, std::pair{"adventor", "bold"},
                                          std::pair{"termes", "bold"}}) {
        std::ifstream in(typeface(familia, estilo), std::ios::binary);
        const std::string programa((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::u32string caracteres;
        for (const Caso& c : casos) caracteres += c.caracter;
        const auto dibujos = dibuja_caracteres(programa, caracteres);
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(familia) + " " + estilo + " " + unicode::encode(c.caracter));
            ASSERT_TRUE(dibujos.count(c.caracter));
            const Dibujo& d = dibujos.at(c.caracter);
            EXPECT_EQ(d.bandas >= 2, c.partido);
            if (c.partido) {
                EXPECT_EQ(d.inclinacion >= 0.4, c.aguda) << d.inclinacion;
            }
        }
    }
}

// Near-identical shapes are settled by the company they keep: the same
// vertical stroke reads "1" among digits, "I" among capitals, "l" among
// small letters.
TEST(Reconoce, LaCompaniaDecideEntreFormasCasiIguales) {
    TempFolder dir;
    SinTablas sin(dir.file("datos"));
    MonexEstado e = fixtures::monex_de_muestra(typeface("heros"), 34, 8);
    e.titular = "ILUMINACION INDUSTRIAL DEL ISTMO SA";
    e.texto_extra = "Folio 1111 11 111 lleve allí";
    auto filas = fixtures::write_monex_statement(e, dir.file("c.pdf"));
    pdf::Document doc = pdf::Document::open(dir.file("c.pdf"));
    std::vector<PaginaMonex> paginas;
    for (int n = 1; n <= doc.page_count(); ++n) paginas.push_back({doc.page(n), _cff_de_fuentes(doc, n), true});
    auto reconocidos = decodifica_documento(paginas, TablaGlifos{});
    for (const auto& [h, c] : reconocidos) EXPECT_EQ(c, filas.at(h)) << "hash " << h;
    std::string texto;
    for (const auto& c : paginas[0].page.chars) texto += c.text;
    EXPECT_NE(texto.find("ILUMINACION INDUSTRIAL DEL ISTMO SA"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Folio 1111 11 111 lleve allí"), std::string::npos) << texto;
}

// A face drawn unlike the references may leave glyphs unknown, but no glyph
// may be read as another character, which would corrupt the statement
// silently where a "?" fails visibly. Geometric sans faces draw "T" as
// narrow as an "I" with a bar (read "I" once, as the "I" itself stayed
// unknown); in Century Schoolbook faces the "J" of a name in capitals fits
// nothing well and, once "4" and "d" were taken, was read "á"; condensed
// and bold sans faces draw "I" and "l" as one stroke (read swapped). The
// "5" of geometric bold faces is nearer to "6" than their own "6" (read
// swapped); in slanted faces "l" and "i" are near "í" ("l" read "í", "í"
// read "f", "i" read "í").
struct SinErrores {
    const char* tipografia;
    const char* estilo;
    unsigned orden;
    int movimientos;
    const char* titular;  // empty: the sample's own
    const char* texto_extra;
    const char* cliente;
};

constexpr const char* kSignos =
    "Consulte: www.monex.com.mx | Atención 24/7 #1 & K-Q; \"aviso\" 'x' 5% * 2 + 3 @ k_w";

class EnTipografiaLejana : public ::testing::TestWithParam<SinErrores> {};

TEST_P(EnTipografiaLejana, NingunGlifoSeLeeComoOtroCaracter) {
    const SinErrores& p = GetParam();
    TempFolder dir;
    SinTablas sin(dir.file("datos"));
    MonexEstado e = fixtures::monex_de_muestra(typeface(p.tipografia, p.estilo), p.orden, p.movimientos,
                                               {"Peso Mexicano", "Dólar Americano"});
    if (*p.titular) e.titular = p.titular;
    e.texto_extra = p.texto_extra;
    e.cliente = p.cliente;
    auto filas = fixtures::write_monex_statement(e, dir.file("g.pdf"));
    pdf::Document doc = pdf::Document::open(dir.file("g.pdf"));
    std::vector<PaginaMonex> paginas;
    for (int n = 1; n <= doc.page_count(); ++n) paginas.push_back({doc.page(n), _cff_de_fuentes(doc, n), true});
    auto reconocidos = decodifica_documento(paginas, TablaGlifos{});
    EXPECT_GT(reconocidos.size(), filas.size() / 2);
    for (const auto& [h, c] : reconocidos) EXPECT_EQ(c, filas.at(h)) << "hash " << h;
}

INSTANTIATE_TEST_SUITE_P(
    Estados, EnTipografiaLejana,
    ::testing::Values(
        SinErrores{"adventor", "regular", 11, 40, "QUIMICA WALKER Y ASOCIADOS SA DE CV", kSignos, ""},
        SinErrores{"adventor", "regular", 35, 20, "TRANSPORTES TITAN DEL ISTMO SA", "Tel. 55 1234 5678 Ext. 17", ""},
        SinErrores{"adventor", "regular", 36, 12, "IMPORTADORA TOLUCA SA DE CV", "", ""},
        SinErrores{"schola", "regular", 5, 24, "", "", "7654321"},
        SinErrores{"heroscn", "regular", 11, 40, "QUIMICA WALKER Y ASOCIADOS SA DE CV", kSignos, ""},
        SinErrores{"heros", "bold", 11, 40, "QUIMICA WALKER Y ASOCIADOS SA DE CV", kSignos, ""},
        SinErrores{"adventor", "bold", 11, 40, "QUIMICA WALKER Y ASOCIADOS SA DE CV", kSignos, ""},
        SinErrores{"adventor", "bold", 5, 24, "", "", "7654321"},
        SinErrores{"heros", "italic", 11, 40, "QUIMICA WALKER Y ASOCIADOS SA DE CV", kSignos, ""},
        SinErrores{"heros", "italic", 5, 24, "", "", "7654321"},
        SinErrores{"pagella", "italic", 11, 40, "QUIMICA WALKER Y ASOCIADOS SA DE CV", kSignos, ""},
        SinErrores{"pagella", "italic", 5, 24, "", "", "7654321"}),
    [](const auto& info) {
        return std::string(info.param.tipografia) + info.param.estilo + std::to_string(info.param.orden);
    });

}  // namespace
}  // namespace quelmora::monex
