// Banco Monex statements. Pages whose text sits in the Private Use Area are
// rewritten from their glyphs first (monex_texto, monex_reconoce); then the
// cover gives header and per-currency totals, and each currency's block of
// movements runs from "Saldo inicial:" to "Saldo Final:".
#include "parsers/monex.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <optional>

#include "core/decimal.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "parsers/monex_reconoce.h"
#include "parsers/monex_texto.h"
#include "pdf/text_layer.h"
#include "validation/validate.h"

namespace quelmora {
namespace {

// ---- Constants and patterns -------------------------------------------------

constexpr std::string_view kNombresBanco[] = {"BANCO MONEX", "MONEX GRUPO FINANCIERO"};
// Both ends belong to the range. detect() counts code points inside it to spot a document whose
// text layer is mostly private-use glyphs and so carries no readable bank name.
constexpr char32_t kInicioPua = 0xE000;
constexpr char32_t kFinPua = 0xF8FF;
constexpr std::size_t kMinPuaDocumento = 200;

// The parenthesis is left open on purpose: fill_movimientos appends the currency code and closes
// it, giving for example "Cuenta Monex (USD)".
constexpr std::string_view kProducto = "Cuenta Monex (";
constexpr std::string_view kSaldoInicial = "Saldo inicial:";
// Both spellings have the same length, and the closing test in fill_movimientos depends on that
// because it measures only the first one. A spelling of another length would need that test
// changed too.
constexpr std::string_view kSaldosFinales[] = {"Saldo final:", "Saldo Final:"};
constexpr std::string_view kMovimientos = "Movimientos";
// Lines with these prefixes inside an open block are dropped before row parsing; otherwise they
// would be glued to a movement's description as loose text.
constexpr std::string_view kPrefijosSaltados[] = {"Estado de Cuenta", "CONTRATO:", "Hoja ", "Liquidación", "Fechas"};

// A filled rectangle counts as a row band only if it is at least this wide and each colour
// component lies within the grey limits below, which leaves out pure white (1.0) and darker fills.
constexpr double kAnchoMinFranja = 300.0;
constexpr double kGrisMin = 0.9;
constexpr double kGrisMax = 0.97;
constexpr double kHolguraFranja = 1.0;

constexpr std::size_t kTitularLineas = 40;
constexpr std::size_t kTitularMinLargo = 8;
constexpr std::string_view kTitularRechazos[] = {"MONEX", "ESTADO DE CUENTA"};

// A movement row must end with at least this many amounts. Of the last six, parse_row reads the
// first as abono, the second as cargo and the sixth as the running balance.
constexpr std::size_t kImportesFila = 6;

struct Mes {
    std::string_view nombre;
    int numero;
};
// Spanish and English abbreviations share one table, so "ene" and "jan" both give 1. Keys must be
// lower case because busca_mes lowers only the text it looks up.
constexpr Mes kMesesCortos[] = {{"ene", 1}, {"jan", 1}, {"feb", 2}, {"mar", 3},  {"abr", 4},  {"apr", 4},
                                {"may", 5}, {"jun", 6}, {"jul", 7}, {"ago", 8},  {"aug", 8},  {"sep", 9},
                                {"oct", 10}, {"nov", 11}, {"dic", 12}, {"dec", 12}};
constexpr Mes kMesesLargos[] = {{"enero", 1}, {"febrero", 2}, {"marzo", 3},      {"abril", 4},
                                {"mayo", 5},  {"junio", 6},   {"julio", 7},      {"agosto", 8},
                                {"septiembre", 9}, {"octubre", 10}, {"noviembre", 11}, {"diciembre", 12}};
struct Divisa {
    std::string_view nombre;
    std::string_view codigo;
};
// These names must stay in step with the alternatives in kEncabezadoDivisa: a currency added to
// the pattern but not here makes divisa_de return nothing.
constexpr Divisa kDivisas[] = {
    {"dólar americano", "USD"}, {"peso mexicano", "MXN"}, {"euro", "EUR"}, {"libra esterlina", "GBP"}};

// Two decimals are required, so "1,234.50" and "-1234.50" count as amounts while "1,234" does not.
// Callers use match_full, so a word with other characters around the number is rejected.
const Regex kPalabraImporte(R"(-?(?:[0-9]{1,3}(?:,[0-9]{3})+|[0-9]+)\.[0-9]{2})");
// Accepts "05/ENE" and also "05/ENE(07/ENE)"; groups 3 and 4 exist only in the second form and
// hold the settlement date.
const Regex kPalabraFecha(R"(([0-9]{1,2})/([A-Za-z]{3})(?:\(([0-9]{1,2})/([A-Za-z]{3})\))?)");
const Regex kSoloDigitos(R"([0-9]+)");
const Regex kPeriodo(R"(PERIODO:\s*Del\s+([0-9]{1,2})\s+([A-Za-zÁ-ú]+)\s+([0-9]{4})\s+al\s+([0-9]{1,2})\s+)"
                     R"(([A-Za-zÁ-ú]+)\s+([0-9]{4}))",
                     Regex::IgnoreCase);
const Regex kContrato(R"(CONTRATO:\s*([0-9]+))");
const Regex kCliente(R"(CLIENTE No\.\s*([0-9]+))");
const Regex kRfc(R"(RFC TITULAR:\s*([A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}))");
const Regex kOficina(R"(OFICINA:\s*([^\n]*))");
const Regex kClabe(R"(CTA\.\s*CLABE:\s*([0-9]{18}))");
// The name must be followed by "al" and a digit, so a plain mention of a currency is not taken for
// a heading.
const Regex kEncabezadoDivisa(R"((dólar americano|peso mexicano|euro|libra esterlina)\s+al\s+[0-9])",
                              Regex::IgnoreCase);
const Regex kTotalAbonos(R"(\+\s*Total abonos:\s*([0-9,]+\.[0-9]{2}))");
const Regex kTotalCargos(R"(-\s*Total cargos:\s*([0-9,]+\.[0-9]{2}))");

// ---- Small helpers --------------------------------------------------------------

std::optional<Decimal> _to_decimal(std::string_view texto) {
    // Drops currency signs and thousands commas before parsing: "$1,234.50" becomes "1234.50".
    std::string limpio;
    for (char c : texto)
        if (c != '$' && c != ',') limpio.push_back(c);
    return Decimal::parse(unicode::trim(limpio));
}

int busca_mes(const auto& tabla, std::string_view nombre) {
    std::string clave = unicode::lower(nombre);
    for (const Mes& m : tabla)
        if (m.nombre == clave) return m.numero;
    // Zero means "no such month"; callers test for it before building a date.
    return 0;
}

std::optional<std::string> divisa_de(const std::string& linea) {
    auto m = kEncabezadoDivisa.search(linea);
    if (!m) return std::nullopt;
    std::string nombre = unicode::lower(m->str(1));
    for (const Divisa& d : kDivisas)
        if (d.nombre == nombre) return std::string(d.codigo);
    return std::nullopt;
}

std::vector<std::string> importes_de(const std::vector<pdf::Word>& words) {
    std::vector<std::string> out;
    for (const auto& w : words)
        if (kPalabraImporte.match_full(w.text)) out.push_back(w.text);
    return out;
}

// ---- Reading --------------------------------------------------------------------

struct Fila {
    // Index into the open account's movimientos, not a pointer, since that vector grows while rows
    // are being collected.
    std::size_t movimiento;
    int page;
    double top;
};

// A line inside a block that did not parse as a movement. It keeps its page and height so that
// pegar_descripciones can find the row it belongs to once the block is complete.
struct Suelta {
    std::string texto;
    int page;
    double top;
};

struct Totales {
    std::optional<Decimal> abonos, cargos;
};

class Lector {
public:
    explicit Lector(const std::string& path) : path_(path) {}

