// Banorte statements: page-1 header, the "RESUMEN INTEGRAL" account summary,
// and one movement table per account found by the title above its header.
#include "parsers/banorte.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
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

constexpr std::string_view kHostPorDefecto = "www.banorte.com";
constexpr const char* kHostVariable = "QUELMORA_BANORTE_HOST";
constexpr std::string_view kRazonSocial = "Banco Mercantil del Norte";
constexpr std::string_view kFirmaProducto = "ENLACE GLOBAL PM";

constexpr std::array<std::string_view, 12> MONTHS_ES = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                                        "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};
constexpr std::array<std::string_view, 12> MONTHS_FULL = {"Enero", "Febrero", "Marzo",      "Abril",
                                                          "Mayo",  "Junio",   "Julio",      "Agosto",
                                                          "Septiembre", "Octubre", "Noviembre", "Diciembre"};

struct TituloDeCuenta {
    std::string_view clave;     // searched in the upper-cased line
    std::string_view etiqueta;  // names an account made from it
};
constexpr TituloDeCuenta ACCOUNT_TITLES[] = {
    {"ENLACE GLOBAL PM C/INTERESES", "Enlace Global PM C/Intereses"},
    {"INVERSION ENLACE NEGOCIOS", "Inversión Enlace Negocios"},
    {"ENLACE GLOBAL PM SIN INTERESES", "Enlace Global PM S/Intereses"},
};

constexpr std::string_view END_MARKERS[] = {"Línea Directa", "Banco Mercantil del Norte", "OTROS", "Cargos Objetados",
                                            "Informe de Depósitos"};

constexpr double kCentroDeposito = 405.0;
constexpr double kCentroRetiro = 478.0;
constexpr double kCentroSaldo = 543.0;
constexpr double kToleranciaColumna = 60.0;

constexpr std::size_t kLineasBajoEstadoDeCuenta = 4;
constexpr std::size_t kLineasSobreEncabezado = 4;
constexpr std::size_t kMinTituloNormalizado = 6;
constexpr std::size_t kPrefijoDeEtiqueta = 15;

#define BANORTE_FECHA R"(([0-9]{1,2})/([A-Za-z]+)/([0-9]{4}))"
#define BANORTE_DINERO R"(\$?([0-9,]+\.[0-9]{2}))"

const Regex kEncabezadoEnlace(R"(ESTADO DE CUENTA\s*/\s*(?:[A-ZÁÉÍÓÚÑ]{2,12}\s+){0,2}ENLACE\b)", Regex::IgnoreCase);
const Regex kPeriodo(R"(Del\s+)" BANORTE_FECHA R"(\s+al\s+)" BANORTE_FECHA);
const Regex kFechaCorte(R"(Fecha de corte\s*)" BANORTE_FECHA);
const Regex kRfc(R"(RFC:\s*([A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}))");
const Regex kNoCliente(R"(NO\. DE CLIENTE:\s*(\S+))");
const Regex kSucursal(R"(SUCURSAL:\s*([^\n]+))");
const Regex kFilaResumen(R"((.+?)\s+([0-9]{10})\s+([0-9]{3})\s+([0-9]{3})\s+([0-9]{11})\s+([0-9])\s+)" BANORTE_DINERO
                         R"(\s+)" BANORTE_DINERO R"(\s*)");
const Regex kImporte(R"(-?(?:[0-9]{1,3}(?:,[0-9]{3})*|[0-9]+)\.[0-9]{2}-?)");
const Regex kFechaCorta(R"(([0-9]{2})-([A-Z]{3})-([0-9]{2}))");

// ---- Helpers ----------------------------------------------------------------

// 1..12, or 0 when the word is not in the table (exact spelling).
int mes_en(const std::array<std::string_view, 12>& tabla, std::string_view palabra) {
    auto it = std::find(tabla.begin(), tabla.end(), palabra);
    return it == tabla.end() ? 0 : int(it - tabla.begin()) + 1;
}

// Commas removed, a trailing minus moved to the front. Malformed text fails the parse.
Decimal to_decimal(std::string_view texto) {
    std::string s(texto);
    s.erase(std::remove(s.begin(), s.end(), ','), s.end());
    if (!s.empty() && s.back() == '-') {
        s.pop_back();
        s.insert(s.begin(), '-');
    }
    return Decimal::from_string(s);
}

bool is_amount(std::string_view palabra) { return kImporte.match_full(palabra).has_value(); }

