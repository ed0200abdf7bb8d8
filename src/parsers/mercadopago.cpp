// Mercado Pago statements: first-page summary, and movements of two lines
// each (date, description, transaction id and signed amount; then the time,
// the rest of the description and a commission note).
#include "parsers/mercadopago.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "pdf/text_layer.h"
#include "platform/environment.h"

namespace quelmora {
namespace {

// ---- Constants and patterns -------------------------------------------------

constexpr std::string_view kProducto = "Cuenta Mercado Pago";
// Detection by name needs this and kFondosDePago together; both are upper case because the text is
// raised first.
constexpr std::string_view kEmisor = "MERCADOLIBRE";
constexpr std::string_view kFondosDePago = "FONDOS DE PAGO";
// Description given to the separate charge that fill_movimientos creates for a commission.
constexpr std::string_view kComision = "Comisión";
// The account number is taken as the last ten digits of the CLABE.
constexpr std::size_t kDigitosCuenta = 10;

// Looked up without changing case, since kFechaWord lets only lower-case letters through.
constexpr std::pair<std::string_view, int> kMesesCortos[] = {
    {"ene", 1}, {"feb", 2}, {"mar", 3}, {"abr", 4},  {"may", 5},  {"jun", 6},
    {"jul", 7}, {"ago", 8}, {"sep", 9}, {"oct", 10}, {"nov", 11}, {"dic", 12},
};
// Full month names for the period line, whose words are put in lower case before the lookup.
constexpr std::pair<std::string_view, int> kMesesLargos[] = {
    {"enero", 1}, {"febrero", 2}, {"marzo", 3},      {"abril", 4},    {"mayo", 5},       {"junio", 6},
    {"julio", 7}, {"agosto", 8},  {"septiembre", 9}, {"octubre", 10}, {"noviembre", 11}, {"diciembre", 12},
};
// Beginnings, in upper case, of page furniture that is never part of a movement.
constexpr std::string_view kSaltar[] = {"MERCADOLIBRE, S.A.", "PISO 15", "DETALLE DE MOVIMIENTOS", "FECHA Y HORA",
                                        "*LOS VALORES"};

#define MP_AMT R"([0-9,]+\.[0-9]{2})"
// Adds one capture group around the amount, while MP_AMT has none. amounts_after returns one
// figure per group, so the number of groups in the patterns below is the number of figures.
#define MP_MONEY R"(\$\s*()" MP_AMT R"())"

const Regex kClabe(R"(CLABE:\s*([0-9]{18}))");
const Regex kIdUsuario(R"(ID del usuario:\s*([0-9]+))");
// The start may come without a month, as in "Del 1 al 31 de enero de 2024", which leaves group 2
// unmatched; the year is read only at the end.
const Regex kPeriodo(R"((?:Período|Periodo):\s*Del\s+([0-9]{1,2})(?:\s+de\s+(\p{L}+))?)"
                     R"(\s+al\s+([0-9]{1,2})\s+de\s+(\p{L}+)\s+de\s+([0-9]{4}))",
                     Regex::IgnoreCase);
const Regex kCuatroMontos(MP_MONEY R"(\s+)" MP_MONEY R"(\s+)" MP_MONEY R"(\s+)" MP_MONEY);
const Regex kTresMontos(MP_MONEY R"(\s+)" MP_MONEY R"(\s+)" MP_MONEY);

const Regex kFechaWord(R"(([0-9]{1,2})/([a-z]{3})/([0-9]{4}))");
const Regex kHoraWord(R"([0-9]{2}:[0-9]{2}:[0-9]{2})");
const Regex kMontoWord(MP_AMT);
// A sign printed as a word of its own, "+$" or "-$", with the amount in the next word; the pattern
// below takes both in one word, as in "-$1,234.50".
const Regex kSignoWord(R"([+-]\$)");
const Regex kMontoConSigno(R"(([+-])\$?\s*()" MP_AMT R"())");
const Regex kIdWord(R"([0-9]{10,14})");
const Regex kNumeroPagina(R"([0-9]+/[0-9]+)");
const Regex kNotaComision(R"(Comisión\s+()" MP_AMT R"())");

// ---- Helpers ------------------------------------------------------------------

template <std::size_t N>
int month_in(std::string_view word, const std::pair<std::string_view, int> (&table)[N]) {
    // Exact, case-sensitive comparison; 0 means the word is not in the table.
    for (const auto& [name, n] : table)
        if (word == name) return n;
    return 0;
}

// Commas removed; only ever given unsigned amount text.
Decimal to_decimal(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ','), s.end());
    return Decimal::from_string(s);
}

