// Banco Inbursa checking accounts: page-1 header and summary, column edges
// from the table heading, anchor lines that begin with the month, a day that
// may stand on the line below, and continuation lines.
#include "parsers/inbursa.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "parsers/base.h"
#include "parsers/titular.h"
#include "pdf/text_layer.h"

namespace quelmora {
namespace {

// ---- Constants and patterns -------------------------------------------------

constexpr std::string_view kProducto = "Cuenta Inbursa";
// Compared with text already put in upper case, so each entry must be upper case; finding either
// one is enough for detect.
constexpr std::string_view kFirmas[] = {"GRUPO FINANCIERO INBURSA", "BANCO INBURSA, S.A."};

// Keys are upper case because month_of raises its input before comparing, which lets the header
// patterns accept "Ene" as well as "ENE".
constexpr std::pair<std::string_view, int> MONTHS_ES[] = {
    {"ENE", 1}, {"FEB", 2}, {"MAR", 3}, {"ABR", 4},  {"MAY", 5},  {"JUN", 6},
    {"JUL", 7}, {"AGO", 8}, {"SEP", 9}, {"OCT", 10}, {"NOV", 11}, {"DIC", 12},
};

// The bank's footer and the sections after the movements.
constexpr std::string_view END_MARKERS[] = {"BANCO INBURSA",   "AVENIDA PASEO DE LAS PALMAS", "C.R.14091",
                                            "REGIMEN FISCAL",  "RESUMEN DE SALDOS",           "INFORMACION FISCAL"};
// Page headings and the legal notes printed between movements.
constexpr std::string_view SKIP_PREFIXES[] = {"PÁGINA:", "PAGINA:", "ESTADO DE CUENTA", "CLIENTE INBURSA",
                                              "-LA GAT", "N TASAS", "N A PARTIR",       "N EN CASO",
                                              "N LE RECORDAMOS", "N RENDIMIENTOS"};
// Placeholder that stands in the text for a glyph with no character; a continuation line that
// contains it is not added to a description.
constexpr std::string_view kGlifoSinMapa = "(cid:";
// Greatest distance, itself included, between the right edge of an amount and a column edge for
// the amount to belong to that column.
constexpr double kColumnTolerance = 45.0;
constexpr std::string_view kJoiner = " | ";
constexpr std::string_view kBalanceInicial = "BALANCE INICIAL";
const std::vector<std::string> kExcluirTitular = {"INBURSA"};

#define INB_MONEY R"(([0-9,]+\.[0-9]{2}))"
#define INB_RFC R"(([A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}))"
// Each date macro brings three capture groups (day, month letters, year), so in a pattern with two
// dates the second begins at group 4. fill_period counts on that, and adding a group here would
// shift it.
#define INB_DATE R"(([0-9]{1,2})\s+([A-Za-z]{3})\.?\s+([0-9]{4}))"
#define INB_CARD_DATE R"(([0-9]{1,2})-([A-Za-z]{3})-([0-9]{4}))"

const Regex kNumeroCuenta(R"(CUENTA\s+([0-9]{10,12})\b)");
const Regex kClabe(R"(CLABE\s+([0-9]{18}))");
const Regex kNoCliente(R"(Cliente Inbursa:\s*([0-9]+))");
const Regex kRfc(R"(RFC:\s*)" INB_RFC);
const Regex kPeriodo(R"(PERIODO\s+Del\s+)" INB_DATE R"(\s+al\s+)" INB_DATE);
const Regex kFechaCorte(R"(FECHA DE CORTE\s+)" INB_DATE);
const Regex kSaldoAnterior(R"(SALDO ANTERIOR\s+)" INB_MONEY);
const Regex kSaldoActual(R"(SALDO ACTUAL\s+)" INB_MONEY);
// Multiline lets ^ match after each newline that page_one_text puts between lines, so only a line
// that begins with the word counts.
const Regex kAbonos(R"(^ABONOS\s+)" INB_MONEY, Regex::Multiline);
const Regex kCargos(R"(^CARGOS\s+)" INB_MONEY, Regex::Multiline);
// Dashed forms of the period and cut-off date, tried only when the patterns above have left those
// fields unset.
const Regex kPeriodoTarjeta(R"(Periodo:\s*)" INB_CARD_DATE R"(\s+al\s+)" INB_CARD_DATE);
const Regex kCorteTarjeta(R"(Fecha de corte:\s*)" INB_CARD_DATE);

const Regex kMonthWord(R"((ENE|FEB|MAR|ABR|MAY|JUN|JUL|AGO|SEP|OCT|NOV|DIC)\.?)");
const Regex kDayWord(R"([0-9]{1,2})");
// The minus may stand before or after the figure, and thousands are either all grouped or not
// grouped: "1,234.56-" and "1234.56" match, "12,34.56" does not.
const Regex kAmountWord(R"(-?(?:[0-9]{1,3}(?:,[0-9]{3})*|[0-9]+)\.[0-9]{2}-?)");
const Regex kReferenceWord(R"([0-9]{8,12})");
const Regex kReferenciaInicial(R"(([0-9]{8,12})\s+(.*))", Regex::DotAll);

// ---- Helpers ------------------------------------------------------------------

int month_of(std::string_view letters) {
    std::string up = unicode::upper(letters);
    for (const auto& [abbr, n] : MONTHS_ES)
        if (up == abbr) return n;
    return 0;
}

// Remove commas; a trailing minus moves to the front.
Decimal to_decimal(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ','), s.end());
    // Runs after the commas are gone: "1,250.00-" is "1250.00-" by now and becomes "-1250.00".
    if (!s.empty() && s.back() == '-') s = "-" + s.substr(0, s.size() - 1);
    return Decimal::from_string(s);
}

