// Statements of one account in month order, and what does not follow.
#include "pipeline/continuity.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <tuple>

#include "core/dates.h"
#include "core/paths.h"
#include "core/unicode.h"

namespace quelmora {
namespace {

// Builds, per bank and account, a month-by-month series of statements and reports where it breaks.
// The public entry points reduce their input to statement pointers and pass them to
// continuidad_de, which groups accounts by key and hands each group to serie. There, each month is
// compared with the one before, adding rows for display and findings in Spanish to one shared
// result. ContinuidadCompacta takes the same path with statements stripped of movements, whose
// counts and sums come from a map keyed by account address. Those addresses must therefore stay
// unchanged between add and the final call.
constexpr char kContinuo[] = "✔ continúa del mes anterior";
constexpr char kSinComparar[] = "— sin mes anterior para comparar";
constexpr char kSinSaldos[] = "— sin saldos para comparar";
constexpr char kFalta[] = "✗ falta el estado de cuenta de este mes";
constexpr char kRepetido[] = "⚠ periodo repetido con cifras distintas";

// a - b as text; two balances too far apart for the 64-bit form (a garbled
// text layer can read such figures) differ by "un importe fuera de rango".
std::string diferencia(const Decimal& a, const Decimal& b) {
    try {
        return (a - b).to_string();
    } catch (const std::overflow_error&) {
        return "un importe fuera de rango";
    }
}

// A month as a count of months, so that consecutive months differ by one.
int month_index(const Date& d) { return int(d.year()) * 12 + int(unsigned(d.month())) - 1; }

// Undoes month_index: May 2026 is 2026 * 12 + 4 = 24316, and 24316 / 12 = 2026 with remainder 4,
// printed as "2026-05".
std::string month_text(int index) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d", index / 12, index % 12 + 1);
    return buf;
}

// Works on code points rather than bytes, so a blank encoded in several bytes is removed whole.
std::string without_blanks(const std::string& s) {
    std::u32string out;
    for (char32_t c : unicode::decode(s))
        if (!unicode::is_space(c)) out.push_back(c);
    return unicode::encode(out);
}

// One account of one statement, as the series sees it.
struct Entrada {
    // Both pointers are borrowed from the caller's statements, which must outlive the series. The
    // finished rows and findings hold copies, so no pointer leaves with the result.
    const Statement* st;
    const Account* cuenta;
    int mes;
    std::size_t orden;  // input order, to keep it among equals

    std::string archivo() const {
        return st->archivo_origen ? path_text(to_path(*st->archivo_origen).filename()) : "";
    }
};

// What makes two statements of one month the same or different: both balances, the movement count
// and both sums.
struct Cifras {
    std::optional<Decimal> anterior, final_;
    std::size_t movimientos;
    Decimal cargos, abonos;
};

using Resumidas = std::map<const Account*, CifrasCuenta>;

// The balances come from the account itself, even in a compact batch. Count and sums come from
// `resumidas` when it lists this very account object, and otherwise from adding up the movements.
// A stripped account absent from the map would count as zero movements.
Cifras cifras(const Account& a, const Resumidas* resumidas) {
    if (resumidas)
        if (auto it = resumidas->find(&a); it != resumidas->end())
            return {a.saldo_anterior, a.saldo_final, it->second.movimientos, it->second.cargos, it->second.abonos};
    Cifras c{a.saldo_anterior, a.saldo_final, a.movimientos.size(), {}, {}};
    for (const auto& t : a.movimientos) {
        if (t.cargo) c.cargos += *t.cargo;
        if (t.abono) c.abonos += *t.abono;
    }
    return c;
}

// Compares exactly, unlike the opening and closing balances, which go through agree. Two absent
// balances are equal; an absent one and a present one are not.
bool mismas(const Cifras& a, const Cifras& b) {
    auto igual = [](const std::optional<Decimal>& x, const std::optional<Decimal>& y) {
        return x.has_value() == y.has_value() && (!x || *x == *y);
    };
    return igual(a.anterior, b.anterior) && igual(a.final_, b.final_) && a.movimientos == b.movimientos &&
           a.cargos == b.cargos && a.abonos == b.abonos;
}

std::string opt_text(const std::optional<Decimal>& d) { return d ? d->to_string() : "sin dato"; }

// Spanish enumeration: one item stands alone, two give "a y b", three give "a, b y c".
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : i + 1 == items.size() ? " y " : ", ") + items[i];
    return out;
}

// Fills what comes from the statement; the caller still has to set situacion and estado.
FilaContinuidad fila(const std::string& banco, const std::string& cuenta, const Entrada& e) {
    FilaContinuidad f;
    f.banco = banco;
    f.cuenta = cuenta;
    f.producto = e.cuenta->nombre_producto;
    f.periodo = month_text(e.mes);
    f.saldo_anterior = e.cuenta->saldo_anterior;
    f.saldo_final = e.cuenta->saldo_final;
    f.archivo = e.archivo();
    return f;
}