// The pointers refer into `lines`, which must stay alive and unchanged while they are used.
std::vector<const pdf::Line*> page_one(const std::vector<pdf::Line>& lines) {
    std::vector<const pdf::Line*> out;
    for (const auto& l : lines)
        if (l.page == 1) out.push_back(&l);
    return out;
}

std::string joined(const std::vector<const pdf::Line*>& lines) {
    std::string out;
    for (const auto* l : lines) out += (out.empty() ? "" : "\n") + l->text();
    return out;
}

// The amounts of the first line after the one containing `label` that begins
// with them.
std::optional<std::vector<Decimal>> amounts_after(const std::vector<const pdf::Line*>& lines, std::string_view label,
                                                  const Regex& amounts) {
    // The label only marks where to start. Lines after it that do not begin with the full set of
    // amounts, such as column titles, are passed over until one does or page 1 ends.
    auto at = std::find_if(lines.begin(), lines.end(), [&](const pdf::Line* l) { return contains(l->text(), label); });
    if (at == lines.end()) return std::nullopt;
    for (auto it = at + 1; it != lines.end(); ++it) {
        std::string text = unicode::trim((*it)->text());
        auto m = amounts.match_prefix(text);
        if (!m) continue;
        std::vector<Decimal> out;
        for (int g = 1; g <= m->group_count(); ++g) out.push_back(to_decimal(m->str(g)));
        return out;
    }
    return std::nullopt;
}

// ---- Header -------------------------------------------------------------------

// Start in another month than the end: that month of the end's year, or of
// the year before when the month comes later in the calendar.
std::optional<Date> inicio_en_otro_mes(int dia, std::string_view mes_texto, int mes_fin, int anio) {
    int mes = month_in(unicode::lower(mes_texto), kMesesLargos);
    if (mes == 0) return std::nullopt;
    // For "Del 15 de diciembre al 14 de enero de 2024" the months are 12 and 1, so the start falls
    // in 2023.
    return make_date(mes > mes_fin ? anio - 1 : anio, mes, dia);
}

void fill_periodo(Statement& st, const std::string& text) {
    auto m = kPeriodo.search(text);
    if (!m) return;
    std::string fin_texto = unicode::lower(m->str(4));
    int mes = month_in(fin_texto, kMesesLargos);
    if (mes == 0) return;
    int anio = std::stoi(m->str(5));
    int dia_inicio = std::stoi(m->str(1));
    // matched(2) is tested first because a start printed without a month shares the end's month.
    bool mismo_mes = !m->matched(2) || unicode::lower(m->str(2)) == fin_texto;
    auto inicio = mismo_mes ? make_date(anio, mes, dia_inicio) : inicio_en_otro_mes(dia_inicio, m->str(2), mes, anio);
    // Nothing has been written yet, so an unknown start month or an impossible start day leaves
    // the period and the cut-off date all unset.
    if (!inicio) return;
    st.periodo_inicio = inicio;
    st.periodo_fin = make_date(anio, mes, std::stoi(m->str(3)));
    // No cut-off date is searched for; the end of the period serves as one.
    st.fecha_corte = st.periodo_fin;
}

// Summary figures that parse needs together: outflows of 1,000.00 and commissions of 20.00 make
// total charges of 1,020.00. If the outflows are missing the total stays unset, while missing
// commissions count as zero.
struct Resumen {
    std::optional<Decimal> comisiones;
    std::optional<Decimal> salidas;
};

