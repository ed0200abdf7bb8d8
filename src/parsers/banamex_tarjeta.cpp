// Banamex credit card statements: header figures of the cover and one
// movement per dated line with a signed amount.
#include <algorithm>
#include <array>

#include "core/dates.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "parsers/banamex.h"

namespace quelmora {
namespace {

// ---- Constants and patterns -------------------------------------------------

constexpr std::array<std::string_view, 12> TC_MESES = {"ene", "feb", "mar", "abr", "may", "jun",
                                                       "jul", "ago", "sep", "oct", "nov", "dic"};
// Some of these PDFs print "Ñ" as two other characters.
constexpr std::pair<std::string_view, std::string_view> TC_MOJIBAKE[] = {{"\u00B6\u2018", "Ñ"}};

constexpr std::string_view kProducto = "Tarjeta de crédito";
constexpr std::size_t kLineasTitular = 14;
constexpr double kTitularXMax = 300.0;
constexpr std::size_t kMinTitular = 8;
constexpr std::string_view kTitularRechazos[] = {"ESTADO", "TARJETA", "PÁGINA", "PAGINA"};
constexpr std::string_view kFinDeTotales[] = {"Total cargos", "Total abonos"};

#define TC_MONEY "([0-9,]+\\.[0-9]{2})"
#define TC_FECHA "([0-9]{1,2})-([A-Za-z]{3})-([0-9]{4})"

const Regex kFecha(TC_FECHA);
const Regex kPeriodo(R"(Periodo:\s*)" TC_FECHA R"(\s+al\s+)" TC_FECHA);
const Regex kCorte(R"(Fecha de corte:\s*)" TC_FECHA);
const Regex kRfc(R"(^RFC\s+([A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}))", Regex::Multiline);
const Regex kCliente(R"(Número de cliente\s+([0-9]+))");
const Regex kSucursal(R"(Número de sucursal\s+([0-9]+))");
const Regex kNumeroTarjeta(R"(Número de tarjeta\s+([0-9\s]{12,25}))");
const Regex kNombreProducto(R"(Tarjeta de Crédito\s+([A-ZÁÉÍÓÚÑ0-9 ]{4,40}?)\s*[0-9]{1,2}$)", Regex::Multiline);
const Regex kClabe(R"(CLABE Interbancaria\s*([0-9]{18}))");
const Regex kAdeudoAnterior(R"(Adeudo del periodo anterior\s*=\s*\$)" TC_MONEY);
const Regex kTotalCargos(R"(Total cargos\s*\+\s*\$)" TC_MONEY);
const Regex kTotalAbonos(R"(Total abonos\s*-\s*\$)" TC_MONEY);
const Regex kSaldoRegular(R"(Saldo cargos regulares:\s*\$\s*)" TC_MONEY);
const Regex kImporteFinal(R"(([+-])\s*\$)" TC_MONEY R"(\s*$)");
const Regex kDigitoMargen(R"(^[0-9]\s+)");

// ---- Helpers ------------------------------------------------------------------

int tc_mes(std::string_view abbr) {
    std::string low = unicode::lower(abbr);
    auto it = std::find(TC_MESES.begin(), TC_MESES.end(), low);
    return it == TC_MESES.end() ? 0 : int(it - TC_MESES.begin()) + 1;
}

// The date of a match of TC_FECHA starting at group g, when it exists.
std::optional<Date> fecha_de(const Match& m, int g) {
    int mes = tc_mes(m.str(g + 1));
    if (mes == 0) return std::nullopt;
    return make_date(std::stoi(m.str(g + 2)), mes, std::stoi(m.str(g)));
}

std::optional<Date> tc_fecha(std::string_view word) {
    auto m = kFecha.match_full(word);
    return m ? fecha_de(*m, 1) : std::nullopt;
}

std::string reparar_texto(const std::string& text) {
    std::string out = text;
    for (auto [de, a] : TC_MOJIBAKE) {
        std::string hecho;
        std::size_t pos = 0;
        for (std::size_t hit; (hit = out.find(de, pos)) != std::string::npos; pos = hit + de.size())
            hecho.append(out, pos, hit - pos).append(a);
        out = hecho.append(out, pos);
    }
    return out;
}

bool tiene_digito(std::string_view text) {
    auto cps = unicode::decode(text);
    return std::any_of(cps.begin(), cps.end(), unicode::is_digit);
}

std::optional<std::string> titular_tarjeta(const std::vector<pdf::Line>& lines) {
    for (std::size_t i = 0; i < std::min(kLineasTitular, lines.size()); ++i) {
        std::string t;
        for (const auto& w : lines[i].words)
            if (w.x0 < kTitularXMax) t += (t.empty() ? "" : " ") + w.text;
        t = unicode::trim(kDigitoMargen.replace_all(reparar_texto(t), ""));
        if (unicode::length(t) >= kMinTitular && unicode::upper(t) == t && !tiene_digito(t) &&
            !contains_any(t, kTitularRechazos))
            return t;
    }
    return std::nullopt;
}

// One card row: operation date, optional charge date, description, signed amount.
std::optional<Transaction> tc_movimiento(const std::string& text,
                                         std::optional<Decimal> (*leer)(std::string_view)) {
    auto palabras = unicode::split_ws(text);
    if (palabras.size() < 3) return std::nullopt;
    auto fecha = tc_fecha(palabras[0]);
    if (!fecha) return std::nullopt;
    auto cargo_en = tc_fecha(palabras[1]);
    auto m = kImporteFinal.search(text);
    if (!m) return std::nullopt;
    auto importe = leer(m->str(2));
    if (!importe) return std::nullopt;

    auto previas = unicode::split_ws(std::string_view(text).substr(0, m->start()));
    std::size_t saltar = std::min(previas.size(), std::size_t(cargo_en ? 2 : 1));
    std::string descripcion;
    for (std::size_t i = saltar; i < previas.size(); ++i) descripcion += (descripcion.empty() ? "" : " ") + previas[i];

    Transaction t;
    t.fecha = *fecha;
    t.fecha_liq = cargo_en;
    t.descripcion = descripcion;
    (m->str(1) == "+" ? t.cargo : t.abono) = importe;
    return t;
}

}  // namespace

void BanamexParser::fill_tarjeta() {
    auto monto = [&](const Regex& patron) -> std::optional<Decimal> {
        auto m = patron.search(joined_);
        return m ? to_decimal(m->str(1)) : std::nullopt;
    };
    if (auto m = kPeriodo.search(joined_); m && tc_mes(m->str(2)) && tc_mes(m->str(5))) {
        st_.periodo_inicio = fecha_de(*m, 1);
        if (st_.periodo_inicio) st_.periodo_fin = fecha_de(*m, 4);
    }
    if (auto m = kCorte.search(joined_)) st_.fecha_corte = fecha_de(*m, 1);
    if (!st_.fecha_corte) st_.fecha_corte = st_.periodo_fin;
    if (auto m = kRfc.search(joined_)) st_.rfc = m->str(1);
    if (auto m = kCliente.search(joined_)) st_.no_cliente = m->str(1);
    if (auto m = kSucursal.search(joined_)) st_.sucursal = m->str(1);
    st_.titular = titular_tarjeta(lines_);

    Account a;
    if (auto m = kNumeroTarjeta.search(joined_)) {
        std::string n;
        for (char c : m->str(1))
            if (c >= '0' && c <= '9') n.push_back(c);
        a.numero_cuenta = n;
    }
    std::string producto;
    if (auto m = kNombreProducto.search(joined_)) producto = unicode::collapse_ws(m->str(1));
    a.nombre_producto = unicode::trim(std::string(kProducto) + " " + producto);
    a.es_credito = true;
    if (auto m = kClabe.search(joined_)) a.clabe = m->str(1);

    a.saldo_anterior = monto(kAdeudoAnterior);
    a.total_cargos = monto(kTotalCargos);
    a.total_abonos = monto(kTotalAbonos);
    if (a.saldo_anterior && a.total_cargos && a.total_abonos)
        a.saldo_final = *a.saldo_anterior + *a.total_cargos - *a.total_abonos;
    else
        a.saldo_final = monto(kSaldoRegular);

    for (const auto& l : lines_) {
        std::string t = reparar_texto(unicode::trim(l.text()));
        if (t.empty() || std::any_of(std::begin(kFinDeTotales), std::end(kFinDeTotales),
                                     [&](std::string_view p) { return t.starts_with(p); }))
            continue;
        if (auto mov = tc_movimiento(t, &to_decimal)) a.movimientos.push_back(std::move(*mov));
    }
    st_.cuentas.push_back(std::move(a));
}

}  // namespace quelmora
