// Banregio: checking statements (several accounts, rows that print only the
// day) and the business credit card (full dates, signed amounts).
#include "parsers/banregio.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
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

namespace quelmora {
namespace {

// ---- Constants and patterns -------------------------------------------------

constexpr std::string_view kFirmas[] = {"BANREGIO GRUPO FINANCIERO", "BANCO REGIONAL, S.A."};
constexpr std::string_view kMarcasTarjeta[] = {"DESGLOSE DE MOVIMIENTOS", "NÚMERO DE LA TARJETA"};
constexpr std::string_view kProductoTarjeta = "Tarjeta Empresario";
const std::vector<std::string> kExcluirTitular = {"BANREGIO"};

constexpr std::array<std::string_view, 12> MESES_LARGOS = {"ENERO",      "FEBRERO", "MARZO",     "ABRIL",
                                                          "MAYO",       "JUNIO",   "JULIO",     "AGOSTO",
                                                          "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
constexpr std::array<std::string_view, 12> MESES_CORTOS = {"ene", "feb", "mar", "abr", "may", "jun",
                                                          "jul", "ago", "sep", "oct", "nov", "dic"};

constexpr double kCentroCargos = 382.0;
constexpr double kCentroAbonos = 459.0;
constexpr double kCentroSaldo = 539.0;
constexpr double kToleranciaColumna = 45.0;
constexpr double kToleranciaDia = 12.0;
constexpr std::size_t kLineasCodigoBarras = 20;

#define BANREGIO_RFC R"(([A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}))"
#define BANREGIO_MONTO R"(([0-9,]+\.[0-9]{2}))"
#define BANREGIO_FECHA_TC R"(([0-9]{2})-([a-z]{3})-([0-9]{4}))"

const Regex kPeriodo(R"(del\s+([0-9]{1,2})\s+al\s+([0-9]{1,2})\s+de\s+(\p{L}+)\s+([0-9]{4}))", Regex::IgnoreCase);
const Regex kRfc(R"(^RFC:\s*)" BANREGIO_RFC, Regex::Multiline);
const Regex kRfcUsuario(R"(RFC DEL USUARIO\s+)" BANREGIO_RFC);
const Regex kCliente(R"(Cliente\s*:\s*([0-9-]+))");

const Regex kCodigoBarras(R"(\*[0-9]{8,}\*)");
const Regex kLineaCuenta(R"(^([A-ZÑÁÉÍÓÚ][A-ZÑÁÉÍÓÚ .]+?)\s+([0-9]{3}-[0-9]{4,6}-[0-9]{3}-[0-9])\s*(?:\(|$))");
const Regex kClabe(R"(CLABE\s+([0-9]{18}))");
const Regex kSaldoInicial(R"(Saldo Inicial\s+)" BANREGIO_MONTO);
const Regex kImporte(R"(-?(?:[0-9]{1,3}(?:,[0-9]{3})*|[0-9]+)\.[0-9]{2})");
const Regex kDia(R"([0-9]{1,2})");
constexpr std::string_view kSaltar[] = {"PAGE ", "SALDO MÍNIMO", "SALDO MINIMO"};

const Regex kPeriodoTarjeta(R"(Periodo:\s*)" BANREGIO_FECHA_TC R"(\s*al\s*)" BANREGIO_FECHA_TC);
const Regex kNumeroTarjeta(R"(N[ÚU]MERO DE LA TARJETA\s+([0-9]{12,19}))");
const Regex kAdeudoAnterior(R"(Adeudo del periodo anterior\s*=\s*\$\s*)" BANREGIO_MONTO);
const Regex kTotalCargos(R"(Total de cargos\s*\+\s*\$\s*)" BANREGIO_MONTO);
const Regex kTotalAbonos(R"(Total de abonos\s*-\s*\$\s*)" BANREGIO_MONTO);
const Regex kFechaTarjeta(BANREGIO_FECHA_TC);
const Regex kImporteFirmado(R"(([+-])\s*\$\s*)" BANREGIO_MONTO R"(\s*$)");
constexpr std::string_view kFinDesglose[] = {"Total de cargos", "ATENCIÓN DE QUEJAS"};

// ---- Helpers ------------------------------------------------------------------

template <std::size_t N>
int mes_en(const std::array<std::string_view, N>& tabla, std::string_view nombre) {
    for (std::size_t i = 0; i < tabla.size(); ++i)
        if (nombre == tabla[i]) return int(i) + 1;
    return 0;
}


// ---- Checking statements ----------------------------------------------------------

void fill_periodo(Statement& st, const std::string& texto) {
    if (auto m = kPeriodo.search(texto)) {
        int mes = mes_en(MESES_LARGOS, unicode::upper(m->str(3)));
        int anio = std::stoi(m->str(4));
        if (mes != 0) {
            if (auto inicio = make_date(anio, mes, std::stoi(m->str(1)))) {
                st.periodo_inicio = inicio;
                st.periodo_fin = make_date(anio, mes, std::stoi(m->str(2)));
                st.fecha_corte = st.periodo_fin;
            }
        }
    }
    if (auto m = kRfc.search(texto)) st.rfc = m->str(1);
    if (auto m = kCliente.search(texto)) st.no_cliente = m->str(1);
}

std::size_t inicio_titular(const std::vector<pdf::Line>& lines) {
    for (std::size_t i = 0; i < std::min(lines.size(), kLineasCodigoBarras); ++i)
        if (kCodigoBarras.match_full(unicode::trim(lines[i].text()))) return i + 1;
    return 0;
}

enum class Columna { Ninguna, Cargo, Abono, Saldo };

struct Centros {
    double cargo = kCentroCargos, abono = kCentroAbonos, saldo = kCentroSaldo;
};

Centros detect_columns(const pdf::Line& encabezado) {
    Centros c;
    for (const auto& w : encabezado.words) {
        std::string up = unicode::upper(w.text);
        if (up.starts_with("CARGO")) c.cargo = w.cx();
        else if (up.starts_with("ABONO")) c.abono = w.cx();
        else if (up.starts_with("SALDO")) c.saldo = w.cx();
    }
    return c;
}

Columna classify(const pdf::Word& w, const Centros& c) {
    if (!kImporte.match_full(w.text)) return Columna::Ninguna;
    const std::array<std::pair<Columna, double>, 3> columnas{
        {{Columna::Cargo, c.cargo}, {Columna::Abono, c.abono}, {Columna::Saldo, c.saldo}}};
    Columna mejor = Columna::Ninguna;
    double distancia = std::numeric_limits<double>::infinity();
    for (const auto& [columna, centro] : columnas) {
        double d = std::abs(w.cx() - centro);
        if (d < distancia) distancia = d, mejor = columna;
    }
    return distancia > kToleranciaColumna ? Columna::Ninguna : mejor;
}

std::optional<Decimal>* campo_de(Transaction& mov, Columna c) {
    switch (c) {
        case Columna::Cargo: return &mov.cargo;
        case Columna::Abono: return &mov.abono;
        case Columna::Saldo: return &mov.saldo;
        default: return nullptr;
    }
}

void absorber(Transaction& mov, const pdf::Line& linea, std::size_t desde, const Centros& c) {
    std::string nuevas;
    for (std::size_t i = desde; i < linea.words.size(); ++i) {
        const auto& w = linea.words[i];
        if (auto* campo = campo_de(mov, classify(w, c))) {
            if (!*campo) *campo = leer_importe(w.text);
            continue;  // a second amount for a filled field is dropped
        }
        nuevas += (nuevas.empty() ? "" : " ") + w.text;
    }
    if (!nuevas.empty()) mov.descripcion = unicode::collapse_ws(mov.descripcion + " " + nuevas);
}

struct Mes {
    int anio, mes;
};

std::optional<Date> dia_de_linea(const pdf::Line& linea, double centro_dia, const Mes& filas) {
    const auto& w = linea.words.front();
    if (!kDia.match_full(w.text) || std::abs(w.cx() - centro_dia) > kToleranciaDia) return std::nullopt;
    return make_date(filas.anio, filas.mes, std::stoi(w.text));
}

// The figures of an account's "TOTAL " line; a column without an amount
// leaves that total absent.
void leer_totales(Account& acc, const pdf::Line& linea, const Centros& c) {
    std::optional<Decimal> cargos, abonos, saldo;
    for (std::size_t i = 1; i < linea.words.size(); ++i) {
        const auto& w = linea.words[i];
        switch (classify(w, c)) {
            case Columna::Cargo: cargos = leer_importe(w.text); break;
            case Columna::Abono: abonos = leer_importe(w.text); break;
            case Columna::Saldo: saldo = leer_importe(w.text); break;
            default: break;
        }
    }
    acc.total_cargos = cargos;
    acc.total_abonos = abonos;
    if (saldo) acc.saldo_final = saldo;
}

// Walk state of the checking layout.
struct Chequera {
    Chequera(Statement& s, Mes f) : st(s), filas(f) {}
    Statement& st;
    Mes filas;
    std::optional<std::size_t> cuenta;  // index into st.cuentas
    std::optional<Centros> centros;
    double centro_dia = 0;
    bool abierta = false;
    std::optional<std::size_t> mov;  // index into the current account's movements

    Account& actual() { return st.cuentas[*cuenta]; }

    bool linea_de_cuenta(const std::string& texto);
    void linea(const pdf::Line& linea);
    void linea_de_tabla(const pdf::Line& linea, const std::string& up);
};

// An account line opens a new account; one whose number was already seen (a
// continuation page repeats it) is consumed without touching the movement.
bool Chequera::linea_de_cuenta(const std::string& texto) {
    auto m = kLineaCuenta.search(texto);
    if (!m) return false;
    std::string numero = m->str(2);
    bool vista = std::any_of(st.cuentas.begin(), st.cuentas.end(),
                             [&](const Account& a) { return a.numero_cuenta == numero; });
    if (vista) return cuenta.has_value();
    Account acc;
    acc.nombre_producto = unicode::collapse_ws(m->str(1));
    acc.numero_cuenta = numero;
    st.cuentas.push_back(std::move(acc));
    cuenta = st.cuentas.size() - 1;
    abierta = false;
    mov.reset();
    return true;
}

void Chequera::linea(const pdf::Line& linea) {
    std::string texto = unicode::trim(linea.text());
    if (texto.empty() || linea_de_cuenta(texto) || !cuenta) return;
    if (auto m = kClabe.search(texto); m && !actual().clabe) actual().clabe = m->str(1);
    if (auto m = kSaldoInicial.match_full(texto)) {
        actual().saldo_anterior = leer_importe(m->str(1));
        return;
    }
    std::string up = unicode::upper(texto);
    if (up.starts_with("DIA") && contains(up, "CARGOS") && contains(up, "ABONOS")) {
        centros = detect_columns(linea);
        centro_dia = linea.words.front().cx();
        abierta = true;
        return;
    }
    if (!abierta || !centros) return;
    linea_de_tabla(linea, up);
}

void Chequera::linea_de_tabla(const pdf::Line& linea, const std::string& up) {
    if (up.starts_with("TOTAL ")) {
        abierta = false;
        leer_totales(actual(), linea, *centros);
        mov.reset();
        return;
    }
    if (starts_with_any(up, kSaltar)) return;
    auto& movs = actual().movimientos;
    if (auto fecha = dia_de_linea(linea, centro_dia, filas)) {
        movs.push_back(movimiento_en(*fecha));
        mov = movs.size() - 1;
        absorber(movs.back(), linea, 1, *centros);
    } else if (mov) {
        absorber(movs[*mov], linea, 0, *centros);
    }
}

void parse_chequera(Statement& st, const std::vector<pdf::Line>& lines, const std::string& texto) {
    fill_periodo(st, texto);
    st.titular = titular_probable(lines, 16, 300.0, kExcluirTitular, inicio_titular(lines));
    Mes filas{int(hoy().year()), 1};
    if (st.periodo_fin) filas = {int(st.periodo_fin->year()), int(unsigned(st.periodo_fin->month()))};
    Chequera walk(st, filas);
    for (const auto& l : lines) walk.linea(l);
}

// ---- Business credit card -----------------------------------------------------------

std::optional<Date> fecha_tarjeta(const Match& m, int g) {
    int mes = mes_en(MESES_CORTOS, m.str(g + 1));
    if (mes == 0) return std::nullopt;
    return make_date(std::stoi(m.str(g + 2)), mes, std::stoi(m.str(g)));
}

std::optional<Date> fecha_tarjeta(std::string_view palabra) {
    auto m = kFechaTarjeta.match_full(palabra);
    return m ? fecha_tarjeta(*m, 1) : std::nullopt;
}

void fill_tarjeta_encabezado(Statement& st, Account& acc, const std::string& texto) {
    if (auto m = kPeriodoTarjeta.search(texto);
        m && mes_en(MESES_CORTOS, m->str(2)) && mes_en(MESES_CORTOS, m->str(5))) {
        if (auto inicio = fecha_tarjeta(*m, 1)) {
            st.periodo_inicio = inicio;
            st.periodo_fin = fecha_tarjeta(*m, 4);
            st.fecha_corte = st.periodo_fin;
        }
    }
    if (auto m = kRfc.search(texto)) st.rfc = m->str(1);
    else if (auto m2 = kRfcUsuario.search(texto)) st.rfc = m2->str(1);
    if (auto m = kNumeroTarjeta.search(texto)) acc.numero_cuenta = m->str(1);
    if (auto m = kClabe.search(texto)) acc.clabe = m->str(1);
    auto buscar = [&](const Regex& re) -> std::optional<Decimal> {
        if (auto m = re.search(texto)) return leer_importe(m->str(1));
        return std::nullopt;
    };
    acc.saldo_anterior = buscar(kAdeudoAnterior);
    acc.total_cargos = buscar(kTotalCargos);
    acc.total_abonos = buscar(kTotalAbonos);
    if (acc.saldo_anterior && acc.total_cargos && acc.total_abonos)
        acc.saldo_final = *acc.saldo_anterior + *acc.total_cargos - *acc.total_abonos;
}

std::optional<Transaction> parse_tc_line(const std::string& texto) {
    auto partes = unicode::split_ws(texto);
    if (partes.size() < 3) return std::nullopt;
    auto fecha = fecha_tarjeta(partes[0]);
    if (!fecha) return std::nullopt;
    auto importe = kImporteFirmado.search(texto);
    if (!importe) return std::nullopt;
    Transaction t = movimiento_en(*fecha);
    t.fecha_liq = fecha_tarjeta(partes[1]);
    auto antes = unicode::split_ws(texto.substr(0, importe->start()));
    std::size_t saltar = t.fecha_liq ? 2 : 1;
    std::string desc;
    for (std::size_t i = saltar; i < antes.size(); ++i) desc += (desc.empty() ? "" : " ") + antes[i];
    t.descripcion = unicode::collapse_ws(desc);
    auto monto = leer_importe(importe->str(2));
    if (importe->str(1) == "+") t.cargo = monto;
    else t.abono = monto;
    return t;
}

void parse_tarjeta(Statement& st, const std::vector<pdf::Line>& lines, const std::string& texto) {
    st.titular = titular_probable(lines, 16, 300.0, kExcluirTitular, 0);
    Account acc;
    acc.nombre_producto = std::string(kProductoTarjeta);
    acc.es_credito = true;
    fill_tarjeta_encabezado(st, acc, texto);
    bool dentro = false;
    for (const auto& l : lines) {
        std::string t = unicode::trim(l.text());
        if (t.empty()) continue;
        if (contains(t, "DESGLOSE DE MOVIMIENTOS")) {
            dentro = true;
            continue;
        }
        if (!dentro) continue;
        if (starts_with_any(t, kFinDesglose)) {
            dentro = false;
            continue;
        }
        if (auto mov = parse_tc_line(t)) acc.movimientos.push_back(std::move(*mov));
    }
    st.cuentas.push_back(std::move(acc));
}

}  // namespace

bool BanregioParser::detect(std::string_view text) {
    std::string up = unicode::upper(text);
    return std::any_of(std::begin(kFirmas), std::end(kFirmas), [&](std::string_view f) { return contains(up, f); });
}

Statement BanregioParser::parse(const std::string& pdf_path) {
    auto lines = pdf::extract_lines(pdf_path);
    std::string texto = pdf::extract_full_text(pdf_path);
    Statement st;
    st.banco = std::string(kName);
    st.archivo_origen = pdf_path;
    bool tarjeta = std::any_of(std::begin(kMarcasTarjeta), std::end(kMarcasTarjeta),
                               [&](std::string_view m) { return contains(texto, m); });
    if (tarjeta) {
        parse_tarjeta(st, lines, texto);
    } else {
        parse_chequera(st, lines, texto);
        for (auto& acc : st.cuentas)
            std::erase_if(acc.movimientos, [](const Transaction& t) { return !t.cargo && !t.abono; });
    }
    return st;
}

}  // namespace quelmora