// Fills statement and account from page 1 and hands back the two figures that have no field of
// their own.
Resumen fill_header(Statement& st, Account& acc, const std::vector<pdf::Line>& lines) {
    auto p1 = page_one(lines);
    std::string text = joined(p1);
    if (auto m = kClabe.search(text)) {
        acc.clabe = m->str(1);
        // The pattern guarantees 18 digits, so the cut starts at position 8 and cannot go below
        // zero.
        acc.numero_cuenta = acc.clabe->substr(acc.clabe->size() - kDigitosCuenta);
    }
    if (auto m = kIdUsuario.search(text)) st.no_cliente = m->str(1);
    fill_periodo(st, text);

    Resumen r;
    // The four figures are read by position: opening balance, credits, commissions, closing
    // balance.
    if (auto v = amounts_after(p1, "Saldo inicial:", kCuatroMontos)) {
        acc.saldo_anterior = (*v)[0];
        acc.total_abonos = (*v)[1];
        r.comisiones = (*v)[2];
        acc.saldo_final = (*v)[3];
    }
    // Of these three figures only the second, the outflows, is used.
    if (auto v = amounts_after(p1, "Promedio diario de saldos:", kTresMontos)) r.salidas = (*v)[1];

    // The holder is the line right after the first "ESTADO DE CUENTA"; the loop ends one line
    // early so that this next line exists.
    for (std::size_t i = 0; i + 1 < p1.size(); ++i)
        if (contains(unicode::upper(p1[i]->text()), "ESTADO DE CUENTA")) {
            st.titular = unicode::trim(p1[i + 1]->text());
            break;
        }
    return r;
}

// ---- Movements ------------------------------------------------------------------

std::optional<Transaction> anchor(const pdf::Line& l) {
    // Needs a line with at least one word, which the caller ensures by skipping empty text first.
    // A row whose date cannot be built gives no movement.
    auto f = kFechaWord.match_full(l.words.front().text);
    if (!f) return std::nullopt;
    Transaction t;
    auto fecha = make_date(std::stoi(f->str(3)), month_in(f->str(2), kMesesCortos), std::stoi(f->str(1)));
    if (!fecha) return std::nullopt;
    t.fecha = *fecha;
    std::vector<std::string> desc;
    const auto& w = l.words;
    for (std::size_t i = 1; i < w.size(); ++i) {
        // Holds sign and amount for either printed form, so that one statement at the end of the
        // loop chooses the field.
        std::optional<std::pair<char, Decimal>> monto;
        if (kSignoWord.match_full(w[i].text) && i + 1 < w.size() && kMontoWord.match_full(w[i + 1].text)) {
            monto = {w[i].text[0], to_decimal(w[i + 1].text)};
            // The amount word has been used up with its sign; without this step it would also land
            // in the description.
            ++i;
        } else if (auto m = kMontoConSigno.match_full(w[i].text)) {
            monto = {m->str(1)[0], to_decimal(m->str(2))};
        } else if (!t.referencia && kIdWord.match_full(w[i].text)) {
            // The first number of 10 to 14 digits becomes the reference; a second one goes into
            // the description.
            t.referencia = w[i].text;
        } else {
            desc.push_back(w[i].text);
        }
        // A minus makes a charge and a plus a credit; the amount itself is stored without sign.
        if (monto) (monto->first == '-' ? t.cargo : t.abono) = monto->second;
    }
    std::string d;
    for (const auto& s : desc) d += (d.empty() ? "" : " ") + s;
    t.descripcion = unicode::collapse_ws(d);
    return t;
}

// Keeps the commission beside its movement until fill_movimientos turns it into a charge.
struct Movimiento {
    Transaction t;
    Decimal comision;
};