    // The order matters: the header and totals are searched in the joined lines, and
    // fill_movimientos needs the client number and period end that fill_header stores.
    Statement lee() {
        lineas_ = lee_lineas();
        Statement st;
        st.banco = std::string(MonexParser::kName);
        st.archivo_origen = path_;
        texto_ = join_lineas();
        fill_header(st);
        fill_movimientos(st);
        return st;
    }

    const std::map<std::string, std::string>& reconocidos() const { return reconocidos_; }

private:
    // Works in two passes. All pages are loaded first because decoding takes the whole document at
    // once; lines are clustered only afterwards, so that they are built from the rewritten text.
    std::vector<pdf::Line> lee_lineas() {
        pdf::Document doc = pdf::Document::open(path_);
        std::vector<monex::PaginaMonex> paginas;
        for (int n = 1; n <= doc.page_count(); ++n) {
            monex::PaginaMonex p{doc.page(n), {}, false};
            p.monex = monex::es_monex(p.page);
            if (p.monex) p.fuentes = monex::_cff_de_fuentes(doc, n);
            // Keyed by page number from 1, the same number the clustered lines carry, so the bands
            // can later be looked up from a line's page.
            franjas_[n] = monex::_franjas(p.page.rects);
            paginas.push_back(std::move(p));
        }
        reconocidos_ = monex::decodifica_documento(paginas, monex::tabla_glifos());
        std::vector<pdf::Line> lines;
        for (const auto& p : paginas) {
            auto page_lines = pdf::cluster_lines(p.page.words(), p.page.number);
            std::move(page_lines.begin(), page_lines.end(), std::back_inserter(lines));
        }
        return lines;
    }

