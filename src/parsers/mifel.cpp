// Banca Mifel statements: the header shared by both layouts, the demand
// account's blocks with column-placed amounts and a running balance, and the
// credit card's list of operations whose amounts carry a sign in parentheses.
#include "parsers/mifel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "parsers/titular.h"
#include "parsers/base.h"
#include "pdf/text_layer.h"
#include "platform/environment.h"

namespace quelmora {
namespace {

// ---- Constants and patterns -------------------------------------------------

constexpr std::string_view kFirmas[] = {"BANCA MIFEL, S.A", "GRUPO FINANCIERO MIFEL"};
// The web address printed on the statements; QUELMORA_MIFEL_HOST replaces it.
constexpr std::string_view kHostPorDefecto = "mifel.com.mx";
constexpr const char* kHostVariable = "QUELMORA_MIFEL_HOST";

constexpr std::string_view kProductoVista = "Cuenta a la vista";
constexpr std::string_view kProductoTarjeta = "Tarjeta de crédito";
// Passed to titular_probable so that the bank's own name is not taken for the holder's.
constexpr std::string_view kExcluirTitular = "MIFEL";
// The holder's name is expected on the same line, before this label.
constexpr std::string_view kEtiquetaTitular = "Información del cliente";
// Shorter text before the label is taken for a scrap, not a name.
constexpr std::size_t kTitularMinChars = 5;
// Both spellings are listed because the comparison is exact, accents and case included.
constexpr std::string_view kDolares[] = {"dólares americanos", "dolares americanos"};

// Line beginnings that end a demand account block; they are compared as printed, without changing
// case.
constexpr std::string_view kFinBloque[] = {"Cargos objetados", "SPEI enviados", "Fondos de inversión",
                                           "Rendimientos y valuación"};
constexpr std::string_view kFinLista[] = {"Promociones", "Tipo de Saldo", "Referencia de abreviaturas"};

// Column centres of the demand table when its header does not name a column.
constexpr double kCentroRetiros = 375.0;
constexpr double kCentroDepositos = 445.0;
constexpr double kCentroSaldo = 520.0;
// The default centres are 70 and 75 apart, so the ranges of neighbouring columns overlap and the
// nearest centre decides between them.
constexpr double kToleranciaColumna = 45.0;

// Both date macros have three groups, day, month and year, so a second date starts at group 4, as
// fill_periodo expects.
#define MIFEL_FECHA R"(([0-9]{2})/([0-9]{2})/([0-9]{4}))"
#define MIFEL_FECHA_GUION R"(([0-9]{2})-([0-9]{2})-([0-9]{4}))"
#define MIFEL_MONTO R"(([0-9,]+\.[0-9]{2}))"

const Regex kPeriodo(R"(Periodo\s+DEL\s+)" MIFEL_FECHA R"(\s+AL\s+)" MIFEL_FECHA);
const Regex kPeriodoGuion(R"(Periodo\s+)" MIFEL_FECHA_GUION R"(\s+al\s+)" MIFEL_FECHA_GUION);
const Regex kFechaCorte(R"(Fecha de corte\s+)" MIFEL_FECHA_GUION);
const Regex kRfc(R"(RFC\s+([A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}))");
const Regex kNoCliente(R"(Número de cliente\s+([0-9]+))");
const Regex kSucursal(R"(Sucursal\s+([0-9]+))");
const Regex kNumeroCuenta(R"(Número de cuenta\s+([0-9]+))");
const Regex kNumeroTarjeta(R"(Número de tarjeta\s+([0-9]+))");
const Regex kClabe(R"(CLABE\s+([0-9]{18}))");

// The account number may be absent; group 1 is then empty and walk_vista leaves the number alone.
const Regex kEncabezadoBloque(R"(Detalles? de la Cuenta a la vista\s*([0-9]*))");
// This and the next two patterns are matched against a whole trimmed line, so a sentence that
// merely mentions the phrase is not read as a figure.
const Regex kSaldoInicial(R"(Saldo inicial\s+)" MIFEL_MONTO);
const Regex kSumaRetirosDepositos(R"(Suma de retiros y dep[óo]sitos\s+)" MIFEL_MONTO R"(\s+)" MIFEL_MONTO);
const Regex kSaldoCorte(R"(Saldo a fecha de corte\s+)" MIFEL_MONTO);

// Searched in the joined text of the card statement, where the peso sign may or may not precede
// the figure.
const Regex kSaldoAnterior(R"(Saldo anterior\s*\$?)" MIFEL_MONTO);
const Regex kSaldoFinalPeriodo(R"(Saldo al final del periodo\s*\$?)" MIFEL_MONTO);
const Regex kPagosDepositos(R"(-\s*Pagos y dep[óo]sitos\s*\$?)" MIFEL_MONTO);

const Regex kFechaPalabra(MIFEL_FECHA);
const Regex kImporte(R"(-?(?:[0-9]{1,3}(?:,[0-9]{3})*|[0-9]+)\.[0-9]{2})");
// "(+)$1,234.50", "(-)$500.00" or "$99.00".
const Regex kImporteTarjeta(R"((?:\(([+-])\))?\$([0-9,]+\.[0-9]{2}))");
// Two to four capitals, digits, a dash and digits, for example "ABC123-45".
const Regex kReferencia(R"([A-Z]{2,4}[0-9]+-[0-9]+)");

// ---- Helpers ------------------------------------------------------------------

// A day/month/year word that names a real day.
std::optional<Date> parse_fecha(std::string_view word) {
    auto m = kFechaPalabra.match_full(word);
    if (!m) return std::nullopt;
    return make_date(std::stoi(m->str(3)), std::stoi(m->str(2)), std::stoi(m->str(1)));
}

// `g` is the group of the day. The groups run day, month, year, so they are passed on in reverse;
// an impossible date gives an empty result.
std::optional<Date> fecha_de(const Match& m, int g) {
    return make_date(std::stoi(m.str(g + 2)), std::stoi(m.str(g + 1)), std::stoi(m.str(g)));
}

// Covers all the pages, unlike a first-page header, so the searches below take the first match
// anywhere in the document.
std::string joined_text(const std::vector<pdf::Line>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i].text();
    return out;
}

// The trim also removes the leading blank left when the description was empty.
void append_text(Transaction& t, const std::string& text) {
    t.descripcion = unicode::trim(t.descripcion + " " + text);
}

// ---- Header -------------------------------------------------------------------

void fill_periodo(Statement& st, const std::string& text) {
    // The form with slashes is tried first and the one with dashes only if it is missing.
    auto m = kPeriodo.search(text);
    if (!m) m = kPeriodoGuion.search(text);
    if (!m) return;
    auto inicio = fecha_de(*m, 1);
    auto fin = fecha_de(*m, 4);
    st.periodo_inicio = inicio;
    // The end is kept only when both dates are real, so a statement never has an end without a
    // start.
    if (inicio && fin) st.periodo_fin = fin;
}

// Looks only at the first line with the label. If the text before it is too short, the loop ends
// and the general search of titular_probable takes over.
std::optional<std::string> titular(const std::vector<pdf::Line>& lines) {
    for (const auto& l : lines) {
        std::string text = unicode::trim(l.text());
        std::size_t pos = text.find(kEtiquetaTitular);
        if (pos == std::string::npos) continue;
        std::string antes = unicode::trim(text.substr(0, pos));
        // Counts characters, not bytes, since an accented letter takes more than one byte in
        // UTF-8.
        if (unicode::length(antes) >= kTitularMinChars) return antes;
        break;
    }
    return titular_probable(lines, 16, 300.0, {std::string(kExcluirTitular)});
}

// Reads the fields common to both layouts; account numbers and balances are left to parse_vista
// and parse_tarjeta. A field whose label is not found stays unset.
void fill_header(Statement& st, const std::vector<pdf::Line>& lines, const std::string& text) {
    fill_periodo(st, text);
    if (auto m = kFechaCorte.search(text)) st.fecha_corte = fecha_de(*m, 1);
    if (auto m = kRfc.search(text)) st.rfc = m->str(1);
    if (auto m = kNoCliente.search(text)) st.no_cliente = m->str(1);
    if (auto m = kSucursal.search(text)) st.sucursal = m->str(1);
    st.titular = titular(lines);
}

// One mention of US dollars anywhere in the statement makes the account USD; otherwise it is MXN.
std::string moneda(const std::string& text) {
    bool usd = std::any_of(std::begin(kDolares), std::end(kDolares), [&](std::string_view d) { return contains(text, d); });
    return usd ? "USD" : "MXN";
}

std::optional<std::string> clabe(const std::string& text) {
    if (auto m = kClabe.search(text)) return m->str(1);
    return std::nullopt;
}

// ---- Demand account ---------------------------------------------------------------

enum class Columna { Retiros, Depositos, Saldo };

// Centre x of each amount column.
struct Columnas {
    // The defaults hold for a column that the header line does not name.
    double retiros = kCentroRetiros, depositos = kCentroDepositos, saldo = kCentroSaldo;
};

// Compares the beginnings of words, so "Retiro" and "Retiros" both serve, with or without the
// accent in "depósito".
Columnas detect_columns(const pdf::Line& header) {
    Columnas c;
    for (const auto& w : header.words) {
        std::string low = unicode::lower(w.text);
        if (low.starts_with("retiro")) c.retiros = w.cx();
        else if (low.starts_with("depósito") || low.starts_with("deposito")) c.depositos = w.cx();
        else if (low.starts_with("saldo")) c.saldo = w.cx();
    }
    return c;
}

// The column of an amount word: the nearest centre within the tolerance;
// on equal distances charges before credits before the balance.
std::optional<Columna> classify_amount(const pdf::Word& w, const Columnas& c) {
    if (!kImporte.match_full(w.text)) return std::nullopt;
    const std::array<std::pair<Columna, double>, 3> centros{
        {{Columna::Retiros, c.retiros}, {Columna::Depositos, c.depositos}, {Columna::Saldo, c.saldo}}};
    // Starting from charges and replacing only on a strictly smaller distance settles ties. With
    // the default centres, a word centred at 410 is 35 from both 375 and 445 and counts as a
    // charge.
    std::size_t best = 0;
    for (std::size_t k = 1; k < centros.size(); ++k)
        if (std::abs(w.cx() - centros[k].second) < std::abs(w.cx() - centros[best].second)) best = k;
    // An amount centred at 570 is 50 from the balance column and belongs to none, so
    // parse_vista_line keeps it as description text.
    if (std::abs(w.cx() - centros[best].second) > kToleranciaColumna) return std::nullopt;
    return centros[best].first;
}

// Before a column header has been seen no figure can be placed, so the line counts as having none.
bool tiene_importes(const pdf::Line& l, const std::optional<Columnas>& c) {
    if (!c) return false;
    return std::any_of(l.words.begin(), l.words.end(), [&](const pdf::Word& w) { return classify_amount(w, *c).has_value(); });
}

// A second amount in the same column replaces the first.
void set_column(Transaction& t, Columna col, const Decimal& v) {
    if (col == Columna::Retiros) t.cargo = v;
    else if (col == Columna::Depositos) t.abono = v;
    else t.saldo = v;
}

// A dated row: date, an optional reference right after it, description words
// and the amounts placed in their columns.
std::optional<Transaction> parse_vista_line(const pdf::Line& l, const std::optional<Columnas>& c) {
    // Rows are read only once the column header is known, because position alone tells a charge
    // from a credit.
    if (!c || l.words.empty()) return std::nullopt;
    auto fecha = parse_fecha(l.words[0].text);
    if (!fecha) return std::nullopt;
    Transaction t;
    t.fecha = *fecha;
    std::vector<std::string> palabras;
    for (std::size_t i = 1; i < l.words.size(); ++i) {
        const auto& w = l.words[i];
        if (auto col = classify_amount(w, *c)) {
            // The word is left out of the description even when no value can be read from it.
            if (auto v = leer_importe(w.text)) set_column(t, *col, *v);
            continue;
        }
        // The reference is recognised only right after the date; the same shape further on is
        // ordinary text.
        if (i == 1 && kReferencia.match_full(w.text)) t.referencia = w.text;
        else palabras.push_back(w.text);
    }
    t.descripcion = unicode::collapse_ws(join(palabras));
    return t;
}

// State of the walk over the demand account lines. en_bloque is true between a block heading and
// its end, and rows outside a block are ignored.
struct Recorrido {
    bool en_bloque = false;
    std::optional<Columnas> columnas;  // kept from one block to the next
    bool ultimo = false;  // continuation lines extend the last movement
};

// The column header, the figure lines and the end of a block; true when the line was one of them.
bool linea_de_control(Account& acc, Recorrido& r, const pdf::Line& l, const std::string& text) {
    // All three words must be on the line; each such header renews the column centres, so blocks
    // may be laid out differently.
    if (contains(text, "Fecha") && contains(text, "Retiros") && contains(text, "Saldo")) {
        r.columnas = detect_columns(l);
        return true;
    }
    // Only the first opening balance is stored; when one is already set, the line falls through to
    // the tests below.
    if (auto m = kSaldoInicial.match_full(text); m && !acc.saldo_anterior) {
        acc.saldo_anterior = leer_importe(m->str(1));
        return true;
    }
    // Charges come first and credits second. The block stays open for the closing balance, but
    // text after this line no longer extends a movement.
    if (auto m = kSumaRetirosDepositos.match_full(text)) {
        acc.total_cargos = leer_importe(m->str(1));
        acc.total_abonos = leer_importe(m->str(2));
        r.ultimo = false;
        return true;
    }
    if (auto m = kSaldoCorte.match_full(text)) {
        acc.saldo_final = leer_importe(m->str(1));
        r.en_bloque = false;
        r.ultimo = false;
        return true;
    }
    if (starts_with_any(text, kFinBloque)) {
        r.en_bloque = false;
        r.ultimo = false;
        return true;
    }
    return false;
}

// Walks all the lines in order and collects the rows of each block into the same account. Each
// line is tried as block heading, control line, dated row and finally continuation text.
void walk_vista(Account& acc, const std::vector<pdf::Line>& lines) {
    Recorrido r;
    for (const auto& l : lines) {
        std::string text = unicode::trim(l.text());
        if (text.empty()) continue;
        // Tested before en_bloque, since this heading is what opens a block. Clearing `ultimo`
        // keeps text ahead of the first row from joining a movement of the previous block.
        if (auto m = kEncabezadoBloque.search(text)) {
            r.en_bloque = true;
            r.ultimo = false;
            if (!m->str(1).empty() && !acc.numero_cuenta) acc.numero_cuenta = m->str(1);
            continue;
        }
        // Outside a block linea_de_control is not called at all, so figures printed elsewhere do
        // not change the account.
        if (!r.en_bloque || linea_de_control(acc, r, l, text)) continue;
        if (auto t = parse_vista_line(l, r.columnas)) {
            acc.movimientos.push_back(std::move(*t));
            r.ultimo = true;
        } else if (r.ultimo && !tiene_importes(l, r.columnas)) {
            // `ultimo` is set only after a push, so back() has an element here. A line without a
            // date but with amounts in the columns is not added.
            append_text(acc.movimientos.back(), text);
        }
    }
}

void parse_vista(Statement& st, const std::vector<pdf::Line>& lines, const std::string& text) {
    Account acc;
    acc.nombre_producto = std::string(kProductoVista);
    if (auto m = kNumeroCuenta.search(text)) acc.numero_cuenta = m->str(1);
    acc.clabe = clabe(text);
    acc.moneda = moneda(text);
    // The account is stored first and then filled through the vector; `acc` has been moved from
    // and must not be used again.
    st.cuentas.push_back(std::move(acc));
    walk_vista(st.cuentas.back(), lines);
}

// ---- Credit card -----------------------------------------------------------------

bool es_importe_tarjeta(std::string_view word) { return kImporteTarjeta.match_full(word).has_value(); }

// A dated operation: date, optional application date, description and one
// signed amount ("-" is a payment or credit, "+" or no sign a charge).
std::optional<Transaction> parse_tarjeta_line(const pdf::Line& l) {
    // The shortest operation has three words: date, some description and the amount.
    if (l.words.size() < 3) return std::nullopt;
    auto fecha = parse_fecha(l.words[0].text);
    if (!fecha) return std::nullopt;
    Transaction t;
    t.fecha = *fecha;
    std::size_t i = 1;
    // A second date is the settlement date and moves the description to word 2; otherwise word 1
    // already belongs to the description.
    if (auto aplicacion = parse_fecha(l.words[1].text)) {
        t.fecha_liq = aplicacion;
        i = 2;
    }
    std::vector<std::string> palabras;
    bool con_importe = false;
    for (; i < l.words.size(); ++i) {
        auto m = kImporteTarjeta.match_full(l.words[i].text);
        if (!m) {
            palabras.push_back(l.words[i].text);
            continue;
        }
        con_importe = true;
        // Group 1 is empty when no sign is printed, which counts as a charge: "$99.00" and
        // "(+)$99.00" are charges, "(-)$500.00" is a credit of 500.00.
        auto v = leer_importe(m->str(2));
        (m->str(1) == "-" ? t.abono : t.cargo) = v;
    }
    // A dated line without an amount is no operation; the caller may then take it as text of the
    // one before.
    if (!con_importe) return std::nullopt;
    t.descripcion = unicode::collapse_ws(join(palabras));
    return t;
}

// Works like walk_vista but needs no columns, since the sign tells charges from credits. The list
// can close and open again, and its operations all go to one account.
void walk_tarjeta(Account& acc, const std::vector<pdf::Line>& lines) {
    bool en_lista = false;
    bool ultimo = false;
    for (const auto& l : lines) {
        std::string text = unicode::trim(l.text());
        if (text.empty()) continue;
        if (text.starts_with("Detalle de operaciones")) {
            en_lista = true;
            ultimo = false;
            continue;
        }
        if (!en_lista) continue;
        if (starts_with_any(text, kFinLista)) {
            en_lista = false;
            ultimo = false;
            continue;
        }
        // The column titles can be repeated inside the list; skipping them keeps them out of the
        // last description.
        if (text.starts_with("Fecha")) continue;
        if (auto t = parse_tarjeta_line(l)) {
            acc.movimientos.push_back(std::move(*t));
            ultimo = true;
        } else if (ultimo && std::none_of(l.words.begin(), l.words.end(),
                                          [](const pdf::Word& w) { return es_importe_tarjeta(w.text); })) {
            // Reached only when `ultimo` is set, so there is a movement to extend.
            append_text(acc.movimientos.back(), text);
        }
    }
}

// Takes the balances and the payments total from the summary by searching the whole text, then
// reads the operations into the stored account.
void parse_tarjeta(Statement& st, const std::vector<pdf::Line>& lines, const std::string& text) {
    Account acc;
    acc.nombre_producto = std::string(kProductoTarjeta);
    if (auto m = kNumeroTarjeta.search(text)) acc.numero_cuenta = m->str(1);
    acc.moneda = moneda(text);
    acc.es_credito = true;
    acc.clabe = clabe(text);
    if (auto m = kSaldoAnterior.search(text)) acc.saldo_anterior = leer_importe(m->str(1));
    if (auto m = kSaldoFinalPeriodo.search(text)) acc.saldo_final = leer_importe(m->str(1));
    if (auto m = kPagosDepositos.search(text)) acc.total_abonos = leer_importe(m->str(1));
    st.cuentas.push_back(std::move(acc));
    walk_tarjeta(st.cuentas.back(), lines);
}

}  // namespace