// Accepts one or two digits from 1 to 31, so "0", "32" and "007" are no day. Whether the month
// really has that day is left to make_date.
std::optional<int> day_word(std::string_view word) {
    if (!kDayWord.match_full(word)) return std::nullopt;
    int d = std::stoi(std::string(word));
    if (d < 1 || d > 31) return std::nullopt;
    return d;
}

// Joins the words from index `from` on with single blanks; an index at or past the end gives an
// empty string.
std::string join(const std::vector<pdf::Word>& words, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < words.size(); ++i) out += (out.empty() ? "" : " ") + words[i].text;
    return out;
}

// Lines are parted by newlines because the ABONOS and CARGOS patterns need to see where a line
// begins.
std::string page_one_text(const std::vector<pdf::Line>& lines) {
    std::string out;
    for (const auto& l : lines)
        if (l.page == 1) out += (out.empty() ? "" : "\n") + l.text();
    return out;
}

// A header date whose month is known; an impossible day fails the parse.
std::optional<Date> header_date(const Match& m, int g, std::string_view campo) {
    // `g` is the group of the day; the month letters and the year are expected in the two groups
    // after it.
    int mes = month_of(m.str(g + 1));
    if (mes == 0) return std::nullopt;
    return require_date(std::stoi(m.str(g + 2)), mes, std::stoi(m.str(g)), campo);
}

// The first match whose month is known.
std::optional<Date> first_known_date(const Regex& re, const std::string& text, std::string_view campo) {
    // Goes through all matches, so one with unknown letters, such as "10 XYZ 2024", does not hide
    // a good date further on.
    for (const auto& m : re.find_all(text))
        if (month_of(m.str(2)) != 0) return header_date(m, 1, campo);
    return std::nullopt;
}

// Both months are checked before either date is written, so an unknown month leaves the whole
// period unset. fill_header relies on this when it looks at the start date alone to decide on the
// fallback.
void fill_period(Statement& st, const Regex& re, const std::string& text) {
    auto m = re.search(text);
    if (!m || month_of(m->str(2)) == 0 || month_of(m->str(5)) == 0) return;
    st.periodo_inicio = header_date(*m, 1, "el periodo");
    st.periodo_fin = header_date(*m, 4, "el periodo");
}

// ---- Header -------------------------------------------------------------------

