// BBVA México account statements: header table, column edges, anchor and
// continuation lines. Credit cards branch off to bbva_tarjeta.cpp.
#include "parsers/bbva.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/errors.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"

namespace quelmora {
namespace {

// ---- Constants and patterns -------------------------------------------------

constexpr std::string_view kProductoPorDefecto = "Cuenta BBVA";
// A movement line must start at or left of this x position; dates printed further right do not
// open a movement.
constexpr double kAnchorMaxX0 = 46.0;
// Largest gap between an amount's right edge and the nearest column edge; beyond it the number is
// kept as description text.
constexpr double kAmountMaxDistance = 40.0;
// Added to the vertical distance when two lines are on different pages, so that an anchor on the
// same page wins over one at a similar height elsewhere.
constexpr double kOtherPagePenalty = 10000.0;

// Tested before the signature: a text that holds both is refused.
constexpr std::string_view kDetectExclusions[] = {"BANCO MERCANTIL DEL NORTE", "ENLACE GLOBAL"};
constexpr std::string_view kDetectSignature = "GRUPO FINANCIERO BBVA";

// One capture group. BBVA_DATE below adds three (day, month, year), so in kPeriodo the second date
// starts at group 4. Adding a group to either macro shifts the numbers used in fill_header.
#define BBVA_AMT R"(([0-9,]+\.[0-9]{2}))"
#define BBVA_DATE R"(([0-9]{2})/([0-9]{2})/([0-9]{4}))"

const Regex kPeriodo(R"(Periodo\s+DEL\s+)" BBVA_DATE R"(\s+AL\s+)" BBVA_DATE);
const Regex kFechaCorte(R"(Fecha de Corte\s+)" BBVA_DATE);
const Regex kNumeroCuenta(R"(No\. de Cuenta\s+([0-9]{6,}))");
// Accepts whitespace between the 18 digits; fill_header strips it from the capture.
const Regex kClabe(R"(No\. Cuenta CLABE\s+((?:[0-9]\s*){18}))");
const Regex kNoCliente(R"(No\. de Cliente\s+(\S+))");
const Regex kRfc(R"(R\.F\.C\s+([A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}))");
const Regex kSucursal(R"(SUCURSAL\s*:\s*([^\n]+))");
const Regex kSaldoInicial(R"(Saldo de Operación Inicial\s+)" BBVA_AMT);
const Regex kSaldoAnterior(R"(Saldo Anterior\s+)" BBVA_AMT);
const Regex kSaldoOpFinal(R"(Saldo de Operación Final\s+)" BBVA_AMT);
const Regex kSaldoFinal(R"(Saldo Final(?:\s*\(\+\))?\s+)" BBVA_AMT);
const Regex kTotalCargos(R"(TOTAL IMPORTE CARGOS\s+)" BBVA_AMT R"(\s+TOTAL MOVIMIENTOS CARGOS\s+([0-9]+))");
const Regex kTotalAbonos(R"(TOTAL IMPORTE ABONOS\s+)" BBVA_AMT R"(\s+TOTAL MOVIMIENTOS ABONOS\s+([0-9]+))");
// Here the count comes before the amount, the reverse of kTotalCargos and kTotalAbonos, so the
// group numbers swap in fill_header.
const Regex kResumenCargos(R"(Retiros / Cargos \(-\)\s+([0-9]+)\s+)" BBVA_AMT);
const Regex kResumenAbonos(R"(Depósitos / Abonos \(\+\)\s+([0-9]+)\s+)" BBVA_AMT);

// Cut out of a line by titular(), so that a name printed beside an account or client number can
// still qualify.
const Regex kEtiquetaCuenta(R"(No\.\s*(?:de\s*)?(?:Cuenta|Cliente)(?:\s*CLABE)?\s*\S+)");
const Regex kEtiquetaRfc(R"(R\.F\.C\s*\S+)");
constexpr std::string_view kTitularRechazos[] = {
    "ESTADO DE CUENTA", "CASH",        "BBVA",       "PAGINA", "DOMICILIO", "DIRECCION", "SUCURSAL", "INFORMACI",
    "DESCRIPCIÓN",      "DESCRIPCION", "REFERENCIA", "SALDO",  "LIBRET",    "PREMIUM",   "MONEDA"};
constexpr std::string_view kRelleno[] = {"-", "X", "NA", "SN", "N/A", "S/N"};
constexpr std::string_view kMonedaDolar[] = {"DOLAR", "DÓLAR", "DLS", "USD"};

// These phrases close the movement table wherever they occur in a line; the kSaltar ones drop a
// line that starts with them and leave the table open.
constexpr std::string_view kFinTabla[] = {"TOTAL DE MOVIMIENTOS", "TOTAL IMPORTE", "INFORMACIÓN FINANCIERA",
                                          "INFORMACION FINANCIERA"};
constexpr std::string_view kSaltar[] = {
    "PAGINA ",       "ESTADO DE CUENTA", "AV. PASEO",          "NO. CUENTA",        "NO. CLIENTE",
    "NO. DE CUENTA", "NO. DE CLIENTE",   "FECHA SALDO",        "ESTIMADO CLIENTE",  "SU ESTADO DE CUENTA",
    "TAMBIÉN LE INFORMAMOS", "TAMBIEN LE INFORMAMOS", "EL CUAL PUEDE", "CON BBVA", "LA GAT",
    "BBVA MEXICO",   "CASH MANAGEMENT",  "LIBRETON",           "MAESTRA"};

const Regex kFechaCorta(R"(([0-9]{2})/([A-Z]{3}))");
// Thousands groups must be complete: "1,234.50-" matches, "12,34.50" does not. The sign may stand
// on either side.
const Regex kImporte(R"(-?(?:[0-9]{1,3}(?:,[0-9]{3})*|[0-9]+)\.[0-9]{2}-?)");
const Regex kRef(R"(Ref\.\s*([0-9]+))");

// ---- Helpers ------------------------------------------------------------------

// Remove commas; a trailing minus becomes a leading one.
Decimal importe(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ','), s.end());
    bool neg = false;
    while (!s.empty() && s.back() == '-') neg = true, s.pop_back();
    // Flips the sign rather than setting it, so "1,234.50-" gives -1234.50 while a minus on both
    // sides cancels out.
    if (!s.empty() && s.front() == '-') neg = !neg, s.erase(0, 1);
    Decimal d = Decimal::from_string(s);
    return neg ? -d : d;
}

