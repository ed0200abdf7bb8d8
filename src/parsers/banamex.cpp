// Banamex statements: detection, layout choice, classic and Priority headers, and their movement table.
// Credit cards continue in banamex_tarjeta.cpp.
#include "parsers/banamex.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "core/dates.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "parsers/titular.h"

namespace quelmora {
namespace {

// ---- Constants and patterns -------------------------------------------------

constexpr std::string_view kProductoPorDefecto = "Cuenta Banamex";

// Position is the month number less one, so entries must stay in calendar order: MAR at index 2
// gives month 3. MESES_LARGO works the same way.
constexpr std::array<std::string_view, 12> MESES = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                                    "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};
constexpr std::array<std::string_view, 12> MESES_LARGO = {"ENERO",      "FEBRERO", "MARZO",     "ABRIL",
                                                          "MAYO",       "JUNIO",   "JULIO",     "AGOSTO",
                                                          "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};

// Lines that end a movement listing: the account's closing notes and the
// labels of the tax receipt printed after the movements.
constexpr std::string_view FIN_DETALLE[] = {
    "SALDO MINIMO REQUERIDO", "COMISIONES COBRADAS", "RESUMEN DEL:",       "INFORMACION FISCAL",
    "TASA DE INTERES",        "ESTIMADO CLIENTE",    "Versión",            "Version",
    "Folio ",                 "Forma de Pago",       "No. de Serie de CSD", "Tipo de Comprobante",
    "CONCEPTOS",              "Clave Prod",          "Lugar de Expedición", "Método de Pago"};
// Page headers repeated inside a listing.
constexpr std::string_view RUIDO[] = {"ESTADO DE CUENTA AL", "CLIENTE:", "Página:", "FECHA CONCEPTO",
                                      "Registro Federal"};

// This list and the two below are compared with upper-cased text, so entries must be in capitals.
// Upper-casing keeps accents, which is why both spellings are listed where a word carries one.
constexpr std::string_view kDetectDomiciliacion[] = {"DOMICILIACIÓN BANAMEX", "DOMICILIACION BANAMEX"};
constexpr std::string_view kDetectGrupo[] = {"TARJETAS BANAMEX", "GRUPO FINANCIERO BANAMEX"};
constexpr std::string_view kDetectRazonSocial[] = {"BANCO NACIONAL DE MEXICO", "BANCO NACIONAL DE MÉXICO"};

// Column centres of the movement table when the header lacks a label.
constexpr double kCentroRetiros = 283.0;
constexpr double kCentroDepositos = 360.0;
constexpr double kCentroSaldo = 439.0;
// The default centres lie 77 and 79 apart, so half a gap (38.5 or 39.5) is under this limit and no
// x between two neighbouring columns is left unassigned. The limit only cuts off words outside the
// outer columns, such as one centred at 237 (46 from withdrawals).
constexpr double kToleranciaColumna = 45.0;
// Left edges between these two bounds, both included, mark a line without a date as more text for
// the open movement.
constexpr double kContinuacionMin = 45.0;
constexpr double kContinuacionMax = 240.0;

constexpr std::size_t kLineasSeccion = 14;     // lines read after a CONTRATO line
constexpr std::size_t kLineasInflacion = 40;   // where the holder search may start
constexpr std::size_t kLineasTitular = 22;
constexpr std::size_t kLineasTitularPriority = 12;
constexpr std::size_t kMinTitulo = 8;          // code points of a section title
// titular_priority needs more than this many code points, so six is the shortest name it takes.
// kMinTitulo is inclusive instead: a title of exactly eight passes.
constexpr std::size_t kMinTitularPriority = 5;

// A macro, because adjacent literals must join into one pattern at compile time. Each use adds one
// capture group, so inserting one shifts the group numbers read by str(). Commas are matched but
// not checked for position; the readers strip them before parsing.
#define BNX_MONEY "([0-9,]+\\.[0-9]{2})"
#define BNX_RFC "([A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3})"

// The fixed 002 plus 15 digits make the 18 digits of a CLABE, and the lookahead refuses a longer
// run of digits.
const Regex kDetectClabe(R"(CLABE\s+Interbancaria\s+002[0-9]{15}(?![0-9]))", Regex::IgnoreCase);
const Regex kInicioFilaTarjeta(R"(^[0-9]{1,2}-[A-Za-z]{3}-[0-9]{4}\s+[0-9]{1,2}-[A-Za-z]{3}-[0-9]{4}\b)",
                               Regex::Multiline);
// Has two uses: parse takes its presence as the sign of the Priority layout, and fill_priority
// reads the account number from it. Loosening it would also send more statements down the Priority
// path.
const Regex kCuentaPriority(R"(Número de cuenta de cheques\s+([0-9]+))");

const Regex kPeriodo(R"(RESUMEN DEL:\s*([0-9]{2})/([A-Z]{3})/([0-9]{4})\s*AL\s*([0-9]{2})/([A-Z]{3})/([0-9]{4}))");
const Regex kCorte(R"(ESTADO DE CUENTA AL\s+([0-9]{1,2})\s+DE\s+([A-ZÁÉÍÓÚ]+)\s+DE\s+([0-9]{4}))");
const Regex kCliente(R"(CLIENTE:\s*([0-9]+))");
const Regex kRfc(R"(Contribuyentes:\s*)" BNX_RFC);
const Regex kSucursal(R"(Suc\.\s*([0-9]+\s+[^\n]*))");
const Regex kClabe(R"(CLABE Interbancaria\s*([0-9]{18}))");

// Groups are 1 product, 2 contract number, 3 opening balance and 4 closing balance. The product
// may be empty, as when its name stands on the line above.
const Regex kFilaResumen(R"((.*?)\s*([0-9]{7,12})\s+\$)" BNX_MONEY R"(\s+\$)" BNX_MONEY R"(\s*)");
const Regex kContrato(R"(CONTRATO\s+([0-9]{6,}))");
const Regex kSaldoAnteriorSeccion(R"(Saldo Anterior\s+\$)" BNX_MONEY);
const Regex kSaldoAlSeccion(R"(SALDO AL .+?\s+\$)" BNX_MONEY);
const Regex kControl(R"(\(\s*[+-]\s*\)\s*([0-9]+)\s+(Depósitos?|Depositos?|Retiros?)\s+\$)" BNX_MONEY);

#define BNX_MES_PALABRA "([a-záéíóú]+)"
// One month and one year serve both days: group 1 is the first day, 2 the last, 3 the month and 4
// the year.
const Regex kPeriodoPriority(R"(Período\s+Del\s+([0-9]{1,2})\s+al\s+([0-9]{1,2})\s+de\s+)" BNX_MES_PALABRA
                             R"(\s+del\s+([0-9]{4}))",
                             Regex::IgnoreCase);
const Regex kCortePriority(R"(Fecha de corte\s+([0-9]{1,2}) de )" BNX_MES_PALABRA R"( de ([0-9]{4}))",
                           Regex::IgnoreCase);
const Regex kClientePriority(R"(Número de cliente\s+([0-9]+))");
const Regex kRfcPriority(R"(^RFC\s+)" BNX_RFC, Regex::Multiline);
const Regex kSucursalPriority(R"(Número de sucursal\s+([0-9]+))");
const Regex kProductoPriority(R"(Cuenta [A-Za-zÁÉÍÓÚñ ]{3,30})");
const Regex kCifraSaldoAnterior(R"(Saldo anterior\s+)" BNX_MONEY);
const Regex kCifraSaldoCorte(R"(Saldo al corte\s+)" BNX_MONEY);
const Regex kCifraDepositos(R"(Depósitos\s+)" BNX_MONEY);
const Regex kCifraRetirosEfectivo(R"(Retiros en efectivo\s+)" BNX_MONEY);
const Regex kCifraOtrosCargos(R"(Otros cargos\s+)" BNX_MONEY);
const Regex kDigitosIniciales(R"(^[0-9\s]+)");

// The whole word must match, so "1,234.56", "1234.56" and "-20.00" are amounts, while "$1,234.56"
// and "1234" stay in the description.
const Regex kPalabraImporte(R"(-?(?:[0-9]{1,3}(?:,[0-9]{3})*|[0-9]+)\.[0-9]{2})");
// Five parts joined by periods, in the shape of "123456.AB1.C2.3.4". Recorrido skips a line only
// when nothing else stands on it.
const Regex kPiePagina(R"([0-9]{6}\.[A-Z0-9]+\.[A-Z0-9]{2}\.[0-9]+\.[0-9]+)");
const Regex kFechaAncla(R"(([0-9]{1,2}) ([A-Z]{3}))");

// ---- Helpers ------------------------------------------------------------------

// 1..12 for an abbreviation of MESES (exact capitals), 0 otherwise.
int mes_abreviado(std::string_view abbr) {
    auto it = std::find(MESES.begin(), MESES.end(), abbr);
    return it == MESES.end() ? 0 : int(it - MESES.begin()) + 1;
}

int mes_largo(std::string_view nombre) {
    auto it = std::find(MESES_LARGO.begin(), MESES_LARGO.end(), nombre);
    return it == MESES_LARGO.end() ? 0 : int(it - MESES_LARGO.begin()) + 1;
}

std::string reemplazar(std::string_view s, std::string_view de, std::string_view a) {
    std::string out;
    std::size_t pos = 0;
    // Searching resumes after each hit, so inserted text is not scanned again. The searched text
    // must not be empty, since pos would then stop advancing and the loop would not end.
    for (std::size_t hit; (hit = s.find(de, pos)) != std::string_view::npos; pos = hit + de.size())
        out.append(s.substr(pos, hit - pos)).append(a);
    return out.append(s.substr(pos));
}

// Drops the acute accent of a, e, i, o and u, small and capital.
std::string sin_acentos(std::string s) {
    static constexpr std::pair<std::string_view, std::string_view> kPares[] = {
        {"á", "a"}, {"é", "e"}, {"í", "i"}, {"ó", "o"}, {"ú", "u"},
        {"Á", "A"}, {"É", "E"}, {"Í", "I"}, {"Ó", "O"}, {"Ú", "U"}};
    for (auto [de, a] : kPares) s = reemplazar(s, de, a);
    return s;
}

// A section title as compared with product names: capitals, no periods, single blanks.
std::string norm(std::string_view text) {
    std::string up = unicode::upper(text);
    up.erase(std::remove(up.begin(), up.end(), '.'), up.end());
    return unicode::collapse_ws(up);
}

// Compares digits as text, so leading zeros count. The pointer leads into the vector and holds
// only while no account is added or removed.
Account* cuenta_por_numero(std::vector<Account>& cuentas, std::string_view numero) {
    for (auto& c : cuentas)
        if (c.numero_cuenta && *c.numero_cuenta == numero) return &c;
    return nullptr;
}

// The title must already have gone through norm; only the account's side is normalised here. When
// two accounts share a product name the first one is returned, and only a CONTRATO line can reach
// the other.
Account* cuenta_por_producto(std::vector<Account>& cuentas, std::string_view titulo) {
    for (auto& c : cuentas)
        if (norm(c.nombre_producto) == titulo) return &c;
    return nullptr;
}

int anio_actual() {
    return int(hoy().year());
}

std::optional<Decimal> cifra_de_linea(const std::vector<pdf::Line>& lines, const Regex& patron) {
    // The first line that matches as a whole wins. A label and figure inside a longer line are
    // passed over, which keeps movement texts from being taken for a summary figure.
    for (const auto& l : lines) {
        std::string t = unicode::trim(l.text());  // the match reads from it
        if (auto m = patron.match_full(t)) return Decimal::parse(reemplazar(m->str(1), ",", ""));
    }
    return std::nullopt;
}

// ---- Movement table ---------------------------------------------------------------

struct Columnas {
    // The defaults serve a header line that lacks some label. Without any header line Recorrido
    // has no Columnas at all and reads no amounts.
    double retiros = kCentroRetiros, depositos = kCentroDepositos, saldo = kCentroSaldo;
};

enum class Columna { Ninguna, Retiros, Depositos, Saldo };

// Prefixes accept singular and plural labels. If a label occurs twice, the later word sets the
// centre.
Columnas detect_columns(const pdf::Line& header) {
    Columnas c;
    for (const auto& w : header.words) {
        std::string up = unicode::upper(w.text);
        if (up.starts_with("RETIRO")) c.retiros = w.cx();
        else if (up.starts_with("DEPOSITO") || up.starts_with("DEPÓSITO")) c.depositos = w.cx();
        else if (up.starts_with("SALDO")) c.saldo = w.cx();
    }
    return c;
}

// Nearest column within the tolerance; on equal distances withdrawals win
// over deposits and deposits over the balance.
Columna classify_amount(const pdf::Word& w, const Columnas& c) {
    // Position alone is not enough: a description word lying under a column must also look like an
    // amount to be taken as one.
    if (!kPalabraImporte.match_full(w.text)) return Columna::Ninguna;
    Columna mejor = Columna::Retiros;
    double distancia = std::abs(w.cx() - c.retiros);
    // With the default centres, a word centred at 330 is 47 from withdrawals and 30 from deposits,
    // so it is a deposit. At 321.5 both distances are 38.5, and the strict comparison leaves it a
    // withdrawal.
    if (double d = std::abs(w.cx() - c.depositos); d < distancia) mejor = Columna::Depositos, distancia = d;
    if (double d = std::abs(w.cx() - c.saldo); d < distancia) mejor = Columna::Saldo, distancia = d;
    return distancia > kToleranciaColumna ? Columna::Ninguna : mejor;
}

struct AnioMovimientos {
    int anio;
    int mes_final;  // 0 without a period
};

// A row starts a movement when its first two words are a day and a known month, such as "05" and
// "ENE". An empty result lets Recorrido try the line as a continuation instead.
std::optional<Date> fecha_de_linea(const pdf::Line& l, const AnioMovimientos& a) {
    if (l.words.size() < 2) return std::nullopt;
    const std::string fecha = l.words[0].text + " " + l.words[1].text;
    auto m = kFechaAncla.match_full(fecha);
    if (!m) return std::nullopt;
    int mes = mes_abreviado(m->str(2));
    if (mes == 0) return std::nullopt;
    // Rows print no year. For a period ending in January 2024, "28 DIC" becomes 2023 and "03 ENE"
    // stays 2024. Without a period mes_final is 0, so this shift does not apply.
    int anio = (mes == 12 && a.mes_final == 1) ? a.anio - 1 : a.anio;
    return make_date(anio, mes, std::stoi(m->str(1)));
}

}  // namespace

// ---- Amounts --------------------------------------------------------------------

std::optional<Decimal> BanamexParser::to_decimal(std::string_view text) {
    std::string s;
    for (char c : text)
        if (c != '$' && c != ',') s.push_back(c);
    // Trimming follows the removal of signs, so "$ 1,234.50" becomes "1234.50", and a lone "$"
    // ends up empty and yields no amount.
    s = unicode::trim(s);
    if (s.empty()) return std::nullopt;
    return Decimal::parse(s);
}

namespace {

// Takes a line's words into a movement: amounts by column, the rest as text.
void absorber(Transaction& mov, const std::vector<pdf::Word>& words, std::size_t desde,
              const std::optional<Columnas>& columnas, std::optional<Decimal> (*leer)(std::string_view)) {
    std::string texto;
    for (std::size_t i = desde; i < words.size(); ++i) {
        const auto& w = words[i];
        // Without known columns each word counts as text, including amounts. The same happens to
        // an amount too far from all three centres, so it remains visible in the description.
        Columna col = columnas ? classify_amount(w, *columnas) : Columna::Ninguna;
        if (col == Columna::Ninguna) {
            texto += (texto.empty() ? "" : " ") + w.text;
            continue;
        }
        auto& campo = col == Columna::Retiros ? mov.cargo : col == Columna::Depositos ? mov.abono : mov.saldo;
        if (!campo) campo = leer(w.text);  // a second amount of the same column is dropped
    }
    if (!texto.empty()) mov.descripcion = unicode::collapse_ws(mov.descripcion + " " + texto);
}

}  // namespace

// ---- Detection and layout ----------------------------------------------------------

bool BanamexParser::detect(std::string_view text) {
    // Any single sign is enough, so the order of the tests does not change the answer. The CLABE
    // pattern ignores case itself and can read the original text.
    std::string up = unicode::upper(text);
    if (contains_any(up, kDetectDomiciliacion)) return true;
    if (contains(up, "CITIBANAMEX") && contains(up, "ESTADO DE CUENTA AL")) return true;
    if (kDetectClabe.contains(text)) return true;
    if (contains_any(up, kDetectGrupo)) return true;
    return contains_any(up, kDetectRazonSocial);
}

Statement BanamexParser::parse(const std::string& pdf_path) {
    // All three members are rebuilt here, so one parser object can read several statements in
    // turn. The fill methods work from lines_ and joined_ and write to st_.
    lines_ = pdf::extract_lines(pdf_path);
    st_ = Statement{};
    st_.banco = std::string(kName);
    st_.archivo_origen = pdf_path;
    joined_.clear();
    // Line breaks are kept between lines because some patterns depend on them: the Multiline ones
    // anchor at line starts, and the branch pattern stops at the end of its line.
    for (std::size_t i = 0; i < lines_.size(); ++i) joined_ += (i ? "\n" : "") + lines_[i].text();

    // Cards are tested first and return early, so neither account header nor movement walk runs
    // for them. A row beginning with two dates, as in "05-Ene-2024 06-Ene-2024", is enough when
    // the heading is absent.
    if (contains(joined_, "DESGLOSE DE MOVIMIENTOS") || kInicioFilaTarjeta.contains(joined_)) {
        fill_tarjeta();
        return std::move(st_);
    }
    if (kCuentaPriority.contains(joined_)) {
        fill_priority();
    } else {
        fill_header();
        fill_cuentas();
    }
    // Must come last: the walk needs periodo_fin to date the rows and at least one account to hold
    // them. Both branches above leave one account or more in st_.
    fill_movimientos();
    // A member is not moved implicitly on return, hence the explicit move. It leaves st_ spent
    // until the next parse resets it.
    return std::move(st_);
}

// ---- Classic header ---------------------------------------------------------------------

void BanamexParser::fill_header() {
    if (auto m = kPeriodo.search(joined_)) {
        int mes_ini = mes_abreviado(m->str(2)), mes_fin = mes_abreviado(m->str(5));
        // The period is set only when both months are known, so an unknown abbreviation leaves
        // both ends empty rather than half a period.
        if (mes_ini && mes_fin) {
            st_.periodo_inicio = require_date(std::stoi(m->str(3)), mes_ini, std::stoi(m->str(1)), "el periodo");
            st_.periodo_fin = require_date(std::stoi(m->str(6)), mes_fin, std::stoi(m->str(4)), "el periodo");
        }
    }
    const std::string mayusculas = unicode::upper(joined_);
    if (auto m = kCorte.search(mayusculas)) {
        std::string mes = reemplazar(reemplazar(reemplazar(m->str(2), "Á", "A"), "É", "E"), "Í", "I");
        if (int n = mes_largo(mes))
            st_.fecha_corte = require_date(std::stoi(m->str(3)), n, std::stoi(m->str(1)), "la fecha de corte");
    }
    if (auto m = kCliente.search(joined_)) st_.no_cliente = m->str(1);
    if (auto m = kRfc.search(joined_)) st_.rfc = m->str(1);
    if (auto m = kSucursal.search(joined_)) st_.sucursal = unicode::collapse_ws(m->str(1));

    // The holder search starts after the inflation notice if that stands within the first 40
    // lines, and otherwise at the top.
    std::size_t desde = 0;
    for (std::size_t i = 0; i < std::min(kLineasInflacion, lines_.size()); ++i) {
        std::string t = lines_[i].text();
        if (contains(t, "inflación estimada") || contains(t, "inflacion estimada")) {
            desde = i + 1;
            break;
        }
    }
    st_.titular = titular_probable(lines_, kLineasTitular, 300.0, {"BANAMEX", "SUC."}, desde);
}

// ---- Classic accounts ---------------------------------------------------------------------

namespace {

// One summary row: product, contract number, opening and closing balance.
std::optional<Account> fila_resumen(const std::string& texto, const std::string& recordada) {
    auto m = kFilaResumen.match_full(texto);
    if (!m) return std::nullopt;
    std::string producto = unicode::trim(m->str(1));
    auto cps = unicode::decode(recordada);
    bool sin_digitos = std::none_of(cps.begin(), cps.end(), unicode::is_digit);
    // A product name may break over two lines: "CUENTA" followed by "PERFIL 12345678 $1,000.00
    // $900.00" gives "CUENTA PERFIL". A remembered line containing digits is not used as a name.
    if (!recordada.empty() && sin_digitos) producto = unicode::trim(recordada + " " + producto);
    producto = unicode::collapse_ws(producto);
    Account a;
    a.nombre_producto = producto.empty() ? std::string(kProductoPorDefecto) : producto;
    a.numero_cuenta = m->str(2);
    a.saldo_anterior = Decimal::parse(reemplazar(m->str(3), ",", ""));
    a.saldo_final = Decimal::parse(reemplazar(m->str(4), ",", ""));
    return a;
}

// The figures of one account's CONTRATO section; a later match replaces an earlier one.
void cifras_de_seccion(Account& a, const std::vector<pdf::Line>& lines, std::size_t contrato) {
    auto dinero = [](const Match& m, int g) { return Decimal::parse(reemplazar(m.str(g), ",", "")); };
    std::size_t fin = std::min(lines.size(), contrato + 1 + kLineasSeccion);
    for (std::size_t i = contrato + 1; i < fin; ++i) {
        std::string t = unicode::trim(lines[i].text());
        // Reading ends at the movement detail or at the next contract, so the figures of a
        // following account cannot overwrite this one's. The balances found here replace those of
        // the summary row.
        if (contains(t, "DETALLE DE OPERACIONES") || kContrato.match_full(t)) break;
        if (auto m = kSaldoAnteriorSeccion.match_full(t)) {
            a.saldo_anterior = dinero(*m, 1);
        } else if (auto m2 = kSaldoAlSeccion.match_full(t)) {
            a.saldo_final = dinero(*m2, 1);
        } else if (auto m3 = kControl.match_full(t)) {
            long long n = std::stoll(m3->str(1));
            // The word decides the side, not the printed sign. "( + ) 12 Depósitos $3,400.00" sets
            // num_abonos to 12 and total_abonos to 3400.00. Testing only "DEP" avoids the accented
            // letter that follows.
            if (unicode::upper(m3->str(2)).starts_with("DEP")) a.total_abonos = dinero(*m3, 3), a.num_abonos = n;
            else a.total_cargos = dinero(*m3, 3), a.num_cargos = n;
        }
    }
}

// The accounts of the summary headed "RESUMEN GENERAL", one per row.
std::vector<Account> cuentas_del_resumen(const std::vector<pdf::Line>& lines) {
    std::vector<Account> cuentas;
    bool en_resumen = false, visto = false;
    std::string recordada;  // a line of words only may hold the start of a product name
    for (const auto& l : lines) {
        std::string t = unicode::trim(l.text());
        if (contains(t, "RESUMEN GENERAL")) {
            en_resumen = visto = true;
            recordada.clear();
            continue;
        }
        if (!visto || !en_resumen) continue;
        if (t.starts_with("CUENTA DE CHEQUES") || t.starts_with("RESUMEN DEL:")) {
            // Closes the summary, but a later "RESUMEN GENERAL" opens it again and its rows are
            // appended.
            en_resumen = false;
        } else if (auto a = fila_resumen(t, recordada)) {
            cuentas.push_back(std::move(*a));
            recordada.clear();
        } else {
            // Only the line directly above a row is kept, since each line that is not a row
            // replaces the one before it.
            recordada = t;
        }
    }
    return cuentas;
}

}  // namespace

void BanamexParser::fill_cuentas() {
    std::optional<std::string> clabe;
    if (auto m = kClabe.search(joined_)) clabe = m->str(1);
    st_.cuentas = cuentas_del_resumen(lines_);
    // At least one account must exist: the next statement takes front(), and the movement walk
    // falls back to the first account when no contract or title has named one.
    if (st_.cuentas.empty()) {
        Account a;
        a.nombre_producto = std::string(kProductoPorDefecto);
        st_.cuentas.push_back(std::move(a));
    }
    st_.cuentas.front().clabe = clabe;  // the statement's CLABE, on the first account only

    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string t = unicode::trim(lines_[i].text());
        // The whole line must be the contract label and number, so a contract mentioned within a
        // sentence starts no section. Numbers absent from the summary are ignored.
        auto m = kContrato.match_full(t);
        if (!m) continue;
        if (Account* a = cuenta_por_numero(st_.cuentas, m->str(1))) cifras_de_seccion(*a, lines_, i);
    }
}

// ---- Priority header ---------------------------------------------------------------------

namespace {

// The holder's name stands on the line above the "Estado de Cuenta" heading;
// the search ends at that heading whether or not the name qualifies.
std::optional<std::string> titular_priority(const std::vector<pdf::Line>& lines) {
    // Starts at 1 because the name is read from the line before the heading.
    for (std::size_t i = 1; i < std::min(kLineasTitularPriority, lines.size()); ++i) {
        if (!contains(lines[i].text(), "Estado de Cuenta")) continue;
        std::string t = kDigitosIniciales.replace_all(unicode::trim(lines[i - 1].text()), "");
        // Comparing the text with its own upper-case form accepts only names printed in capitals.
        // Leading digits and blanks were removed first and do not count towards the length.
        if (unicode::length(t) > kMinTitularPriority && unicode::upper(t) == t) return unicode::collapse_ws(t);
        return std::nullopt;
    }
    return std::nullopt;
}

std::string producto_priority(const std::vector<pdf::Line>& lines) {
    for (const auto& l : lines) {
        std::string t = l.text();
        // The whole line must be "Cuenta" and 3 to 30 letters or blanks, so a line that adds a
        // number or an amount is not a product name.
        if (kProductoPriority.match_full(t)) return unicode::trim(t);
    }
    return std::string(kProductoPorDefecto);
}

}  // namespace

void BanamexParser::fill_priority() {
    if (auto m = kPeriodoPriority.search(joined_)) {
        int mes = mes_largo(unicode::upper(sin_acentos(m->str(3))));
        int anio = std::stoi(m->str(4));
        if (mes) {
            st_.periodo_inicio = make_date(anio, mes, std::stoi(m->str(1)));
            // The end is filled only after a valid start, so the period never has an end alone.
            if (st_.periodo_inicio) st_.periodo_fin = make_date(anio, mes, std::stoi(m->str(2)));
        }
    }
    if (auto m = kCortePriority.search(joined_)) {
        if (int mes = mes_largo(unicode::upper(sin_acentos(m->str(2)))))
            st_.fecha_corte = make_date(std::stoi(m->str(3)), mes, std::stoi(m->str(1)));
    }
    // Must follow the period step, because the end of the period stands in when no cut-off date
    // was read.
    if (!st_.fecha_corte) st_.fecha_corte = st_.periodo_fin;
    if (auto m = kClientePriority.search(joined_)) st_.no_cliente = m->str(1);
    if (auto m = kRfcPriority.search(joined_)) st_.rfc = m->str(1);
    if (auto m = kSucursalPriority.search(joined_)) st_.sucursal = m->str(1);

    st_.titular = titular_priority(lines_);
    Account a;
    a.nombre_producto = producto_priority(lines_);
    if (auto m = kCuentaPriority.search(joined_)) a.numero_cuenta = m->str(1);
    if (auto m = kClabe.search(joined_)) a.clabe = m->str(1);
    a.saldo_anterior = cifra_de_linea(lines_, kCifraSaldoAnterior);
    a.saldo_final = cifra_de_linea(lines_, kCifraSaldoCorte);
    a.total_abonos = cifra_de_linea(lines_, kCifraDepositos);
    auto efectivo = cifra_de_linea(lines_, kCifraRetirosEfectivo);
    auto otros = cifra_de_linea(lines_, kCifraOtrosCargos);
    // One figure alone is enough: cash withdrawals of 500.00 without other charges give 500.00.
    // With neither, the total stays unset, which keeps "not printed" apart from zero.
    if (efectivo || otros) a.total_cargos = efectivo.value_or(Decimal()) + otros.value_or(Decimal());
    st_.cuentas.push_back(std::move(a));
}

// ---- Movements ------------------------------------------------------------------------------

namespace {

using LeerImporte = std::optional<Decimal> (*)(std::string_view);
constexpr std::size_t kNinguno = std::size_t(-1);

// The walk over the movement table of both layouts: which account is
// current, whether a detail block is open, the open movement and the columns.
class Recorrido {
public:
    // Keeps a reference to the accounts and later a pointer to one of them, so the vector must
    // outlive this object and must not grow or shrink during the walk.
    Recorrido(std::vector<Account>& cuentas, AnioMovimientos anio, LeerImporte leer)
        : cuentas_(cuentas), anio_(anio), leer_(leer) {}