// Walks one account's months in order. `i` moves past a whole month at a time, and `previo` and
// `mes_previo` carry the last month seen into the next round.
void serie(const std::string& banco, const std::string& cuenta, std::vector<Entrada> entradas, Continuidad& out,
           const Resumidas* resumidas) {
    // The sort must be stable: among statements of one month, the first in input order is the one
    // whose balances are compared with the neighbouring months.
    std::stable_sort(entradas.begin(), entradas.end(), [](const Entrada& a, const Entrada& b) { return a.mes < b.mes; });
    const std::string quien = banco + " " + cuenta;
    const Entrada* previo = nullptr;  // the statement of the month before, when there is one
    std::optional<int> mes_previo;
    for (std::size_t i = 0; i < entradas.size();) {
        const int mes = entradas[i].mes;
        // The statements of this month, one per distinct set of figures.
        std::vector<const Entrada*> del_mes;
        for (; i < entradas.size() && entradas[i].mes == mes; ++i) {
            bool repetido = false;
            // A statement equal to one already kept for this month is dropped here, so it gives
            // neither a row nor a finding.
            for (const Entrada* e : del_mes) repetido = repetido || mismas(cifras(*e->cuenta, resumidas), cifras(*entradas[i].cuenta, resumidas));
            if (!repetido) del_mes.push_back(&entradas[i]);
        }

        // Gaps are looked for between two existing months, not before the first or after the last.
        // After 2026-02, a statement of 2026-05 gives rows for 2026-03 and 2026-04.
        if (mes_previo && mes > *mes_previo + 1) {
            std::vector<std::string> faltan;
            for (int m = *mes_previo + 1; m < mes; ++m) {
                FilaContinuidad f;
                f.banco = banco;
                f.cuenta = cuenta;
                f.periodo = month_text(m);
                f.situacion = Situacion::falta;
                f.estado = kFalta;
                out.filas.push_back(f);
                faltan.push_back(month_text(m));
            }
            // One finding covers the whole gap, filed under its first missing month, although each
            // missing month has its own row.
            out.hallazgos.push_back({Situacion::falta, banco, cuenta, faltan.front(),
                                     quien + ": " + (faltan.size() == 1 ? "falta el estado de cuenta de " : "faltan los estados de cuenta de ") +
                                         joined(faltan) + " (entre " + month_text(*mes_previo) + " y " +
                                         month_text(mes) + ")."});
            // The last statement before the gap is not the previous month of this one, so its
            // closing balance must not be compared; the row stays at sin_comparar.
            previo = nullptr;
        }

        const std::string periodo = month_text(mes);
        if (del_mes.size() > 1) {
            std::vector<std::string> cuales;
            for (const Entrada* e : del_mes)
                cuales.push_back((e->archivo().empty() ? std::string("sin archivo") : e->archivo()) +
                                 ": saldo anterior " + opt_text(e->cuenta->saldo_anterior) + ", saldo final " +
                                 opt_text(e->cuenta->saldo_final) + ", " + std::to_string(cifras(*e->cuenta, resumidas).movimientos) +
                                 " movimiento(s)");
            out.hallazgos.push_back({Situacion::repetido_distinto, banco, cuenta, periodo,
                                     quien + " " + periodo + ": el mismo periodo viene " +
                                         std::to_string(del_mes.size()) + " veces con cifras distintas (" +
                                         [&] {
                                             std::string s;
                                             for (std::size_t k = 0; k < cuales.size(); ++k) s += (k ? "; " : "") + cuales[k];
                                             return s;
                                         }() + ")."});
        }

        // The opening balance against the closing balance of the month before.
        const Entrada& actual = *del_mes.front();
        // These defaults hold for the first month of the account and the first after a gap. When a
        // balance is absent only the text changes, not the situation.
        Situacion s = Situacion::sin_comparar;
        std::string estado = kSinComparar;
        if (previo) {
            const auto& cierre = previo->cuenta->saldo_final;
            const auto& apertura = actual.cuenta->saldo_anterior;
            if (!cierre || !apertura) {
                estado = kSinSaldos;
            } else if (agree(cierre, apertura)) {
                s = Situacion::continuo;
                estado = kContinuo;
            } else {
                // Opening minus closing: a closing of 1000 followed by an opening of 1200 differs
                // by 200, and an opening below the closing gives a negative figure.
                const std::string dif = diferencia(*apertura, *cierre);
                s = Situacion::saldo_distinto;
                estado = "⚠ el saldo anterior difiere en " + dif + " del cierre de " + month_text(previo->mes);
                out.hallazgos.push_back({Situacion::saldo_distinto, banco, cuenta, periodo,
                                         quien + " " + periodo + ": el saldo anterior " + apertura->to_string() +
                                             " no es el saldo final de " + month_text(previo->mes) + " (" +
                                             cierre->to_string() + "); diferencia " + dif + "."});
            }
        }
        // In a repeated month every version's row shows the repetition. A balance mismatch found
        // above then appears just as a finding, not in the rows.
        for (const Entrada* e : del_mes) {
            FilaContinuidad f = fila(banco, cuenta, *e);
            if (del_mes.size() > 1) {
                f.situacion = Situacion::repetido_distinto;
                f.estado = kRepetido;
            } else {
                f.situacion = s;
                f.estado = estado;
            }
            out.filas.push_back(f);
        }
        // Points into `entradas`, which is not changed after the sort, so the pointer survives
        // into the next round.
        previo = &actual;
        mes_previo = mes;
    }
}