std::optional<std::string> titular_tras_etiqueta(const std::vector<pdf::Line>& lines) {
    // Stops at the first line that is not on page 1, which assumes the lines come in page order.
    for (std::size_t i = 0; i < lines.size() && lines[i].page == 1; ++i) {
        if (!contains(lines[i].text(), "Cliente Inbursa:")) continue;
        if (i + 1 >= lines.size()) return std::nullopt;
        std::string next = unicode::trim(lines[i + 1].text());
        // The name can share its line with the tax id: "NOMBRE APELLIDO RFC: ..." is cut to
        // "NOMBRE APELLIDO". When nothing is left, the result is empty and fill_header turns to
        // titular_probable.
        if (auto p = next.find("RFC:"); p != std::string::npos) next.erase(p);
        next = unicode::trim(next);
        if (next.empty()) return std::nullopt;
        return next;
    }
    return std::nullopt;
}

// Searches the text of page 1 for each field by itself; a pattern that is not found leaves its
// field unset. The order matters for the holder, the period and the cut-off date, whose second
// attempts run only if the first gave nothing.
void fill_header(Statement& st, Account& acc, const std::vector<pdf::Line>& lines) {
    const std::string text = page_one_text(lines);
    if (auto m = kNumeroCuenta.search(text)) acc.numero_cuenta = m->str(1);
    if (auto m = kClabe.search(text)) acc.clabe = m->str(1);
    if (auto m = kNoCliente.search(text)) st.no_cliente = m->str(1);
    if (auto m = kRfc.search(text)) st.rfc = m->str(1);
    fill_period(st, kPeriodo, text);
    st.fecha_corte = first_known_date(kFechaCorte, text, "la fecha de corte");
    if (auto m = kSaldoAnterior.search(text)) acc.saldo_anterior = to_decimal(m->str(1));
    if (auto m = kSaldoActual.search(text)) acc.saldo_final = to_decimal(m->str(1));
    if (auto m = kAbonos.search(text)) acc.total_abonos = to_decimal(m->str(1));
    if (auto m = kCargos.search(text)) acc.total_cargos = to_decimal(m->str(1));
    st.titular = titular_tras_etiqueta(lines);
    if (!st.titular) st.titular = titular_probable(lines, 16, 300.0, kExcluirTitular);
    // Checking the start is enough, since fill_period sets both ends or neither.
    if (!st.periodo_inicio) fill_period(st, kPeriodoTarjeta, text);
    if (!st.fecha_corte) st.fecha_corte = first_known_date(kCorteTarjeta, text, "la fecha de corte");
}

// ---- Columns --------------------------------------------------------------------

struct Columns {
    // Horizontal positions that classify compares with the right edge (x1) of an amount word.
    double cargos, abonos, saldo;
};
// None covers both a word that is no amount and an amount too far from the three columns.
enum class Column { None, Cargos, Abonos, Saldo };

std::optional<Columns> detect_columns(const std::vector<pdf::Line>& lines) {
    // The edges are taken in the order of the last list, CARGOS, ABONOS, SALDO, which the indices
    // below must follow.
    const auto e =
        column_edges(lines, {{"FECHA"}, {"CONCEPTO"}, {"CARGOS"}, {"ABONOS"}}, {{"CARGOS"}, {"ABONOS"}, {"SALDO"}});
    if (!e) return std::nullopt;
    return Columns{(*e)[0], (*e)[1], (*e)[2]};
}

// Picks the column whose edge is nearest to the word's right edge. With edges at 400, 480 and 560,
// an amount ending at 478 is 78, 2 and 82 away and goes to Abonos.
Column classify(const pdf::Word& w, const Columns& cols) {
    if (!kAmountWord.match_full(w.text)) return Column::None;
    const std::array<std::pair<double, Column>, 3> edges{
        {{cols.cargos, Column::Cargos}, {cols.abonos, Column::Abonos}, {cols.saldo, Column::Saldo}}};
    Column best = Column::None;
    double best_d = kColumnTolerance;
    for (const auto& [x1, col] : edges) {
        double d = std::abs(w.x1 - x1);
        // The first candidate may lie exactly at the tolerance; later ones must be strictly
        // closer, so a tie keeps the earlier column. With edges at 400 and 480, an amount ending
        // at 440 is 40 from both and stays in Cargos.
        if (d <= best_d && (best == Column::None || d < best_d)) best = col, best_d = d;
    }
    return best;
}

// Only amounts that fall in a column count, so a figure quoted inside a description does not make
// the line an amount line.
bool line_has_amount(const pdf::Line& l, const Columns& cols) {
    return std::any_of(l.words.begin(), l.words.end(),
                       [&](const pdf::Word& w) { return classify(w, cols) != Column::None; });
}

