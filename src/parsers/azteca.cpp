// Banco Azteca business accounts: labelled header figures, the movement table
// under "DETALLE DE MOVIMIENTOS", anchor rows dated year/month/day and the
// detail lines that extend them.
#include "parsers/azteca.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/errors.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "parsers/base.h"
#include "pdf/text_layer.h"

namespace quelmora {
namespace {

// ---- Constants and patterns -------------------------------------------------

constexpr std::string_view kProducto = "Cuenta Empresarial Azteca";
constexpr std::string_view kFirmas[] = {"BANCO AZTECA", "AZTECA EMPRESARIAL"};

constexpr std::string_view MONTHS_FULL[] = {"ENERO", "FEBRERO", "MARZO",     "ABRIL",   "MAYO",      "JUNIO",
                                            "JULIO", "AGOSTO",  "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};

// A line that starts like this belongs to the movement above it, amounts or not.
constexpr std::string_view DETAIL_PREFIXES[] = {"CUENTA:", "CLIENTE:", "FOLIO:", "RFC:", "CONCEPTO:", "REFERENCIA:"};
// A line that starts like this closes the movement table.
constexpr std::string_view END_MARKERS[] = {"LÍNEA AZTECA", "LINEA AZTECA", "=====", "BANCO AZTECA", "PAG."};

constexpr std::size_t kCuentaMaxChars = 20;
constexpr double kColumnTolerance = 55.0;
constexpr std::string_view kJoiner = " | ";

#define AZTECA_MONEY R"(([0-9,]+\.[0-9]{2}))"

const Regex kFecha(R"(([0-9]{4})/([0-9]{2})/([0-9]{2}))");
const Regex kImporte(R"(-?(?:[0-9]{1,3}(?:,[0-9]{3})*|[0-9]+)\.[0-9]{2}-?)");

const Regex kNumeroCuenta(R"(No\.?\s*DE\s*CUENTA\s+([0-9 ]{10,25}))", Regex::IgnoreCase);
const Regex kClabe(R"(CUENTA\s*CLABE\s+([0-9]{18}))", Regex::IgnoreCase);
const Regex kNoCliente(R"(No\.?\s*DE\s*CLIENTE\s+([0-9]+))", Regex::IgnoreCase);
const Regex kRfc(R"(R\s*F\s*C\s+([A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}))");
const Regex kFechaCorte(R"(FECHA\s*CORTE\s+([0-9]{1,2})\s+DE\s+([A-ZÁÉÍÓÚ]+)\s+DE\s+([0-9]{4}))",
                        Regex::IgnoreCase);
const Regex kSaldoInicial(R"(SALDO INICIAL DEL PERIODO\s+)" AZTECA_MONEY);
const Regex kSaldoFinal(R"(SALDO FINAL\s+)" AZTECA_MONEY);
const Regex kAbonos(R"(DEPOSITOS/ABONOS\s*\(\+\)\s+([0-9]+)\s+)" AZTECA_MONEY);
const Regex kCargos(R"(RETIROS/CARGOS\s*\(-\)\s+([0-9]+)\s+)" AZTECA_MONEY);

// ---- Helpers ------------------------------------------------------------------

// "1,234.50-" -> -1234.50. A word with a minus at both ends is not a number
// and fails the parse.
Decimal to_decimal(const std::string& word) {
    std::string text = word;
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    if (!text.empty() && text.back() == '-') {
        text.pop_back();
        text.insert(text.begin(), '-');
    }
    auto d = Decimal::parse(text);
    if (!d) throw ValueError("Importe no válido en el estado de cuenta: '" + word + "'");
    return *d;
}

bool es_importe(std::string_view word) { return kImporte.match_full(word).has_value(); }

bool es_fecha(std::string_view word) { return kFecha.match_full(word).has_value(); }

// A year/month/day word that names a real day.
std::optional<Date> fecha_real(std::string_view word) {
    auto m = kFecha.match_full(word);
    if (!m) return std::nullopt;
    return make_date(std::stoi(m->str(1)), std::stoi(m->str(2)), std::stoi(m->str(3)));
}

// A printed count; absent when it does not fit a number.
std::optional<long long> to_count(const std::string& digits) {
    long long n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return n;
}

int mes_completo(std::string_view word) {
    std::string up = unicode::upper(word);
    for (int i = 0; i < 12; ++i)
        if (up == MONTHS_FULL[i]) return i + 1;
    return 0;
}

std::string joined_text(const std::vector<pdf::Line>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i].text();
    return out;
}

// ---- Header -------------------------------------------------------------------

void fill_numbers(Statement& st, Account& acc, const std::string& text) {
    if (auto m = kNumeroCuenta.search(text)) {
        std::string digits = m->str(1);
        digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
        acc.numero_cuenta = digits.substr(0, kCuentaMaxChars);
    }
    if (auto m = kClabe.search(text)) acc.clabe = m->str(1);
    if (auto m = kNoCliente.search(text)) st.no_cliente = m->str(1);
    if (auto m = kRfc.search(text)) st.rfc = m->str(1);
}

// "FECHA CORTE 31 DE MARZO DE 2026": the period runs from the first of that month.
void fill_periodo(Statement& st, const std::string& text) {
    auto m = kFechaCorte.search(text);
    if (!m) return;
    int mes = mes_completo(m->str(2));
    if (mes == 0) return;
    int year = std::stoi(m->str(3));
    Date corte = require_date(year, mes, std::stoi(m->str(1)), "la fecha de corte");
    st.fecha_corte = corte;
    st.periodo_inicio = make_date(year, mes, 1);
    st.periodo_fin = corte;
}

void fill_figures(Account& acc, const std::string& text) {
    if (auto m = kSaldoInicial.search(text)) acc.saldo_anterior = to_decimal(m->str(1));
    if (auto m = kSaldoFinal.search(text)) acc.saldo_final = to_decimal(m->str(1));
    if (auto m = kAbonos.search(text)) {
        acc.num_abonos = to_count(m->str(1));
        acc.total_abonos = to_decimal(m->str(2));
    }
    if (auto m = kCargos.search(text)) {
        acc.num_cargos = to_count(m->str(1));
        acc.total_cargos = to_decimal(m->str(2));
    }
}

// ---- Movements ------------------------------------------------------------------

// Right edges of the amount columns.
struct Columnas {
    double cargo, abono, saldo;
};

// The first column header that names CONCEPTO, CARGO, ABONO and SALDO and has
// the three amount headings as words of their own.
std::optional<Columnas> detect_columns(const std::vector<pdf::Line>& lines) {
    const auto e = column_edges(lines, {{"CONCEPTO"}, {"CARGO"}, {"ABONO"}, {"SALDO"}}, {{"CARGO"}, {"ABONO"}, {"SALDO"}});
    if (!e) return std::nullopt;
    return Columnas{(*e)[0], (*e)[1], (*e)[2]};
}

bool has_amount(const pdf::Line& l) {
    return std::any_of(l.words.begin(), l.words.end(), [](const pdf::Word& w) { return es_importe(w.text); });
}

// Places each amount in the column whose right edge is nearest (charge, then
// credit, then balance on equal distances); amounts beyond the tolerance are
// dropped. Whether anything was placed.
bool place_by_columns(Transaction& t, const std::vector<pdf::Word>& importes, const Columnas& c) {
    bool placed = false;
    for (const auto& w : importes) {
        const double d[] = {std::abs(w.x1 - c.cargo), std::abs(w.x1 - c.abono), std::abs(w.x1 - c.saldo)};
        std::size_t best = 0;
        for (std::size_t k = 1; k < 3; ++k)
            if (d[k] < d[best]) best = k;
        if (d[best] > kColumnTolerance) continue;
        std::optional<Decimal>* slot[] = {&t.cargo, &t.abono, &t.saldo};
        *slot[best] = to_decimal(w.text);
        placed = true;
    }
    return placed;
}

// Without columns: one amount is the balance; with more, the first is the
// movement and the last the balance.
void place_in_order(Transaction& t, const std::vector<pdf::Word>& importes) {
    t.saldo = to_decimal(importes.back().text);
    if (importes.size() < 2) return;
    std::string up = unicode::upper(t.descripcion);
    bool credito = contains(up, "ABONO") || contains(up, "DEPOSITO");
    (credito ? t.abono : t.cargo) = to_decimal(importes.front().text);
}

// An anchor row: operation date, optional value date, description and amounts.
std::optional<Transaction> parse_row(const pdf::Line& l, const std::optional<Columnas>& columnas) {
    if (l.words.empty()) return std::nullopt;
    auto fecha = fecha_real(l.words[0].text);
    if (!fecha) return std::nullopt;
    Transaction t;
    t.fecha = *fecha;
    std::size_t i = 1;
    if (l.words.size() > 1 && es_fecha(l.words[1].text)) {
        t.fecha_liq = fecha_real(l.words[1].text);
        i = 2;
    }
    std::vector<pdf::Word> importes;
    std::vector<std::string> palabras;
    for (; i < l.words.size(); ++i) {
        if (es_importe(l.words[i].text)) importes.push_back(l.words[i]);
        else palabras.push_back(l.words[i].text);
    }
    t.descripcion = unicode::collapse_ws(join(palabras));
    bool placed = columnas && place_by_columns(t, importes, *columnas);
    if (!placed && !importes.empty()) place_in_order(t, importes);
    return t;
}

// Blank, or only "-", "=", "_" and blanks.
bool es_separador(std::string_view text) {
    return text.find_first_not_of(" -=_") == std::string_view::npos;
}

void append_detail(Transaction& t, const std::string& text) {
    t.descripcion = unicode::trim_chars(t.descripcion + std::string(kJoiner) + text, " |");
}

void fill_movimientos(Account& acc, const std::vector<pdf::Line>& lines) {
    const auto columnas = detect_columns(lines);
    bool abierta = false;
    bool ultimo = false;  // the last movement, while detail lines may extend it
    for (const auto& l : lines) {
        std::string text = unicode::trim(l.text());
        std::string up = unicode::upper(text);
        if (contains(up, "DETALLE DE MOVIMIENTOS")) {
            abierta = true;
            ultimo = false;
            continue;
        }
        if (!abierta) continue;
        if (starts_with_any(up, END_MARKERS)) {
            abierta = false;
            ultimo = false;
            continue;
        }
        if (es_separador(text)) continue;
        if (auto t = parse_row(l, columnas)) {
            if (contains(unicode::upper(t->descripcion), "SALDO INICIAL")) {
                if (!acc.saldo_anterior) acc.saldo_anterior = t->saldo;
                ultimo = false;
            } else {
                acc.movimientos.push_back(std::move(*t));
                ultimo = true;
            }
            continue;
        }
        if (ultimo && (starts_with_any(up, DETAIL_PREFIXES) || !has_amount(l)))
            append_detail(acc.movimientos.back(), text);
    }
}

}  // namespace

bool AztecaParser::detect(std::string_view text) {
    std::string up = unicode::upper(text);
    return std::any_of(std::begin(kFirmas), std::end(kFirmas), [&](std::string_view f) { return contains(up, f); });
}

Statement AztecaParser::parse(const std::string& pdf_path) {
    auto lines = pdf::extract_lines(pdf_path);
    Statement st;
    st.banco = std::string(kName);
    st.archivo_origen = pdf_path;
    st.cuentas.push_back(Account{});
    Account& acc = st.cuentas.front();
    acc.nombre_producto = std::string(kProducto);

    const std::string text = joined_text(lines);
    fill_numbers(st, acc, text);
    fill_periodo(st, text);
    fill_figures(acc, text);
    fill_movimientos(acc, lines);
    return st;
}

}  // namespace quelmora
