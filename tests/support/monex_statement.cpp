// Monex fixtures: text laid out first, then drawn with a composite font
// subset to exactly the characters used.
#include "support/monex_statement.h"

#include <array>
#include <cstdio>
#include <functional>

#include "core/decimal.h"
#include "core/unicode.h"
#include "parsers/monex_texto.h"
#include "pdf/builder/composite_font.h"
#include "pdf/cff.h"
#include "support/money_text.h"
#include "support/sample_ledger.h"

namespace quelmora::fixtures {
namespace {

// Lays the statement out as a list of positioned texts and gray bands before any PDF object
// exists, because the composite font can be built only once the characters in use are known. The
// cover fills page 0, then each account opens a page of its own and continues over more pages as
// its movements need. The writer then creates the pages, paints the bands, draws the texts in one
// of two font modes and reports the glyph hashes. The sample maker at the end fills the same
// structures from a fixed number sequence, so its totals agree with its rows.
constexpr double kTam = 7.5;
constexpr double kPaso = 11;       // between the lines of one movement
constexpr double kMovimiento = 36;  // between movements
constexpr double kInicio = 150;    // first movement line on a page
constexpr pdf::Rgb kGris{0.93, 0.93, 0.93};
// Right edges of the six amount columns.
constexpr std::array<double, 6> kColumnas{330, 377, 424, 471, 520, 570};

// One piece of text waiting to be drawn. `x` is the left edge, or the right edge when `derecha` is
// set, and `pagina` later indexes the vector of PDF pages.
struct Trazo {
    int pagina;
    double x, top;
    std::string texto;
    bool derecha = false;
};

struct Franja {
    int pagina;
    double top, bottom;
};

// Collects the layout. Texts go to the current page, which starts at 0 so the cover needs no
// nueva_pagina(); the page number only grows, so a page must be finished before the next one is
// opened.
class Lienzo {
public:
    void texto(double x, double top, std::string t) { trazos.push_back({pagina, x, top, std::move(t)}); }
    void derecha(double x, double top, std::string t) { trazos.push_back({pagina, x, top, std::move(t), true}); }
    void nueva_pagina() { ++pagina; }

