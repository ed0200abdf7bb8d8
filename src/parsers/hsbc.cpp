// HSBC México statements: checking accounts ("DETALLE MOVIMIENTOS", day rows
// placed by column) and credit cards ("DESGLOSE DE MOVIMIENTOS", dated rows).
// Every page is read in raw-code mode and rewritten from EBCDIC first.
#include "parsers/hsbc.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/regex.h"
#include "core/unicode.h"
#include "parsers/hsbc_texto.h"
#include "pdf/document.h"
#include "parsers/base.h"
#include "pdf/text_layer.h"

namespace quelmora {
namespace {

// ---- Constants and patterns -------------------------------------------------

constexpr std::string_view kRazonesSociales[] = {"GRUPO FINANCIERO HSBC", "HSBC MÉXICO S.A.", "HSBC MEXICO S.A."};
constexpr std::string_view kProductoCuenta = "Cuenta HSBC";
constexpr std::string_view kProductoTarjeta = "Tarjeta HSBC";
constexpr std::string_view kDetalle = "DETALLE MOVIMIENTOS";
constexpr std::string_view kDesglose = "DESGLOSE DE MOVIMIENTOS";

// Checking table geometry.
constexpr double kMargenDerecho = 570.0;
// Column positions are compared with the horizontal centre of a word, cx(), not with its left
// edge.
constexpr double kDiaMaxCx = 60.0;
constexpr double kReferenciaMinCx = 290.0;
constexpr double kReferenciaMaxCx = 345.0;
constexpr double kCentroRetiros = 373.0;
constexpr double kCentroDepositos = 451.0;
constexpr double kCentroSaldo = 538.0;
// Cuts used before any column header has been seen.
constexpr double kCorteSinEncabezado1 = 412.0;
// The midpoints of the default centres are (373 + 451) / 2 = 412 and (451 + 538) / 2 = 494.5, so
// these cuts nearly agree with those of fronteras.
constexpr double kCorteSinEncabezado2 = 494.0;
// Compared with the start of the trimmed line, case included; a match closes the table until the
// next kDetalle heading.
constexpr std::string_view kFinDeTabla[] = {"CoDi:", "Emitido por:", "Información", "SPEI", "Saldo Inicial",
                                            "Paseo de la Reforma"};

// Holder name.
constexpr std::size_t kTitularLineas = 16;
constexpr double kTitularMaxCx = 260.0;
constexpr std::size_t kTitularMinLargo = 7;
constexpr std::string_view kTitularRechazos[] = {"C.",     "COL",    "AV ",     "CALLE",  "HSBC",
                                                 "ESTADO", "CUENTA", "RESUMEN", "DETALLE"};
// Must cover the whole candidate, so one digit, slash or colon is enough to reject the line.
const Regex kTitularPermitido(R"([A-ZÑÁÉÍÓÚ&.,\- ]+)");

struct MesTc {
    std::string_view abreviatura;
    int numero;
};
// Spanish and English abbreviations share a number where they differ. The keys are lower case
// because fecha_tc lowers the text before comparing.
constexpr MesTc kMesesTc[] = {{"ene", 1}, {"jan", 1}, {"feb", 2},  {"mar", 3},  {"abr", 4},  {"apr", 4},
                              {"may", 5}, {"jun", 6}, {"jul", 7},  {"ago", 8},  {"aug", 8},  {"sep", 9},
                              {"oct", 10}, {"nov", 11}, {"dic", 12}, {"dec", 12}};

// Thousands are either fully grouped or not grouped at all: "1,234.50" and "1234.50" match,
// "12,34.50" does not.
const Regex kPalabraImporte(R"(-?(?:[0-9]{1,3}(?:,[0-9]{3})+|[0-9]+)\.[0-9]{2})");
const Regex kDia(R"([0-9]{1,2})");
const Regex kReferencia(R"([A-Z0-9]+)");

#define HSBC_AMT R"(([0-9,]+\.[0-9]{2}))"
#define HSBC_FECHA R"(([0-9]{2})/([0-9]{2})/([0-9]{4}))"
#define HSBC_FECHA_TC R"(([0-9]{1,2})-([A-Za-z]{3})-([0-9]{4}))"
// Wraps p so that it matches only as a separate token, with no word character or "&" touching it.
// This keeps a 10-digit pattern from matching inside an 18-digit number. It adds no capture group,
// so group numbers are those of p.
#define HSBC_SOLO(p) R"((?<![\w&]))" p R"((?![\w&]))"

// Checking header.
const Regex kPeriodo(R"((?:Período|Periodo) del\s*)" HSBC_FECHA R"(\s*al\s*)" HSBC_FECHA);
// DotAll lets the gap cross line ends, because label and value may lie on different lines of the
// joined text. The gap is lazy and capped at 40 characters, which picks the nearest fitting token.
const Regex kRfc(R"(RFC.{0,40}?)" HSBC_SOLO(R"(([A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}))"), Regex::DotAll);
const Regex kNoCliente(R"((?:NÚMERO|NUMERO) DE CLIENTE.{0,40}?)" HSBC_SOLO(R"(([0-9]{5,}))"), Regex::DotAll);
const Regex kSucursal(R"(Sucursal\s+([0-9]{3,}))");
const Regex kProductoNumero(R"(DETALLE MOVIMIENTOS\s+([^\n]+?)\s+No\.\s*([0-9]{6,}))");
// Group 1 is the account and group 2 the CLABE. Both must follow the label, one right after the
// other, separated by blanks or line ends.
const Regex kCuentaClabe(R"((?:NÚMERO|NUMERO) DE CUENTA.{0,140}?)" HSBC_SOLO(R"(([0-9]{9,12}))") R"(\s+)"
                         HSBC_SOLO(R"(([0-9]{18}))"), Regex::DotAll);
const Regex kClabeInterbancaria(R"(CLABE INTERBANCARIA.{0,120}?)" HSBC_SOLO(R"(([0-9]{18}))"), Regex::DotAll);
const Regex kSaldoInicial(R"(Saldo Inicial del\s*\$\s*)" HSBC_AMT);
const Regex kSaldoFinal(R"(Saldo Final del\s*\$\s*)" HSBC_AMT);
const Regex kDepositos(R"((?:Depósitos|Depositos)/\s*\$\s*)" HSBC_AMT);
const Regex kRetiros(R"(Retiros/Cargos\s*\$\s*)" HSBC_AMT);

// Card header and summary; "$" is immediately followed by its amount.
const Regex kPeriodoTc(R"(Periodo:\s*)" HSBC_FECHA_TC R"(\s*al\s*)" HSBC_FECHA_TC);
const Regex kCorteTc(R"(Fecha de corte:\s*)" HSBC_FECHA_TC);
const Regex kProductoTc(R"(^(HSBC [A-Za-zÁÉÍÓÚñ ]{3,30}?)\s+Categoría:)", Regex::Multiline);
const Regex kNumeroTarjeta(R"((?:NÚMERO|NUMERO) DE CUENTA:\s*((?:[0-9]{4}[ -]?){3,4}[0-9]{0,4}))");
const Regex kClabeTc(R"((?:NÚMERO|NUMERO) DE CUENTA CLABE:\s*([0-9]{18}))");
const Regex kAdeudoAnterior(R"(Adeudo del periodo anterior\s*=?\s*\$)" HSBC_AMT);
const Regex kPagosAbonos(R"(Pagos y abonos\s*-\s*\$)" HSBC_AMT);
const Regex kPagoNoIntereses(R"(PAGO PARA NO GENERAR.{0,80}?=\s*\$)" HSBC_AMT, Regex::DotAll);
const Regex kSaldoDeudor(R"(Saldo deudor total:?\s*[0-9]*\s*\$)" HSBC_AMT);
// Each pattern adds one part to total_cargos in fill_resumen_tc. The optional digits before "+" in
// some of them absorb a number printed after the label.
const Regex kPartesCargos[] = {
    Regex(R"(Cargos regulares \(no a meses\)\s*\+\s*\$)" HSBC_AMT),
    Regex(R"(Cargos y compras a meses \(capital\)\s*[0-9]*\s*\+\s*\$)" HSBC_AMT),
    Regex(R"(Monto de intereses\s*[0-9]*\s*\+\s*\$)" HSBC_AMT),
    Regex(R"(Monto de comisiones\s*\+\s*\$)" HSBC_AMT),
    Regex(R"(IVA de intereses y comisiones\s*\+\s*\$)" HSBC_AMT),
};
// Card rows, on trimmed line texts.
const Regex kFilaMensualidad(HSBC_FECHA_TC R"(\s+(.+?)\s+\$)" HSBC_AMT R"(\s+\$)" HSBC_AMT R"(\s+\$)" HSBC_AMT
                             R"(\s+([0-9]{1,2})\s+de\s+([0-9]{1,2})\b)");
// Groups 1 to 3 and 4 to 6 are the two dates, 7 the description, which may be empty, 8 the sign
// and 9 the amount.
const Regex kFilaTc(HSBC_FECHA_TC R"(\s+)" HSBC_FECHA_TC R"(\s+(.*?)\s*([+-])\s*\$)" HSBC_AMT);
// Lines opening with these words are table furniture and must not be borrowed as the description
// of the row below.
constexpr std::string_view kSinDescripcionPrevia[] = {"Total", "DESGLOSE", "Tarjeta"};
constexpr std::string_view kMonedaExtranjera = "MONEDA EXTRANJERA";

#undef HSBC_SOLO
#undef HSBC_FECHA_TC
#undef HSBC_FECHA
#undef HSBC_AMT

// ---- Helpers ------------------------------------------------------------------

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

template <std::size_t N>
bool starts_with_any(std::string_view text, const std::string_view (&prefixes)[N]) {
    return std::any_of(std::begin(prefixes), std::end(prefixes), [&](std::string_view p) { return text.starts_with(p); });
}

// "$" and "," removed, trimmed, read as an exact decimal.
std::optional<Decimal> importe_de(const Regex& patron, const std::string& texto) {
    if (auto m = patron.search(texto)) return leer_importe(m->str(1));
    return std::nullopt;
}

// Lines are joined with a line feed, which the patterns rely on: "^" in kProductoTc and [^\n] in
// kProductoNumero need the line ends to be there.
std::string texto_completo(const std::vector<pdf::Line>& lines) {
    std::string out;
    for (const auto& l : lines) {
        if (!out.empty()) out.push_back('\n');
        out += l.text();
    }
    return out;
}

// ---- Reading ------------------------------------------------------------------

// Every page in raw-code mode, rewritten from EBCDIC before its words are taken.
std::vector<pdf::Line> lineas(const std::string& pdf_path) {
    pdf::Document doc = pdf::Document::open(pdf_path, codigos_originales());
    std::vector<pdf::Line> lines;
    for (int n = 1; n <= doc.page_count(); ++n) {
        // The page is decoded in place, so decodifica_pagina has to run before words() is called;
        // the lines are then clustered from the rewritten text. Pages count from 1.
        pdf::Page page = doc.page(n);
        decodifica_pagina(page);
        auto page_lines = pdf::cluster_lines(page.words(), n);
        std::move(page_lines.begin(), page_lines.end(), std::back_inserter(lines));
    }
    return lines;
}

// ---- Holder -------------------------------------------------------------------

bool tiene_digito(const std::string& word) {
    auto cps = unicode::decode(word);
    return std::any_of(cps.begin(), cps.end(), [](char32_t c) { return unicode::is_digit(c); });
}

// Builds the candidate from the words in the left part of the line that hold no digit, then
// accepts it only if it is long enough, all upper case, made of permitted characters and free of
// address or heading prefixes.
std::optional<std::string> titular_de_linea(const pdf::Line& line) {
    std::vector<std::string> kept;
    for (const auto& w : line.words)
        if (w.cx() < kTitularMaxCx && !tiene_digito(w.text)) kept.push_back(w.text);
    std::string joined;
    for (const auto& w : kept) joined += (joined.empty() ? "" : " ") + w;
    std::string t = unicode::trim_chars(joined, " ,.");
    // Length is measured in characters, not bytes, so accented letters count once. Text that
    // changes when uppercased is not in capitals.
    if (unicode::length(t) < kTitularMinLargo || unicode::upper(t) != t) return std::nullopt;
    if (!kTitularPermitido.match_full(t)) return std::nullopt;
    // At least two words of three or more characters are required, so a line of initials and short
    // particles is refused.
    auto largas = std::count_if(kept.begin(), kept.end(), [](const std::string& w) { return unicode::length(w) >= 3; });
    if (largas < 2 || starts_with_any(t, kTitularRechazos)) return std::nullopt;
    return unicode::collapse_ws(t);
}

// The first accepted line wins, and the search ends after 16 lines so that capitals further down
// are not taken for the holder.
std::optional<std::string> titular(const std::vector<pdf::Line>& lines) {
    for (std::size_t i = 0; i < lines.size() && i < kTitularLineas; ++i)
        if (auto t = titular_de_linea(lines[i])) return t;
    return std::nullopt;
}

// ---- Checking header ------------------------------------------------------------

std::optional<Date> fecha_dmy(const Match& m, int g) {
    return make_date(std::stoi(m.str(g + 2)), std::stoi(m.str(g + 1)), std::stoi(m.str(g)));
}

// The end is stored only when both dates are valid, while a valid start is kept alone. The cut
// date copies the end and stays empty with it.
void fill_periodo(Statement& st, const std::string& texto) {
    if (auto m = kPeriodo.search(texto)) {
        auto inicio = fecha_dmy(*m, 1);
        auto fin = fecha_dmy(*m, 4);
        st.periodo_inicio = inicio;
        if (inicio && fin) st.periodo_fin = fin;
    }
    st.fecha_corte = st.periodo_fin;
}

// The table heading is the preferred source of product and number. The number beside the CLABE is
// used only when the heading gave none, and the separate CLABE label only when the pair was not
// found.
void fill_cuenta_y_clabe(Account& acc, const std::string& texto) {
    acc.nombre_producto = std::string(kProductoCuenta);
    if (auto m = kProductoNumero.search(texto)) {
        acc.nombre_producto = unicode::trim(m->str(1));
        acc.numero_cuenta = m->str(2);
    }
    if (auto m = kCuentaClabe.search(texto)) {
        if (!acc.numero_cuenta) acc.numero_cuenta = m->str(1);
        acc.clabe = m->str(2);
    } else if (auto c = kClabeInterbancaria.search(texto)) {
        acc.clabe = c->str(1);
    }
}

void fill_header(Statement& st, Account& acc, const std::string& texto) {
    fill_periodo(st, texto);
    if (auto m = kRfc.search(texto)) st.rfc = m->str(1);
    if (auto m = kNoCliente.search(texto)) st.no_cliente = m->str(1);
    if (auto m = kSucursal.search(texto)) st.sucursal = m->str(1);
    fill_cuenta_y_clabe(acc, texto);
    acc.saldo_anterior = importe_de(kSaldoInicial, texto);
    acc.saldo_final = importe_de(kSaldoFinal, texto);
    acc.total_abonos = importe_de(kDepositos, texto);
    acc.total_cargos = importe_de(kRetiros, texto);
}

// ---- Checking movements -----------------------------------------------------------

struct Cortes {
    // Amounts centred left of primero are charges, those from primero up to segundo are credits,
    // and those from segundo on are balances.
    double primero = kCorteSinEncabezado1;
    double segundo = kCorteSinEncabezado2;
};

// Each header word found replaces its default centre, so a partly read header still gives usable
// cuts. With centres 380, 460 and 540 the cuts are 420 and 500.
Cortes fronteras(const pdf::Line& encabezado) {
    double retiros = kCentroRetiros, depositos = kCentroDepositos, saldo = kCentroSaldo;
    for (const auto& w : encabezado.words) {
        std::string low = unicode::lower(w.text);
        if (low.starts_with("retiro")) retiros = w.cx();
        else if (low.starts_with("depósito") || low.starts_with("deposito")) depositos = w.cx();
        else if (low.starts_with("saldo")) saldo = w.cx();
    }
    return Cortes{(retiros + depositos) / 2, (depositos + saldo) / 2};
}

// Adds the words of one line to a movement, for its first row and for the rows that continue it.
// Amounts are tested first, then references by column and form; what remains becomes description.
void absorber(Transaction& mov, const std::vector<pdf::Word>& words, const Cortes& cortes) {
    std::string nuevas;
    for (const auto& w : words) {
        if (w.text == "$") continue;
        if (kPalabraImporte.match_full(w.text)) {
            // With the starting cuts 412 and 494, a centre of 450 is a credit and one of exactly
            // 494 a balance. A slot already filled keeps its first value.
            auto& slot = w.cx() < cortes.primero ? mov.cargo : w.cx() < cortes.segundo ? mov.abono : mov.saldo;
            if (!slot) slot = leer_importe(w.text);
        } else if (w.cx() >= kReferenciaMinCx && w.cx() <= kReferenciaMaxCx && kReferencia.match_full(w.text)) {
            // Pieces are joined without a blank, so a reference split over two rows as "AB12" and
            // "34" ends up as "AB1234".
            mov.referencia = mov.referencia.value_or("") + w.text;
        } else {
            nuevas += (nuevas.empty() ? "" : " ") + w.text;
        }
    }
    mov.descripcion = unicode::collapse_ws(mov.descripcion + " " + nuevas);
}

// The day of an anchor line, or 0.
int dia_de_linea(const std::vector<pdf::Word>& words) {
    // The pattern admits one or two digits, so stoi cannot overflow. Values such as 0 or 32 also
    // return 0, which linea reads as "no new movement".
    if (words.empty() || words.front().cx() > kDiaMaxCx || !kDia.match_full(words.front().text)) return 0;
    int dia = std::stoi(words.front().text);
    return dia >= 1 && dia <= 31 ? dia : 0;
}

bool dentro(const Date& d, const Date& inicio, const Date& fin) { return d >= inicio && d <= fin; }

// The day in the month of the period's start, else of its end, within the period.
std::optional<Date> fecha(int dia, const Statement& st) {
    // For a period from 15/01/2024 to 14/02/2024, day 20 gives 20 January; day 5 gives 5 January,
    // which is outside, and then 5 February. Each candidate takes the year of its own bound, so a
    // period across New Year works.
    std::vector<Date> candidatas;
    for (const auto& ref : {st.periodo_inicio, st.periodo_fin}) {
        if (!ref) continue;
        if (auto d = make_date(int(ref->year()), int(unsigned(ref->month())), dia)) candidatas.push_back(*d);
    }
    if (st.periodo_inicio && st.periodo_fin) {
        for (const auto& d : candidatas)
            if (dentro(d, *st.periodo_inicio, *st.periodo_fin)) return d;
        return std::nullopt;
    }
    // With a single bound known there is no range to test, and the day is placed in that month.
    // With neither, the result is empty and no movement can be anchored.
    if (!candidatas.empty()) return candidatas.front();
    return std::nullopt;
}

// Walks the lines in order with three pieces of state: whether the table is open, which movement
// is current and the column cuts in force. It writes into the account and reads the period through
// references, so both must outlive it and the period must already be filled.
class TablaCheques {
public:
    TablaCheques(Account& acc, const Statement& st) : acc_(acc), st_(st) {}