// A variable that is unset or blank gives the default address; blanks around a value are removed.
std::string mifel_host() {
    const auto env = platform::environment_variable(kHostVariable);
    std::string host = env ? unicode::trim(*env) : std::string();
    return host.empty() ? std::string(kHostPorDefecto) : host;
}

// A legal name settles it at once; the web address is looked up only when neither name is present,
// and it is raised to match the raised text.
bool MifelParser::detect(std::string_view text) {
    std::string up = unicode::upper(text);
    if (std::any_of(std::begin(kFirmas), std::end(kFirmas), [&](std::string_view f) { return contains(up, f); }))
        return true;
    return contains(up, unicode::upper(mifel_host()));
}

Statement MifelParser::parse(const std::string& pdf_path) {
    auto lines = pdf::extract_lines(pdf_path);
    const std::string text = joined_text(lines);
    Statement st;
    st.banco = std::string(kName);
    st.archivo_origen = pdf_path;
    fill_header(st, lines, text);
    // A card statement must contain both phrases; with only one of them, or none, the document is
    // read as a demand account.
    if (contains(text, "Detalle de operaciones") && contains(text, "Saldo anterior")) parse_tarjeta(st, lines, text);
    else parse_vista(st, lines, text);
    return st;
}

}  // namespace quelmora
