// Nu México credit cards: header, card number, and the two movement layouts
// (regulated rows with full dates; application rows with day and month).
#include "parsers/nu.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "core/amounts.h"
#include "core/dates.h"
#include "core/decimal.h"
#include "core/regex.h"
#include "core/unicode.h"
#include "parsers/titular.h"
#include "pdf/text_layer.h"

namespace quelmora {
namespace {

// ---- Constants and patterns -------------------------------------------------

constexpr std::string_view kProductoPorDefecto = "Tarjeta de Crédito Nu";
// Searched in the upper-cased text with every white-space character removed.
constexpr std::string_view kFirmas[] = {"NUMÉXICOFINANCIERA", "NUMEXICOFINANCIERA", "TARJETADECRÉDITONU,",
                                        "TARJETADECREDITONU,"};
const std::vector<std::string> kExcluirTitular = {"NU MÉXICO", "NU MEXICO"};
constexpr std::size_t kTitularLineas = 24;
constexpr std::string_view kInicioTransacciones = "TRANSACCIONES DE";
constexpr std::string_view kSaldoRevolvente = "saldo revolvente";

// Holds one capture group, and NU_DATE below holds three; the group numbers used with the patterns
// depend on this.
#define NU_AMT R"(([0-9,]+\.[0-9]{2}))"
#define NU_DATE R"(([0-9]{1,2})\s+(\p{L}{3})\s+([0-9]{4}))"

// Groups 1 to 3 are the start date and 4 to 6 the end date.
const Regex kPeriodo(R"(Periodo:\s*)" NU_DATE R"(\s*(?:al|-)\s*)" NU_DATE, Regex::IgnoreCase);
const Regex kFechaCorte(R"(Fecha de corte:\s*)" NU_DATE, Regex::IgnoreCase);
const Regex kRfc(R"(RFC:\s*([A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}))");
const Regex kProducto(R"(Producto:\s*([^\n]+))");
// The number itself stays on one text line: digits of the next line are not
// part of it.
const Regex kTarjeta(R"((?:Número de tarjeta|TARJETA):\s*([X0-9•\h-]{8,30}))", Regex::IgnoreCase);
const Regex kNumeroCuenta(R"(NÚMERO DE CUENTA:\s*(\S+))", Regex::IgnoreCase);
// The lookahead refuses a run of more than 18 digits instead of cutting it.
const Regex kClabe(R"(CLABE:\s*([0-9]{18})(?![0-9]))");

// Regulated layout.
const Regex kAdeudoAnterior(R"(Adeudo del periodo anterior\s*=\s*\$)" NU_AMT);
const Regex kPagosAbonos(R"(Pagos y abonos\s*-\s*\$)" NU_AMT);
// The label and its plus sign must share a line with no "$" between them, so the same label
// without a plus is not counted as a charge.
const Regex kParteCargos(R"((?:Cargos regulares|Cargos y compras a meses|Monto de intereses[0-9]?|Monto de comisiones)"
                         R"(|IVA de intereses y comisiones[0-9]?)[^$\n]*\+\s*\$)" NU_AMT);
// Only the first of the two dates is captured. "12 ENE 2024 13 ENE 2024 TIENDA + $150.00" gives
// the date in groups 1 to 3, "TIENDA" in 4, "+" in 5 and "150.00" in 6.
const Regex kFilaRegulada(R"(([0-9]{1,2})\s+([A-Z]{3})\s+([0-9]{4})\s+[0-9]{1,2}\s+[A-Z]{3}\s+[0-9]{4}\s+(.*?))"
                          R"(([+-])\s*\$)" NU_AMT R"(\s*)");

// Application layout.
const Regex kSaldoInicial(R"(Saldo inicial del periodo[^$\n]*\$)" NU_AMT);
const Regex kSaldoActual(R"(Saldo actual al corte\s*\$)" NU_AMT);
// The description is lazy so that a minus before the "$" lands in group 4 and not in the
// description: "05 MAR PAGO -$500.00" gives "PAGO", "-" and "500.00".
const Regex kFilaApp(R"(([0-9]{1,2})\s+([A-Z]{3})\s+(.*?)(-)?\s*\$\s*)" NU_AMT R"(\s*)");

// A merchant's tax id after a vertical bar ends the useful description.
const Regex kRfcComercio(R"(\|\s*RFC:)");

// ---- Helpers ------------------------------------------------------------------

std::string whole_text(const std::vector<pdf::Line>& lines) {
    // The newline between lines is what stops patterns such as [^\n]+ from running into the next
    // line.
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i].text();
    return out;
}

std::optional<Decimal> importe(const std::string& text) { return parse_importe(text); }

// Day, month abbreviation and year from three groups starting at g.
std::optional<Date> fecha(const Match& m, int g) {
    // The patterns allow at most four digits in these groups, so stoi cannot fail or overflow.
    return make_date(std::stoi(m.str(g + 2)), mes_numero(m.str(g + 1)), std::stoi(m.str(g)));
}

int anio_actual() {
    return int(hoy().year());
}

std::string limpia_descripcion(std::string d) {
    // Cuts from the bar onwards, so "TIENDA | RFC: ..." becomes "TIENDA" once the trailing blank
    // is trimmed.
    if (auto m = kRfcComercio.search(d)) d.erase(m->start());
    return unicode::trim_chars(unicode::collapse_ws(d), " |-");
}

// ---- Header -------------------------------------------------------------------

void fill_periodo(Statement& st, const std::string& text) {
    if (auto m = kPeriodo.search(text)) {
        auto inicio = fecha(*m, 1), fin = fecha(*m, 4);
        // The period is set as a pair or not at all.
        if (inicio && fin) st.periodo_inicio = inicio, st.periodo_fin = fin;
    }
    if (auto m = kFechaCorte.search(text)) st.fecha_corte = fecha(*m, 1);
    // Needs the period already read, since its end stands in for a missing cut-off date.
    if (!st.fecha_corte) st.fecha_corte = st.periodo_fin;
}

// Blanks and bullets are dropped but an "X" is kept: "•••• 1234" gives "1234", while "XXXX-1234"
// stays whole. When nothing is left, the account number is used instead.
std::optional<std::string> numero_tarjeta(const std::string& text) {
    if (auto m = kTarjeta.search(text)) {
        std::string n;
        for (char32_t c : unicode::decode(m->str(1)))
            if (!unicode::is_space(c) && c != U'•') n += unicode::encode(c);
        n = unicode::trim_chars(n, "-");
        if (!n.empty()) return n;
    }
    if (auto m = kNumeroCuenta.search(text)) return m->str(1);
    return std::nullopt;
}

void fill_header(Statement& st, Account& acc, const std::vector<pdf::Line>& lines, const std::string& text) {
    fill_periodo(st, text);
    if (auto m = kRfc.search(text)) st.rfc = m->str(1);
    st.titular = titular_probable(lines, kTitularLineas, 300.0, kExcluirTitular);
    // The default goes in first and survives when the printed product is missing or blank.
    acc.nombre_producto = std::string(kProductoPorDefecto);
    if (auto m = kProducto.search(text)) {
        std::string p = unicode::collapse_ws(m->str(1));
        if (!p.empty()) acc.nombre_producto = p;
    }
    acc.numero_cuenta = numero_tarjeta(text);
    if (auto m = kClabe.search(text)) acc.clabe = m->str(1);
}

// ---- Regulated layout -----------------------------------------------------------

void fill_regulado(Account& acc, const std::vector<pdf::Line>& lines, const std::string& text, const Match& adeudo) {
    // The match that made parse choose this layout also carries the opening balance.
    acc.saldo_anterior = importe(adeudo.str(1));
    if (auto m = kPagosAbonos.search(text)) acc.total_abonos = importe(m->str(1));
    auto partes = kParteCargos.find_all(text);
    // Without any charge line the total stays absent, which is not the same as a total of zero.
    if (!partes.empty()) {
        Decimal total;
        for (const auto& p : partes) total += importe(p.str(1)).value_or(Decimal());
        acc.total_cargos = total;
    }
    // The closing balance is computed, not read, and only when all three parts are known: 1,000.00
    // + 250.00 - 400.00 gives 850.00.
    if (acc.saldo_anterior && acc.total_cargos && acc.total_abonos)
        acc.saldo_final = *acc.saldo_anterior + *acc.total_cargos - *acc.total_abonos;

    for (const auto& l : lines) {
        const std::string fila = unicode::trim(l.text());
        // The whole line has to fit the row pattern, which is how rows are told from the
        // surrounding text.
        auto m = kFilaRegulada.match_full(fila);
        if (!m) continue;
        auto f = fecha(*m, 1);
        if (!f) continue;
        // A plus sign makes the row a charge and a minus a payment.
        Transaction t;
        t.fecha = *f;
        t.descripcion = limpia_descripcion(m->str(4));
        // A row described as the revolving balance is not kept as a movement; the test runs on the
        // cleaned description, so it must come after the line above.
        if (unicode::lower(t.descripcion) == kSaldoRevolvente) continue;
        (m->str(5) == "+" ? t.cargo : t.abono) = importe(m->str(6));
        acc.movimientos.push_back(std::move(t));
    }
}

// ---- Application layout -----------------------------------------------------------

void fill_app(Account& acc, const Statement& st, const std::vector<pdf::Line>& lines, const std::string& text) {
    if (auto m = kSaldoInicial.search(text)) acc.saldo_anterior = importe(m->str(1));
    if (auto m = kSaldoActual.search(text)) acc.saldo_final = importe(m->str(1));

    // Rows carry no year: it comes from the end of the period, and a month
    // after the period's last month belongs to the year before.
    std::optional<Date> referencia = st.periodo_fin ? st.periodo_fin : st.fecha_corte;
    // With neither a period nor a cut-off date, rows get the current year and no month is moved
    // back.
    int anio = referencia ? int(referencia->year()) : anio_actual();
    // Rows count only after the heading of the transactions; once seen, the flag stays set to the
    // end.
    bool tabla = false;
    for (const auto& l : lines) {
        std::string t = unicode::trim(l.text());
        if (unicode::upper(t).starts_with(kInicioTransacciones)) {
            tabla = true;
            continue;
        }
        if (!tabla) continue;
        auto m = kFilaApp.match_full(t);
        if (!m) continue;
        int mes = mes_numero(m->str(2));
        // With a period ending in January 2024, "28 DIC" has month 12 > 1 and falls in 2023, while
        // "03 ENE" stays in 2024.
        int y = (referencia && mes > int(unsigned(referencia->month()))) ? anio - 1 : anio;
        auto f = make_date(y, mes, std::stoi(m->str(1)));
        if (!f) continue;
        // A minus before the "$" makes the row a payment; without it the row is a charge.
        Transaction mov;
        mov.fecha = *f;
        mov.descripcion = limpia_descripcion(m->str(3));
        (m->matched(4) ? mov.abono : mov.cargo) = importe(m->str(5));
        acc.movimientos.push_back(std::move(mov));
    }
}

}  // namespace

// White space is removed first, so the signatures match however the words were spaced. The comma
// that ends two of them keeps a longer word beginning with "NU" from matching.
bool NuParser::detect(std::string_view text) {
    std::string compacto;
    for (char32_t c : unicode::decode(unicode::upper(text)))
        if (!unicode::is_space(c)) compacto += unicode::encode(c);
    return std::any_of(std::begin(kFirmas), std::end(kFirmas),
                       [&](std::string_view f) { return compacto.find(f) != std::string::npos; });
}

Statement NuParser::parse(const std::string& pdf_path) {
    auto lines = pdf::extract_lines(pdf_path);
    std::string text = whole_text(lines);
    Statement st;
    st.banco = std::string(kName);
    st.archivo_origen = pdf_path;
    Account acc;
    acc.es_credito = true;
    // The header comes first because fill_app takes the year of its rows from the dates set here.
    fill_header(st, acc, lines, text);
    // The line with the previous period's debt decides the layout: found, the regulated reading is
    // used; otherwise the application one.
    if (auto adeudo = kAdeudoAnterior.search(text)) fill_regulado(acc, lines, text, *adeudo);
    else fill_app(acc, st, lines, text);
    st.cuentas.push_back(std::move(acc));
    return st;
}

}  // namespace quelmora