    // The first rule that applies to the line decides.
    void linea(const pdf::Line& l) {
        std::string t = unicode::trim(l.text());
        // Contracts and titles are tested before the block check, so they switch accounts outside
        // a detail block too.
        if (t.empty() || seccion(t) || titulo(t)) return;
        std::string up = unicode::upper(t);
        // marca has to run before the tests to its right, as it is what opens the block and may
        // choose the first account. It also precedes the noise filter, which would otherwise drop
        // a column header containing "FECHA CONCEPTO".
        if (marca(l, t, up) || !bloque_ || !actual_) return;
        if (contains_any(t, RUIDO) || kPiePagina.match_full(t)) return;
        if (up.starts_with("SALDO ANTERIOR")) return cerrar();  // the opening row is not a movement
        if (auto fecha = fecha_de_linea(l, anio_)) return abrir(l, *fecha);
        double x0 = l.words.front().x0;
        if (abierto_ != kNinguno && x0 >= kContinuacionMin && x0 <= kContinuacionMax)
            absorber(actual_->movimientos[abierto_], l.words, 0, columnas_, leer_);
    }

    // Only movements with a charge or a credit stay.
    void podar() {
        // Runs once after the last line, since an amount may arrive on a continuation line.
        // Erasing shifts positions and can invalidate abierto_, so no line may be fed in
        // afterwards.
        for (auto& c : cuentas_) std::erase_if(c.movimientos, [](const Transaction& m) { return !m.cargo && !m.abono; });
    }

private:
    void cerrar() { abierto_ = kNinguno; }