// A printed count; absent when it does not fit a number.
std::optional<long long> cuenta_de(const std::string& digits) {
    long long n = 0;
    // from_chars reports overflow through ec instead of throwing, so an oversized count leaves the
    // field empty and the rest of the statement is still read.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return n;
}

// g is the group of the day; month and year follow it. The patterns allow at most four digits, so
// stoi cannot overflow.
std::optional<Date> header_date(const Match& m, int g, std::string_view campo) {
    return require_date(std::stoi(m.str(g + 2)), std::stoi(m.str(g + 1)), std::stoi(m.str(g)), campo);
}

// The statement text with lines joined by newlines, once for the first page and once for all
// pages. The newlines matter: kSucursal stops at one.
struct Views {
    std::string first_page;
    std::string whole;
};

Views text_views(const std::vector<pdf::Line>& lines) {
    Views v;
    // The first page is the lowest page number present, not necessarily 1.
    int first = lines.empty() ? 1 : std::numeric_limits<int>::max();
    for (const auto& l : lines) first = std::min(first, l.page);
    for (const auto& l : lines) {
        std::string t = l.text();
        if (l.page == first) v.first_page += (v.first_page.empty() ? "" : "\n") + t;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) v.whole += (i ? "\n" : "") + lines[i].text();
    return v;
}

// ---- Header -------------------------------------------------------------------

