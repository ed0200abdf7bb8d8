// Banco del Bajío statements: cover blocks with control rows, and movement
// tables whose amount bands come from each page's own column header.
#include "parsers/bajio.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "parsers/base.h"
#include "pdf/text_layer.h"

namespace quelmora {
namespace {

// ---- Constants and patterns -------------------------------------------------

constexpr std::string_view kProductoPorDefecto = "Cuenta BanBajío";

constexpr std::array<std::string_view, 12> MESES_LARGOS = {"ENERO",      "FEBRERO", "MARZO",     "ABRIL",
                                                          "MAYO",       "JUNIO",   "JULIO",     "AGOSTO",
                                                          "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
constexpr std::array<std::string_view, 12> MESES_CORTOS = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                                          "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};
// A table line without a date of its own joins the movement above it only when it begins with one
// of these labels; other undated lines are ignored.
constexpr std::string_view CONTINUACIONES[] = {"ORDENANTE:", "BENEFICIARIO:", "CONCEPTO:", "REFERENCIA:"};

// Cover text is judged on the words whose centre lies left of this, so whatever shares the row on
// the right can't spoil a full match.
constexpr double kLimiteIzquierdo = 330.0;
// Column centres in points, standing in for a heading that the table header lacks.
constexpr double kCentroDepositos = 415.0;
constexpr double kCentroRetiros = 489.0;
constexpr double kCentroSaldo = 563.0;
// A row's day must be centred at or left of this; a small number further right opens no movement.
constexpr double kMaxCentroDia = 60.0;
// Exclusive bound: the holder's name needs six characters or more.
constexpr std::size_t kMinNombre = 5;

// A macro because the pattern is built by joining string literals. Each use adds a capture group,
// which shifts the numbers of the groups after it.
#define BAJIO_MES R"((\p{L}+))"

const Regex kEmisor(R"(BANCO\s*DEL\s*BAJ[IÍ]O\s*,?\s*S\.A\.)", Regex::IgnoreCase);
const Regex kPeriodo(R"(PERIODO:\s*([0-9]{1,2})\s+DE\s+)" BAJIO_MES R"(\s+AL\s+([0-9]{1,2})\s+DE\s+)" BAJIO_MES
                     R"(\s+DE\s+([0-9]{4}))",
                     Regex::IgnoreCase);
const Regex kFechaCorte(R"(FECHA DE CORTE\s+([0-9]{1,2})\s+)" BAJIO_MES R"(\s+([0-9]{4}))", Regex::IgnoreCase);
const Regex kCliente(R"(NUMERO DE CLIENTE:\s*([0-9]+))");
const Regex kRfc(R"(R\.F\.C\.\s*([A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}))");

const Regex kPortada(R"(CUENTA\s+(.+?)\s+([0-9]{10,16}))");
const Regex kClabe(R"(CLABE\s+INTERBANCARIA[0-9]*\s+([0-9]{18}))");
const Regex kMoneda(R"(MONEDA\s+(\S+))");
const Regex kDetalle(R"(DETALLE DE LA CUENTA:.*#\s*([0-9]{10,16}))");
// Two decimals are required, so counts and references stay plain words. "1,234.56" and "1234.56"
// match, "12,34.56" doesn't, nor does a figure with "$" stuck to it.
const Regex kImporte(R"(-?(?:[0-9]{1,3}(?:,[0-9]{3})*|[0-9]+)\.[0-9]{2})");
const Regex kDia(R"([0-9]{1,2})");
// Six or more digits run together with the description: "123456PAGO" splits into "123456" and
// "PAGO". A word of digits alone doesn't match.
const Regex kReferenciaPegada(R"(([0-9]{6,})([A-ZÑÁÉÍÓÚ].+))");

// ---- Helpers ------------------------------------------------------------------

template <std::size_t N>
int mes_en(const std::array<std::string_view, N>& tabla, std::string_view nombre) {
    std::string up = unicode::upper(nombre);
    for (std::size_t i = 0; i < tabla.size(); ++i)
        if (up == tabla[i]) return int(i) + 1;
    return 0;
}

bool es_importe(std::string_view w) { return kImporte.match_full(w).has_value(); }

int anio_hoy() { return int(hoy().year()); }

// Key for comparing account numbers: "0012345678" and "12345678" both give "12345678". A number of
// zeros alone gives empty text.
std::string sin_ceros(std::string_view numero) {
    std::size_t i = numero.find_first_not_of('0');
    return i == std::string_view::npos ? std::string() : std::string(numero.substr(i));
}

// ---- Statement header ------------------------------------------------------------

// A period printed from a December day to a January day prints only the
// closing year; its start belongs to the year before.
void fill_periodo(Statement& st, const std::string& texto) {
    auto m = kPeriodo.search(texto);
    if (!m) return;
    int mes_ini = mes_en(MESES_LARGOS, m->str(2)), mes_fin = mes_en(MESES_LARGOS, m->str(4));
    if (mes_ini == 0 || mes_fin == 0) return;
    int anio = std::stoi(m->str(5));
    // "15 DE DICIEMBRE AL 14 DE ENERO DE 2025" has months 12 > 1, so it starts on 15 December 2024
    // and ends on 14 January 2025.
    auto inicio = make_date(mes_ini > mes_fin ? anio - 1 : anio, mes_ini, std::stoi(m->str(1)));
    auto fin = make_date(anio, mes_fin, std::stoi(m->str(3)));
    st.periodo_inicio = inicio;
    // The end is kept only when both days exist in the calendar, while a valid start is kept even
    // if the end is not.
    if (inicio && fin) st.periodo_fin = fin;
}

// The holder is what precedes the issuer's name on the first line that carries it. That line
// decides alone: if too little stands before the name, later lines are not tried.
std::optional<std::string> titular(const std::string& texto) {
    std::size_t inicio = 0;
    // The bound includes the size itself, so text without a final line break still has its last
    // line looked at; the step past it then ends the loop.
    while (inicio <= texto.size()) {
        std::size_t fin = std::min(texto.find('\n', inicio), texto.size());
        std::string_view linea(texto.data() + inicio, fin - inicio);
        if (auto m = kEmisor.search(linea)) {
            std::string antes = unicode::trim(linea.substr(0, m->start()));
            if (unicode::length(antes) > kMinNombre) return unicode::collapse_ws(antes);
            return std::nullopt;
        }
        inicio = fin + 1;
    }
    return std::nullopt;
}

// The period goes first because its end replaces a cut-off date that is absent or impossible.
void fill_caratula(Statement& st, const std::string& texto) {
    fill_periodo(st, texto);
    if (auto m = kFechaCorte.search(texto)) {
        if (int mes = mes_en(MESES_LARGOS, m->str(2)))
            st.fecha_corte = make_date(std::stoi(m->str(3)), mes, std::stoi(m->str(1)));
    }
    if (!st.fecha_corte) st.fecha_corte = st.periodo_fin;
    if (auto m = kCliente.search(texto)) st.no_cliente = m->str(1);
    if (auto m = kRfc.search(texto)) st.rfc = m->str(1);
    st.titular = titular(texto);
}

// ---- Accounts and tables ------------------------------------------------------------

struct Cortes {
    double primero, segundo;
};

// The limits between columns lie halfway between heading centres. With the default centres 415,
// 489 and 563 they fall at 452 and 526, so an amount centred at 470 is a withdrawal.
Cortes fronteras(const pdf::Line& encabezado) {
    double dep = kCentroDepositos, ret = kCentroRetiros, sal = kCentroSaldo;
    for (const auto& w : encabezado.words) {
        std::string up = unicode::upper(w.text);
        if (up.starts_with("DEPOSITO")) dep = w.cx();
        else if (up.starts_with("RETIRO")) ret = w.cx();
        else if (up.starts_with("SALDO")) sal = w.cx();
    }
    return {(dep + ret) / 2, (ret + sal) / 2};
}

enum class Columna { Ninguna, Deposito, Retiro, Saldo };

Columna columna(const pdf::Word& w, const Cortes& c) {
    if (!es_importe(w.text)) return Columna::Ninguna;
    if (w.cx() < c.primero) return Columna::Deposito;
    if (w.cx() < c.segundo) return Columna::Retiro;
    return Columna::Saldo;
}

// The "-$" of a negative figure: a word that begins with "-" and is no amount.
bool es_negativo(const pdf::Word& w) { return w.text.starts_with("-") && !es_importe(w.text); }

// Needs at least one word in the list. Only the first word is tried, and a reference already found
// is never replaced.
void separar_referencia(Transaction& mov, std::vector<std::string>& palabras) {
    if (mov.referencia) return;
    if (auto m = kReferenciaPegada.match_full(palabras.front())) {
        mov.referencia = m->str(1);
        palabras.front() = m->str(2);
    }
}

// Adds a line's words to a movement, starting at `desde`: 2 on a dated row, to skip day and month,
// and 0 on a detail line. The first amount in a column stays; a later one for the same column is
// dropped and doesn't reach the description.
void absorber(Transaction& mov, const pdf::Line& linea, std::size_t desde, const Cortes& c) {
    bool negativo = false;
    std::vector<std::string> palabras;
    for (std::size_t i = desde; i < linea.words.size(); ++i) {
        const auto& w = linea.words[i];
        if (w.text == "$" || w.text == "-$") {
            // The sign holds until the next currency mark, and only a balance takes it.
            negativo = w.text == "-$";
            continue;
        }
        Columna col = columna(w, c);
        std::optional<Decimal>* campo = col == Columna::Deposito ? &mov.abono
                                        : col == Columna::Retiro ? &mov.cargo
                                        : col == Columna::Saldo  ? &mov.saldo
                                                                 : nullptr;
        if (!campo) {
            palabras.push_back(w.text);
        } else if (!*campo) {
            *campo = leer_importe(w.text);
            if (col == Columna::Saldo && negativo && *campo) *campo = -**campo;
        }
    }
    if (palabras.empty()) return;
    separar_referencia(mov, palabras);
    std::string nuevas;
    for (const auto& p : palabras) nuevas += (nuevas.empty() ? "" : " ") + p;
    mov.descripcion = unicode::collapse_ws(mov.descripcion + " " + nuevas);
}

// Reads the lines in order, remembering which cover block and which table are open. Accounts and
// movements are held as indexes because adding to the vectors may move their elements. `mov`
// belongs to the account in `tabla`, so whatever changes or closes the table must clear it too.
struct Walk {
    explicit Walk(Statement& s) : st(s) {}
    Statement& st;
    std::optional<std::size_t> portada, tabla;  // indexes into st.cuentas
    std::optional<Cortes> cortes;
    std::optional<std::size_t> mov;  // index into the table account's movements
    bool control = false;

    void linea(const pdf::Line& linea);
    bool linea_de_portada(const std::string& izquierda);
    void fila_de_control(const pdf::Line& linea);
    void linea_de_tabla(const pdf::Line& linea, const std::string& up);
    std::size_t cuenta_por_numero(const std::string& numero, const std::string& producto);
    std::optional<Date> fecha_de_linea(const pdf::Line& linea) const;
};

// Finds the account whatever its leading zeros, or adds it, so a cover block and its table meet in
// one account in either order. A real product name replaces the default one; the number stays as
// first seen.
std::size_t Walk::cuenta_por_numero(const std::string& numero, const std::string& producto) {
    const std::string clave = sin_ceros(numero);
    for (std::size_t i = 0; i < st.cuentas.size(); ++i) {
        Account& a = st.cuentas[i];
        if (sin_ceros(a.numero_cuenta.value_or("")) != clave) continue;
        if (a.nombre_producto == kProductoPorDefecto && producto != kProductoPorDefecto) a.nombre_producto = producto;
        return i;
    }
    Account a;
    a.nombre_producto = producto;
    a.numero_cuenta = numero;
    st.cuentas.push_back(std::move(a));
    return st.cuentas.size() - 1;
}

// Tells whether the line was consumed. A new account heading also closes an open table and cancels
// an awaited control row; CLABE and currency lines count only once a cover block is open.
bool Walk::linea_de_portada(const std::string& izquierda) {
    if (auto m = kPortada.match_full(izquierda)) {
        portada = cuenta_por_numero(m->str(2), unicode::collapse_ws(m->str(1)));
        tabla.reset();
        mov.reset();
        control = false;
        return true;
    }
    if (!portada) return false;
    Account& acc = st.cuentas[*portada];
    if (auto m = kClabe.match_full(izquierda)) {
        acc.clabe = m->str(1);
        return true;
    }
    if (auto m = kMoneda.match_prefix(izquierda)) {
        acc.moneda = unicode::upper(m->str(1)).starts_with("DOLAR") ? "USD" : "MXN";
        return true;
    }
    return false;
}

// Saldo anterior, depósitos, cargos and saldo actual; a figure printed after
// "-$" is negative, whichever of the four it is.
void Walk::fila_de_control(const pdf::Line& linea) {
    control = false;
    std::vector<Decimal> importes;
    bool negativo = false;
    for (const auto& w : linea.words) {
        if (es_negativo(w)) {
            negativo = true;
        } else if (es_importe(w.text)) {
            if (auto d = leer_importe(w.text)) importes.push_back(negativo ? -*d : *d);
            negativo = false;
        }
    }
    if (importes.size() < 4 || !portada) return;
    Account& acc = st.cuentas[*portada];
    acc.saldo_anterior = importes[0];
    acc.total_abonos = importes[1];
    acc.total_cargos = importes[2];
    acc.saldo_final = importes[3];
}

// The row prints no year, so it comes from the first known date with the same month. For a period
// from 15 December 2024 to 14 January 2025, "20 DIC" gives 2024 and "5 ENE" gives 2025. An
// impossible day gives no date, and the line opens no movement.
std::optional<Date> Walk::fecha_de_linea(const pdf::Line& linea) const {
    if (linea.words.size() < 3) return std::nullopt;
    const auto& dia = linea.words[0];
    if (!kDia.match_full(dia.text) || dia.cx() > kMaxCentroDia) return std::nullopt;
    int mes = mes_en(MESES_CORTOS, linea.words[1].text);
    if (mes == 0) return std::nullopt;
    for (const auto& candidata : {st.periodo_fin, st.periodo_inicio, st.fecha_corte})
        if (candidata && int(unsigned(candidata->month())) == mes)
            return make_date(int(candidata->year()), mes, std::stoi(dia.text));
    int anio = st.periodo_fin ? int(st.periodo_fin->year()) : st.fecha_corte ? int(st.fecha_corte->year()) : anio_hoy();
    return make_date(anio, mes, std::stoi(dia.text));
}

void Walk::linea_de_tabla(const pdf::Line& linea, const std::string& up) {
    Account& acc = st.cuentas[*tabla];
    if (up.starts_with("SALDO TOTAL")) {
        tabla.reset();
        mov.reset();
        return;
    }
    if (up.starts_with("SALDO INICIAL")) {
        auto w = std::find_if(linea.words.begin(), linea.words.end(), [](const pdf::Word& x) { return es_importe(x.text); });
        // An opening balance already stored, as from the control row, wins over this one.
        if (w != linea.words.end() && !acc.saldo_anterior) acc.saldo_anterior = leer_importe(w->text);
        return;
    }
    if (auto fecha = fecha_de_linea(linea)) {
        acc.movimientos.push_back(movimiento_en(*fecha));
        mov = acc.movimientos.size() - 1;
        absorber(acc.movimientos.back(), linea, 2, *cortes);
        return;
    }
    bool continua = std::any_of(std::begin(CONTINUACIONES), std::end(CONTINUACIONES),
                                [&](std::string_view p) { return up.starts_with(p); });
    if (mov && continua) absorber(acc.movimientos[*mov], linea, 0, *cortes);
}

std::string parte_izquierda(const pdf::Line& linea) {
    std::string out;
    for (const auto& w : linea.words)
        if (w.cx() < kLimiteIzquierdo) out += (out.empty() ? "" : " ") + w.text;
    return out;
}

// The order of the tests matters: a cover line is tried before an awaited control row, so a new
// account heading is not swallowed as figures.
void Walk::linea(const pdf::Line& linea) {
    std::string texto = unicode::trim(linea.text());
    if (texto.empty()) return;
    std::string up = unicode::upper(texto);
    if (linea_de_portada(parte_izquierda(linea))) return;
    if (contains(up, "SALDO ANTERIOR") && contains(up, "SALDO ACTUAL")) {
        control = true;
        return;
    }
    if (control) return fila_de_control(linea);
    if (auto m = kDetalle.search(texto)) {
        // The table is matched by its own number, not by the open cover block; an unknown number
        // creates an account under the default product name.
        tabla = cuenta_por_numero(m->str(1), std::string(kProductoPorDefecto));
        mov.reset();
        return;
    }
    if (contains(up, "DESCRIPCION DE LA OPERACION") && contains(up, "SALDO")) {
        cortes = fronteras(linea);
        return;
    }
    // `linea_de_tabla` uses both without checking. The limits outlive a table and serve until
    // another column header replaces them.
    if (!tabla || !cortes) return;
    linea_de_tabla(linea, up);
}

}  // namespace

bool BajioParser::detect(std::string_view text) { return kEmisor.contains(text); }

Statement BajioParser::parse(const std::string& pdf_path) {
    std::string texto = pdf::extract_full_text(pdf_path);
    Statement st;
    st.banco = std::string(kName);
    st.archivo_origen = pdf_path;
    // The dates must be known before the walk, which takes the years of the movements from them.
    fill_caratula(st, texto);
    Walk walk(st);
    for (const auto& l : pdf::extract_lines(pdf_path)) walk.linea(l);
    // Rows with neither charge nor credit go only after the walk: a detail line may still bring
    // the amount, and erasing earlier would shift the index in `mov`.
    for (auto& acc : st.cuentas)
        std::erase_if(acc.movimientos, [](const Transaction& t) { return !t.cargo && !t.abono; });
    return st;
}

}  // namespace quelmora