    std::string join_lineas() const {
        std::string out;
        for (const auto& l : lineas_) {
            if (!out.empty()) out.push_back('\n');
            out += l.text();
        }
        return out;
    }

    // ---- Header ----
    void fill_header(Statement& st) {
        if (auto m = kPeriodo.search(texto_)) {
            int m1 = busca_mes(kMesesLargos, m->str(2));
            int m2 = busca_mes(kMesesLargos, m->str(5));
            if (m1 && m2) {
                auto inicio = make_date(std::stoi(m->str(3)), m1, std::stoi(m->str(1)));
                auto fin = make_date(std::stoi(m->str(6)), m2, std::stoi(m->str(4)));
                st.periodo_inicio = inicio;
                // The end and cut-off dates are stored only when both dates are valid. The period
                // end matters beyond the header, as it supplies the year for movement dates, which
                // are printed without one.
                if (inicio && fin) {
                    st.periodo_fin = fin;
                    st.fecha_corte = fin;
                }
            }
        }
        if (auto m = kContrato.search(texto_)) st.no_cliente = m->str(1);
        // Runs after the contract search so that a client number, when present, replaces the
        // contract number; the contract remains as the fallback.
        if (auto m = kCliente.search(texto_)) st.no_cliente = m->str(1);
        if (auto m = kRfc.search(texto_)) st.rfc = m->str(1);
        if (auto m = kOficina.search(texto_)) st.sucursal = unicode::trim(m->str(1));
        // Takes as holder the first early line that has no lower-case letters, no digits and none
        // of the rejected words, and is at least kTitularMinLargo characters long. Length is
        // measured in characters, not bytes, so accents do not inflate it.
        for (std::size_t i = 0; i < lineas_.size() && i < kTitularLineas; ++i) {
            std::string t = unicode::trim(lineas_[i].text());
            if (unicode::length(t) < kTitularMinLargo || unicode::upper(t) != t) continue;
            auto cps = unicode::decode(t);
            if (std::any_of(cps.begin(), cps.end(), [](char32_t c) { return unicode::is_digit(c); })) continue;
            if (contains_any(t, kTitularRechazos)) continue;
            st.titular = t;
            break;
        }
    }