void fill_header(Statement& st, Account& acc, const std::vector<pdf::Line>& lines, const Views& v) {
    // Most fields are looked up on the first page alone, so similar wording further on cannot
    // replace them. The period end set here later gives the movements their year, so this must run
    // before fill_movimientos.
    const std::string& fp = v.first_page;
    if (auto m = kPeriodo.search(fp)) {
        st.periodo_inicio = header_date(*m, 1, "el periodo");
        st.periodo_fin = header_date(*m, 4, "el periodo");
    }
    if (auto m = kFechaCorte.search(fp)) st.fecha_corte = header_date(*m, 1, "la fecha de corte");
    if (auto m = kNumeroCuenta.search(fp)) acc.numero_cuenta = m->str(1);
    if (auto m = kClabe.search(fp)) {
        std::string c;
        for (char ch : m->str(1))
            if (ch >= '0' && ch <= '9') c.push_back(ch);
        acc.clabe = c;
    }
    if (auto m = kNoCliente.search(fp)) st.no_cliente = m->str(1);
    if (auto m = kRfc.search(fp)) st.rfc = m->str(1);
    if (auto m = kSucursal.search(fp)) {
        std::string s = unicode::trim(m->str(1));
        if (!s.empty()) st.sucursal = s;
    }
    // The operation balance is preferred; the plain "Saldo Anterior" or "Saldo Final" serves just
    // when it is absent.
    if (auto m = kSaldoInicial.search(fp)) acc.saldo_anterior = importe(m->str(1));
    else if (auto m2 = kSaldoAnterior.search(fp)) acc.saldo_anterior = importe(m2->str(1));
    if (auto m = kSaldoOpFinal.search(fp)) acc.saldo_final = importe(m->str(1));
    else if (auto m2 = kSaldoFinal.search(fp)) acc.saldo_final = importe(m2->str(1));

    // The totals line is sought on all pages; the first-page summary is the fallback.
    if (auto m = kTotalCargos.search(v.whole)) {
        acc.total_cargos = importe(m->str(1));
        acc.num_cargos = cuenta_de(m->str(2));
    } else if (auto m2 = kResumenCargos.search(fp)) {
        acc.num_cargos = cuenta_de(m2->str(1));
        acc.total_cargos = importe(m2->str(2));
    }
    if (auto m = kTotalAbonos.search(v.whole)) {
        acc.total_abonos = importe(m->str(1));
        acc.num_abonos = cuenta_de(m->str(2));
    } else if (auto m2 = kResumenAbonos.search(fp)) {
        acc.num_abonos = cuenta_de(m2->str(1));
        acc.total_abonos = importe(m2->str(2));
    }

    // Product name: the line under "Estado de Cuenta" on the first page.
    int first = lines.empty() ? 1 : lines.front().page;
    for (const auto& l : lines) first = std::min(first, l.page);
    // The bound keeps lines[i + 1] valid. Without a match the product name keeps the default that
    // parse() set.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].page == first && unicode::trim(lines[i].text()) == "Estado de Cuenta") {
            acc.nombre_producto = unicode::trim(lines[i + 1].text());
            break;
        }
    }
    // The currency is judged from the product name alone; without a dollar word moneda is left as
    // it was.
    std::string up = unicode::upper(acc.nombre_producto);
    if (contains_any(up, kMonedaDolar)) acc.moneda = "USD";
}

// True when each token is a placeholder, as in "S/N, X". An empty text also counts as filler.
bool es_relleno(const std::string& text) {
    for (const auto& tok : unicode::split_ws(text)) {
        std::string t = unicode::upper(unicode::trim_chars(tok, ".,"));
        if (std::find(std::begin(kRelleno), std::end(kRelleno), t) == std::end(kRelleno)) return false;
    }
    return true;
}

// Takes the longest first-page line that looks like a name: at least 15 characters once labels are
// removed, no lower-case letters or digits, no rejected word, and not just filler. On equal length
// the earlier line stays.
std::optional<std::string> titular(const std::vector<pdf::Line>& lines) {
    int first = lines.empty() ? 1 : lines.front().page;
    for (const auto& l : lines) first = std::min(first, l.page);
    std::optional<std::string> best;
    std::size_t best_len = 0;
    for (const auto& l : lines) {
        if (l.page != first) continue;
        std::string t = unicode::trim(l.text());
        t = unicode::trim(kEtiquetaCuenta.replace_all(t, ""));
        t = unicode::trim(kEtiquetaRfc.replace_all(t, ""));
        std::size_t len = unicode::length(t);
        if (len < 15) continue;
        bool bad = false;
        for (char32_t c : unicode::decode(t))
            if (unicode::is_lower(c) || unicode::is_digit(c)) bad = true;
        if (bad || contains_any(unicode::upper(t), kTitularRechazos) || es_relleno(t)) continue;
        if (len > best_len) best = t, best_len = len;
    }
    return best;
}