// ---- Movements ------------------------------------------------------------------

std::optional<Transaction> parse_anchor(const std::vector<pdf::Word>& rest, int year, int month, int day,
                                        const Columns& cols) {
    // `rest` is the row without its month and day. Amounts in a column fill their field, a leading
    // long number becomes the reference, and the other words form the description in reading
    // order.
    Transaction t;
    std::vector<std::string> desc;
    bool amount = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const auto& w = rest[i];
        switch (classify(w, cols)) {
            // `continue` moves on to the next word of the loop, so an amount never reaches the
            // description; the `break` under None only leaves the switch and lets the word be
            // treated as text.
            case Column::Cargos: t.cargo = to_decimal(w.text), amount = true; continue;
            case Column::Abonos: t.abono = to_decimal(w.text), amount = true; continue;
            case Column::Saldo: t.saldo = to_decimal(w.text), amount = true; continue;
            case Column::None: break;
        }
        // Only the first word can be the reference here; a number of the same length further on
        // stays in the description.
        if (i == 0 && kReferenceWord.match_full(w.text)) t.referencia = w.text;
        else desc.push_back(w.text);
    }
    std::string joined;
    for (const auto& d : desc) joined += (joined.empty() ? "" : " ") + d;
    t.descripcion = unicode::collapse_ws(joined);
    // A row with neither description nor amount is no movement, even if it had a reference.
    if (t.descripcion.empty() && !amount) return std::nullopt;
    // A day the month does not have, such as 31 with FEB, drops the row.
    auto fecha = make_date(year, month, day);
    if (!fecha) return std::nullopt;
    t.fecha = *fecha;
    return t;
}

// Used for the rows only when the header gave no end of period.
int current_year() {
    return int(hoy().year());
}

// State of one pass over the lines. It holds references, so the account and the columns must
// outlive it. `last` is the movement that continuation lines extend and `waiting` the one whose
// row had no day; both are indices because push_back may move the elements.
struct Walk {
    Account& acc;
    const Columns& cols;
    int year;
    int end_month;  // 0 unless the period runs into a new year
    // Day given to a row that shows none, until late_day finds the real one; each day read
    // replaces it.
    int last_day;
    bool open = false;
    std::optional<std::size_t> last, waiting;
};

// Rows carry no year. A statement whose period runs from December into
// January dates its December rows in the year before the period's end.
int year_of(const Walk& w, int month) { return (w.end_month != 0 && month > w.end_month) ? w.year - 1 : w.year; }

// For a period from 15 DIC 2023 to 14 ENE 2024, end_month is 1 and year 2024, so year_of puts a
// DIC row (12 > 1) in 2023 and an ENE row in 2024.
bool crosses_year(const Statement& st) {
    return st.periodo_inicio && st.periodo_fin && st.periodo_inicio->year() < st.periodo_fin->year();
}

// Turns a line that begins with a month into a movement. The first word is dropped as the month,
// so the line must have at least one word.
void anchor_line(Walk& w, const pdf::Line& l, int month) {
    std::vector<pdf::Word> rest(l.words.begin() + 1, l.words.end());
    bool has_day = false;
    if (!rest.empty())
        if (auto d = day_word(rest.front().text)) {
            w.last_day = *d;
            has_day = true;
            rest.erase(rest.begin());
        }
    auto t = parse_anchor(rest, year_of(w, month), month, w.last_day, w.cols);
    if (!t) return;
    // The opening balance row is not stored as a movement. It supplies the earlier balance if the
    // header did not, and clearing both indices keeps the lines below it from being added to the
    // movement above it.
    if (contains(unicode::upper(t->descripcion), kBalanceInicial)) {
        if (!w.acc.saldo_anterior) w.acc.saldo_anterior = t->saldo;
        w.last.reset();
        w.waiting.reset();
        return;
    }
    w.acc.movimientos.push_back(std::move(*t));
    w.last = w.acc.movimientos.size() - 1;
    // A row with its own day ends any earlier wait; otherwise this row, dated with last_day for
    // now, waits for the day on a line below.
    if (has_day) w.waiting.reset();
    else w.waiting = w.last;
}