// Accents dropped, upper case, "/" as a blank, no periods, blanks collapsed.
std::string norm(std::string_view texto) {
    std::string s = unicode::upper(unicode::strip_accents(texto));
    std::replace(s.begin(), s.end(), '/', ' ');
    s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
    return unicode::collapse_ws(s);
}

// ---- Header -------------------------------------------------------------------

std::string texto_de_pagina_1(const std::vector<pdf::Line>& lines) {
    std::string out;
    bool primero = true;
    for (const auto& l : lines) {
        if (l.page != 1) continue;
        out += (primero ? "" : "\n") + l.text();
        primero = false;
    }
    return out;
}

// The date of groups g..g+2 of a header match; its month word must be in the table.
std::optional<Date> fecha_larga(const Match& m, int g, std::string_view campo) {
    int mes = mes_en(MONTHS_FULL, m.str(g + 1));
    if (mes == 0) return std::nullopt;
    return require_date(std::stoi(m.str(g + 2)), mes, std::stoi(m.str(g)), campo);
}

void fill_titular(Statement& st, const std::vector<pdf::Line>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].page != 1 || !contains(lines[i].text(), "ESTADO DE CUENTA")) continue;
        std::size_t fin = std::min(lines.size(), i + 1 + kLineasBajoEstadoDeCuenta);
        for (std::size_t j = i + 1; j < fin; ++j) {
            std::string t = unicode::trim(lines[j].text());
            if (t.empty() || contains(t, "INFORMACIÓN DEL PERIODO")) continue;
            st.titular = t;
            break;
        }
        return;
    }
}

void fill_header(Statement& st, const std::vector<pdf::Line>& lines) {
    const std::string texto = texto_de_pagina_1(lines);
    if (auto m = kPeriodo.search(texto)) {
        if (mes_en(MONTHS_FULL, m->str(2)) && mes_en(MONTHS_FULL, m->str(5))) {
            st.periodo_inicio = fecha_larga(*m, 1, "el periodo");
            st.periodo_fin = fecha_larga(*m, 4, "el periodo");
        }
    }
    if (auto m = kFechaCorte.search(texto)) st.fecha_corte = fecha_larga(*m, 1, "la fecha de corte");
    if (auto m = kRfc.search(texto)) st.rfc = m->str(1);
    if (auto m = kNoCliente.search(texto)) st.no_cliente = m->str(1);
    if (auto m = kSucursal.search(texto)) {
        std::string s = unicode::trim(m->str(1));
        if (!s.empty()) st.sucursal = s;
    }
    fill_titular(st, lines);
}

// ---- Summary accounts -----------------------------------------------------------

Account cuenta_de_fila(const Match& m) {
    Account a;
    a.nombre_producto = unicode::trim(m.str(1));
    a.numero_cuenta = m.str(2);
    a.clabe = m.str(3) + m.str(4) + m.str(5) + m.str(6);
    a.saldo_anterior = to_decimal(m.str(7));
    a.saldo_final = to_decimal(m.str(8));
    return a;
}

void fill_resumen_cuentas(Statement& st, const std::vector<pdf::Line>& lines) {
    bool dentro = false;
    for (const auto& l : lines) {
        const std::string texto = l.text();
        const std::string up = unicode::upper(texto);
        if (contains(up, "RESUMEN INTEGRAL")) {
            dentro = true;
            continue;
        }
        if (!dentro) continue;
        if (up.starts_with("DETALLE") || contains(texto, "Resumen del periodo")) {
            dentro = false;
            continue;
        }
        if (auto m = kFilaResumen.match_full(texto)) st.cuentas.push_back(cuenta_de_fila(*m));
    }
}

// ---- Account titles ---------------------------------------------------------------

// Normalised product name -> account, in insertion order. Accounts made from
// the catalogue live here only: they never join the statement.
class Titulos {
public:
    void poner(const std::string& clave, Account* cuenta) {
        for (auto& e : entradas_)
            if (e.first == clave) {
                e.second = cuenta;
                return;
            }
        entradas_.emplace_back(clave, cuenta);
    }
    Account* buscar(const std::string& clave) const {
        for (const auto& e : entradas_)
            if (e.first == clave) return e.second;
        return nullptr;
    }
    Account* crear(const std::string& clave, std::string_view etiqueta) {
        Account& a = fuera_del_estado_.emplace_back();
        a.nombre_producto = std::string(etiqueta);
        poner(clave, &a);
        return &a;
    }
    const std::vector<std::pair<std::string, Account*>>& entradas() const { return entradas_; }

private:
    std::vector<std::pair<std::string, Account*>> entradas_;
    std::deque<Account> fuera_del_estado_;
};