// ---- Movements ------------------------------------------------------------------

struct Edges {
    // Right edges of the amount columns. saldo is the edge of the OPERACIÓN heading and
    // liquidacion that of LIQUIDACIÓN.
    double cargo, abono, saldo, liquidacion;
};

std::optional<Edges> header_edges(const std::vector<pdf::Line>& lines) {
    const Rotulo operacion{"OPERACIÓN", "OPERACION"}, liquidacion{"LIQUIDACIÓN", "LIQUIDACION"};
    // The result follows the order of the second list, which the indexes below rely on.
    const auto e = column_edges(lines, {{"CARGOS"}, {"ABONOS"}, operacion}, {{"CARGOS"}, {"ABONOS"}, operacion, liquidacion});
    if (!e) return std::nullopt;
    return Edges{(*e)[0], (*e)[1], (*e)[2], (*e)[3]};
}

// Month and year of the period end, used to complete dates printed without a year.
struct Hints {
    int year;
    int month;  // 0: none
};

std::optional<Date> short_date(const std::string& word, const Hints& h) {
    auto m = kFechaCorta.match_full(word);
    if (!m) return std::nullopt;
    int mes = mes_numero(m->str(2));
    if (mes == 0) return std::nullopt;
    int year = h.year;
    // A period ending in January 2024 puts "28/DIC" in 2023; the next line does the reverse for
    // January dates in a period ending in December. Month 0 turns both off.
    if (h.month == 1 && mes == 12) --year;
    if (h.month == 12 && mes == 1) ++year;
    return make_date(year, mes, std::stoi(m->str(1)));
}

// A line that opens a movement, with the indexes of the lines that continue its description.
struct Anchor {
    std::size_t line;
    Transaction mov;
    std::vector<std::size_t> continuations;
};

std::optional<Transaction> anchor(const pdf::Line& l, const Edges& e, const Hints& h) {
    // The size test comes first because both leading words are read below.
    if (l.words.size() < 2 || l.words[0].x0 > kAnchorMaxX0) return std::nullopt;
    if (!kFechaCorta.match_full(l.words[0].text) || !kFechaCorta.match_full(l.words[1].text)) return std::nullopt;
    auto fecha = short_date(l.words[0].text, h);
    if (!fecha) return std::nullopt;
    // Both words must name a month, even when the second date does not exist.
    if (mes_numero(l.words[1].text.substr(3)) == 0) return std::nullopt;
    Transaction t;
    t.fecha = *fecha;
    t.fecha_liq = short_date(l.words[1].text, h);
    std::vector<std::string> desc;
    const std::array<double, 4> edges{e.cargo, e.abono, e.saldo, e.liquidacion};
    for (std::size_t i = 2; i < l.words.size(); ++i) {
        const auto& w = l.words[i];
        if (kImporte.match_full(w.text)) {
            std::size_t best = 0;
            // Amounts are matched to columns by right edge. With edges at 400, 460, 520 and 590,
            // an amount ending at 455 is 55, 5, 65 and 135 away and becomes an abono. On a tie the
            // earlier column stays.
            double dist = std::abs(w.x1 - edges[0]);
            for (std::size_t k = 1; k < edges.size(); ++k) {
                double d = std::abs(w.x1 - edges[k]);
                if (d < dist) dist = d, best = k;
            }
            if (dist <= kAmountMaxDistance) {
                Decimal v = importe(w.text);
                // An amount nearest the fourth column is stored in no field and stays out of the
                // description; having that edge keeps it from being taken for the operation
                // balance.
                if (best == 0) t.cargo = v;
                else if (best == 1) t.abono = v;
                else if (best == 2) t.saldo = v;
                continue;
            }
        }
        desc.push_back(w.text);
    }
    std::string joined;
    for (const auto& d : desc) joined += (joined.empty() ? "" : " ") + d;
    t.descripcion = unicode::collapse_ws(joined);
    return t;
}