    // "CONTRATO 123456": that account becomes current. A movement belongs to
    // one account, so changing accounts also closes the open movement.
    bool seccion(const std::string& t) {
        auto m = kContrato.match_full(t);
        if (!m) return false;
        if (Account* a = cuenta_por_numero(cuentas_, m->str(1)); a && a != actual_) {
            actual_ = a;
            cerrar();
        }
        return true;
    }

    // A product title switches to its account; the current account's own
    // title goes on to the other rules.
    bool titulo(const std::string& t) {
        std::string n = norm(t);
        // Letting the current account's own title through keeps an open movement and its block
        // intact when the title is printed again.
        if (unicode::length(n) < kMinTitulo || (actual_ && norm(actual_->nombre_producto) == n)) return false;
        Account* a = cuenta_por_producto(cuentas_, n);
        if (!a) return false;
        actual_ = a;
        // The new account takes no rows until its own detail heading appears.
        bloque_ = false;
        cerrar();
        return true;
    }

    // Detail heading, end of detail and column header, in this order.
    bool marca(const pdf::Line& l, const std::string& t, const std::string& up) {
        if (contains(up, "DETALLE DE OPERACIONES")) {
            if (!bloque_) cerrar();  // a heading repeated on the next page keeps the movement open
            bloque_ = true;
            if (!actual_) actual_ = &cuentas_.front();
            return true;
        }
        if (starts_with_any(t, FIN_DETALLE)) {
            bloque_ = false;
            cerrar();
            return true;
        }
        if (contains(up, "FECHA") && contains(up, "RETIROS")) {
            // The columns persist across blocks and accounts until another header line replaces
            // them.
            columnas_ = detect_columns(l);
            return true;
        }
        return false;
    }