    // ---- Totals per currency ----
    std::map<std::string, Totales> resumen_por_divisa() const {
        std::map<std::string, Totales> out;
        std::optional<std::string> actual;
        for (const auto& l : lineas_) {
            std::string t = l.text();
            if (auto d = divisa_de(t)) {
                actual = *d;
                out[*actual] = Totales{};
            }
            // Totals printed before the first currency heading cannot be assigned to a currency
            // and are ignored.
            if (!actual) continue;
            if (auto m = kTotalAbonos.search(t)) out[*actual].abonos = _to_decimal(m->str(1));
            if (auto m = kTotalCargos.search(t)) out[*actual].cargos = _to_decimal(m->str(1));
        }
        return out;
    }

    // ---- Rows ----
    std::optional<Transaction> parse_row(const pdf::Line& line, const std::optional<Date>& periodo_fin) const {
        const auto& words = line.words;
        if (words.empty()) return std::nullopt;
        auto f = kPalabraFecha.match_full(words[0].text);
        if (!f) return std::nullopt;
        auto fecha = monex::_fecha(std::stoi(f->str(1)), f->str(2), periodo_fin);
        if (!fecha) return std::nullopt;
        std::vector<std::size_t> importes;
        for (std::size_t i = 1; i < words.size(); ++i)
            if (kPalabraImporte.match_full(words[i].text)) importes.push_back(i);
        if (importes.size() < kImportesFila) return std::nullopt;
        // Counting from the right keeps amounts inside the description out of the columns. With
        // amounts at words 3, 5, 6, 7, 8, 9 and 10, the columns are words 5 to 10 and word 3 stays
        // in the description.
        std::vector<std::size_t> seis(importes.end() - kImportesFila, importes.end());
        Transaction t;
        t.fecha = *fecha;
        if (f->matched(3)) t.fecha_liq = monex::_fecha(std::stoi(f->str(3)), f->str(4), periodo_fin);
        auto abono = _to_decimal(words[seis[0]].text);
        auto cargo = _to_decimal(words[seis[1]].text);
        t.saldo = _to_decimal(words[seis[5]].text);
        bool abono_cero = !abono || abono->is_zero();
        bool cargo_cero = !cargo || cargo->is_zero();
        // A row with neither amount still gets an abono of zero, so it does not end up with both
        // sides empty. Otherwise only nonzero sides are filled.
        if (abono_cero && cargo_cero) {
            t.abono = abono ? abono : Decimal(0, 2);
        } else {
            if (!abono_cero) t.abono = abono;
            if (!cargo_cero) t.cargo = cargo;
        }
        // Compares word positions rather than text, so a description word that equals a column
        // amount is not removed with it.
        std::vector<std::string> resto;
        for (std::size_t i = 1; i < words.size(); ++i)
            if (std::find(seis.begin(), seis.end(), i) == seis.end()) resto.push_back(words[i].text);
        // Only the last remaining word can be the reference, and only if it is all digits; it is
        // then taken out of the description.
        if (!resto.empty() && kSoloDigitos.match_full(resto.back())) {
            t.referencia = resto.back();
            resto.pop_back();
        }
        t.descripcion = unicode::collapse_ws(join(resto));
        return t;
    }

    // ---- Loose lines ----
    void pegar_descripciones(Account& cuenta, const std::vector<Fila>& filas, const std::vector<Suelta>& sueltas) {
        if (filas.empty()) return;
        std::map<std::pair<int, int>, std::size_t> primera;
        // emplace does not overwrite, so when several rows fall in one band the first one receives
        // the loose text.
        for (std::size_t i = 0; i < filas.size(); ++i)
            primera.emplace(monex::_banda_de(filas[i].page, filas[i].top, franjas_[filas[i].page]), i);
        for (const Suelta& s : sueltas) {
            const auto& franjas = franjas_[s.page];
            std::optional<std::size_t> fila;
            if (!franjas.empty()) {
                auto it = primera.find(monex::_banda_de(s.page, s.top, franjas));
                if (it != primera.end()) fila = it->second;
            }
            // Reached when the page has no bands or no row shares the line's band. On equal
            // distances the earlier row wins, because the comparison is strict.
            if (!fila) {
                double mejor = 0;
                for (std::size_t i = 0; i < filas.size(); ++i) {
                    if (filas[i].page != s.page) continue;
                    double d = std::fabs(filas[i].top - s.top);
                    if (!fila || d < mejor) fila = i, mejor = d;
                }
            }
            // With no row on the same page the text is dropped rather than attached to a movement
            // on another page.
            if (!fila) continue;
            std::string& desc = cuenta.movimientos[filas[*fila].movimiento].descripcion;
            desc = unicode::trim(desc + " " + s.texto);
        }
    }

