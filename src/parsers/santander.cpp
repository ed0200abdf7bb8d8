// Santander statements: header, one block per account from the previous
// period's closing balance to this period's, folio and amount columns.
#include "parsers/santander.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "pdf/text_layer.h"

namespace quelmora {
namespace {

// ---- Constants and patterns -------------------------------------------------

constexpr std::string_view kProductoPorDefecto = "Cuenta Santander";
constexpr std::string_view kFirmaGrupo = "GRUPOFINANCIEROSANTANDER";

// The position gives the month number, so the order must not change.
constexpr std::array<std::string_view, 12> MONTHS_ES = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                                        "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};

// A line containing one of these is not joined to a movement's description.
constexpr std::string_view RUIDO_PAGINA[] = {"BANCO SANTANDER", "ESTADO DE CUENTA", "INSTITUCI", "GRUPO FINANCIERO",
                                             "CODIGO DE CLIENTE", "PERIODO DEL", "PGINA", "PÁGINA", "PAGINA",
                                             "FECHA FOLIO DESCRIPCION", "DINEROCRECIENTE"};
constexpr std::string_view kMarcasDolar[] = {"DOLAR", "DLLS", "USD"};

constexpr std::string_view kFolioVacio = "0000000";
constexpr std::size_t kDigitosFolio = 7;
constexpr std::size_t kDigitosClabe = 18;
constexpr std::size_t kMinTitular = 5;
// How many lines from the top are searched for the currency.
constexpr std::size_t kVentanaMoneda = 80;

// These centres serve for a column whose heading word is not found.
constexpr double kCentroDeposito = 394.7;
constexpr double kCentroRetiro = 462.5;
constexpr double kCentroSaldo = 538.3;
constexpr double kToleranciaColumna = 60.0;

// Holds three groups, while SANTANDER_CUENTA holds none, so kPeriodo has groups 1 to 6 and kTitulo
// can wrap the account number in a group of its own.
#define SANTANDER_FECHA R"(([0-9]{2})-([A-Z]{3})-([0-9]{4}))"
#define SANTANDER_CUENTA R"([0-9]{2}-[0-9]{7,9}-[0-9])"

// Applied to text without white space; the dot accepts the accented vowel, the plain one or any
// other single character there.
const Regex kRazonSocial(R"(BANCOSANTANDERM.XICO,?S\.A\.)");
const Regex kPeriodo(R"(PERIODO\s+DEL\s+)" SANTANDER_FECHA R"(\s+AL\s+)" SANTANDER_FECHA);
// The months are spelled out, so a match cannot yield month 0; kPeriodo takes any three capitals
// and its months are checked by fill_header.
const Regex kCorte(R"(CORTE\s+AL\s+([0-9]{2})-(ENE|FEB|MAR|ABR|MAY|JUN|JUL|AGO|SEP|OCT|NOV|DIC)-([0-9]{4}))");
const Regex kRfc(R"(R\.F\.C\.?\s+([A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}))");
const Regex kNoCliente(R"(CODIGO DE CLIENTE NO\.?\s*([0-9]+))");
const Regex kSucursal(R"(SUCURSAL\s+([0-9]{3,5})\s+([^\n]+))");
const Regex kCodigoDeCliente("CODIGO DE CLIENTE", Regex::IgnoreCase);
const Regex kNumeroCuenta(SANTANDER_CUENTA);
const Regex kClabe(R"(CUENTA CLABE:?\s*([0-9][0-9 ]{16,}))");
// Product and number must fill the whole line: "SUPER CUENTA 65-12345678-9" splits into "SUPER
// CUENTA" and "65-12345678-9".
const Regex kTitulo(R"((.*[A-Z])\s*()" SANTANDER_CUENTA R"()\s*)");
const Regex kSaldoAnterior(R"(SALDO\s*FINAL\s*DEL\s*PERIODO\s*ANTERIOR:?\s*(.+))");
// Also matches the line of the previous period's balance, so kSaldoAnterior has to be tried before
// it.
const Regex kSaldoFinal(R"(SALDO\s*FINAL\s*DEL\s*PERIODO:?\s*(.*))");
// Two decimals are required, so a folio or another whole number is not an amount. "1,234.56" and
// "1234.56" pass; "12,34.56" does not.
const Regex kImporte(R"(-?(?:[0-9]{1,3}(?:,[0-9]{3})*|[0-9]+)\.[0-9]{2})");
const Regex kFecha(SANTANDER_FECHA);

// ---- Helpers ----------------------------------------------------------------

int mes_numero_santander(std::string_view abreviatura) {
    auto it = std::find(MONTHS_ES.begin(), MONTHS_ES.end(), abreviatura);
    // 0 stands for an unknown abbreviation; the comparison is exact, in capitals.
    return it == MONTHS_ES.end() ? 0 : int(it - MONTHS_ES.begin()) + 1;
}

// Only digits, commas, periods and minus signs count ("$", symbol glyphs).
std::string limpiar_importe(std::string_view texto) {
    std::string s;
    for (char c : texto)
        if ((c >= '0' && c <= '9') || c == ',' || c == '.' || c == '-') s.push_back(c);
    return s;
}

// The word is cleaned before the test, so "$1,234.56" counts as an amount.
bool is_amount(std::string_view palabra) { return kImporte.match_full(limpiar_importe(palabra)).has_value(); }

// Absent when the cleaned text is not a plain decimal (two amounts, a trailing minus, ...).
std::optional<Decimal> to_decimal(std::string_view texto) {
    std::string s = limpiar_importe(texto);
    s.erase(std::remove(s.begin(), s.end(), ','), s.end());
    // Text without digits ends here and yields no amount, rather than zero.
    if (s.empty() || s == "-" || s == "." || s == "-.") return std::nullopt;
    return Decimal::parse(s);
}

struct FechaYResto {
    Date fecha;
    std::string resto;  // characters glued after the date
};

std::optional<FechaYResto> fecha_y_resto(const std::string& palabra) {
    // Only the start of the word has to be a date. The year takes exactly four digits, so
    // "05-MAR-20240012345ABONO" leaves "0012345ABONO" as the rest.
    auto m = kFecha.match_prefix(palabra);
    if (!m) return std::nullopt;
    int mes = mes_numero_santander(m->str(2));
    if (mes == 0) return std::nullopt;
    auto fecha = make_date(std::stoi(m->str(3)), mes, std::stoi(m->str(1)));
    // An impossible day such as 31-FEB means that the line is not a movement.
    if (!fecha) return std::nullopt;
    return FechaYResto{*fecha, palabra.substr(m->end())};
}

// ---- Header -------------------------------------------------------------------

Date fecha_de(const Match& m, int g, std::string_view campo) {
    // Header dates go through require_date, which gives a plain Date; rows use make_date and are
    // passed over when the date does not exist.
    return require_date(std::stoi(m.str(g + 2)), mes_numero_santander(m.str(g + 1)), std::stoi(m.str(g)), campo);
}

void fill_titular(Statement& st, const std::vector<pdf::Line>& lines) {
    for (const auto& l : lines) {
        const std::string t = unicode::trim(l.text());
        if (!contains(unicode::upper(t), "CODIGO DE CLIENTE")) continue;
        if (auto m = kCodigoDeCliente.search(t)) {
            std::string antes = unicode::trim(t.substr(0, m->start()));
            if (unicode::length(antes) >= kMinTitular) st.titular = antes;
        }
        // Only the first line with the label is considered, even when the text before it is too
        // short to be a holder's name.
        return;
    }
}

void fill_header(Statement& st, const std::vector<pdf::Line>& lines) {
    std::string texto;
    for (std::size_t i = 0; i < lines.size(); ++i) texto += (i ? "\n" : "") + lines[i].text();

    if (auto m = kPeriodo.search(texto)) {
        // Both months are checked before either date is set, so an unknown abbreviation leaves the
        // period absent.
        if (mes_numero_santander(m->str(2)) && mes_numero_santander(m->str(5))) {
            st.periodo_inicio = fecha_de(*m, 1, "el periodo");
            st.periodo_fin = fecha_de(*m, 4, "el periodo");
        }
    }
    if (auto m = kCorte.search(texto)) st.fecha_corte = fecha_de(*m, 1, "la fecha de corte");
    if (auto m = kRfc.search(texto)) st.rfc = m->str(1);
    if (auto m = kNoCliente.search(texto)) st.no_cliente = m->str(1);
    if (auto m = kSucursal.search(texto)) st.sucursal = unicode::collapse_ws(m->str(1) + " " + m->str(2));
    fill_titular(st, lines);
}

// ---- Currency and CLABEs ----------------------------------------------------------

std::string detectar_moneda(const std::vector<pdf::Line>& lines) {
    std::size_t n = std::min(lines.size(), kVentanaMoneda);
    for (std::size_t i = 0; i < n; ++i) {
        std::string up = unicode::upper(lines[i].text());
        // Both words must be on the same line; a dollar mark alone, as in a movement's
        // description, does not change the currency.
        if (contains(up, "MONEDA") && contains_any(up, kMarcasDolar)) return "USD";
    }
    return "MXN";
}

// Account number -> CLABE, from lines that print both.
std::map<std::string, std::string> clabes(const std::vector<pdf::Line>& lines) {
    std::map<std::string, std::string> out;
    for (const auto& l : lines) {
        const std::string texto = l.text();
        auto m = kClabe.search(texto);
        if (!m) continue;
        std::string digitos;
        for (char c : m->str(1))
            if (c != ' ') digitos.push_back(c);
        // The CLABE group can run on into digits that follow, such as the first two of the account
        // number, hence the cut at 18. If an account is printed twice with a CLABE, the later line
        // wins.
        if (auto n = kNumeroCuenta.search(texto)) out[n->str()] = digitos.substr(0, kDigitosClabe);
    }
    return out;
}

// ---- Columns and anchor lines --------------------------------------------------------

struct Columnas {
    double deposito = kCentroDeposito, retiro = kCentroRetiro, saldo = kCentroSaldo;
};

enum class Columna { Ninguna, Deposito, Retiro, Saldo };

// Takes the centre of each heading word as the centre of its column; comparing only the start of
// the word admits plurals. A column not named on the line keeps its default.
Columnas detect_columns(const pdf::Line& encabezado) {
    Columnas c;
    for (const auto& w : encabezado.words) {
        std::string u = unicode::upper(w.text);
        if (u.starts_with("DEPOSITO") || u.starts_with("DEPÓSITO")) c.deposito = w.cx();
        else if (u.starts_with("RETIRO")) c.retiro = w.cx();
        else if (u.starts_with("SALDO")) c.saldo = w.cx();
    }
    return c;
}

Columna classify_amount(const pdf::Word& w, const Columnas& c) {
    if (!is_amount(w.text)) return Columna::Ninguna;
    // The nearest centre wins. With the defaults, a word centred at 430 is 35.3 from deposits,
    // 32.5 from withdrawals and 108.3 from the balance, so it is a withdrawal; one at 320 is 74.7
    // from the nearest and belongs to no column.
    double d = std::abs(w.cx() - c.deposito), r = std::abs(w.cx() - c.retiro), s = std::abs(w.cx() - c.saldo);
    if (std::min({d, r, s}) > kToleranciaColumna) return Columna::Ninguna;
    if (d <= r && d <= s) return Columna::Deposito;
    return r <= s ? Columna::Retiro : Columna::Saldo;
}

// Without known columns there is nothing to measure against, so the answer is false.
bool tiene_importes(const pdf::Line& l, const std::optional<Columnas>& c) {
    return c && std::any_of(l.words.begin(), l.words.end(),
                            [&](const pdf::Word& w) { return classify_amount(w, *c) != Columna::Ninguna; });
}

bool empieza_con_folio(std::string_view s) {
    // The length test has to come first: it keeps begin() + 7 within the text.
    return s.size() >= kDigitosFolio &&
           std::all_of(s.begin(), s.begin() + kDigitosFolio, [](char c) { return c >= '0' && c <= '9'; });
}

// Seven leading digits are the folio; whatever follows starts the description.
void leer_folio(const std::string& s, std::optional<std::string>& folio, std::string& descripcion) {
    // Without seven leading digits the whole text is description. The blanks added here and below
    // are tidied by collapse_ws at the end of the row.
    if (!empieza_con_folio(s)) {
        descripcion += " " + s;
        return;
    }
    folio = s.substr(0, kDigitosFolio);
    descripcion += " " + s.substr(kDigitosFolio);
}

std::optional<Transaction> parse_transaction_line(const pdf::Line& l, const Columnas& c) {
    if (l.words.empty()) return std::nullopt;
    // A line is a movement only if its first word begins with a valid date.
    auto inicio = fecha_y_resto(l.words[0].text);
    if (!inicio) return std::nullopt;

    Transaction t;
    t.fecha = inicio->fecha;
    std::optional<std::string> folio;
    std::string descripcion;
    // The folio may be glued to the date: the rest "0012345ABONO" gives folio "0012345" and
    // description "ABONO".
    if (!inicio->resto.empty()) leer_folio(inicio->resto, folio, descripcion);
    for (std::size_t i = 1; i < l.words.size(); ++i) {
        const auto& w = l.words[i];
        // Position decides what an amount means; if two fall in the same column, the later one
        // stays.
        switch (classify_amount(w, c)) {
            case Columna::Deposito: t.abono = to_decimal(w.text); break;
            case Columna::Retiro: t.cargo = to_decimal(w.text); break;
            case Columna::Saldo: t.saldo = to_decimal(w.text); break;
            case Columna::Ninguna:
                // A folio is looked for only directly after the date, so seven digits further
                // along remain part of the description.
                if (i == 1 && inicio->resto.empty()) leer_folio(w.text, folio, descripcion);
                else descripcion += " " + w.text;
                break;
        }
    }
    // A folio of zeros means no reference.
    if (folio && *folio != kFolioVacio) t.referencia = folio;
    t.descripcion = unicode::collapse_ws(descripcion);
    return t;
}

// ---- Movements and accounts --------------------------------------------------------

struct Titulo {
    std::string producto;
    std::string numero;
};

std::optional<Titulo> titulo_de(const std::string& texto) {
    auto m = kTitulo.match_full(texto);
    if (!m) return std::nullopt;
    std::string producto = unicode::trim_chars(unicode::collapse_ws(m->str(1)), " .:");
    // A balance line that ends in an account number is not a title.
    if (producto.empty() || unicode::upper(producto).starts_with("SALDO")) return std::nullopt;
    return Titulo{producto, m->str(2)};
}

bool es_encabezado_de_columnas(std::string up) {
    // Blanks are removed so that headings match whether or not their words were split.
    up.erase(std::remove(up.begin(), up.end(), ' '), up.end());
    return contains(up, "FECHA") && contains(up, "DEPOSITO") && contains(up, "SALDO") && contains(up, "DESCRIPCION");
}

// Walks the lines once, in reading order, as a small state machine. A title waits in pendiente_
// until an opening balance creates the account, movements are added while abierto_ holds, and the
// closing balance ends the block. The columns outlive an account, so a later block without its own
// heading line uses the last ones seen.
class Recorrido {
public:
    // Currency and CLABEs are gathered from all the lines beforehand, so a CLABE printed after its
    // account's opening line is still found.
    Recorrido(Statement& st, const std::vector<pdf::Line>& lines)
        : st_(st), moneda_(detectar_moneda(lines)), clabes_(clabes(lines)) {}

