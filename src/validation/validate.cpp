// Checks every account against the bank's printed figures and scores the statement.
#include "validation/validate.h"

#include <algorithm>
#include <optional>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/unicode.h"

namespace quelmora {
namespace {

// Checks each account's movements against the figures the bank printed and turns the findings into
// a score and a level. For each account, validar_cuenta sums the movements once and runs every
// check, each adding its messages to one shared list; an empty list is what makes the account ok.
// A figure that was not printed skips its comparison. The score divides by the number of accounts,
// so validate answers a statement without accounts before reaching it.
constexpr std::size_t DESCRIPCION_EN_AVISO = 40;  // code points of a description quoted in an issue
// At 5 points an issue, the cap of 30 is reached with six issues; further ones cost nothing more.
constexpr int PUNTOS_POR_AVISO = 5;
constexpr int DESCUENTO_MAXIMO = 30;
constexpr int UMBRAL_ALTA = 90;
constexpr int UMBRAL_MEDIA = 65;

std::string txt(const Decimal& d) { return d.to_string(); }

std::string etiqueta(const Account& cuenta) {
    if (cuenta.numero_cuenta && !cuenta.numero_cuenta->empty()) return cuenta.nombre_producto + " " + *cuenta.numero_cuenta;
    return cuenta.nombre_producto;
}

// Sums of the amounts the movements carry, starting from 0.
struct Sumas {
    Decimal cargos, abonos;
    long long n_cargos = 0, n_abonos = 0, sin_importe = 0;
};

Sumas sumar(const std::vector<Transaction>& movimientos) {
    Sumas s;
    for (const auto& m : movimientos) {
        // The comma keeps the sum and the count under the same condition. Presence decides, not
        // value: an amount of zero is counted, and a movement carrying both amounts counts on both
        // sides.
        if (m.cargo) s.cargos += *m.cargo, ++s.n_cargos;
        if (m.abono) s.abonos += *m.abono, ++s.n_abonos;
        if (!m.cargo && !m.abono) ++s.sin_importe;
    }
    return s;
}

void revisar_ecuacion(const Account& c, const Sumas& s, std::vector<std::string>& out) {
    if (!c.saldo_anterior || !c.saldo_final) return;
    const Decimal& a = *c.saldo_anterior;
    // On a credit account the balance is what is owed, so charges raise it: 1000 with charges of
    // 200 and payments of 50 gives 1150. On other accounts the same figures give 850.
    Decimal esperado = c.es_credito ? a + s.cargos - s.abonos : a + s.abonos - s.cargos;
    if (agree(esperado, c.saldo_final)) return;
    std::string formula = c.es_credito
                              ? "saldo_anterior " + txt(a) + " + cargos " + txt(s.cargos) + " - abonos " + txt(s.abonos)
                              : "saldo_anterior " + txt(a) + " + abonos " + txt(s.abonos) + " - cargos " + txt(s.cargos);
    out.push_back("No cuadra: " + formula + " = " + txt(esperado) + " != saldo_final " + txt(*c.saldo_final));
}

void revisar_totales(const Account& c, const Sumas& s, std::vector<std::string>& out) {
    if (c.total_cargos && !agree(s.cargos, c.total_cargos))
        out.push_back("Σ cargos extraídos " + txt(s.cargos) + " != total del banco " + txt(*c.total_cargos));
    if (c.total_abonos && !agree(s.abonos, c.total_abonos))
        out.push_back("Σ abonos extraídos " + txt(s.abonos) + " != total del banco " + txt(*c.total_abonos));
}

void revisar_conteos(const Account& c, const Sumas& s, std::vector<std::string>& out) {
    // Tests whether the bank printed a count, not whether it is above zero: a printed 0 against
    // one extracted charge is reported.
    if (c.num_cargos && s.n_cargos != *c.num_cargos)
        out.push_back("# cargos extraídos " + std::to_string(s.n_cargos) + " != conteo del banco " +
                      std::to_string(*c.num_cargos));
    if (c.num_abonos && s.n_abonos != *c.num_abonos)
        out.push_back("# abonos extraídos " + std::to_string(s.n_abonos) + " != conteo del banco " +
                      std::to_string(*c.num_abonos));
}

// Recomputes the running balance movement by movement. A break is reported
// once: the check goes on from the printed figure.
void revisar_saldo_corrido(const Account& c, std::vector<std::string>& out) {
    std::optional<Decimal> r = c.saldo_anterior;
    std::size_t k = 0;
    for (const auto& m : c.movimientos) {
        ++k;
        if (!r) {
            // Without an opening balance the check starts from the first printed one. If this
            // movement has none either, r stays empty and the next movement is tried; those passed
            // over are not checked.
            r = m.saldo;  // the printed balance already includes this movement
            continue;
        }
        Decimal neto = m.abono.value_or(Decimal()) - m.cargo.value_or(Decimal());
        r = c.es_credito ? *r - neto : *r + neto;
        // Without a printed balance the computed one is carried on, so the next printed figure
        // tests all the movements since the last one.
        if (!m.saldo || agree(r, m.saldo)) continue;
        out.push_back("Saldo corrido roto en mov #" + std::to_string(k) + " (" + iso_date(m.fecha) + " " +
                      unicode::left(m.descripcion, DESCRIPCION_EN_AVISO) + "): esperado " + txt(*r) + ", PDF dice " +
                      txt(*m.saldo));
        // Opening 100, then a deposit of 10 printed as 115: expected 110, reported once. A further
        // deposit of 5 printed as 120 agrees, because the count resumes from 115; going on from
        // 110 would report it again.
        r = m.saldo;
    }
}

void revisar_cifras_control(const Account& c, std::vector<std::string>& out) {
    // The equation needs both balances, so one alone is no control figure, whereas a single
    // printed total is enough. Printed counts and running balances do not prevent this issue.
    bool saldos = c.saldo_anterior && c.saldo_final;
    if (!saldos && !c.total_cargos && !c.total_abonos)
        out.push_back(
            "Sin cifras de control (saldos o totales del banco): no se pudo verificar la aritmética de esta cuenta");
}

AccountValidation validar_cuenta(const Account& c) {
    AccountValidation v;
    v.cuenta = etiqueta(c);
    Sumas s = sumar(c.movimientos);
    revisar_ecuacion(c, s, v.issues);
    revisar_totales(c, s, v.issues);
    revisar_conteos(c, s, v.issues);
    revisar_saldo_corrido(c, v.issues);
    revisar_cifras_control(c, v.issues);
    // One issue however many such movements there are, so they cost the score once per account.
    if (s.sin_importe > 0) v.issues.push_back(std::to_string(s.sin_importe) + " movimiento(s) sin cargo ni abono");
    v.ok = v.issues.empty();
    return v;
}

std::string nivel_de(int score) {
    if (score >= UMBRAL_ALTA) return "alta";
    if (score >= UMBRAL_MEDIA) return "media";
    return "baja";
}

int puntaje(const std::vector<AccountValidation>& cuentas) {
    long long n = static_cast<long long>(cuentas.size());
    long long buenas = std::count_if(cuentas.begin(), cuentas.end(), [](const auto& v) { return v.ok; });
    long long avisos = 0;
    for (const auto& v : cuentas) avisos += static_cast<long long>(v.issues.size());
    // Whole-number division rounds down: 2 good accounts of 3 give 66. With 3 good of 4 and one
    // issue, 75 - 5 = 70, which is "media".
    long long base = 100 * buenas / n;
    if (avisos == 0) return static_cast<int>(base);
    // The lower limit matters when no account is ok: the base is 0 and any deduction would make
    // the score negative.
    return static_cast<int>(std::max(0LL, base - std::min<long long>(DESCUENTO_MAXIMO, PUNTOS_POR_AVISO * avisos)));
}

}  // namespace

std::vector<std::string> ValidationResult::issues() const {
    std::vector<std::string> out;
    for (const auto& c : cuentas)
        for (const auto& i : c.issues) out.push_back("[" + c.cuenta + "] " + i);
    return out;
}

ValidationResult validate(const Statement& statement) {
    ValidationResult r;
    if (statement.cuentas.empty()) {
        r.score = 0;
        r.nivel = "baja";
        // A placeholder account carries the message, so issues() reports the cause like any other
        // finding.
        r.cuentas.push_back({"(sin cuentas)", false, {"No se detectó ninguna cuenta"}});
        return r;
    }
    for (const auto& c : statement.cuentas) r.cuentas.push_back(validar_cuenta(c));
    r.score = puntaje(r.cuentas);
    r.nivel = nivel_de(r.score);
    return r;
}

}  // namespace quelmora
