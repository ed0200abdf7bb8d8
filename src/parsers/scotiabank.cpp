// Scotiabank Inverlat account statements: cover labels printed with or without
// blanks, the summary of the period, and a table of concept, deposit,
// withdrawal and balance whose rows start with day and month at the margin.
#include "parsers/scotiabank.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "parsers/base.h"
#include "pdf/text_layer.h"
#include "platform/environment.h"

namespace quelmora {
namespace {

// ---- Constants and patterns -------------------------------------------------

constexpr std::string_view kProductoPorDefecto = "Cuenta Scotiabank";
// detect() looks for this in text that compacto() has uppercased and stripped of blanks, so it
// must hold capitals and no spaces.
constexpr std::string_view kFirma = "SCOTIABANKINVERLAT";
// The bank's web domain as its statements print it; QUELMORA_SCOTIABANK_HOST replaces it.
constexpr std::string_view kDominio = "scotiabank.com.mx";

// mes_de() turns the position into the month number, so the order matters: ENE at index 0 gives 1,
// DIC at index 11 gives 12.
constexpr std::array<std::string_view, 12> MESES = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                                    "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};

// Compared as case-sensitive prefixes of a trimmed line, so a phrase printed both with and without
// its blank needs an entry for each spelling.
constexpr std::string_view FIN_TABLA[] = {
    "LASTASAS",       "LOS SIGUIENTES DATOS", "Totaldecomisiones",   "Advertencias",
    "SelloDigital",   "CadenaOriginal",       "De conformidad",      "Deconformidad",
    "Scotiabank Inverlat", "ENELCASODEENVIO", "CoDiESUNAMARCA"};

// Right edges of the three column headings. Each is a fallback, used on its own when
// detect_columns() misses that heading.
constexpr double kBordeDeposito = 425.5;
constexpr double kBordeRetiro = 487.4;
constexpr double kBordeSaldo = 560.2;
// Amounts end this far to the right of their heading's right edge: with the default edges,
// classify() expects them near 446.5, 508.4 and 581.2.
constexpr double kDesplazamientoImporte = 21.0;
constexpr double kToleranciaColumna = 40.0;
constexpr double kMargenAncla = 80.0;
// A continuation line must start between these two positions, both included. With the margin limit
// at 80, a line starting at 82 neither opens a movement nor continues one.
constexpr double kContinuacionDesde = 85.0;
constexpr double kContinuacionHasta = 380.0;
constexpr double kZonaReferencia = 240.0;

// Three groups: day, month, year. The month is any three capitals, so a match does not yet prove a
// real month.
#define SCOTIA_FECHA R"(([0-9]{2})-([A-Z]{3})-([0-9]{2}))"
#define SCOTIA_MES R"((ENE|FEB|MAR|ABR|MAY|JUN|JUL|AGO|SEP|OCT|NOV|DIC))"
// The lookahead refuses an amount that runs on into a letter or digit, so "$10.505" is not read as
// 10.50.
#define SCOTIA_DINERO R"(\$\s*([0-9,]+\.[0-9]{2})(?![\p{L}\p{N}]))"

const Regex kPeriodo(R"(Periodo\s+)" SCOTIA_FECHA R"(\s*/\s*)" SCOTIA_FECHA);
const Regex kFechaCorte(R"(Fecha\s*de\s*corte\s+([0-9]{2})-)" SCOTIA_MES R"(-([0-9]{2}))");
const Regex kRfc(R"(R\.F\.C\.\s*Cliente\s+([A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}))");
const Regex kNumeroCuenta(R"((?:^|(?<=\s))Cuenta\s+([0-9]{9,}))");
const Regex kProducto(R"(Estado\s*de\s*Cuenta\s+(\S.*?)\s*$)");
const Regex kClabe(R"(CLABE\s+([0-9]{18}))");
const Regex kMoneda(R"(^Moneda\s+(\S+))");
const Regex kSucursal(R"(^Sucursal\s+(.+)$)");

const Regex kFolio(R"(^[0-9]\s+)");
const Regex kEtiquetaDerecha(R"(Cuenta|CLABE|Fecha\s*de\s*corte|Periodo|Moneda|Banca|SUC)");

const Regex kSaldoInicial(R"(Saldo\s*inicial\s+)" SCOTIA_DINERO);
const Regex kSaldoFinal(R"(\(=\)\s*Saldo\s*final\s*de\s*la\s*cuenta\s+)" SCOTIA_DINERO);
const Regex kDepositos(R"(\(\+\)\s*Dep[óo]sitos\s+)" SCOTIA_DINERO);
// The [^$]* skips whatever stands between the label and the next dollar sign, line breaks
// included.
const Regex kIntereses(R"(\(\+\)\s*Intereses\s*recibidos[^$]*)" SCOTIA_DINERO);
const Regex kRetiros(R"(\(-\)\s*Retiros\s+)" SCOTIA_DINERO);
const Regex kComisiones(R"(\(-\)\s*Comisiones\s*cobradas\s+)" SCOTIA_DINERO);
const Regex kImpuestos(R"(\(-\)\s*Impuestos\s+)" SCOTIA_DINERO);

// Accepts "1,234.56", "1234.56" and "$-12.00". The two decimals are required, so a bare "1234"
// never counts as an amount.
const Regex kImporte(R"(\$?-?(?:[0-9]{1,3}(?:,[0-9]{3})*|[0-9]+)\.[0-9]{2})");
const Regex kDia(R"([0-9]{1,2})");
const Regex kReferencia(R"([\p{L}\d_/]+)");

// ---- Helpers ------------------------------------------------------------------

int mes_de(std::string_view abreviatura) {
    std::string up = unicode::upper(abreviatura);
    for (std::size_t i = 0; i < MESES.size(); ++i)
        if (up == MESES[i]) return int(i) + 1;
    // Zero means "not a month"; fill_periodo() and fecha_de_linea() test for it before they build
    // a date.
    return 0;
}

std::optional<Decimal> buscar(const Regex& patron, std::string_view texto) {
    if (auto m = patron.search(texto)) return leer_importe(m->str(1));
    return std::nullopt;
}

// An impossible day in a header date fails the parse.
Date fecha_encabezado(const Match& m, int grupo, std::string_view campo) {
    // grupo is the day's group, and the pattern must hold month and year in the two groups after
    // it.
    return require_date(expand_year(std::stoi(m.str(grupo + 2))), mes_de(m.str(grupo + 1)), std::stoi(m.str(grupo)),
                        campo);
}


// Takes the smallest page number instead of the first line's, so the result does not depend on the
// order of the lines.
int primera_pagina(const std::vector<pdf::Line>& lines) {
    if (lines.empty()) return 1;
    int first = std::numeric_limits<int>::max();
    for (const auto& l : lines) first = std::min(first, l.page);
    return first;
}

// ---- Header -------------------------------------------------------------------

void fill_periodo(Statement& st, const std::string& portada) {
    // kPeriodo accepts any three capitals as a month, so both are checked here: an unknown one
    // leaves the period unset instead of reaching require_date().
    if (auto m = kPeriodo.search(portada); m && mes_de(m->str(2)) && mes_de(m->str(5))) {
        st.periodo_inicio = fecha_encabezado(*m, 1, "el periodo");
        st.periodo_fin = fecha_encabezado(*m, 4, "el periodo");
    }
    if (auto m = kFechaCorte.search(portada)) st.fecha_corte = fecha_encabezado(*m, 1, "la fecha de corte");
}

void fill_lineas_portada(Statement& st, Account& acc, const std::vector<std::string>& lineas) {
    for (const auto& linea : lineas) {
        // The default name doubles as the "not set yet" mark, so the first title found wins.
        // parse() must have stored that default beforehand.
        if (auto m = kProducto.search(linea); m && acc.nombre_producto == kProductoPorDefecto) {
            acc.nombre_producto = unicode::collapse_ws(m->str(1));
            continue;
        }
        if (auto m = kClabe.search(linea); m && !acc.clabe) acc.clabe = m->str(1);
        if (auto m = kMoneda.search(linea))
            acc.moneda = unicode::upper(m->str(1)).starts_with("DOLAR") ? "USD" : "MXN";
        // The first branch that is not blank is kept, while the currency above is overwritten by
        // each later match.
        if (auto m = kSucursal.search(linea); m && !st.sucursal) {
            std::string s = unicode::trim(m->str(1));
            if (!s.empty()) st.sucursal = s;
        }
    }
}

bool es_titular(const std::string& t) {
    // Comparing with the uppercased copy rejects any lowercase letter. The length counts
    // characters, not bytes, so accented letters weigh the same as plain ones.
    if (unicode::length(t) < 8 || unicode::upper(t) != t) return false;
    auto cps = unicode::decode(t);
    if (std::any_of(cps.begin(), cps.end(), unicode::is_digit)) return false;
    return !contains(t, "ESTADO") && !contains(t, "PAGINA");
}

std::optional<std::string> titular(const std::vector<std::string>& lineas) {
    for (const auto& linea : lineas) {
        std::string t = kFolio.replace_all(linea, "");
        // Labels of the right-hand column can share the name's line. "2 EMPRESA DEMO SA Cuenta
        // 123456789" is cut to "EMPRESA DEMO SA"; uncut, its digits and lowercase letters would
        // fail es_titular().
        if (auto m = kEtiquetaDerecha.search(t)) t = t.substr(0, m->start());
        t = unicode::trim(t);
        if (es_titular(t)) return t;
    }
    return std::nullopt;
}

void fill_cifras(Account& acc, const std::string& portada) {
    acc.saldo_anterior = buscar(kSaldoInicial, portada);
    acc.saldo_final = buscar(kSaldoFinal, portada);
    auto depositos = buscar(kDepositos, portada);
    auto intereses = buscar(kIntereses, portada);
    auto retiros = buscar(kRetiros, portada);
    auto comisiones = buscar(kComisiones, portada);
    auto impuestos = buscar(kImpuestos, portada);
    // Interest counts as a credit, commissions and taxes as charges: deposits of 1,000.00 and
    // interest of 2.50 give 1,002.50. Without the main figure the total stays empty, even if the
    // extras were found.
    if (depositos) acc.total_abonos = *depositos + intereses.value_or(Decimal());
    if (retiros) acc.total_cargos = *retiros + comisiones.value_or(Decimal()) + impuestos.value_or(Decimal());
}

void fill_header(Statement& st, Account& acc, const std::vector<pdf::Line>& lines) {
    const int first = primera_pagina(lines);
    std::vector<std::string> lineas;
    std::string portada;
    for (const auto& l : lines) {
        if (l.page != first) continue;
        std::string t = l.text();
        // lineas tells whether this is the first line kept, so the separator must be chosen before
        // the push below. The joined text lets a pattern's \s span two lines; the trimmed copies
        // serve the patterns anchored to one line.
        portada += (lineas.empty() ? "" : "\n") + t;
        lineas.push_back(unicode::trim(t));
    }
    fill_periodo(st, portada);
    if (auto m = kRfc.search(portada)) st.rfc = m->str(1);
    if (auto m = kNumeroCuenta.search(portada)) acc.numero_cuenta = m->str(1);
    fill_lineas_portada(st, acc, lineas);
    st.titular = titular(lineas);
    fill_cifras(acc, portada);
}

// ---- Movements ------------------------------------------------------------------

enum class Columna { Ninguna, Deposito, Retiro, Saldo };

struct Bordes {
    double deposito = kBordeDeposito, retiro = kBordeRetiro, saldo = kBordeSaldo;
};

Bordes detect_columns(const pdf::Line& encabezado) {
    std::optional<double> dep, ret, sal;
    for (const auto& w : encabezado.words) {
        std::string t = unicode::lower(w.text);
        // Only the right edge is kept, because amounts are aligned to the right and their left
        // edge moves with their length.
        if (t.starts_with("depósito") || t.starts_with("deposito")) dep = w.x1;
        else if (t.starts_with("retiro")) ret = w.x1;
        else if (t.starts_with("saldo")) sal = w.x1;
    }
    return {dep.value_or(kBordeDeposito), ret.value_or(kBordeRetiro), sal.value_or(kBordeSaldo)};
}

Columna classify(const pdf::Word& w, const Bordes& b) {
    if (!kImporte.match_full(w.text)) return Columna::Ninguna;
    const std::array<std::pair<Columna, double>, 3> columnas{
        {{Columna::Deposito, b.deposito}, {Columna::Retiro, b.retiro}, {Columna::Saldo, b.saldo}}};
    Columna mejor = Columna::Ninguna;
    double distancia = std::numeric_limits<double>::infinity();
    for (const auto& [columna, borde] : columnas) {
        // Nearest expected edge wins. With the default edges, an amount ending at 510 lies 63.5
        // from deposits, 1.6 from withdrawals and 71.2 from balance, so it is a withdrawal.
        double d = std::abs(w.x1 - (borde + kDesplazamientoImporte));
        if (d < distancia) distancia = d, mejor = columna;
    }
    // The accepted ranges of neighbouring columns overlap, which is why the nearest is chosen
    // first and the limit applied afterwards. It drops figures printed inside the concept text.
    return distancia > kToleranciaColumna ? Columna::Ninguna : mejor;
}

void absorber(Transaction& mov, const pdf::Line& linea, std::size_t desde, const Bordes& b) {
    std::string nuevas;
    // desde is 2 on the line that opens a movement, to skip its day and month, and 0 on a
    // continuation line.
    for (std::size_t i = desde; i < linea.words.size(); ++i) {
        const auto& w = linea.words[i];
        Columna c = classify(w, b);
        std::optional<Decimal>* campo = c == Columna::Deposito ? &mov.abono
                                        : c == Columna::Retiro ? &mov.cargo
                                        : c == Columna::Saldo  ? &mov.saldo
                                                               : nullptr;
        if (campo) {
            if (!*campo) *campo = leer_importe(w.text);
            continue;  // a second amount for a filled field is dropped
        }
        // Tested after the columns, so an amount already placed cannot become the reference. Once
        // one is set, later words go to the description.
        if (w.x0 >= kZonaReferencia && !mov.referencia && kReferencia.match_full(w.text)) {
            mov.referencia = w.text;
            continue;
        }
        nuevas += (nuevas.empty() ? "" : " ") + w.text;
    }
    if (!nuevas.empty()) mov.descripcion = unicode::collapse_ws(mov.descripcion + " " + nuevas);
}

struct Calendario {
    int anio;
    int mes_fin;  // 0: no period
};

std::optional<Date> fecha_de_linea(const pdf::Line& linea, const Calendario& cal) {
    // Day, month and at least one more word are needed for a line to open a movement.
    if (linea.words.size() < 3) return std::nullopt;
    const auto& dia = linea.words[0];
    if (dia.x0 > kMargenAncla || !kDia.match_full(dia.text)) return std::nullopt;
    int mes = mes_de(linea.words[1].text);
    if (mes == 0) return std::nullopt;
    // A period ending in January 2024 puts "28 DIC" in 2023; other months take the year of the
    // period's end.
    int anio = (mes == 12 && cal.mes_fin == 1) ? cal.anio - 1 : cal.anio;
    return make_date(anio, mes, std::stoi(dia.text));
}

bool fin_de_tabla(std::string_view texto) {
    return std::any_of(std::begin(FIN_TABLA), std::end(FIN_TABLA), [&](std::string_view p) { return texto.starts_with(p); });
}

bool es_encabezado(std::string_view texto) {
    return contains(texto, "Concepto") && contains(texto, "Retiro") && contains(texto, "Saldo");
}

void fill_movimientos(const Statement& st, Account& acc, const std::vector<pdf::Line>& lines) {
    // Needs the period that fill_header() stored. Without it the current year is used, and month 0
    // turns off the December rule.
    Calendario cal{int((st.periodo_fin ? *st.periodo_fin : hoy()).year()),
                   st.periodo_fin ? int(unsigned(st.periodo_fin->month())) : 0};
    std::optional<Bordes> bordes;
    bool abierta = false;
    Transaction* abierto = nullptr;  // the open movement, always the last one appended
    for (const auto& linea : lines) {
        std::string texto = unicode::trim(linea.text());
        if (texto.empty()) continue;
        if (es_encabezado(texto)) {
            // Edges are read again at each heading. The open movement is kept, so a continuation
            // line after a repeated heading still reaches it.
            bordes = detect_columns(linea);
            abierta = true;
            continue;
        }
        if (!abierta) continue;
        if (fin_de_tabla(texto)) {
            abierta = false;
            // Forgetting the movement keeps text after a later heading from being added to it.
            abierto = nullptr;
            continue;
        }
        if (auto fecha = fecha_de_linea(linea, cal)) {
            acc.movimientos.push_back(movimiento_en(*fecha));
            // push_back() may move the vector's elements, so the pointer is taken anew after each
            // one.
            abierto = &acc.movimientos.back();
            absorber(*abierto, linea, 2, *bordes);
        } else if (abierto && linea.words[0].x0 >= kContinuacionDesde && linea.words[0].x0 <= kContinuacionHasta) {
            absorber(*abierto, linea, 0, *bordes);
        }
    }
    // Rows with a balance but no charge or credit are dropped. Doing it after the loop keeps the
    // open pointer valid while lines are read.
    std::erase_if(acc.movimientos, [](const Transaction& t) { return !t.cargo && !t.abono; });
}

std::string dominio() {
    return platform::environment_variable(ScotiabankParser::kHostEnv).value_or(std::string(kDominio));
}

std::string compacto(std::string_view texto) {
    std::string out;
    // Makes spaced and run-together printing equal: "Scotiabank Inverlat" becomes
    // "SCOTIABANKINVERLAT".
    for (char32_t c : unicode::decode(unicode::upper(texto)))
        if (!unicode::is_space(c)) out += unicode::encode(c);
    return out;
}

}  // namespace

bool ScotiabankParser::detect(std::string_view text) {
    std::string t = compacto(text);
    std::string host = compacto(dominio());
    // An empty host is skipped because an empty string is found in every text.
    return contains(t, kFirma) || (!host.empty() && contains(t, host));
}

Statement ScotiabankParser::parse(const std::string& pdf_path) {
    auto lines = pdf::extract_lines(pdf_path);
    Statement st;
    st.banco = std::string(kName);
    st.archivo_origen = pdf_path;
    st.cuentas.emplace_back();
    // The reference stays valid because no other account is added after it.
    Account& acc = st.cuentas.front();
    acc.nombre_producto = std::string(kProductoPorDefecto);
    // Must run before the movements, whose years come from the period read here.
    fill_header(st, acc, lines);
    fill_movimientos(st, acc, lines);
    return st;
}

}  // namespace quelmora