    void linea(const pdf::Line& l) {
        const std::string texto = unicode::trim(l.text());
        if (texto.empty()) return;
        const std::string up = unicode::upper(texto);
        // Titles are sought only between accounts, and the last one before the opening balance
        // wins.
        if (!abierto_)
            if (auto t = titulo_de(texto)) pendiente_ = std::move(t);
        // Handled before the test for an open account, because the headings may come before the
        // opening balance.
        if (es_encabezado_de_columnas(up)) {
            columnas_ = detect_columns(l);
            return;
        }
        if (auto m = kSaldoAnterior.search(texto)) return abrir(m->str(1));
        if (!abierto_ || !actual_) return;
        // An opening line that stops at "ANTERIOR" has nothing for kSaldoAnterior to capture and
        // reaches this point; without the second condition it would close the account.
        if (auto m = kSaldoFinal.search(texto); m && !up.starts_with("SALDO FINAL DEL PERIODO ANTERIOR"))
            return cerrar(m->str(1));
        if (up.starts_with("TOTAL") && columnas_ && totales(l)) {
            // Text after the totals must not be added to the last movement.
            ultimo_ = nullptr;
            return;
        }
        // Movements are tried before the page noise, so a dated row is kept even if its
        // description contains one of those phrases.
        if (columnas_)
            if (auto mov = parse_transaction_line(l, *columnas_)) {
                actual_->movimientos.push_back(std::move(*mov));
                // The pointer is renewed after every push_back, which may move the movements in
                // memory.
                ultimo_ = &actual_->movimientos.back();
                return;
            }
        // Noise leaves ultimo_ as it is, so a description can continue after a page break.
        if (contains_any(up, RUIDO_PAGINA)) return;
        // An undated line without amounts continues the description of the movement before it; one
        // with amounts is dropped.
        if (ultimo_ && !tiene_importes(l, columnas_))
            ultimo_->descripcion = unicode::trim(ultimo_->descripcion + " " + texto);
    }

private:
    // An opening balance starts an account even without a title; it then has the default product
    // name and no number or CLABE.
    void abrir(const std::string& resto) {
        Account a;
        a.nombre_producto = pendiente_ ? pendiente_->producto : std::string(kProductoPorDefecto);
        if (pendiente_) {
            a.numero_cuenta = pendiente_->numero;
            if (auto it = clabes_.find(pendiente_->numero); it != clabes_.end()) a.clabe = it->second;
        }
        a.moneda = moneda_;
        a.saldo_anterior = to_decimal(resto);
        st_.cuentas.push_back(std::move(a));
        // Adding an account may move the earlier ones, so the pointer is taken after push_back,
        // and ultimo_ is cleared because it belonged to the account before.
        actual_ = &st_.cuentas.back();
        abierto_ = true;
        ultimo_ = nullptr;
    }
    void cerrar(const std::string& resto) {
        actual_->saldo_final = to_decimal(resto);
        abierto_ = false;
        ultimo_ = nullptr;
        // The title is used up here, so the next account cannot inherit it.
        pendiente_.reset();
    }
    // The last deposit and withdrawal words of a totals line; false when it has neither.
    bool totales(const pdf::Line& l) {
        std::optional<Decimal> depositos, retiros;
        bool alguno = false;
        // Starts at 1 to pass over the word "TOTAL" itself.
        for (std::size_t i = 1; i < l.words.size(); ++i) {
            Columna c = classify_amount(l.words[i], *columnas_);
            if (c == Columna::Deposito) depositos = to_decimal(l.words[i].text), alguno = true;
            else if (c == Columna::Retiro) retiros = to_decimal(l.words[i].text), alguno = true;
        }
        // A line with at most a balance amount does not count as totals and goes on to the later
        // tests.
        if (!alguno) return false;
        // Both fields are written together, so a column missing from the line clears its total.
        actual_->total_abonos = depositos;
        actual_->total_cargos = retiros;
        return true;
    }