// Null statements are skipped. `resumidas` may be null, meaning that the accounts carry their own
// movements.
Continuidad continuidad_de(const std::vector<const Statement*>& statements, const Resumidas* resumidas) {
    // (bank, account) -> entries, ordered by bank and account text.
    std::map<std::pair<std::string, std::string>, std::vector<Entrada>> series;
    std::size_t orden = 0;
    for (const Statement* st : statements) {
        if (!st) continue;
        std::optional<Date> fecha = st->periodo_fin ? st->periodo_fin : st->fecha_corte ? st->fecha_corte : st->periodo_inicio;
        if (!fecha) continue;
        for (const Account& a : st->cuentas) {
            // With blanks removed, "12 34" and "1234" fall into one series, and a number made only
            // of blanks gives way to the CLABE.
            std::string cuenta = without_blanks(a.numero_cuenta.value_or(""));
            if (cuenta.empty()) cuenta = without_blanks(a.clabe.value_or(""));
            if (cuenta.empty()) continue;
            // One contract may hold an account per currency under one number.
            if (!a.moneda.empty() && a.moneda != "MXN") cuenta += " " + a.moneda;
            series[{st->banco, cuenta}].push_back({st, &a, month_index(*fecha), orden++});
        }
    }
    Continuidad out;
    // The map is walked in key order, which gives the result its order by bank and account. The
    // entries can be moved out because the map is not used again.
    for (auto& [clave, entradas] : series) serie(clave.first, clave.second, std::move(entradas), out, resumidas);
    return out;
}

}  // namespace

Continuidad continuidad(const std::vector<const Statement*>& statements) { return continuidad_de(statements, nullptr); }

Continuidad continuidad(const std::vector<const Statement*>& statements, const Resumidas& resumidas) {
    return continuidad_de(statements, &resumidas);
}

// Failed files are filtered out before their statement is dereferenced. The pointers refer into
// `results` and are needed only during this call.
Continuidad continuidad(const std::vector<ProcessedFile>& results) {
    std::vector<const Statement*> statements;
    for (const auto& r : results)
        if (r.ok()) statements.push_back(&*r.statement);
    return continuidad(statements);
}

std::vector<std::string> continuity_lines(const Continuidad& c) {
    std::vector<std::string> out;
    // The cross marks a missing month; the other findings get the warning sign.
    for (const Hallazgo& h : c.hallazgos) out.push_back((h.situacion == Situacion::falta ? "✗ " : "⚠ ") + h.texto);
    return out;
}

// Keeps a skeleton of the statement with what continuidad_de and serie read, and records each
// account's figures before the movements are lost.
void ContinuidadCompacta::add(std::size_t order, const Statement& st) {
    Statement esqueleto;
    esqueleto.banco = st.banco;
    esqueleto.archivo_origen = st.archivo_origen;
    esqueleto.periodo_inicio = st.periodo_inicio;
    esqueleto.periodo_fin = st.periodo_fin;
    esqueleto.fecha_corte = st.fecha_corte;
    for (const Account& a : st.cuentas) {
        Account kept = a;
        kept.movimientos.clear();
        // clear alone keeps the vector's capacity; this asks for the memory back, which matters
        // when a large batch is held.
        kept.movimientos.shrink_to_fit();
        esqueleto.cuentas.push_back(std::move(kept));
    }
    // A deque never moves what it holds, so the accounts' addresses stay valid keys.
    auto& placed = esqueletos_.emplace_back(order, std::move(esqueleto)).second;
    for (std::size_t i = 0; i < st.cuentas.size(); ++i) {
        CifrasCuenta c;
        c.movimientos = st.cuentas[i].movimientos.size();
        for (const auto& t : st.cuentas[i].movimientos) {
            if (t.cargo) c.cargos += *t.cargo;
            if (t.abono) c.abonos += *t.abono;
        }
        // Counted from `st`, since the skeleton's movements are gone, but keyed by the skeleton's
        // account, the object looked up later. Both lists have the same order, so one index serves
        // both.
        cifras_[&placed.cuentas[i]] = c;
    }
}

// Restores batch order by sorting pointers, not the skeletons: moving a statement would break the
// link between accounts and their keys in cifras_.
Continuidad ContinuidadCompacta::continuidad() const {
    std::vector<const std::pair<std::size_t, Statement>*> in_order;
    in_order.reserve(esqueletos_.size());
    for (const auto& k : esqueletos_) in_order.push_back(&k);
    std::stable_sort(in_order.begin(), in_order.end(), [](auto* a, auto* b) { return a->first < b->first; });
    std::vector<const Statement*> statements;
    statements.reserve(in_order.size());
    for (auto* k : in_order) statements.push_back(&k->second);
    // The qualified name is needed: inside this method a plain continuidad would find the member,
    // which takes no arguments.
    return quelmora::continuidad(statements, cifras_);
}

}  // namespace quelmora