    void linea(const pdf::Line& line) {
        std::string t = unicode::trim(line.text());
        if (t.empty()) return;
        if (contains(t, kDetalle)) return abrir(true);
        // Tested before abierta_, so a header updates the cuts even while the table is closed. The
        // cuts survive closing and reopening.
        if (t.starts_with("Día") && contains(t, "Saldo")) {
            cortes_ = fronteras(line);
            return;
        }
        if (!abierta_) return;
        if (starts_with_any(t, kFinDeTabla)) return abrir(false);
        std::vector<pdf::Word> kept;
        // Words beyond the right margin are dropped before the day test, so marginal print cannot
        // enter a movement.
        for (const auto& w : line.words)
            if (w.cx() < kMargenDerecho) kept.push_back(w);
        if (kept.empty()) return;
        if (int dia = dia_de_linea(kept)) return anclar(dia, kept);
        // A line without a day continues the current movement. Before the first anchor there is
        // none, and the line is ignored.
        if (actual_) absorber(acc_.movimientos[*actual_], kept, cortes_);
    }

private:
    void abrir(bool abierta) {
        abierta_ = abierta;
        // Forgetting the current movement at every heading and table end keeps the text that
        // follows from being attached to the last row of the previous section.
        actual_.reset();
    }

    void anclar(int dia, const std::vector<pdf::Word>& kept) {
        auto f = fecha(dia, st_);
        if (!f) return;  // the previous movement stays current
        Transaction mov;
        mov.fecha = *f;
        // The first word is the day and is left out, or it would land in the description.
        absorber(mov, std::vector<pdf::Word>(kept.begin() + 1, kept.end()), cortes_);
        acc_.movimientos.push_back(std::move(mov));
        actual_ = acc_.movimientos.size() - 1;
    }