// The time line: the rest of the description; its commission note is kept apart.
void segunda_linea(Movimiento& mov, const pdf::Line& l) {
    // Starts at word 1 because word 0 is the time, which is not kept.
    std::string resto;
    for (std::size_t i = 1; i < l.words.size(); ++i) resto += (resto.empty() ? "" : " ") + l.words[i].text;
    // Adds up all the notes on the line before they are cut out of the text: "Tienda Comisión
    // 5.80" adds 5.80 to the commission and "Tienda" to the description.
    for (const auto& m : kNotaComision.find_all(resto)) mov.comision += to_decimal(m.str(1));
    resto = unicode::trim(kNotaComision.replace_all(resto, ""));
    if (!resto.empty()) mov.t.descripcion += " " + resto;
}

// True for empty text, for a bare page number such as "2/5" and for the known headings.
bool se_salta(const std::string& text) {
    std::string up = unicode::upper(text);
    return text.empty() || kNumeroPagina.match_full(text) ||
           std::any_of(std::begin(kSaltar), std::end(kSaltar), [&](std::string_view p) { return up.starts_with(p); });
}

// A dated line starts a movement and a line beginning with a time completes the latest one; a line
// of another kind is ignored.
std::vector<Movimiento> leer_movimientos(const std::vector<pdf::Line>& lines) {
    std::vector<Movimiento> out;
    for (const auto& l : lines) {
        std::string text = unicode::trim(l.text());
        // Also guards the front() calls below, which need a line with words.
        if (se_salta(text)) continue;
        if (kFechaWord.match_full(l.words.front().text)) {
            if (auto t = anchor(l)) out.push_back({std::move(*t), Decimal()});
            continue;
        }
        if (!out.empty() && kHoraWord.match_full(l.words.front().text)) segunda_linea(out.back(), l);
    }
    return out;
}

// Commissions are charged apart from the movement that caused them: each one
// becomes its own charge right after that movement, so that the account's
// balance equation holds.
void fill_movimientos(Account& acc, const std::vector<pdf::Line>& lines) {
    for (auto& m : leer_movimientos(lines)) {
        // Copied, not moved, because the date and reference are read again for the commission.
        acc.movimientos.push_back(m.t);
        if (m.comision.is_zero()) continue;
        Transaction c;
        c.fecha = m.t.fecha;
        c.descripcion = std::string(kComision);
        // The shared reference ties the commission to its movement. A movement of 100.00 with a
        // 5.80 commission gives two rows with the same date and reference.
        c.referencia = m.t.referencia;
        c.cargo = m.comision;
        acc.movimientos.push_back(std::move(c));
    }
}

}  // namespace

// The environment is read on each call. A variable that is unset, or holds only blanks, gives the
// built-in address.
std::string mercadopago_host() {
    const auto env = platform::environment_variable(MERCADOPAGO_HOST_ENV);
    std::string host = env ? unicode::trim(*env) : std::string();
    return host.empty() ? std::string(MERCADOPAGO_HOST) : host;
}

// The two names must both appear, while the web address is enough alone; it is raised like the
// text so that case does not matter.
bool MercadoPagoParser::detect(std::string_view text) {
    std::string up = unicode::upper(text);
    if (contains(up, kEmisor) && contains(up, kFondosDePago)) return true;
    return contains(up, unicode::upper(mercadopago_host()));
}

Statement MercadoPagoParser::parse(const std::string& pdf_path) {
    auto lines = pdf::extract_lines(pdf_path);
    Statement st;
    st.banco = std::string(kName);
    st.archivo_origen = pdf_path;
    st.cuentas.push_back(Account{});
    Account& acc = st.cuentas.front();
    acc.nombre_producto = std::string(kProducto);
    // Must run before the total is formed below, since it supplies the outflows and commissions.
    Resumen r = fill_header(st, acc, lines);
    // The bank's charges total leaves out the commissions it prints beside it.
    if (r.salidas) acc.total_cargos = *r.salidas + r.comisiones.value_or(Decimal());
    fill_movimientos(acc, lines);
    return st;
}

}  // namespace quelmora