    // ---- Movements ----
    void fill_movimientos(Statement& st) {
        std::optional<std::string> clabe;
        if (auto m = kClabe.search(texto_)) clabe = m->str(1);
        const auto totales = resumen_por_divisa();
        // The account whose movements are being read, by index; kNinguna between accounts.
        constexpr std::size_t kNinguna = std::numeric_limits<std::size_t>::max();
        std::size_t abierta = kNinguna;
        std::string divisa = "MXN";
        bool encabezado = false;
        std::vector<Fila> filas;
        std::vector<Suelta> sueltas;
        // The lists must be emptied with each account, since the stored row indexes refer to that
        // account's own movements.
        auto cierra = [&](std::size_t cuenta) {
            pegar_descripciones(st.cuentas[cuenta], filas, sueltas);
            filas.clear();
            sueltas.clear();
        };
        for (const auto& line : lineas_) {
            std::string t = unicode::trim(line.text());
            if (t.empty()) continue;
            // Headings are read only between accounts, so a movement whose text looks like one
            // cannot change the currency midway.
            if (abierta == kNinguna) {
                if (auto d = divisa_de(t)) {
                    divisa = *d;
                    continue;
                }
            }
            if (t.starts_with(kMovimientos)) {
                encabezado = true;
                continue;
            }
            if (t.starts_with(kSaldoInicial)) {
                auto importes = importes_de(line.words);
                // An opening balance counts only after a "Movimientos" heading, with no account
                // open and at least two amounts on the line; the last is the balance. Other such
                // lines are skipped.
                if (encabezado && abierta == kNinguna && importes.size() >= 2) {
                    Account c;
                    c.nombre_producto = std::string(kProducto) + divisa + ")";
                    c.numero_cuenta = st.no_cliente;
                    // One CLABE is read for the whole document and given to the peso account
                    // alone.
                    if (divisa == "MXN") c.clabe = clabe;
                    c.moneda = divisa;
                    c.saldo_anterior = _to_decimal(importes.back());
                    if (auto it = totales.find(divisa); it != totales.end()) {
                        c.total_abonos = it->second.abonos;
                        c.total_cargos = it->second.cargos;
                    }
                    st.cuentas.push_back(std::move(c));
                    abierta = st.cuentas.size() - 1;
                }
                continue;
            }
            // The line must hold more than the bare label, so a lone "Saldo final:" does not close
            // the block.
            if (abierta != kNinguna && starts_with_any(t, kSaldosFinales) &&
                unicode::length(t) > unicode::length(kSaldosFinales[0])) {
                auto importes = importes_de(line.words);
                st.cuentas[abierta].saldo_final =
                    importes.empty() ? std::nullopt : _to_decimal(importes.back());
                cierra(abierta);
                abierta = kNinguna;
                encabezado = false;
                continue;
            }
            if (abierta == kNinguna) continue;
            if (starts_with_any(t, kPrefijosSaltados)) continue;
            if (auto mov = parse_row(line, st.periodo_fin)) {
                st.cuentas[abierta].movimientos.push_back(std::move(*mov));
                filas.push_back({st.cuentas[abierta].movimientos.size() - 1, line.page, line.top});
            } else {
                sueltas.push_back({t, line.page, line.top});
            }
        }
        // If the text ends without a closing balance, the collected loose lines still have to be
        // attached to their rows.
        if (abierta != kNinguna) cierra(abierta);
    }