    // Held by reference: the statement must outlive the walk, and its accounts must not be added
    // to or removed elsewhere meanwhile, since actual_ points into them.
    Statement& st_;
    const std::string moneda_;
    const std::map<std::string, std::string> clabes_;
    // Empty until the first heading line; up to then no movements or totals are read.
    std::optional<Columnas> columnas_;
    std::optional<Titulo> pendiente_;
    Account* actual_ = nullptr;
    Transaction* ultimo_ = nullptr;
    bool abierto_ = false;
};

void fill_movimientos(Statement& st, const std::vector<pdf::Line>& lines) {
    Recorrido r(st, lines);
    for (const auto& l : lines) r.linea(l);
}

}  // namespace

bool SantanderParser::detect(std::string_view text) {
    std::string up = unicode::upper(text);
    std::string compacto;
    for (char32_t c : unicode::decode(up))
        if (!unicode::is_space(c)) compacto += unicode::encode(c);
    // Either signature is enough, and both are compared with the text in capitals and without
    // white space.
    return contains(compacto, kFirmaGrupo) || kRazonSocial.contains(compacto);
}

Statement SantanderParser::parse(const std::string& pdf_path) {
    auto lines = pdf::extract_lines(pdf_path, /*dedupe=*/true);
    Statement st;
    st.banco = std::string(kName);
    st.archivo_origen = pdf_path;
    fill_header(st, lines);
    fill_movimientos(st, lines);
    return st;
}

}  // namespace quelmora