// Works in two passes: first the table lines are sorted into anchors and continuations, then each
// continuation goes to its nearest anchor. The second pass needs the full anchor list, since text
// may belong to the anchor below it.
void fill_movimientos(Account& acc, const Statement& st, const std::vector<pdf::Line>& lines) {
    Hints h{};
    if (st.periodo_fin) {
        h.year = int(st.periodo_fin->year());
        h.month = int(unsigned(st.periodo_fin->month()));
    } else {
        // Without a period end the current year is assumed and no date is moved across a year
        // boundary.
        Date today = hoy();
        h.year = int(today.year());
        h.month = 0;
    }
    auto edges = header_edges(lines);
    // Without column edges no amount could be assigned, so the account gets no movements.
    if (!edges) return;

    std::vector<Anchor> anchors;
    std::vector<std::size_t> continuations;
    bool table = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string trimmed = unicode::trim(lines[i].text());
        std::string up = unicode::upper(trimmed);
        // A repeated header reopens the table after an end phrase and is itself never taken as
        // description.
        if (contains(up, "OPER") && contains(up, "LIQ") && (contains(up, "DESCRIPCIÓN") || contains(up, "DESCRIPCION"))) {
            table = true;
            continue;
        }
        if (!table) continue;
        if (contains_any(up, kFinTabla)) {
            table = false;
            continue;
        }
        if (starts_with_any(up, kSaltar)) continue;
        if (auto t = anchor(lines[i], *edges, h)) anchors.push_back({i, std::move(*t), {}});
        else if (!trimmed.empty()) continuations.push_back(i);
    }
    if (anchors.empty()) return;

    for (std::size_t c : continuations) {
        std::size_t best = 0;
        double best_d = std::numeric_limits<double>::infinity();
        for (std::size_t a = 0; a < anchors.size(); ++a) {
            const auto& al = lines[anchors[a].line];
            // A line at top 112 between anchors at 100 and 130 is 12 and 18 away, so it joins the
            // first. The strict comparison gives ties to the earlier anchor.
            double d = std::abs(al.top - lines[c].top) + (al.page != lines[c].page ? kOtherPagePenalty : 0.0);
            if (d < best_d) best_d = d, best = a;
        }
        anchors[best].continuations.push_back(c);
    }

    for (auto& a : anchors) {
        std::stable_sort(a.continuations.begin(), a.continuations.end(), [&](std::size_t x, std::size_t y) {
            if (lines[x].page != lines[y].page) return lines[x].page < lines[y].page;
            return lines[x].top < lines[y].top;
        });
        std::string joined;
        for (std::size_t c : a.continuations)
            joined += (joined.empty() ? "" : " | ") + unicode::trim(lines[c].text());
        // The continuation lines are searched first, and the anchor's own text only if they hold
        // no reference.
        if (auto m = kRef.search(joined)) a.mov.referencia = m->str(1);
        else if (auto m2 = kRef.search(a.mov.descripcion)) a.mov.referencia = m2->str(1);
        // Trimming removes the leading separator when the anchor line had no description of its
        // own.
        if (!a.continuations.empty())
            a.mov.descripcion = unicode::trim_chars(a.mov.descripcion + " | " + joined, " |");
        acc.movimientos.push_back(std::move(a.mov));
    }
}

}  // namespace

bool BBVAParser::detect(std::string_view text) {
    std::string up = unicode::upper(text);
    if (contains_any(up, kDetectExclusions)) return false;
    return contains(up, kDetectSignature);
}

Statement BBVAParser::parse(const std::string& pdf_path) {
    auto lines = pdf::extract_lines(pdf_path);
    Statement st;
    st.banco = std::string(kName);
    st.archivo_origen = pdf_path;
    st.cuentas.push_back(Account{});
    // This reference lasts only while st.cuentas does not grow; adding an account would invalidate
    // it for the calls below.
    Account& acc = st.cuentas.front();
    acc.nombre_producto = std::string(kProductoPorDefecto);

    Views v = text_views(lines);
    fill_header(st, acc, lines, v);
    st.titular = titular(lines);
    // The card check follows the header step, so a card statement starts from the fields already
    // filled; returning here keeps it out of the account movement table.
    if (es_tarjeta(v.whole)) {
        parse_tarjeta(st, acc, lines, v.whole);
        return st;
    }
    fill_movimientos(acc, st, lines);
    return st;
}

}  // namespace quelmora