    void abrir(const pdf::Line& l, Date fecha) {
        Transaction mov;
        mov.fecha = fecha;
        // Words 0 and 1 are the day and month already read by fecha_de_linea, so the description
        // and amounts start at word 2.
        absorber(mov, l.words, 2, columnas_, leer_);
        actual_->movimientos.push_back(std::move(mov));
        abierto_ = actual_->movimientos.size() - 1;
    }

    std::vector<Account>& cuentas_;
    AnioMovimientos anio_;
    LeerImporte leer_;
    std::optional<Columnas> columnas_;
    Account* actual_ = nullptr;
    // An index rather than a pointer, because adding movements can move the vector's storage. It
    // has meaning only together with actual_, so changing accounts must reset it.
    std::size_t abierto_ = kNinguno;  // index of the open movement in actual_
    bool bloque_ = false;
};

}  // namespace

void BanamexParser::fill_movimientos() {
    // The current year is only a fallback for statements whose period end could not be read.
    AnioMovimientos anio{anio_actual(), 0};
    if (st_.periodo_fin) anio = {int(st_.periodo_fin->year()), int(unsigned(st_.periodo_fin->month()))};
    Recorrido recorrido(st_.cuentas, anio, &to_decimal);
    for (const auto& l : lines_) recorrido.linea(l);
    recorrido.podar();
}

}  // namespace quelmora
