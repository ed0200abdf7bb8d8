// BBVA México credit card statements: front-page summary, movement table with
// its credit boundary, and the front-page charges the table leaves out.
#include <algorithm>
#include <optional>
#include <set>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "parsers/bbva.h"

namespace quelmora {
namespace {

// ---- Constants and patterns -------------------------------------------------

// A summary amount: sign, "$" and blanks may stand before the digits; the sign never counts.
#define TDC_AMT R"([+-]?\s*\$?\s*([0-9,]+\.[0-9]{2}))"
// Three groups in the order day, month, two-digit year. A pattern with two dates numbers them 1 to
// 3 and 4 to 6, and fecha_corta takes the first group number of the date wanted.
#define TDC_DATE R"(([0-9]{2})/([0-9]{2})/([0-9]{2}))"

const Regex kPeriodo(R"(Del\s*)" TDC_DATE R"(\s*al\s*)" TDC_DATE);
const Regex kFechaCorte(R"(Fecha de Corte\s*)" TDC_DATE);
// The captured group includes the blanks between the blocks of four digits, so parse_tarjeta
// strips them before storing the number.
const Regex kNoTarjeta(R"(No\. de Tarjeta\s*((?:[0-9]{4}\s*){3,4}))");
const Regex kTarjetaTitular(R"(Tarjeta Titular\s*((?:[0-9]{4}\s*){3,4}))");
const Regex kSaldoInicial(R"(Saldo Inicial del Periodo\s*)" TDC_AMT);
const Regex kSaldoCorte(R"(Saldo al Corte\s*)" TDC_AMT);
const Regex kPagos(R"(Pagos:\s*)" TDC_AMT);
const Regex kOtrosAbonos(R"(Otros Abonos\s*)" TDC_AMT);

// One charge line of the front-page summary. An etiqueta marks a charge that parse_tarjeta adds as
// a movement when the table lacks its amount; without one the amount counts only toward the total.
struct Concepto {
    std::optional<std::string_view> etiqueta;
    Regex patron;
};

// The "+" required after the label keeps plain "Compras" from matching "Compras Diferidas", and
// the lookbehinds keep it from matching after "Otros " or inside a longer word. The array order is
// also the order in which missing charges are appended.
const Concepto kConceptos[] = {
    {std::nullopt, Regex(R"((?<!Otros )(?<![\p{L}\p{N}_])Compras\s*\+)" TDC_AMT)},
    {std::nullopt, Regex(R"(Compras Diferidas\s*\+)" TDC_AMT)},
    {std::nullopt, Regex(R"(Otros Cargos\s*\+)" TDC_AMT)},
    {std::nullopt, Regex(R"(Disposiciones en efectivo\s*\+)" TDC_AMT)},
    {"COMISIONES COBRADAS", Regex(R"(Comisiones Cobradas\s*\+)" TDC_AMT)},
    {"INTERESES ORDINARIOS", Regex(R"(Intereses Ordinarios \(sin IVA\)\s*)" TDC_AMT)},
    {"INTERESES MORATORIOS", Regex(R"(Intereses Moratorios \(sin IVA\)\s*\+)" TDC_AMT)},
    {"IVA DE INTERESES Y COMISIONES", Regex(R"((?:I\.V\.A\.|Impuesto al Valor Agregado)\s*\+)" TDC_AMT)},
};

constexpr std::string_view kSaltar[] = {"FECHA",        "CONCEPTO",    "AUTORIZACION", "Iva :",
                                        "Tasa Anual",   "BBVA MEXICO", "Av. Paseo",    "LINEA BBVA",
                                        "Estado de Cuenta", "PAGINA",  "ESTIMADO",     "PARTE DE LA REPUBLICA"};

const Regex kFechaMov(TDC_DATE);
// A minus may stand before or after "$", or at the end. Two decimals are required, so a bare
// integer in a row goes to the description.
const Regex kImporte(R"(-?\$?-?(?:[0-9]{1,3}(?:,[0-9]{3})*|[0-9]+)\.[0-9]{2}-?)");
const Regex kReferencia(R"(\*{4,}([0-9]+))");
// The lookahead refuses a longer number or word: "3 DE 12" matches, "3 DE 120" does not.
const Regex kMensualidad(R"([0-9]{1,2}\s+[Dd][Ee]\s+[0-9]{1,2}(?![\p{L}\p{N}]))");

// ---- Helpers ------------------------------------------------------------------

Decimal magnitud(const std::string& digits) {
    std::string s;
    for (char c : digits)
        if (c != ',') s.push_back(c);
    return Decimal::from_string(s);
}

// For "05/03/24" and g = 1 this asks for day 5, month 3, year 2000 + 24 = 2024. The result may be
// empty, so callers test it or store it as an optional.
std::optional<Date> fecha_corta(const Match& m, int g) {
    return make_date(2000 + std::stoi(m.str(g + 2)), std::stoi(m.str(g + 1)), std::stoi(m.str(g)));
}

std::optional<Date> fecha_palabra(const std::string& w) {
    auto m = kFechaMov.match_full(w);
    if (!m) return std::nullopt;
    return fecha_corta(*m, 1);
}

// "-$1,234.50" -> -1234.50: "$", commas and blanks removed, a trailing minus leads.
Decimal importe_mov(const std::string& w) {
    std::string s;
    for (char c : w)
        if (c != '$' && c != ',' && c != ' ') s.push_back(c);
    bool neg = false;
    // "$" is already gone, so signs on either side of it now touch the digits. Several signs count
    // as one: "-$-5.00" and "-5.00-" both give -5.00.
    while (!s.empty() && (s.front() == '-' || s.back() == '-')) {
        if (s.front() == '-') s.erase(0, 1);
        else s.pop_back();
        neg = true;
    }
    Decimal d = Decimal::from_string(s);
    return neg ? -d : d;
}

// ---- Movement table -------------------------------------------------------------

std::optional<double> credit_boundary(const pdf::Line& l) {
    // Takes the point halfway between the centres of the two header words: centres 400 and 500
    // give 450. If either word is not found there is no boundary, and movimiento then goes by sign
    // alone.
    std::optional<double> cargos, abonos;
    for (const auto& w : l.words) {
        std::string u = unicode::upper(w.text);
        if (u.starts_with("CARGOS")) cargos = w.cx();
        if (u.starts_with("ABONOS")) abonos = w.cx();
    }
    if (!cargos || !abonos) return std::nullopt;
    return (*cargos + *abonos) / 2;
}

// A row must open with two whole-word dates and hold at least one word more; otherwise the line is
// not a movement.
std::optional<Transaction> movimiento(const pdf::Line& l, const std::optional<double>& boundary) {
    if (l.words.size() < 3) return std::nullopt;
    auto fecha = fecha_palabra(l.words[0].text);
    auto aplicacion = fecha_palabra(l.words[1].text);
    if (!fecha || !aplicacion) return std::nullopt;
    Transaction t;
    t.fecha = *fecha;
    t.fecha_liq = aplicacion;
    std::vector<std::string> desc;
    for (std::size_t i = 2; i < l.words.size(); ++i) {
        const auto& w = l.words[i];
        if (w.text == "$") continue;
        if (kImporte.match_full(w.text)) {
            Decimal v = importe_mov(w.text);
            // A printed minus makes a credit even in the charges column: "-$1,234.50" becomes an
            // abono of 1234.50, since the slot takes the absolute value.
            bool credit = (boundary && w.cx() > *boundary) || v.is_negative();
            Decimal mag = v.abs();
            auto& slot = credit ? t.abono : t.cargo;
            // The first non-zero amount on each side is kept. Later ones are dropped and do not
            // reach the description.
            if (!slot && !mag.is_zero()) slot = mag;
            continue;
        }
        if (auto r = kReferencia.match_full(w.text)) {
            t.referencia = r->str(1);
            continue;
        }
        desc.push_back(w.text);
    }
    if (!t.cargo && !t.abono) return std::nullopt;
    t.descripcion = unicode::trim_chars(unicode::collapse_ws(join(desc)), " *");
    // Rows whose description opens like "3 DE 12" are left out of the movements, although they
    // carry dates and an amount.
    if (kMensualidad.match_prefix(t.descripcion)) return std::nullopt;
    return t;
}

// Reading starts on the line after the heading and does not stop again, so past the table it is
// the two leading dates that keep other text out.
void leer_tabla(Account& acc, const std::vector<pdf::Line>& lines) {
    bool started = false;
    std::optional<double> boundary;
    for (const auto& l : lines) {
        std::string text = l.text();
        std::string trimmed = unicode::trim(text);
        if (trimmed.empty()) continue;
        if (!started) {
            if (text.find("Movimientos Efectuados") != std::string::npos) started = true;
            continue;
        }
        std::string up = unicode::upper(text);
        // This test must precede the kSaltar check: a column header that opens with "FECHA" would
        // be skipped there and its boundary lost. A repeated header replaces the earlier boundary.
        if (up.find("CARGOS") != std::string::npos && up.find("ABONOS") != std::string::npos) {
            boundary = credit_boundary(l);
            continue;
        }
        if (starts_with_any(trimmed, kSaltar)) continue;
        if (auto t = movimiento(l, boundary)) acc.movimientos.push_back(std::move(*t));
    }
}

}  // namespace

bool es_tarjeta(std::string_view whole) {
    return whole.find("Movimientos Efectuados") != std::string_view::npos &&
           whole.find("Saldo al Corte") != std::string_view::npos;
}

void parse_tarjeta(Statement& st, Account& acc, const std::vector<pdf::Line>& lines, const std::string& whole) {
    acc.es_credito = true;
    if (auto m = kPeriodo.search(whole)) {
        st.periodo_inicio = fecha_corta(*m, 1);
        st.periodo_fin = fecha_corta(*m, 4);
    }
    if (auto m = kFechaCorte.search(whole)) st.fecha_corte = fecha_corta(*m, 1);
    // Without a printed cut date the end of the period stands in, since the charges appended at
    // the end are dated with it.
    if (!st.fecha_corte) st.fecha_corte = st.periodo_fin;

    auto tarjeta = kNoTarjeta.search(whole);
    if (!tarjeta) tarjeta = kTarjetaTitular.search(whole);
    if (tarjeta) {
        std::string n;
        for (char c : tarjeta->str(1))
            if (c >= '0' && c <= '9') n.push_back(c);
        acc.numero_cuenta = n;
    }
    if (auto m = kSaldoInicial.search(whole)) acc.saldo_anterior = magnitud(m->str(1));
    if (auto m = kSaldoCorte.search(whole)) acc.saldo_final = magnitud(m->str(1));

    // Stays empty when neither label is found, so a summary that was not read differs from a total
    // of zero.
    std::optional<Decimal> abonos;
    for (const Regex* r : {&kPagos, &kOtrosAbonos})
        if (auto m = r->search(whole)) abonos = abonos.value_or(Decimal()) + magnitud(m->str(1));
    if (abonos) acc.total_abonos = abonos;

    std::vector<std::pair<std::optional<std::string_view>, Decimal>> conceptos;
    for (const auto& c : kConceptos)
        if (auto m = c.patron.search(whole)) conceptos.emplace_back(c.etiqueta, magnitud(m->str(1)));
    if (!conceptos.empty()) {
        Decimal total;
        for (const auto& [_, v] : conceptos) total += v;
        acc.total_cargos = total;
    }

    leer_tabla(acc, lines);

    // The front-page charges have no date of their own, so without a cut date none are added.
    if (!st.fecha_corte) return;
    // Collected after leer_tabla and not extended in the loop below, so two missing front-page
    // charges of the same amount are both added.
    std::vector<Decimal> en_tabla;
    for (const auto& t : acc.movimientos)
        if (t.cargo) en_tabla.push_back(*t.cargo);
    for (const auto& [etiqueta, v] : conceptos) {
        if (!etiqueta || v <= Decimal()) continue;
        // The comparison is by exact amount: interest of 152.30 is not added when the table
        // already has a 152.30 charge.
        if (std::find(en_tabla.begin(), en_tabla.end(), v) != en_tabla.end()) continue;
        Transaction t;
        t.fecha = *st.fecha_corte;
        t.descripcion = std::string(*etiqueta);
        t.cargo = v;
        acc.movimientos.push_back(std::move(t));
    }
}

}  // namespace quelmora