// A day at the start of the line completes the movement still waiting for
// one; gives the rest of the line.
std::string late_day(Walk& w, const pdf::Line& l, std::string text) {
    // With nothing waiting the text comes back whole, so a small number at its start stays part of
    // the description.
    if (!w.waiting || l.words.empty()) return text;
    auto d = day_word(l.words.front().text);
    if (!d) return text;
    w.last_day = *d;
    Transaction& t = w.acc.movimientos[*w.waiting];
    // Year and month stay as the anchor row set them; a day that the month lacks leaves the
    // provisional date in place.
    if (auto f = make_date(int(t.fecha.year()), int(unsigned(t.fecha.month())), *d)) t.fecha = *f;
    w.waiting.reset();
    return unicode::trim(join(l.words, 1));
}

// Handles one line according to where the walk stands. The heading is tested before `open` because
// it is what opens the table, and it can open it again on a later page. An end marker only closes
// the table: `last` and `waiting` survive, so a movement can go on after a page footer.
void walk_line(Walk& w, const pdf::Line& l) {
    std::string text = unicode::trim(l.text());
    std::string up = unicode::upper(text);
    if (contains(up, "FECHA") && contains(up, "REFERENCIA") && contains(up, "CONCEPTO")) {
        w.open = true;
        return;
    }
    if (!w.open) return;
    if (starts_with_any(up, END_MARKERS)) {
        w.open = false;
        return;
    }
    if (text.empty() || starts_with_any(up, SKIP_PREFIXES)) return;
    // Must come after the check for empty text, since front() needs a word.
    const std::string first = unicode::upper(l.words.front().text);
    if (auto m = kMonthWord.match_full(first)) {
        anchor_line(w, l, month_of(m->str(1)));
        return;
    }
    if (!w.last || contains(text, kGlifoSinMapa)) return;
    // Runs before the text is appended, so a late day goes into the date and not into the
    // description.
    text = late_day(w, l, text);
    if (text.empty() || line_has_amount(l, w.cols)) return;
    Transaction& t = w.acc.movimientos[*w.last];
    // Joining "PAGO" and "SUCURSAL 5" gives "PAGO | SUCURSAL 5"; the trim removes the joiner when
    // the description was still empty.
    t.descripcion = unicode::trim_chars(t.descripcion + std::string(kJoiner) + text, " |");
}

// Works on finished descriptions, where a continuation line may have supplied the opening number.
// "12345678 PAGO" gives reference 12345678 and description "PAGO", and replaces a reference taken
// earlier.
void reference_from_description(Account& acc) {
    for (auto& t : acc.movimientos)
        if (auto m = kReferenciaInicial.match_full(t.descripcion)) {
            t.referencia = m->str(1);
            t.descripcion = m->str(2);
        }
}

// Without the table heading there are no columns and no movements are read. The period must
// already be in `st`, because it decides the year, the year change and the first provisional day.
void fill_movimientos(Account& acc, const Statement& st, const std::vector<pdf::Line>& lines) {
    auto cols = detect_columns(lines);
    if (!cols) return;
    Walk w{acc, *cols, st.periodo_fin ? int(st.periodo_fin->year()) : current_year(),
           crosses_year(st) ? int(unsigned(st.periodo_fin->month())) : 0,
           st.periodo_inicio ? int(unsigned(st.periodo_inicio->day())) : 1, false, {}, {}};
    for (const auto& l : lines) walk_line(w, l);
    reference_from_description(acc);
}

}  // namespace

bool InbursaParser::detect(std::string_view text) {
    std::string up = unicode::upper(text);
    return std::any_of(std::begin(kFirmas), std::end(kFirmas), [&](std::string_view f) { return contains(up, f); });
}

// The header is read before the movements, which need its period and may fill in a missing opening
// balance. `acc` refers into the vector, so no further account may be added while it is in use.
Statement InbursaParser::parse(const std::string& pdf_path) {
    auto lines = pdf::extract_lines(pdf_path);
    Statement st;
    st.banco = std::string(kName);
    st.archivo_origen = pdf_path;
    st.cuentas.push_back(Account{});
    Account& acc = st.cuentas.front();
    acc.nombre_producto = std::string(kProducto);
    fill_header(st, acc, lines);
    fill_movimientos(acc, st, lines);
    return st;
}

}  // namespace quelmora