// The longest map key that the normalised text begins with or that begins with it.
Account* por_prefijo(const std::string& n, const Titulos& titulos) {
    Account* mejor = nullptr;
    std::size_t largo = 0;
    for (const auto& [clave, cuenta] : titulos.entradas()) {
        if (clave.empty() || !(n.starts_with(clave) || clave.starts_with(n))) continue;
        std::size_t l = unicode::length(clave);
        if (!mejor || l > largo) mejor = cuenta, largo = l;
    }
    return mejor;
}

// The catalogue's labels normalised, in catalogue order.
const std::vector<std::string>& etiquetas_normalizadas() {
    static const std::vector<std::string> etiquetas = [] {
        std::vector<std::string> v;
        for (const auto& t : ACCOUNT_TITLES) v.push_back(norm(t.etiqueta));
        return v;
    }();
    return etiquetas;
}

Account* por_catalogo(const TituloDeCuenta& t, const std::string& etiqueta, Titulos& titulos) {
    if (Account* a = titulos.buscar(etiqueta)) return a;
    const std::string prefijo = unicode::left(etiqueta, kPrefijoDeEtiqueta);
    for (const auto& [clave, cuenta] : titulos.entradas())
        if (!clave.empty() && (clave.starts_with(prefijo) || etiqueta.starts_with(unicode::left(clave, kPrefijoDeEtiqueta))))
            return cuenta;
    return titulos.crear(etiqueta, t.etiqueta);
}

Account* match_account_title(std::string_view texto, Titulos& titulos) {
    const std::string n = norm(texto);
    if (unicode::length(n) >= kMinTituloNormalizado)
        if (Account* a = por_prefijo(n, titulos)) return a;
    const std::string up = unicode::upper(texto);
    const auto& etiquetas = etiquetas_normalizadas();
    for (std::size_t i = 0; i < etiquetas.size(); ++i)
        if (contains(up, ACCOUNT_TITLES[i].clave) || contains(n, etiquetas[i]))
            return por_catalogo(ACCOUNT_TITLES[i], etiquetas[i], titulos);
    return nullptr;
}

Account* find_account_above(const std::vector<pdf::Line>& lines, std::size_t encabezado, Titulos& titulos) {
    for (std::size_t k = 1; k <= kLineasSobreEncabezado && k <= encabezado; ++k) {
        std::string t = unicode::trim(lines[encabezado - k].text());
        if (t.empty()) continue;
        if (Account* a = match_account_title(t, titulos)) return a;
    }
    return nullptr;
}

bool tiene_clave_de_catalogo(std::string_view up) {
    return std::any_of(std::begin(ACCOUNT_TITLES), std::end(ACCOUNT_TITLES),
                       [&](const TituloDeCuenta& t) { return contains(up, t.clave); });
}

// ---- Columns and anchor lines --------------------------------------------------------

struct Columnas {
    double deposito = kCentroDeposito, retiro = kCentroRetiro, saldo = kCentroSaldo;
};

enum class Columna { Ninguna, Deposito, Retiro, Saldo };

Columnas detect_columns(const pdf::Line& encabezado) {
    Columnas c;
    for (const auto& w : encabezado.words) {
        std::string u = unicode::upper(w.text);
        if (u == "DEPOSITO" || u == "DEPÓSITO") c.deposito = w.cx();
        else if (u == "RETIRO") c.retiro = w.cx();
        else if (u == "SALDO") c.saldo = w.cx();
    }
    return c;
}

Columna classify_amount(const pdf::Word& w, const Columnas& c) {
    if (!is_amount(w.text)) return Columna::Ninguna;
    double d = std::abs(w.cx() - c.deposito), r = std::abs(w.cx() - c.retiro), s = std::abs(w.cx() - c.saldo);
    if (std::min({d, r, s}) > kToleranciaColumna) return Columna::Ninguna;
    if (d <= r && d <= s) return Columna::Deposito;
    return r <= s ? Columna::Retiro : Columna::Saldo;
}

bool line_has_amount_cols(const pdf::Line& l, const Columnas& c) {
    return std::any_of(l.words.begin(), l.words.end(),
                       [&](const pdf::Word& w) { return classify_amount(w, c) != Columna::Ninguna; });
}