    Account& acc_;
    const Statement& st_;
    bool abierta_ = false;
    // An index rather than a pointer, because push_back may move the movements in memory.
    std::optional<std::size_t> actual_;
    Cortes cortes_;
};

void fill_movimientos(Account& acc, const Statement& st, const std::vector<pdf::Line>& lines) {
    TablaCheques tabla(acc, st);
    for (const auto& l : lines) tabla.linea(l);
}

// ---- Credit card ----------------------------------------------------------------

std::optional<Date> fecha_tc(const Match& m, int g) {
    // "05-Mar-2024" is lowered to "mar", found as month 3 and read as 5 March 2024. An unknown
    // abbreviation gives no date.
    std::string mes = unicode::lower(m.str(g + 1));
    for (const auto& k : kMesesTc)
        if (k.abreviatura == mes) return make_date(std::stoi(m.str(g + 2)), k.numero, std::stoi(m.str(g)));
    return std::nullopt;
}

std::string solo_digitos(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c >= '0' && c <= '9') out.push_back(c);
    return out;
}

// Expects a fresh account, as the charge parts are added to whatever total is there. Regular
// charges of 1,000.00, interest of 50.00 and tax of 8.00 give 1058.00; with no part found the
// total stays empty.
void fill_resumen_tc(Account& acc, const std::string& texto) {
    acc.saldo_anterior = importe_de(kAdeudoAnterior, texto);
    acc.total_abonos = importe_de(kPagosAbonos, texto);
    acc.saldo_final = importe_de(kPagoNoIntereses, texto);
    // The total debt serves as closing balance only when the payment that avoids interest was not
    // found.
    if (!acc.saldo_final) acc.saldo_final = importe_de(kSaldoDeudor, texto);
    for (const auto& parte : kPartesCargos) {
        auto v = importe_de(parte, texto);
        if (v) acc.total_cargos = acc.total_cargos ? *acc.total_cargos + *v : *v;
    }
}

void fill_encabezado_tc(Statement& st, Account& acc, const std::string& texto) {
    if (auto m = kPeriodoTc.search(texto)) {
        st.periodo_inicio = fecha_tc(*m, 1);
        st.periodo_fin = fecha_tc(*m, 4);
    }
    if (auto m = kCorteTc.search(texto)) st.fecha_corte = fecha_tc(*m, 1);
    if (!st.fecha_corte) st.fecha_corte = st.periodo_fin;
    if (auto m = kRfc.search(texto)) st.rfc = m->str(1);
    acc.nombre_producto = std::string(kProductoTarjeta);
    if (auto m = kProductoTc.search(texto)) acc.nombre_producto = unicode::trim(m->str(1));
    acc.es_credito = true;
    if (auto m = kNumeroTarjeta.search(texto)) acc.numero_cuenta = solo_digitos(m->str(1));
    if (auto m = kClabeTc.search(texto)) acc.clabe = m->str(1);
}

// An installment row; true when the line has that form, valid or not.
bool fila_mensualidad(Account& acc, const std::string& t) {
    // A prefix match, so text after the "5 de 12" part is tolerated, whereas fila_regular needs
    // the whole line to fit.
    auto m = kFilaMensualidad.match_prefix(t);
    if (!m) return false;
    auto f = fecha_tc(*m, 1);
    auto cuota = leer_importe(m->str(7));
    // Still true, so that fill_tarjeta does not go on to try an unusable installment row as a
    // regular one.
    if (!f || !cuota) return true;
    Transaction mov;
    mov.fecha = *f;
    // The charge is the period's installment, not the purchase. "05-Mar-2024 TIENDA $1,200.00
    // $800.00 $100.00 5 de 12" gives a charge of 100.00 described as "TIENDA (mensualidad 5 de 12
    // de $1,200.00)".
    mov.cargo = cuota;
    mov.descripcion = unicode::trim(m->str(4)) + " (mensualidad " + m->str(8) + " de " + m->str(9) + " de $" +
                      m->str(5) + ")";
    acc.movimientos.push_back(std::move(mov));
    return true;
}

// Serves rows whose description was printed on the line above. It returns nothing when that line
// is itself a regular row, is empty or starts like a heading or total.
std::string descripcion_previa(const std::vector<std::string>& textos, std::size_t i) {
    if (i == 0 || kFilaTc.match_full(textos[i - 1])) return {};
    const std::string& previa = textos[i - 1];
    if (previa.empty() || starts_with_any(previa, kSinDescripcionPrevia)) return {};
    return previa;
}

// Takes the index and all the texts because a row may need its neighbours: the line above for a
// missing description, the line below for the foreign currency note. "+" makes a charge and "-" a
// credit.
void fila_regular(Account& acc, const std::vector<std::string>& textos, std::size_t i) {
    auto m = kFilaTc.match_full(textos[i]);
    if (!m) return;
    auto f = fecha_tc(*m, 1);
    // The first date is required; the second may be empty without losing the row.
    if (!f) return;
    Transaction mov;
    mov.fecha = *f;
    mov.fecha_liq = fecha_tc(*m, 4);
    mov.descripcion = unicode::collapse_ws(m->str(7));
    if (mov.descripcion.empty()) mov.descripcion = descripcion_previa(textos, i);
    if (i + 1 < textos.size() && textos[i + 1].starts_with(kMonedaExtranjera))
        mov.descripcion = unicode::trim(mov.descripcion + " (" + textos[i + 1] + ")");
    (m->str(8) == "+" ? mov.cargo : mov.abono) = leer_importe(m->str(9));
    acc.movimientos.push_back(std::move(mov));
}

void fill_tarjeta(Statement& st, Account& acc, const std::vector<pdf::Line>& lines, const std::string& texto) {
    fill_encabezado_tc(st, acc, texto);
    fill_resumen_tc(acc, texto);
    std::vector<std::string> textos;
    // Empty lines stay in the list, so textos[i - 1] and textos[i + 1] are the true neighbours on
    // the page.
    for (const auto& l : lines) textos.push_back(unicode::trim(l.text()));
    for (std::size_t i = 0; i < textos.size(); ++i)
        if (!fila_mensualidad(acc, textos[i])) fila_regular(acc, textos, i);
}

// ---- Both layouts -----------------------------------------------------------------

// The bank nets refunds inside its charges total while they are extracted as
// credits: a surplus that is the same on both sides is put back into both totals.
void reexpresar_bonificaciones(Account& acc) {
    // Both totals are needed, since the rule compares the surplus on the two sides.
    if (!acc.total_cargos || !acc.total_abonos) return;
    Decimal cargos, abonos;
    for (const auto& m : acc.movimientos) {
        if (m.cargo) cargos += *m.cargo;
        if (m.abono) abonos += *m.abono;
    }
    Decimal dc = cargos - *acc.total_cargos;
    Decimal da = abonos - *acc.total_abonos;
    // Printed totals of 900 and 500 against movements of 1000 and 600 leave 100 on both sides, so
    // the totals become 1000 and 600. A shortfall, or surpluses that differ by even a cent,
    // changes nothing and the mismatch stays visible.
    if (dc > Decimal() && dc == da) {
        *acc.total_cargos += dc;
        *acc.total_abonos += dc;
    }
}

// Removes rows that ended with neither charge nor credit, such as a checking row that shows just a
// balance.
void quitar_sin_importe(Account& acc) {
    std::erase_if(acc.movimientos, [](const Transaction& m) { return !m.cargo && !m.abono; });
}

}  // namespace