    int pagina = 0;
    std::vector<Trazo> trazos;
    std::vector<Franja> franjas;
};

void encabezado_de_hoja(Lienzo& l, const MonexEstado& e, int hoja) {
    l.texto(40, 30, "Estado de Cuenta Monex");
    l.texto(40, 42, "CONTRATO: " + e.contrato + " Hoja " + std::to_string(hoja));
}

// Each account block takes 60 points (16 before the heading, 44 after it), so headings fall at
// 146, 206 and so on. There is no page break here: more accounts simply run further down the
// cover.
void portada(Lienzo& l, const MonexEstado& e) {
    l.texto(40, 30, "ESTADO DE CUENTA");
    l.texto(40, 42, "Banco Monex, S.A., Institución de Banca Múltiple");
    l.texto(40, 66, e.titular);
    l.texto(40, 78, "CONTRATO: " + e.contrato);
    if (!e.cliente.empty()) l.texto(300, 78, "CLIENTE No. " + e.cliente);
    l.texto(40, 90, "RFC TITULAR: " + e.rfc);
    l.texto(300, 90, "OFICINA: " + e.oficina);
    l.texto(40, 102, "PERIODO: " + e.periodo);
    if (!e.texto_extra.empty()) l.texto(40, 114, e.texto_extra);
    l.texto(300, 102, "CTA. CLABE: " + e.clabe);
    double y = 130;
    l.texto(40, y, "Resumen de su cuenta");
    for (const MonexCuenta& c : e.cuentas) {
        y += 16;
        l.texto(40, y, c.divisa + " al " + c.corte);
        l.texto(60, y + 11, "Saldo inicial");
        l.derecha(330, y + 11, c.saldo_inicial);
        l.texto(60, y + 22, "+ Total abonos:");
        l.derecha(330, y + 22, c.total_abonos);
        l.texto(60, y + 33, "- Total cargos:");
        l.derecha(330, y + 33, c.total_cargos);
        y += 44;
    }
}

void encabezado_de_columnas(Lienzo& l, double y) {
    l.texto(40, y, "Fechas");
    l.texto(360, y, "Movimiento Saldo Saldo Saldo");
    l.texto(40, y + 9, "Liquidación Concepto Referencia Abonos Cargos Garantía");
}

void fila(Lienzo& l, double y, const MonexMovimiento& m) {
    l.texto(40, y, m.fecha);
    l.texto(100, y, m.concepto);
    if (!m.referencia.empty()) l.texto(215, y, m.referencia);
    // The order must match kColumnas: abono ends at 330, cargo at 377, two columns are fixed at
    // zero, and the balance is printed twice, at 520 and 570.
    const std::array<std::string, 6> importes{m.abono, m.cargo, "0.00", "0.00", m.saldo, m.saldo};
    for (std::size_t i = 0; i < importes.size(); ++i) l.derecha(kColumnas[i], y, importes[i]);
}

// `hoja` is the printed sheet number, kept by the caller across accounts. The cover counts as
// sheet 1, so the first account page prints "Hoja 2".
void movimientos(Lienzo& l, const MonexEstado& e, int& hoja) {
    for (const MonexCuenta& c : e.cuentas) {
        l.nueva_pagina();
        encabezado_de_hoja(l, e, ++hoja);
        // Each currency's section repeats its totals under its heading.
        l.texto(40, 58, c.divisa + " al " + c.corte);
        l.texto(60, 69, "+ Total abonos:");
        l.derecha(330, 69, c.total_abonos);
        l.texto(60, 80, "- Total cargos:");
        l.derecha(330, 80, c.total_cargos);
        l.texto(40, 94, "Movimientos");
        encabezado_de_columnas(l, 106);
        l.texto(40, 130, "Saldo inicial:");
        l.derecha(kColumnas[3], 130, "0.00");
        l.derecha(kColumnas[4], 130, c.saldo_inicial);
        l.derecha(kColumnas[5], 130, c.saldo_inicial);
        double y = kInicio;
        int en_pagina = 0;
        for (std::size_t i = 0; i < c.movimientos.size(); ++i) {
            // Tested before a movement is drawn, so a page that fills exactly with the last one is
            // not followed by an empty page: 24 movements at 12 per page take two pages.
            // Continuation pages omit the currency heading and start their rows higher, at 96.
            if (en_pagina == e.movimientos_por_pagina) {
                l.nueva_pagina();
                encabezado_de_hoja(l, e, ++hoja);
                encabezado_de_columnas(l, 66);
                y = 96;
                en_pagina = 0;
            }
            const MonexMovimiento& m = c.movimientos[i];
            double arriba = y;
            for (const auto& t : m.arriba) l.texto(100, y, t), y += kPaso;
            const double y_fila = y;
            fila(l, y, m);
            y += kPaso;
            for (const auto& t : m.abajo) l.texto(100, y, t), y += kPaso;
            // `i` counts through the whole account, so the alternation carries on across page
            // breaks. `y` is already one step past the last line here, so the band has to be
            // recorded before `y` moves to the next movement.
            if (e.franjas && i % 2 == 1) l.franjas.push_back({l.pagina, arriba - 2.5, y - 2});
            (void)y_fila;
            // A movement takes at least kMovimiento, more when its lines need it. One line above
            // and one below, starting at 150, leave y at 183; 33 + 6 beats 36, so the next starts
            // at 189. A bare row starting at 150 is followed at 186.
            y = arriba + std::max(kMovimiento, y - arriba + 6);
            ++en_pagina;
        }
        l.texto(40, y + 4, "Saldo Final:");
        l.derecha(kColumnas[3], y + 4, "0.00");
        l.derecha(kColumnas[4], y + 4, c.saldo_final);
        l.derecha(kColumnas[5], y + 4, c.saldo_final);
    }
}

}  // namespace

std::map<std::string, std::string> write_monex_statement(const MonexEstado& e, const std::string& path) {
    Lienzo l;
    portada(l, e);
    int hoja = 1;
    movimientos(l, e, hoja);

    std::u32string repertorio;
    // Covers every text of every page, since a single font serves the whole document.
    for (const Trazo& t : l.trazos) repertorio += unicode::decode(t.texto);
    repertorio += U' ';
    pdf::PdfBuilder b;
    std::vector<pdf::PageBuilder*> paginas;
    // The page count is the last page index plus one, which keeps each recorded `pagina` within
    // the vector. The pointers are held while further pages are added.
    for (int p = 0; p <= l.pagina; ++p) paginas.push_back(&b.page());
    // Bands go in before the texts, because later PDF content paints over earlier content.
    for (const Franja& f : l.franjas) paginas[f.pagina]->rect(36, f.top, 576, f.bottom, kGris);
    if (e.helvetica) {
        const pdf::TextStyle estilo{"Helvetica", kTam};
        for (const Trazo& t : l.trazos) {
            if (t.derecha) paginas[t.pagina]->text_right(t.x, t.top, t.texto, estilo);
            else paginas[t.pagina]->text(t.x, t.top, t.texto, estilo);
        }
        b.save(path);
        // No composite font was built, so there are no glyph hashes to give.
        return {};
    }
    pdf::CompositeFont fuente(b, e.tipografia, repertorio, e.orden, e.fuente, !e.texto_ordinario);
    for (const Trazo& t : l.trazos) {
        if (t.derecha) fuente.text_right(*paginas[t.pagina], t.x, t.top, t.texto, kTam);
        else fuente.text(*paginas[t.pagina], t.x, t.top, t.texto, kTam);
    }
    b.save(path);

    std::map<std::string, std::string> filas;
    auto cs = pdf::cff::charstrings(fuente.program());
    // Keys come from the charstrings of the font program made for this document. Characters with
    // identical charstrings share a key, and the one visited last stays.
    for (const auto& [g, c] : fuente.characters()) filas[monex::hash_glifo(cs[g])] = unicode::encode(c);
    return filas;
}

MonexEstado monex_de_muestra(const std::string& tipografia, unsigned orden, int cuantos,
                             const std::vector<std::string>& divisas) {
    struct Concepto {
        const char* texto;
        bool abono;
        std::vector<std::string> arriba, abajo;
    };
    static const std::array<Concepto, 6> conceptos{{
        {"SPEI RECIBIDO", true, {"TRANSFERENCIA DE CLIENTE"}, {"DISTRIBUIDORA DEL PACIFICO SA", "Factura A-2231"}},
        {"PAGO A PROVEEDOR", false, {}, {"ACEROS Y PERFILES DEL NORTE"}},
        {"COMPRA DE DIVISAS", false, {"Operación cambiaria"}, {"Tipo de cambio 17.2530"}},
        {"DEPOSITO EN EFECTIVO", true, {}, {"Sucursal Polanco"}},
        {"COMISION POR SERVICIO", false, {}, {}},
        {"INTERESES GANADOS", true, {"Rendimiento del mes"}, {}},
    }};
    MonexEstado e;
    e.tipografia = tipografia;
    e.orden = orden;
    // The seed depends on `orden` and runs on from one currency to the next, so accounts of one
    // statement get different movements while the same arguments repeat the same statement.
    unsigned semilla = 20260601 + orden;
    for (const std::string& divisa : divisas) {
        MonexCuenta c;
        c.divisa = divisa;
        // Counted in cents: with orden 21 the seed is 20260622, its remainder 2260622, and the
        // first account opens at 272,606.22.
        Decimal inicial(25000000 + long(semilla % 9000000), 2);
        c.saldo_inicial = con_comas(inicial);
        Libro libro(inicial);
        for (int i = 0; i < cuantos; ++i) {
            semilla = siguiente(semilla);
            const Concepto& k = conceptos[(semilla >> 8) % conceptos.size()];
            MonexMovimiento m;
            char fecha[24];
            // Spreads the movements in date order over days 1 to 29, so the settlement day after
            // it stays within June. With 24 movements the second falls on day 2 and the last on
            // day 28.
            int dia = 1 + i * 29 / std::max(1, cuantos);
            if ((semilla >> 5) % 3 == 0)
                std::snprintf(fecha, sizeof fecha, "%02d/jun(%02d/jun)", dia, std::min(30, dia + 1));
            else
                std::snprintf(fecha, sizeof fecha, "%02d/jun", dia);
            m.fecha = fecha;
            m.concepto = k.texto;
            if ((semilla >> 3) % 4 != 0) m.referencia = std::to_string(100000 + (semilla >> 6) % 900000);
            // From 10.00 to 40,009.99. The choices in this loop use different shifts of one seed,
            // so changing a shift changes the sample.
            Decimal importe(1000 + long((semilla >> 4) % 4000000), 2);
            // The side not used keeps its default "0.00", which the row prints. The balance must
            // be read after this step.
            if (k.abono) m.abono = libro.abona(importe);
            else m.cargo = libro.carga(importe);
            m.saldo = con_comas(libro.saldo());
            m.arriba = k.arriba;
            m.abajo = k.abajo;
            c.movimientos.push_back(std::move(m));
        }
        c.saldo_final = con_comas(libro.saldo());
        c.total_abonos = con_comas(libro.abonos());
        c.total_cargos = con_comas(libro.cargos());
        e.cuentas.push_back(std::move(c));
    }
    return e;
}

}  // namespace quelmora::fixtures