std::optional<Transaction> parse_transaction_line(const pdf::Line& l, const Columnas& c) {
    if (l.words.empty()) return std::nullopt;
    const std::string& primera = l.words[0].text;
    auto m = kFechaCorta.match_prefix(primera);
    if (!m) return std::nullopt;
    int mes = mes_en(MONTHS_ES, m->str(2));
    if (mes == 0) return std::nullopt;
    auto fecha = make_date(2000 + std::stoi(m->str(3)), mes, std::stoi(m->str(1)));
    if (!fecha) return std::nullopt;

    Transaction t;
    t.fecha = *fecha;
    std::string descripcion = primera.substr(m->end());
    for (std::size_t i = 1; i < l.words.size(); ++i) {
        const auto& w = l.words[i];
        switch (classify_amount(w, c)) {
            case Columna::Deposito: t.abono = to_decimal(w.text); break;
            case Columna::Retiro: t.cargo = to_decimal(w.text); break;
            case Columna::Saldo: t.saldo = to_decimal(w.text); break;
            case Columna::Ninguna: descripcion += " " + w.text; break;
        }
    }
    t.descripcion = unicode::collapse_ws(descripcion);
    return t;
}

// ---- Movements --------------------------------------------------------------------

bool es_encabezado_de_columnas(std::string_view up) {
    return contains(up, "FECHA") && contains(up, "DESCRIPCIÓN") && contains(up, "DEPOSITO");
}

bool es_fin_de_bloque(std::string_view texto, std::string_view up) {
    return std::any_of(std::begin(END_MARKERS), std::end(END_MARKERS),
                       [&](std::string_view p) { return texto.starts_with(p); }) ||
           contains(up, "SIN MOVIMIENTOS");
}

class Recorrido {
public:
    Recorrido(Statement& st, const std::vector<pdf::Line>& lines) : lines_(lines) {
        for (auto& c : st.cuentas) titulos_.poner(norm(c.nombre_producto), &c);
    }

    void linea(std::size_t i) {
        const pdf::Line& l = lines_[i];
        const std::string texto = unicode::trim(l.text());
        const std::string up = unicode::upper(texto);
        if (es_encabezado_de_columnas(up)) return abrir(i);
        if (!abierto_) return;
        if (es_fin_de_bloque(texto, up)) return cerrar();
        auto mov = parse_transaction_line(l, columnas_);
        if (tiene_clave_de_catalogo(up) || (!mov && es_otra_cuenta(texto))) return cerrar();
        if (mov) return anotar(std::move(*mov));
        if (ultimo_ && !line_has_amount_cols(l, columnas_))
            ultimo_->descripcion = unicode::trim(ultimo_->descripcion + " " + texto);
    }

private:
    void abrir(std::size_t i) {
        columnas_ = detect_columns(lines_[i]);
        if (Account* a = find_account_above(lines_, i, titulos_)) actual_ = a;
        ultimo_ = nullptr;
        abierto_ = actual_ != nullptr;
    }
    void cerrar() {
        abierto_ = false;
        ultimo_ = nullptr;
    }
    bool es_otra_cuenta(std::string_view texto) {
        Account* a = match_account_title(texto, titulos_);
        return a && a != actual_;
    }
    void anotar(Transaction t) {
        if (unicode::upper(t.descripcion).starts_with("SALDO ANTERIOR")) {
            if (!actual_->saldo_anterior) actual_->saldo_anterior = t.saldo;
            ultimo_ = nullptr;
            return;
        }
        actual_->movimientos.push_back(std::move(t));
        ultimo_ = &actual_->movimientos.back();
    }

    const std::vector<pdf::Line>& lines_;
    Titulos titulos_;
    Columnas columnas_;
    Account* actual_ = nullptr;
    Transaction* ultimo_ = nullptr;
    bool abierto_ = false;
};

void fill_movimientos(Statement& st, const std::vector<pdf::Line>& lines) {
    Recorrido r(st, lines);
    for (std::size_t i = 0; i < lines.size(); ++i) r.linea(i);
}

}  // namespace

std::string banorte_host() {
    return platform::environment_variable(kHostVariable).value_or(std::string(kHostPorDefecto));
}

bool BanorteParser::detect(std::string_view text) {
    return contains(text, kRazonSocial) || contains(text, banorte_host()) ||
           contains(unicode::upper(text), kFirmaProducto) || kEncabezadoEnlace.contains(text);
}

Statement BanorteParser::parse(const std::string& pdf_path) {
    auto lines = pdf::extract_lines(pdf_path);
    Statement st;
    st.banco = std::string(kName);
    st.archivo_origen = pdf_path;
    fill_header(st, lines);
    fill_resumen_cuentas(st, lines);
    fill_movimientos(st, lines);
    return st;
}

}  // namespace quelmora