    std::string path_;
    std::vector<pdf::Line> lineas_;
    std::string texto_;
    std::map<int, std::vector<monex::Franja>> franjas_;
    std::map<std::string, std::string> reconocidos_;
};

bool todas_cuadran(const Statement& st) {
    // Needed because all_of is true for an empty list: a statement with no accounts proves nothing
    // about the glyphs.
    if (st.cuentas.empty()) return false;
    ValidationResult v = validate(st);
    return v.score == 100 && std::all_of(v.cuentas.begin(), v.cuentas.end(), [](const auto& c) { return c.ok; });
}

}  // namespace

namespace monex {

std::vector<Franja> _franjas(const std::vector<pdf::FilledRect>& rects) {
    std::vector<Franja> out;
    for (const auto& r : rects) {
        if (r.x1 - r.x0 < kAnchoMinFranja) continue;
        if (!std::all_of(r.rgb.begin(), r.rgb.end(), [](double c) { return c >= kGrisMin && c <= kGrisMax; }))
            continue;
        out.emplace_back(r.top, r.bottom);
    }
    // _banda_de scans from the top and stops at the first match, so it relies on this order.
    std::sort(out.begin(), out.end());
    return out;
}

// Numbers the strips of a page: band k gets 2k and the gap above it 2k - 1, so white rows between
// shaded ones have their own key. With bands 100-120 and 140-160, heights 90, 110, 130, 150 and
// 170 give -1, 0, 1, 2 and 3.
std::pair<int, int> _banda_de(int page, double top, const std::vector<Franja>& franjas) {
    for (std::size_t i = 0; i < franjas.size(); ++i) {
        const int k = static_cast<int>(i);
        if (top >= franjas[i].first - kHolguraFranja && top <= franjas[i].second + kHolguraFranja) return {page, 2 * k};
        if (top < franjas[i].first) return {page, 2 * k - 1};
    }
    return {page, 2 * static_cast<int>(franjas.size()) - 1};
}

std::optional<Date> _fecha(int dia, std::string_view mes, const std::optional<Date>& periodo_fin) {
    int m = busca_mes(kMesesCortos, mes);
    if (!m || dia <= 0) return std::nullopt;
    int anio = periodo_fin ? int(periodo_fin->year()) : int(hoy().year());
    // A period ending in January can include December movements of the year before: with an end of
    // 31 January 2024, "28/DIC" becomes 28 December 2023. With no period end, the current year is
    // used.
    if (m == 12 && periodo_fin && unsigned(periodo_fin->month()) == 1) --anio;
    return make_date(anio, m, dia);
}

}  // namespace monex

bool MonexParser::detect(std::string_view text) {
    std::string upper = unicode::upper(text);
    if (contains_any(upper, kNombresBanco)) return true;
    std::u32string cps = unicode::decode(text);
    auto pua = static_cast<std::size_t>(
        std::count_if(cps.begin(), cps.end(), [](char32_t c) { return c >= kInicioPua && c <= kFinPua; }));
    // Both limits must be exceeded: 260 private-use characters out of 500 pass, while 300 out of
    // 600 do not, being exactly half.
    return pua > kMinPuaDocumento && static_cast<double>(pua) > static_cast<double>(cps.size()) / 2;
}

// The statement is returned whether or not it balances; the balance check only decides if the
// recognised glyphs are remembered.
Statement MonexParser::parse(const std::string& pdf_path) {
    Lector lector(pdf_path);
    Statement st = lector.lee();
    // Glyphs recognised by their outline are remembered only from a statement
    // whose every account balances: a wrong guess never reaches the table.
    if (!lector.reconocidos().empty() && todas_cuadran(st)) monex::aprende_glifos(lector.reconocidos());
    return st;
}

}  // namespace quelmora