// Either test is enough. The names are compared after uppercasing the text, so their spellings in
// kRazonesSociales must be in capitals, with and without the accent.
bool HsbcParser::detect(std::string_view text) {
    if (texto_ofuscado(text)) return true;
    std::string up = unicode::upper(text);
    return std::any_of(std::begin(kRazonesSociales), std::end(kRazonesSociales),
                       [&](std::string_view r) { return contains(up, r); });
}

Statement HsbcParser::parse(const std::string& pdf_path) {
    auto lines = lineas(pdf_path);
    std::string texto = texto_completo(lines);
    Statement st;
    st.banco = std::string(kName);
    st.archivo_origen = pdf_path;
    Account acc;
    // Both the card table heading and a readable previous-debt amount are required; anything else
    // is read as a checking statement.
    if (contains(texto, kDesglose) && kAdeudoAnterior.contains(texto)) {
        fill_tarjeta(st, acc, lines, texto);
    } else {
        // The header goes first because the table rows carry only a day, which needs the period to
        // become a date.
        fill_header(st, acc, texto);
        fill_movimientos(acc, st, lines);
    }
    quitar_sin_importe(acc);
    reexpresar_bonificaciones(acc);
    // The account is moved away here, so the steps that clean its movements and adjust its totals
    // have to come before.
    st.cuentas.push_back(std::move(acc));
    st.titular = titular(lines);
    return st;
}

}  // namespace quelmora
