// Measures the outline recognition of Monex glyphs per typeface: a sample
// statement is drawn in each typeface given, its glyphs are recognised with
// an empty glyph table, and every distinct glyph used is counted as right,
// wrong or left as "?". A second count takes the full character set in
// isolation (no company to settle near-identical shapes).
//   monex_medida FILE.otf [FILE.otf ...]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "core/unicode.h"
#include "parsers/monex_reconoce.h"
#include "parsers/monex_texto.h"
#include "pdf/builder/composite_font.h"
#include "pdf/cff.h"
#include "pdf/document.h"
#include "support/monex_statement.h"

namespace {

using namespace quelmora;

// The three counters add up to the glyphs judged. errores gathers the failures as text, " ?X" for
// one left open and " X->Y" for X read as Y.
struct Cuenta {
    int bien = 0, mal = 0, nada = 0;
    std::string errores;
};

// Draws a statement, reads its glyphs back and compares them with what the writer says it drew.
// MEDIDA_SEMILLA varies the sample: unset, the generator gets 11 and 40; set, it gets the
// variable's integer and 24.
Cuenta mide_estado(const std::string& otf, const std::string& pdf_path) {
    const char* semilla = std::getenv("MEDIDA_SEMILLA");
    auto e = fixtures::monex_de_muestra(otf, semilla ? unsigned(std::atoi(semilla)) : 11, semilla ? 24 : 40,
                                        {"Peso Mexicano", "Dólar Americano"});
    if (!semilla) {
        e.titular = "QUIMICA WALKER Y ASOCIADOS SA DE CV";
        // The extra line brings in signs such as |, #, & and quotes, so the fixed sample measures
        // them as well as letters and digits.
        e.texto_extra = "Consulte: www.monex.com.mx | Atención 24/7 #1 & K-Q; \"aviso\" 'x' 5% * 2 + 3 @ k_w";
    } else {
        e.cliente = "7654321";
    }
    auto verdad = fixtures::write_monex_statement(e, pdf_path);
    pdf::Document doc = pdf::Document::open(pdf_path);
    std::vector<monex::PaginaMonex> paginas;
    std::set<std::string> usados;
    for (int n = 1; n <= doc.page_count(); ++n) {
        monex::PaginaMonex p{doc.page(n), monex::_cff_de_fuentes(doc, n), true};
        for (const auto& c : p.page.chars) {
            long g = monex::glifo_de(c.text);
            // A negative number means that the text stands for no glyph, so the character is not
            // counted.
            if (g < 0) continue;
            // The view borrows the font program held by p, so p may be moved into paginas only
            // after this loop. Glyph numbers are looked up in the page's first font.
            auto cs = pdf::cff::charstrings(std::string_view(reinterpret_cast<const char*>(p.fuentes[0].program.data()),
                                                             p.fuentes[0].program.size()));
            // Collecting hashes in a set counts a glyph once however often it is drawn. The same
            // hash is the key of both the recognised and the true characters, which lets them be
            // compared.
            usados.insert(monex::hash_glifo(cs[static_cast<std::size_t>(g)]));
        }
        paginas.push_back(std::move(p));
    }
    // Recognition takes the whole document at once, so every page is gathered first.
    auto reconocidos = monex::decodifica_documento(paginas, monex::TablaGlifos{});
    Cuenta cuenta;
    for (const std::string& h : usados) {
        auto it = reconocidos.find(h);
        if (it == reconocidos.end()) {
            ++cuenta.nada;
            cuenta.errores += " ?" + verdad[h];
        } else if (it->second == verdad[h]) {
            ++cuenta.bien;
        } else {
            ++cuenta.mal;
            cuenta.errores += " " + verdad[h] + "->" + it->second;
        }
    }
    return cuenta;
}

// Measures each reference character by its shape alone, with no text around it.
Cuenta mide_aislados(const std::string& otf) {
    pdf::PdfBuilder b;
    std::u32string todos(monex::caracteres_de_referencia());
    Cuenta cuenta;
    std::u32string presentes;
    for (char32_t c : todos) {
        try {
            pdf::PdfBuilder prueba;
            // Building a font for one character tests whether the typeface can supply it: an
            // exception drops that character only, instead of failing the font built from all of
            // them. The separate builder keeps these trials out of b.
            pdf::CompositeFont f(prueba, otf, std::u32string(1, c), 1);
            presentes.push_back(c);
        } catch (const std::exception&) {
        }
    }
    pdf::CompositeFont f(b, otf, presentes, 3);
    std::vector<std::uint32_t> gids;
    for (const auto& [g, c] : f.characters()) gids.push_back(g);
    // All glyphs are drawn in one call and then looked up by glyph number in the loop below.
    auto dibujos = monex::dibuja_glifos(f.program(), gids);
    for (const auto& [g, c] : f.characters()) {
        auto r = monex::reconoce(dibujos.at(g));
        std::string verdad = unicode::encode(c);
        if (r.caracter.empty()) {
            ++cuenta.nada;
            // Both closest candidates are shown for an undecided glyph: an O that was torn between
            // 0 and O appears as " ?O(0/O)".
            cuenta.errores += " ?" + verdad + "(" + r.mejor + "/" + r.segundo + ")";
        } else if (r.caracter == verdad) {
            ++cuenta.bien;
        } else {
            ++cuenta.mal;
            cuenta.errores += " " + verdad + "->" + r.caracter;
        }
    }
    return cuenta;
}

}  // namespace

int main(int argc, char** argv) {
    auto dir = std::filesystem::temp_directory_path() / "quelmora-monex-medida";
    std::filesystem::create_directories(dir);
    std::printf("| Tipografía | estado: bien / mal / ? | aislados: bien / mal / ? |\n|---|---|---|\n");
    std::string detalle;
    for (int i = 1; i < argc; ++i) {
        std::string otf = argv[i];
        std::string nombre = std::filesystem::path(otf).stem().string();
        // The PDF takes the typeface's file name without folder or extension: fonts/Abc.otf gives
        // Abc.pdf.
        Cuenta e = mide_estado(otf, (dir / (nombre + ".pdf")).string());
        Cuenta a = mide_aislados(otf);
        std::printf("| %s | %d / %d / %d | %d / %d / %d |\n", nombre.c_str(), e.bien, e.mal, e.nada, a.bien, a.mal,
                    a.nada);
        // Kept back until the loop ends, so that the failures do not break up the rows of the
        // table.
        detalle += nombre + ": estado[" + e.errores + " ] aislados[" + a.errores + " ]\n";
    }
    std::cout << "\n" << detalle;
    std::filesystem::remove_all(dir);
    return 0;
}
