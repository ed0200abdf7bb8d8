// Diagnosis of an account that does not balance.
//
// The running balance is recomputed from the opening balance without ever
// resetting it, and at every printed balance (and at the closing balance) the
// gap "printed minus computed" is kept. A single fault leaves a fingerprint in
// that gap sequence:
//   - a printed-balance typo: the gap is non-zero on one row and zero again on
//     the next one (or at the closing balance);
//   - a movement read with the wrong sign, missing, or read twice: the gap
//     jumps once to a constant G and stays there; the movements between the
//     last agreeing row and the first disagreeing one tell which of the three
//     fits (G is twice a movement's amount, G is the amount of a movement that
//     has an identical twin, or neither);
//   - a wrong printed total: the gaps are all zero, and one total differs from
//     the sum of its movements by exactly one of them.
// The bank's totals, where printed, must agree with the explanation too.
// Anything else is two faults or none we can name, and is said so.
#include "pipeline/diagnose.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/unicode.h"

namespace quelmora {
namespace {

constexpr std::size_t DESCRIPCION_EN_TEXTO = 40;  // code points of a description quoted in a sentence
constexpr std::size_t NOMBRADOS_MAXIMO = 3;         // movements named in one sentence at most

std::string txt(const Decimal& d) { return d.to_string(); }

std::string etiqueta(const Account& c) {
    if (c.numero_cuenta && !c.numero_cuenta->empty()) return c.nombre_producto + " " + *c.numero_cuenta;
    return c.nombre_producto;
}

bool cero(const Decimal& d) { return agree(d, Decimal()); }

// The effect of a movement on the balance as the bank runs it.
Decimal neto(const Account& c, const Transaction& m) {
    Decimal n = m.abono.value_or(Decimal()) - m.cargo.value_or(Decimal());
    return c.es_credito ? -n : n;
}

// "#3 (2026-06-10 SERV BANCA INTERNET)".
std::string mov(const Account& c, std::size_t k) {
    const Transaction& m = c.movimientos[k - 1];
    return "#" + std::to_string(k) + " (" + iso_date(m.fecha) + " " +
           unicode::left(m.descripcion, DESCRIPCION_EN_TEXTO) + ")";
}

// One point where the computed balance meets a printed one: the movement it
// follows (1-based; n + 1 for the closing balance) and printed minus computed.
struct Punto {
    std::size_t pos;
    Decimal brecha;
    Decimal impreso;
};

struct Cadena {
    std::size_t inicio = 0;  // movements up to this one are before the anchor
    std::vector<Punto> puntos;
};

Cadena cadena(const Account& c) {
    Cadena out;
    std::optional<Decimal> r = c.saldo_anterior;
    const std::size_t n = c.movimientos.size();
    for (std::size_t k = 1; k <= n; ++k) {
        const Transaction& m = c.movimientos[k - 1];
        if (!r) {
            // Without an opening balance the first printed balance anchors the chain.
            if (m.saldo) r = m.saldo, out.inicio = k;
            continue;
        }
        *r += neto(c, m);
        if (m.saldo) out.puntos.push_back({k, *m.saldo - *r, *m.saldo});
    }
    if (r && c.saldo_final) out.puntos.push_back({n + 1, *c.saldo_final - *r, *c.saldo_final});
    return out;
}

// Indices into puntos where the gap changes from the point before (the anchor
// counts as a gap of zero).
std::vector<std::size_t> cambios(const Cadena& ch) {
    std::vector<std::size_t> out;
    Decimal previa;
    for (std::size_t i = 0; i < ch.puntos.size(); ++i) {
        if (!agree(ch.puntos[i].brecha, previa)) out.push_back(i);
        previa = ch.puntos[i].brecha;
    }
    return out;
}

// Printed total minus the extracted sum, for each side the bank prints.
struct Totales {
    std::optional<Decimal> cargos, abonos;
};

Totales totales(const Account& c) {
    Decimal sc, sa;
    for (const auto& m : c.movimientos) {
        if (m.cargo) sc += *m.cargo;
        if (m.abono) sa += *m.abono;
    }
    Totales t;
    if (c.total_cargos) t.cargos = *c.total_cargos - sc;
    if (c.total_abonos) t.abonos = *c.total_abonos - sa;
    return t;
}

// Whether the printed totals allow extracted sums off by (dc, da):
// printed total - extracted sum must equal them on every side the bank prints.
bool totales_permiten(const Totales& t, const Decimal& dc, const Decimal& da) {
    return (!t.cargos || agree(*t.cargos, dc)) && (!t.abonos || agree(*t.abonos, da));
}

bool totales_cuadran(const Totales& t) { return totales_permiten(t, Decimal(), Decimal()); }

bool identicos(const Transaction& a, const Transaction& b) {
    auto mismo = [](const std::optional<Decimal>& x, const std::optional<Decimal>& y) {
        return x.has_value() == y.has_value() && (!x || *x == *y);
    };
    return a.fecha == b.fecha && a.descripcion == b.descripcion && mismo(a.cargo, b.cargo) && mismo(a.abono, b.abono);
}

// For each movement (1-based), the first other movement identical to it, or 0.
// Only movements of the same date and description are compared.
std::vector<std::size_t> gemelos(const Account& c) {
    std::map<std::pair<Date, std::string>, std::vector<std::size_t>> grupos;
    for (std::size_t k = 1; k <= c.movimientos.size(); ++k) {
        const Transaction& m = c.movimientos[k - 1];
        grupos[{m.fecha, m.descripcion}].push_back(k);
    }
    std::vector<std::size_t> out(c.movimientos.size() + 1, 0);
    for (const auto& [clave, ks] : grupos)
        for (std::size_t k : ks)
            for (std::size_t j : ks)
                if (j != k && identicos(c.movimientos[j - 1], c.movimientos[k - 1])) {
                    out[k] = j;
                    break;
                }
    return out;
}

// The movement's amount and the side it was extracted on, when it has exactly one.
struct Lado {
    bool es_abono;
    Decimal importe;
};

std::optional<Lado> lado(const Transaction& m) {
    if (m.abono && !m.cargo) return Lado{true, *m.abono};
    if (m.cargo && !m.abono) return Lado{false, *m.cargo};
    return std::nullopt;
}

Decimal sin_signo(const Decimal& d) { return d.abs(); }

Diagnostico hecho(const Account& c, Causa causa, std::string texto, std::vector<std::size_t> movs) {
    return {etiqueta(c), causa, std::move(texto), std::move(movs)};
}

std::string lista(const Account& c, const std::vector<std::size_t>& ks) {
    std::string out;
    for (std::size_t i = 0; i < ks.size() && i < NOMBRADOS_MAXIMO; ++i) out += (i ? " o " : "") + mov(c, ks[i]);
    return out;
}

Diagnostico sin_explicacion(const Account& c, const Cadena& ch, const std::vector<std::size_t>& idx) {
    const std::size_t n = c.movimientos.size();
    std::vector<std::size_t> movs;
    std::vector<std::string> lugares;
    for (std::size_t i : idx) {
        std::size_t pos = ch.puntos[i].pos;
        if (pos > n) {
            lugares.push_back("el saldo final");
        } else {
            movs.push_back(pos);
            lugares.push_back((movs.size() == 1 ? "el movimiento #" : "el #") + std::to_string(pos));
        }
    }
    if (lugares.empty())
        return hecho(c, Causa::sin_explicacion,
                     "No hay una explicación única para el descuadre: los totales impresos por el banco no coinciden "
                     "con los movimientos y la diferencia no equivale a un solo movimiento; conviene revisar el PDF.",
                     {});
    std::string donde;
    for (std::size_t i = 0; i < lugares.size(); ++i)
        donde += (i == 0 ? "" : i + 1 == lugares.size() ? " y " : ", ") + lugares[i];
    return hecho(c, Causa::sin_explicacion,
                 "No hay una explicación única para el descuadre: la diferencia con los saldos impresos cambia en " +
                     donde +
                     " y ninguna falla sola (errata, signo, movimiento faltante o repetido, total del banco) lo "
                     "explica; conviene revisar esos renglones en el PDF.",
                 movs);
}

// The chain agrees everywhere: a printed total off by exactly one movement.
std::optional<Diagnostico> total_del_banco(const Account& c, const Cadena& ch, const Totales& t) {
    const bool cargos_mal = t.cargos && !cero(*t.cargos);
    const bool abonos_mal = t.abonos && !cero(*t.abonos);
    if (cargos_mal == abonos_mal) return std::nullopt;  // both agree, or both fail: not one printed total
    if (ch.puntos.empty()) return std::nullopt;         // nothing shows the movements themselves are right
    const bool es_abono = abonos_mal;
    const Decimal dif = es_abono ? *t.abonos : *t.cargos;
    std::vector<std::size_t> ks;
    for (std::size_t k = 1; k <= c.movimientos.size(); ++k) {
        const auto& m = c.movimientos[k - 1];
        const auto& importe = es_abono ? m.abono : m.cargo;
        if (importe && agree(*importe, sin_signo(dif))) ks.push_back(k);
    }
    if (ks.empty()) return std::nullopt;
    const Decimal impreso = es_abono ? *c.total_abonos : *c.total_cargos;
    const std::string lado_txt = es_abono ? "abonos" : "cargos";
    ks.resize(std::min(ks.size(), NOMBRADOS_MAXIMO));
    return hecho(c, Causa::total_banco,
                 "El total de " + lado_txt + " impreso por el banco (" + txt(impreso) +
                     ") difiere de la suma de sus movimientos (" + txt(impreso - dif) +
                     ") exactamente en el importe del movimiento " + lista(c, ks) + ", " + txt(sin_signo(dif)) +
                     ", mientras el saldo corrido cuadra: el total impreso parece " +
                     (dif.is_negative() ? "omitir" : "contar dos veces") + " ese movimiento.",
                 ks);
}

// One jump of the gap to a constant G between two points.
std::optional<Diagnostico> un_salto(const Account& c, const Cadena& ch, const Totales& t, std::size_t i) {
    const std::size_t n = c.movimientos.size();
    const Decimal g = ch.puntos[i].brecha;
    const std::size_t desde = i == 0 ? ch.inicio : ch.puntos[i - 1].pos;  // last agreeing movement (0: none)
    const std::size_t hasta = std::min(ch.puntos[i].pos, n);               // first movement showing the gap
    const bool en_final = ch.puntos[i].pos > n;

    // A movement read twice: its identical twin, and G takes its amount back out.
    const std::vector<std::size_t> gemelo_de = gemelos(c);
    std::vector<std::size_t> dobles, signos;
    for (std::size_t k = desde + 1; k <= hasta; ++k) {
        const Transaction& m = c.movimientos[k - 1];
        const auto l = lado(m);
        if (!l || cero(l->importe)) continue;
        const Decimal efecto = neto(c, m);
        const Decimal dc = l->es_abono ? Decimal() : -l->importe;
        const Decimal da = l->es_abono ? -l->importe : Decimal();
        if (gemelo_de[k] && agree(g, -efecto) && totales_permiten(t, dc, da)) dobles.push_back(k);
        // Read in the wrong column: the printed figures move by twice the amount the other way.
        // Read in the wrong column: the printed figures move by twice the amount the other way,
        // and each printed total is off by the amount, in opposite directions.
        const Decimal a = l->importe;
        if (agree(g, -(efecto + efecto)) && totales_permiten(t, l->es_abono ? a : -a, l->es_abono ? -a : a))
            signos.push_back(k);
    }
    if (dobles.size() == 1) {
        const std::size_t k = dobles.front(), j = gemelo_de[k];
        return hecho(c, Causa::duplicado,
                     "El movimiento " + mov(c, k) + " parece leído dos veces: es idéntico al #" + std::to_string(j) +
                         " (misma fecha, importe y descripción) y los saldos impresos difieren desde ahí justo en su "
                         "importe, " + txt(lado(c.movimientos[k - 1])->importe) + ".",
                     {std::min(j, k), std::max(j, k)});
    }
    if (dobles.empty() && signos.size() == 1) {
        const std::size_t k = signos.front();
        const Lado l = *lado(c.movimientos[k - 1]);
        const std::string leido = l.es_abono ? "abono" : "cargo", real = l.es_abono ? "cargo" : "abono";
        return hecho(c, Causa::signo,
                     "El movimiento " + mov(c, k) + " parece leído con el signo al revés: se extrajo como " + leido +
                         " de " + txt(l.importe) + ", pero los saldos impresos lo tratan como " + real +
                         " y desde ahí difieren en " + txt(sin_signo(g)) + ", el doble de su importe.",
                     {k});
    }
    if (!dobles.empty() || !signos.empty()) return std::nullopt;  // several movements fit: no single answer

    // A movement the bank counts and the extraction lacks: its effect is G.
    const bool falta_abono = c.es_credito ? g.is_negative() : !g.is_negative();
    const Decimal importe = sin_signo(g);
    if (!totales_permiten(t, falta_abono ? Decimal() : importe, falta_abono ? importe : Decimal())) return std::nullopt;
    std::string donde;
    std::vector<std::size_t> movs;
    if (desde == 0 && en_final) {  // no printed running balance to place it
        donde = "en algún punto del periodo";
    } else if (en_final) {
        donde = "después del movimiento " + mov(c, desde);
        movs = {desde};
    } else if (desde == 0) {
        donde = "antes del movimiento " + mov(c, hasta);
        movs = {hasta};
    } else {
        donde = "entre el movimiento " + mov(c, desde) + " y el " + mov(c, hasta);
        movs = {desde, hasta};
    }
    std::string efecto = en_final ? "el saldo final impreso difiere en esa cantidad"
                                  : "desde ahí cada saldo impreso difiere en esa cantidad";
    if (t.cargos || t.abonos) efecto += ", y los totales del banco también";
    return hecho(c, Causa::faltante,
                 "Parece faltar un " + std::string(falta_abono ? "abono" : "cargo") + " de " + txt(importe) +
                     " que no se extrajo, " + donde + ": " + efecto + ".",
                 movs);
}

std::optional<Diagnostico> diagnostico_de(const Account& c) {
    const Cadena ch = cadena(c);
    const Totales t = totales(c);
    const std::vector<std::size_t> idx = cambios(ch);
    if (idx.empty() && totales_cuadran(t)) return std::nullopt;

    std::optional<Diagnostico> d;
    if (idx.empty()) {
        d = total_del_banco(c, ch, t);
    } else if (idx.size() == 1) {
        d = un_salto(c, ch, t, idx.front());
    } else if (idx.size() == 2 && idx[1] == idx[0] + 1 && cero(ch.puntos[idx[1]].brecha) &&
               ch.puntos[idx[0]].pos <= c.movimientos.size() && totales_cuadran(t)) {
        const Punto& p = ch.puntos[idx[0]];
        d = hecho(c, Causa::errata_saldo,
                  "El saldo impreso en el movimiento " + mov(c, p.pos) + " parece una errata del banco: dice " +
                      txt(p.impreso) + " y por los movimientos debería ser " + txt(p.impreso - p.brecha) +
                      ", y el renglón siguiente vuelve a cuadrar.",
                  {p.pos});
    }
    if (d) return d;
    return sin_explicacion(c, ch, idx);
}

}  // namespace

std::optional<Diagnostico> diagnose_account(const Account& c) {
    try {
        return diagnostico_de(c);
    } catch (const std::overflow_error&) {
        // Amounts whose sums leave the 64-bit form (a garbled text layer can
        // read such figures): nothing to reason about, and no failure for the
        // caller, which may be the window or the batch's closing report.
        return hecho(c, Causa::sin_explicacion, "Hay importes fuera de rango: no se puede diagnosticar esta cuenta.", {});
    }
}

std::vector<Diagnostico> diagnose(const Statement& statement) {
    std::vector<Diagnostico> out;
    for (const Account& c : statement.cuentas)
        if (auto d = diagnose_account(c)) out.push_back(std::move(*d));
    return out;
}

std::vector<std::string> diagnosis_lines(const Statement& statement) {
    std::vector<std::string> out;
    for (const Diagnostico& d : diagnose(statement)) out.push_back("[" + d.cuenta + "] " + d.texto);
    return out;
}

}  // namespace quelmora
