// Reconciliation: candidate pairs found through an index by amount, currency
// and direction (never all pairs), split into connected groups that are
// solved one by one (an exact assignment for groups of common size, a greedy
// one for very large groups of equal amounts), then sets of invoices for the
// movements left.
#include "cfdi/conciliacion.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <unordered_map>

#include "core/errors.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/unicode.h"

namespace quelmora::cfdi {
namespace {

// Groups larger than this on either side take the greedy assignment.
constexpr std::size_t kMaxExacto = 300;
// Candidates of one counterparty considered for a set, per movement.
constexpr std::size_t kMaxGrupoSuma = 60;

// Words of company names that say nothing about who the company is.
const std::set<std::string, std::less<>> PALABRAS_VACIAS = {
    "SA", "DE", "CV", "SAB", "SAPI", "RL", "SRL", "SC", "AC", "LA", "EL", "LOS", "LAS", "DEL", "Y", "THE",
    "SOCIEDAD", "ANONIMA", "CAPITAL", "VARIABLE", "RESPONSABILIDAD", "LIMITADA", "CIVIL", "MEXICO", "INC", "LLC",
    "CIA", "COMPANIA", "PROMOTORA", "INVERSION", "SOFOM", "ENR", "ER", "IAP", "ABP"};
// RFCs for the general public and foreigners identify no one.
const std::set<std::string, std::less<>> RFC_GENERICOS = {"XAXX010101000", "XEXX010101000"};

using Cents = std::int64_t;

// The amount in cents (rounded half away from zero), or nothing when it does not fit.
std::optional<Cents> cents(const Decimal& d) {
    // The value is mantissa / 10^scale, so the work is done on integers. 150.5 held as 1505 with
    // scale 1 is multiplied once to give 15050 cents, and a product past 64 bits gives nothing.
    std::int64_t m = d.mantissa();
    int s = d.scale();
    for (; s < 2; ++s)
        if (__builtin_mul_overflow(m, 10, &m)) return std::nullopt;
    if (s == 2) return m;
    std::int64_t p = 1;
    for (int i = 2; i < s; ++i) p *= 10;
    // Both q and r carry the sign of m, so the remainder is tested by magnitude and the correction
    // follows the sign. For 12.345 (m = 12345, p = 10), q = 1234 and r = 5, and 5 * 2 >= 10 gives
    // 1235; -12.345 gives -1235.
    std::int64_t q = m / p, r = m % p;
    if ((r < 0 ? -r : r) * 2 >= p) q += m < 0 ? -1 : 1;
    return q;
}

// A day count from the clock's epoch, so the difference of two results is the number of whole days
// between the dates.
int dia(const Date& d) { return std::chrono::sys_days(d).time_since_epoch().count(); }

// Descriptions and company names both pass through here before they are compared, so accents and
// case never decide whether a word matches.
std::string plano(std::string_view s) { return unicode::upper(unicode::strip_accents(s)); }

// Accepts ASCII capitals and digits only. Lower case counts as a separator, so text must go
// through plano first.
bool alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Splits at every character that alnum refuses, punctuation and '&' included: "PAGO 0123/ACME"
// gives PAGO, 0123 and ACME. Empty words are never produced.
std::vector<std::string> tokens(const std::string& upper) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : upper) {
        if (alnum(c)) {
            cur += c;
        } else if (!cur.empty()) {
            out.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is built in it.
            cur.clear();
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

// What the ranking needs of a movement's description.
struct Texto {
    // Dropping spaces and punctuation lets an RFC be found even when the bank prints it in pieces,
    // such as "ABC 010101-AB1". '&' stays because it is a valid character in an RFC.
    std::string compacto;               // letters, digits and '&' only
    std::vector<std::string> palabras;  // sorted, unique
};

Texto texto_de(std::string_view descripcion) {
    Texto t;
    std::string u = plano(descripcion);
    for (char c : u)
        if (alnum(c) || c == '&') t.compacto += c;
    t.palabras = tokens(u);
    // senales looks words up with a binary search, which needs this order.
    std::sort(t.palabras.begin(), t.palabras.end());
    t.palabras.erase(std::unique(t.palabras.begin(), t.palabras.end()), t.palabras.end());
    return t;
}

// What the ranking needs of a counterparty.
struct Contraparte {
    // Empty means that no RFC signal can come from this counterparty; only its name can raise the
    // rank.
    std::string rfc;                    // empty for the generic RFCs
    std::vector<std::string> palabras;  // significant words of the name
};

Contraparte contraparte_de(const Partida& p) {
    Contraparte c;
    if (!RFC_GENERICOS.count(p.contraparte_rfc)) c.rfc = p.contraparte_rfc;
    // Keeps words of three or more characters that are not in PALABRAS_VACIAS, each once and in
    // name order. "Acme Norte, S.A. de C.V." leaves ACME and NORTE. Without the duplicate check,
    // one repeated word would count as two matches in senales.
    for (auto& w : tokens(plano(p.contraparte_nombre)))
        if (w.size() >= 3 && !PALABRAS_VACIAS.count(w) &&
            std::find(c.palabras.begin(), c.palabras.end(), w) == c.palabras.end())
            c.palabras.push_back(std::move(w));
    return c;
}

// How strongly a description points to a counterparty.
struct Senales {
    bool rfc = false;
    int palabras = 0;  // 0..2
    // Ranges from 1 (amount, currency and direction agree but nothing in the text does) to 5 (RFC
    // and two words). An RFC alone weighs as much as two words of the name: both give 3.
    int rango() const { return 1 + (rfc ? 2 : 0) + palabras; }
};

Senales senales(const Texto& t, const Contraparte& c) {
    Senales s;
    // The empty check is needed because find reports an empty string as present in any text, which
    // would give every generic RFC a match.
    s.rfc = !c.rfc.empty() && t.compacto.find(c.rfc) != std::string::npos;
    // Stops at the second match, which keeps rango within its upper bound of 5.
    for (const auto& w : c.palabras)
        if (std::binary_search(t.palabras.begin(), t.palabras.end(), w) && ++s.palabras == 2) break;
    return s;
}

// A possible pair: a movement and a document equal in amount, currency and direction, with dates
// inside the allowed window. mov and part are indexes into the movements and partidas of the
// result.
struct Arista {
    std::uint32_t mov, part;
    int rango;
    // Larger is closer. It never goes below 0, because an accepted difference is at most the
    // larger of the two window sides and span is their sum; the weights in resolver_grupo rely on
    // that.
    int cercania;  // span - |days apart|
};

// What a movement and a document must share exactly to become candidates. The currency is compared
// as plain text, so both sides need the same spelling.
struct Clave {
    Cents importe;
    Sentido sentido;
    std::string moneda;
    bool operator==(const Clave&) const = default;
};
// Different keys may share a hash; the equality of Clave then tells them apart.
struct ClaveHash {
    std::size_t operator()(const Clave& k) const {
        return std::hash<Cents>()(k.importe) * 31 + std::size_t(k.sentido) * 7 + std::hash<std::string>()(k.moneda);
    }
};

// Disjoint sets over one numbering of movements and documents, used to find the groups that share
// no candidate.
struct UnionFind {
    std::vector<std::uint32_t> padre;
    explicit UnionFind(std::size_t n) : padre(n) { std::iota(padre.begin(), padre.end(), 0u); }
    // Shortens the chain while climbing it, so later lookups of the same elements take fewer
    // steps.
    std::uint32_t raiz(std::uint32_t x) {
        while (padre[x] != x) x = padre[x] = padre[padre[x]];
        return x;
    }
    void unir(std::uint32_t a, std::uint32_t b) {
        a = raiz(a), b = raiz(b);
        // The smaller root always wins, so the root of a set is its lowest index. conciliar
        // numbers movements before documents and so gets the group's first movement as its root.
        if (a != b) padre[std::max(a, b)] = std::min(a, b);
    }
};

// Minimum-cost assignment of n rows to m >= n columns (cost 0 = no pair).
// Gives the column of each row.
std::vector<int> hungaro(const std::vector<std::vector<std::int64_t>>& a, int n, int m) {
    // A quarter of the maximum leaves room for the additions and subtractions made on values that
    // start from INF.
    const std::int64_t INF = std::numeric_limits<std::int64_t>::max() / 4;
    // Indexes are 1-based here. u and v are the potentials of rows and columns, p[j] is the row
    // held by column j (0 when free), and way[j] is the column visited before j on the current
    // path. Column 0 is a dummy that holds the row being placed.
    std::vector<std::int64_t> u(n + 1), v(m + 1);
    std::vector<int> p(m + 1), way(m + 1);
    // Rows enter one at a time, and each search extends the best assignment of the earlier rows.
    // With more rows than columns no free column would be left and the search could not end, hence
    // the need for m >= n.
    for (int i = 1; i <= n; ++i) {
        p[0] = i;
        int j0 = 0;
        std::vector<std::int64_t> minv(m + 1, INF);
        std::vector<char> used(m + 1, false);
        do {
            used[j0] = true;
            // Continues from the row that holds the column just reached, since that row would have
            // to move elsewhere to free it.
            int i0 = p[j0], j1 = 0;
            std::int64_t delta = INF;
            for (int j = 1; j <= m; ++j) {
                if (used[j]) continue;
                // The cost after the potentials are taken off; minv keeps the lowest one seen for
                // each unvisited column.
                std::int64_t cur = a[i0 - 1][j - 1] - u[i0] - v[j];
                if (cur < minv[j]) minv[j] = cur, way[j] = j0;
                if (minv[j] < delta) delta = minv[j], j1 = j;
            }
            // Shifting the potentials by delta brings at least one more column to reduced cost
            // zero while the pairs already made stay at zero.
            for (int j = 0; j <= m; ++j) {
                if (used[j]) u[p[j]] += delta, v[j] -= delta;
                else minv[j] -= delta;
            }
            j0 = j1;
        } while (p[j0] != 0);
        // A free column was reached. Going back along way, each column takes the row of the one
        // before it, until the dummy column hands over the new row.
        do {
            int j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0);
    }
    // Back to 0-based numbers. Every row has a column at this point, even where the cost is 0, so
    // the caller must drop the cells that stand for no pair.
    std::vector<int> col(n, -1);
    for (int j = 1; j <= m; ++j)
        if (p[j]) col[p[j] - 1] = j - 1;
    return col;
}

// The best pairs of one connected group, by total rank, then number of pairs,
// then closeness of dates, then earlier documents.
std::vector<Arista> resolver_grupo(const std::vector<Arista>& aristas, int span) {
    // A lone candidate has no rival, so no weighing is needed.
    if (aristas.size() == 1) return aristas;
    // The distinct movements and documents of the group in ascending order; the place of each in
    // these lists is its row or column number later.
    std::vector<std::uint32_t> movs, parts;
    for (const Arista& e : aristas) movs.push_back(e.mov), parts.push_back(e.part);
    std::sort(movs.begin(), movs.end());
    movs.erase(std::unique(movs.begin(), movs.end()), movs.end());
    std::sort(parts.begin(), parts.end());
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());

    // The most pairs the group can give, which bounds every sum in the weights below.
    const std::int64_t k = std::int64_t(std::min(movs.size(), parts.size()));
    const std::int64_t N = std::int64_t(std::max(movs.size(), parts.size()));
    // Lexicographic weights: each unit exceeds the largest possible sum of all lower terms.
    // The last term pairs movements and documents in their own orders (the
    // first movement with the first document), so ties go to earlier files.
    const std::int64_t U1 = k * (N + 1) + 1;
    // With k = 2, N = 3 and span = 10, U1 = 9, U2 = 9 * 21 = 189 and U3 = 189 * 3 = 567. The order
    // terms add up to at most 6, below U1; with closeness the sum is at most 20 * 9 + 6 = 186,
    // below U2; with two pairs it is at most 564, below U3.
    const std::int64_t U2 = U1 * (k * span + 1);
    const std::int64_t U3 = U2 * (k + 1);
    const bool cabe = std::max(movs.size(), parts.size()) <= kMaxExacto &&
                      U3 < std::numeric_limits<std::int64_t>::max() / 32 / (k + 2);

    std::vector<Arista> out;
    if (!cabe) {
        // Greedy way: candidates are taken from best to worst, and one is kept only if both its
        // movement and its document are still free. The four sort keys leave no ties between
        // different pairs, so the result does not depend on the input order.
        std::vector<Arista> orden = aristas;
        std::sort(orden.begin(), orden.end(), [](const Arista& a, const Arista& b) {
            if (a.rango != b.rango) return a.rango > b.rango;
            if (a.cercania != b.cercania) return a.cercania > b.cercania;
            if (a.part != b.part) return a.part < b.part;
            return a.mov < b.mov;
        });
        std::set<std::uint32_t> mu, pu;
        for (const Arista& e : orden)
            if (!mu.count(e.mov) && !pu.count(e.part)) {
                mu.insert(e.mov), pu.insert(e.part);
                out.push_back(e);
            }
        return out;
    }

    // Position of a value in a sorted list that is known to hold it.
    auto pos = [](const std::vector<std::uint32_t>& v, std::uint32_t x) {
        return int(std::lower_bound(v.begin(), v.end(), x) - v.begin());
    };
    // The smaller side becomes the rows, as hungaro requires.
    const bool filas_mov = movs.size() <= parts.size();
    const int n = int(filas_mov ? movs.size() : parts.size());
    const int m = int(filas_mov ? parts.size() : movs.size());
    std::vector<std::vector<std::int64_t>> costo(n, std::vector<std::int64_t>(m, 0));
    // Index of the candidate behind each cell, or -1 where movement and document are not
    // candidates for each other.
    std::vector<std::vector<int>> cual(n, std::vector<int>(m, -1));
    for (std::size_t i = 0; i < aristas.size(); ++i) {
        const Arista& e = aristas[i];
        int pm = pos(movs, e.mov), pp = pos(parts, e.part);
        // The position term is at least 1 and the other terms are not negative, so every candidate
        // weighs more than the 0 of an empty cell.
        std::int64_t peso = e.rango * U3 + U2 + std::int64_t(e.cercania) * U1 + (N - std::abs(pp - pm));
        int r = filas_mov ? pm : pp, c = filas_mov ? pp : pm;
        // Negated because hungaro minimizes: the heaviest pairs become the cheapest.
        costo[r][c] = -peso;
        cual[r][c] = int(i);
    }
    std::vector<int> col = hungaro(costo, n, m);
    // A row given an empty cell stays without a pair.
    for (int r = 0; r < n; ++r)
        if (col[r] >= 0 && cual[r][col[r]] >= 0) out.push_back(aristas[cual[r][col[r]]]);
    return out;
}

// `diff` is the movement's day minus the document's: 3 reads "movimiento 3 día(s) después del
// CFDI" and -3 reads "antes".
std::string dias_texto(int diff) {
    if (diff == 0) return "misma fecha";
    int n = diff < 0 ? -diff : diff;
    return "movimiento " + std::to_string(n) + " día(s) " + (diff > 0 ? "después" : "antes") + " del CFDI";
}

// Each piece begins with its own separator, so the result is appended directly to a reason and may
// be empty.
std::string senales_texto(const Senales& s) {
    std::string out;
    if (s.rfc) out += "; RFC en la descripción";
    if (s.palabras) out += "; nombre en la descripción";
    return out;
}

constexpr const char* kFueraDeRango =
    "importe fuera de rango: sumado a los de los demás CFDI del cliente excede lo que se puede conciliar";

// `base` plus the magnitude of every amount of `c`, or nothing when it overflows.
std::optional<Decimal> sumar_magnitudes(Decimal base, const Cfdi& c) {
    // `base` is a copy, so an overflow halfway through a CFDI leaves the caller's running sum as
    // it was.
    try {
        base += c.total.abs();
        for (const Pago& p : c.pagos) {
            base += p.monto.abs();
            for (const DocumentoPagado& d : p.documentos)
                if (d.imp_pagado) base += d.imp_pagado->abs();
        }
        return base;
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

}  // namespace

// The pointers lead into ppd and hold only while this object lives and that list is unchanged. An
// invoice paid exactly or beyond its total is left out.
std::vector<const EstadoPpd*> Conciliacion::ppd_pendientes() const {
    std::vector<const EstadoPpd*> out;
    for (const EstadoPpd& e : ppd)
        if (e.pagado < cfdis[e.cfdi].total) out.push_back(&e);
    return out;
}

// "abc-010101-xx1" becomes "ABC010101XX1". RFCs are compared as text, so a typed or printed one
// has to lose its separators first.
std::string normalizar_rfc(std::string_view rfc) {
    std::string out;
    for (char c : unicode::upper(rfc))
        if (c != ' ' && c != '-' && c != '.' && c != '\t') out += c;
    return out;
}

std::string rfc_del_cliente(const std::vector<Statement>& estados, const std::optional<std::string>& rfc) {
    // An RFC made only of separators normalizes to nothing and is treated as not given, so the
    // statements are then asked.
    if (rfc && !normalizar_rfc(*rfc).empty()) return normalizar_rfc(*rfc);
    std::vector<std::string> vistos;
    for (const Statement& s : estados) {
        if (!s.rfc) continue;
        std::string r = normalizar_rfc(*s.rfc);
        // Statements that spell the same RFC differently count once, since the comparison is made
        // after normalizing.
        if (!r.empty() && std::find(vistos.begin(), vistos.end(), r) == vistos.end()) vistos.push_back(r);
    }
    if (vistos.empty())
        throw ValueError("No se pudo determinar el RFC del cliente: los estados de cuenta no lo traen; indícalo.");
    if (vistos.size() > 1)
        throw ValueError("Los estados de cuenta son de varios RFC (" + join(vistos, ", ") +
                         "); indica el RFC del cliente.");
    return vistos.front();
}

// Flattens statements and accounts into one list, in their order. That order becomes the movement
// index used everywhere in the result.
std::vector<Movimiento> movimientos_de(const std::vector<Statement>& estados) {
    std::vector<Movimiento> out;
    for (const Statement& s : estados) {
        std::string archivo;
        if (s.archivo_origen) archivo = path_text(to_path(*s.archivo_origen).filename());
        for (const Account& a : s.cuentas) {
            // Without an account number the product name identifies the account.
            std::string cuenta = a.numero_cuenta && !a.numero_cuenta->empty() ? *a.numero_cuenta : a.nombre_producto;
            for (const Transaction& t : a.movimientos) {
                Movimiento m;
                // The column decides the direction and the amount is stored without its sign. A
                // row with both columns filled counts as a deposit; one with neither, or with
                // zeros, is skipped.
                if (t.abono && !t.abono->is_zero()) {
                    m.importe = t.abono->abs();
                    m.sentido = Sentido::Deposito;
                } else if (t.cargo && !t.cargo->is_zero()) {
                    m.importe = t.cargo->abs();
                    m.sentido = Sentido::Cargo;
                } else {
                    continue;
                }
                m.fecha = t.fecha;
                m.descripcion = t.descripcion;
                // An account without a currency is taken as MXN. Upper case matters because Clave
                // compares currencies letter by letter.
                m.moneda = unicode::upper(a.moneda.empty() ? "MXN" : a.moneda);
                m.banco = s.banco;
                m.cuenta = cuenta;
                m.archivo = archivo;
                out.push_back(std::move(m));
            }
        }
    }
    return out;
}

Conciliacion conciliar(std::vector<Movimiento> movimientos, LecturaCfdi lectura, const std::string& rfc_cliente,
                       const OpcionesConciliacion& opciones) {
    Conciliacion r;
    r.rfc = normalizar_rfc(rfc_cliente);
    r.opciones = opciones;
    r.movimientos = std::move(movimientos);
    r.cfdis = std::move(lectura.cfdis);
    r.rechazados = std::move(lectura.rechazados);
    // Negative day limits count as 0, which leaves only the same date on that side.
    const int antes = std::max(0, opciones.dias_antes), despues = std::max(0, opciones.dias_despues);
    const int span = antes + despues;

    // 0. Every sum formed from here on (the payments of a PPD invoice, sets of
    // invoices, the workbook's totals) adds some of the amounts of the
    // client's CFDI, so none can overflow while the sum of all their
    // magnitudes fits. A CFDI that would take that sum past the range is
    // refused like a file that cannot be read.
    {
        Decimal magnitudes(0, 2);
        std::vector<Cfdi> tomados;
        tomados.reserve(r.cfdis.size());
        for (Cfdi& c : r.cfdis) {
            // Invoices of other parties enter no sum, so they neither use up the range nor get
            // refused here.
            if (c.emisor_rfc == r.rfc || c.receptor_rfc == r.rfc) {
                std::optional<Decimal> con = sumar_magnitudes(magnitudes, c);
                if (!con) {
                    r.rechazados.push_back({c.archivo, kFueraDeRango});
                    continue;
                }
                // The sum advances only for accepted CFDI, so after one huge document is refused
                // later ones can still fit.
                magnitudes = *con;
            }
            tomados.push_back(std::move(c));
        }
        // Must happen before step 1: partidas, ppd, ajenos and traslados all store positions in
        // this list.
        r.cfdis = std::move(tomados);
    }

    // 1. What expects a movement.
    std::unordered_map<std::string, std::size_t> ppd_por_uuid;
    for (std::size_t i = 0; i < r.cfdis.size(); ++i) {
        const Cfdi& c = r.cfdis[i];
        // When the client is both issuer and receiver, the CFDI is treated as issued, because
        // emitido is tested first below.
        const bool emitido = c.emisor_rfc == r.rfc, recibido = c.receptor_rfc == r.rfc;
        if (!emitido && !recibido) {
            r.ajenos.push_back(i);
            continue;
        }
        Partida base;
        base.cfdi = i;
        base.emitido = emitido;
        base.contraparte_rfc = emitido ? c.receptor_rfc : c.emisor_rfc;
        base.contraparte_nombre = emitido ? c.receptor_nombre : c.emisor_nombre;
        // Only amounts that fit in cents and are above zero become partidas. Later steps
        // dereference cents(x.importe) without a check and depend on this.
        auto agregar = [&](Partida p) {
            if (auto c = cents(p.importe); c && *c > 0) r.partidas.push_back(std::move(p));
        };
        auto por_total = [&](Sentido s) {
            Partida p = base;
            p.sentido = s;
            p.importe = c.total;
            p.moneda = c.moneda;
            p.fecha = c.fecha;
            agregar(std::move(p));
        };
        // An invoice issued by the client brings a deposit, and one received brings a charge.
        const Sentido directo = emitido ? Sentido::Deposito : Sentido::Cargo;
        const Sentido inverso = emitido ? Sentido::Cargo : Sentido::Deposito;
        switch (c.tipo) {
            case 'I':
                // A PPD invoice gets no partida of its own: the money is expected through the type
                // P payments that name its UUID. Any other invoice, also one without a payment
                // method, is expected at its full total.
                if (c.metodo_pago == "PPD") {
                    ppd_por_uuid.emplace(c.uuid, r.ppd.size());
                    r.ppd.push_back({i, Decimal(0, 2), 0});
                } else {
                    por_total(directo);
                }
                break;
            case 'E':  // a refund: money goes the other way round from an invoice
            case 'N':  // payroll: the employer pays, the employee receives
                por_total(inverso);
                break;
            case 'P':
                // Each payment is a partida with its own amount, currency and date. Having `pago`
                // set is what later tells payments from invoices.
                for (std::size_t k = 0; k < c.pagos.size(); ++k) {
                    Partida p = base;
                    p.pago = k;
                    p.sentido = directo;
                    p.importe = c.pagos[k].monto;
                    p.moneda = c.pagos[k].moneda;
                    p.fecha = c.pagos[k].fecha;
                    agregar(std::move(p));
                }
                break;
            default:
                r.traslados.push_back(i);
        }
    }
    // A separate pass, because a payment may come earlier in the list than the invoice it settles.
    // A document whose UUID is not among the client's PPD invoices is ignored.
    for (const Partida& p : r.partidas)
        if (p.pago)
            for (const DocumentoPagado& d : r.cfdis[p.cfdi].pagos[*p.pago].documentos)
                if (auto it = ppd_por_uuid.find(d.uuid); it != ppd_por_uuid.end()) ++r.ppd[it->second].complementos;

    // 2. Candidate pairs through the index.
    std::unordered_map<Clave, std::vector<std::uint32_t>, ClaveHash> indice;
    for (std::size_t p = 0; p < r.partidas.size(); ++p) {
        const Partida& x = r.partidas[p];
        indice[{*cents(x.importe), x.sentido, x.moneda}].push_back(std::uint32_t(p));
    }
    // Parallel to partidas, with the same index; dia_partida below is too.
    std::vector<Contraparte> contrapartes;
    contrapartes.reserve(r.partidas.size());
    for (const Partida& p : r.partidas) contrapartes.push_back(contraparte_de(p));
    std::vector<std::optional<Texto>> textos(r.movimientos.size());
    // Descriptions are normalized on first use and kept, so movements without candidates may never
    // need it. The reference stays valid because textos never changes size.
    auto texto = [&](std::size_t m) -> const Texto& {
        if (!textos[m]) textos[m] = texto_de(r.movimientos[m].descripcion);
        return *textos[m];
    };

    std::vector<int> dia_partida;
    dia_partida.reserve(r.partidas.size());
    for (const Partida& p : r.partidas) dia_partida.push_back(dia(p.fecha));

    std::vector<Arista> aristas;
    for (std::size_t m = 0; m < r.movimientos.size(); ++m) {
        const Movimiento& mv = r.movimientos[m];
        const std::optional<Cents> importe = cents(mv.importe);
        if (!importe) continue;  // beyond every document's amount
        auto it = indice.find({*importe, mv.sentido, mv.moneda});
        if (it == indice.end()) continue;
        const int dm = dia(mv.fecha);
        for (std::uint32_t p : it->second) {
            // Positive when the money moved after the document's date. With 5 days before and 30
            // after, a movement 10 days later is accepted with closeness 35 - 10 = 25, and one 6
            // days earlier is dropped.
            int diff = dm - dia_partida[p];
            if (diff < -antes || diff > despues) continue;
            aristas.push_back({std::uint32_t(m), p, senales(texto(m), contrapartes[p]).rango(),
                               span - (diff < 0 ? -diff : diff)});
        }
    }

    const std::size_t M = r.movimientos.size();
    // Only the sign is read: -1 is still open, 0 is taken.
    std::vector<int> mov_par(M, -1);
    std::vector<char> part_usada(r.partidas.size(), 0);
    std::vector<Conciliado> pares;
    // The search below forms pairs and triples only, so larger limits are cut to 3. A limit under
    // 2 turns the sets off.
    const int max_docs = std::min(3, opciones.max_documentos);

    // Open invoices and credit notes by (issued, currency), in date order, for the sets.
    struct Cand {
        std::uint32_t part;
        int dia;
        Cents valor;          // negative for credit notes
        std::uint32_t quien;  // the counterparty's RFC as a number
    };
    std::unordered_map<std::string, std::uint32_t> rfc_id;
    std::map<std::pair<bool, std::string>, std::vector<Cand>> familias;
    for (std::size_t p = 0; p < r.partidas.size(); ++p) {
        const Partida& x = r.partidas[p];
        char tipo = r.cfdis[x.cfdi].tipo;
        // Payments and payroll never join a set, and PPD invoices are absent because they have no
        // partida.
        if (x.pago || (tipo != 'I' && tipo != 'E')) continue;
        Cents v = *cents(x.importe);
        // The size is read before the insertion, so a new RFC gets the next number from 0 and a
        // known one keeps its own.
        auto id = rfc_id.emplace(x.contraparte_rfc, std::uint32_t(rfc_id.size())).first->second;
        // Grouped by who issued, not by direction, so that a credit note sits with the invoices it
        // reduces: 1000 with a note of 200 gives 1000 - 200 = 800, the deposit to look for.
        familias[{x.emitido, x.moneda}].push_back({std::uint32_t(p), dia_partida[p], tipo == 'E' ? -v : v, id});
    }
    // The same documents by family and counterparty, for the counterparties a description names.
    std::map<std::pair<bool, std::string>, std::uint64_t> familia_id;
    std::unordered_map<std::uint64_t, std::vector<Cand>> por_familia_y_quien;
    for (auto& [k, v] : familias) {
        // recoger needs day order for its binary search. Documents of the same day stay in file
        // order.
        std::stable_sort(v.begin(), v.end(), [](const Cand& a, const Cand& b) { return a.dia < b.dia; });
        std::uint64_t f = familia_id.emplace(k, familia_id.size()).first->second;
        // The family number fills the high 32 bits and the counterparty the low 32, so keys cannot
        // clash. Copying after the sort leaves these lists in day order as well.
        for (const Cand& c : v) por_familia_y_quien[(f << 32) | c.quien].push_back(c);
    }

    struct Conjunto {
        std::vector<std::uint32_t> partes;  // sorted
        int rango = 0;
        long distancia = 0;
    };
    // The best set of open documents for movement m: highest rank, fewest
    // documents, closest dates, earliest files. `solo` limits the counterparties.
    auto buscar_conjunto = [&](std::uint32_t m, const std::vector<std::uint32_t>* solo) -> std::optional<Conjunto> {
        const Movimiento& mv = r.movimientos[m];
        // Deposits look among the documents the client issued, charges among those it received.
        const std::pair<bool, std::string> clave{mv.sentido == Sentido::Deposito, mv.moneda};
        auto fam = familias.find(clave);
        if (fam == familias.end()) return std::nullopt;
        const int dm = dia(mv.fecha);
        const std::optional<Cents> importe = cents(mv.importe);
        if (!importe) return std::nullopt;
        const Cents objetivo = *importe;
        // Sets are formed within one counterparty only. The pointers lead into the lists built
        // above, which do not change from here on.
        std::unordered_map<std::uint32_t, std::vector<const Cand*>> por_quien;
        // Documents of `cands` (in date order) dated from dm - despues to dm + antes.
        auto recoger = [&](const std::vector<Cand>& cands) {
            auto lo = std::lower_bound(cands.begin(), cands.end(), dm - despues,
                                       [](const Cand& c, int d) { return c.dia < d; });
            for (auto it = lo; it != cands.end() && it->dia <= dm + antes; ++it) {
                // Documents taken by an earlier set or pair are left out, so the outcome depends
                // on the order in which movements are served.
                if (part_usada[it->part]) continue;
                auto& g = por_quien[it->quien];
                // The work per counterparty grows with the square of this size. The cap keeps the
                // earliest dated documents of the window.
                if (g.size() < kMaxGrupoSuma) g.push_back(&*it);
            }
        };
        if (!solo) {
            recoger(fam->second);
        } else {
            // `at` cannot fail: clave was found in familias, and every family was given a number.
            const std::uint64_t f = familia_id.at(clave);
            for (std::uint32_t quien : *solo)
                if (auto it = por_familia_y_quien.find((f << 32) | quien); it != por_familia_y_quien.end())
                    recoger(it->second);
        }
        std::optional<Conjunto> mejor;
        auto considerar = [&](std::initializer_list<const Cand*> set) {
            // A set made of credit notes alone is refused; at least one invoice is needed.
            bool factura = false;
            for (const Cand* c : set) factura |= c->valor > 0;
            if (!factura) return;
            Conjunto x;
            for (const Cand* c : set) {
                x.partes.push_back(c->part);
                // The set ranks as its best member does, so one document with a matching
                // counterparty is enough.
                x.rango = std::max(x.rango, senales(texto(m), contrapartes[c->part]).rango());
                x.distancia += std::labs(long(dm - c->dia));
            }
            std::sort(x.partes.begin(), x.partes.end());
            // The last test compares the sorted indexes, so two different sets are never equal and
            // the winner does not depend on the order in which the hash map lists counterparties.
            auto mejor_que = [](const Conjunto& a, const Conjunto& b) {
                if (a.rango != b.rango) return a.rango > b.rango;
                if (a.partes.size() != b.partes.size()) return a.partes.size() < b.partes.size();
                if (a.distancia != b.distancia) return a.distancia < b.distancia;
                return a.partes < b.partes;
            };
            if (!mejor || mejor_que(x, *mejor)) mejor = std::move(x);
        };
        for (auto& [quien, g] : por_quien) {
            if (g.size() < 2) continue;
            // Finds the third document by its value, which avoids a third nested loop. Several
            // documents may share one value.
            std::unordered_multimap<Cents, std::size_t> por_valor;
            for (std::size_t i = 0; i < g.size(); ++i) por_valor.emplace(g[i]->valor, i);
            for (std::size_t i = 0; i < g.size(); ++i)
                for (std::size_t j = i + 1; j < g.size(); ++j) {
                    Cents suma, resto;
                    if (__builtin_add_overflow(g[i]->valor, g[j]->valor, &suma)) continue;
                    if (suma == objetivo) considerar({g[i], g[j]});
                    if (max_docs < 3 || __builtin_sub_overflow(objetivo, suma, &resto)) continue;
                    // Looks for the amount still lacking: for a movement of 800 with invoices of
                    // 500 and 400, resto is -100, so a credit note of 100 completes the set.
                    // Accepting only positions after j forms each triple once and never uses a
                    // document twice.
                    auto [a, b] = por_valor.equal_range(resto);
                    for (auto it = a; it != b; ++it)
                        if (it->second > j) considerar({g[i], g[j], g[it->second]});
                }
        }
        return mejor;
    };
    // Records the set and marks its movement and documents as taken. A set must be recorded before
    // the next search runs, or the same document could be used again.
    auto tomar_conjunto = [&](std::uint32_t m, const Conjunto& x) {
        const Partida& primera = r.partidas[x.partes.front()];
        Conciliado c{m, {x.partes.begin(), x.partes.end()}, x.rango, ""};
        bool nota = false;
        Senales s;
        for (auto p : x.partes) {
            nota |= r.cfdis[r.partidas[p].cfdi].tipo == 'E';
            Senales t = senales(texto(m), contrapartes[p]);
            // The reason joins the signals of all members, while the stored rank stays that of the
            // best single member.
            s.rfc |= t.rfc;
            s.palabras = std::max(s.palabras, t.palabras);
            part_usada[p] = 1;
        }
        c.motivo = "suma exacta de " + std::to_string(x.partes.size()) + " CFDI de " + primera.contraparte_rfc +
                   (nota ? " (con nota de crédito)" : "") + senales_texto(s);
        mov_par[m] = 0;
        pares.push_back(std::move(c));
    };
    // Older movements choose first; those of the same date keep their input order.
    std::vector<std::uint32_t> por_fecha(M);
    std::iota(por_fecha.begin(), por_fecha.end(), 0u);
    std::stable_sort(por_fecha.begin(), por_fecha.end(), [&](std::uint32_t a, std::uint32_t b) {
        return r.movimientos[a].fecha < r.movimientos[b].fecha;
    });

    // 3. A set of a counterparty the description names (its RFC, or words of
    // its name) goes first when it outranks every single document the
    // movement could take.
    if (max_docs >= 2) {
        // 0 for a movement without candidates.
        std::vector<int> mejor_simple(M, 0);
        for (const Arista& e : aristas) mejor_simple[e.mov] = std::max(mejor_simple[e.mov], e.rango);
        // From a word, or a whole RFC, to the counterparties it may mean. This avoids testing
        // every counterparty against every description.
        std::unordered_map<std::string, std::vector<std::uint32_t>> quien_por_palabra;
        for (const auto& [fam, cands] : familias)
            for (const Cand& c : cands) {
                const Contraparte& k = contrapartes[c.part];
                if (!k.rfc.empty()) quien_por_palabra[k.rfc].push_back(c.quien);
                for (const auto& w : k.palabras) quien_por_palabra[w].push_back(c.quien);
            }
        for (auto& [w, v] : quien_por_palabra) {
            std::sort(v.begin(), v.end());
            v.erase(std::unique(v.begin(), v.end()), v.end());
        }
        for (std::uint32_t m : por_fecha) {
            std::vector<std::uint32_t> nombrados;
            // A word shared by more than 20 counterparties is ignored, as it hardly narrows the
            // search.
            for (const auto& w : texto(m).palabras)
                if (auto it = quien_por_palabra.find(w); it != quien_por_palabra.end() && it->second.size() <= 20)
                    nombrados.insert(nombrados.end(), it->second.begin(), it->second.end());
            if (nombrados.empty()) continue;
            std::sort(nombrados.begin(), nombrados.end());
            nombrados.erase(std::unique(nombrados.begin(), nombrados.end()), nombrados.end());
            auto x = buscar_conjunto(m, &nombrados);
            // The set needs rank 2 or more, so that the text really supports it, and must beat the
            // best single document. Against a single of rank 3, a set of rank 3 waits and one of
            // rank 4 is taken.
            if (x && x->rango > std::max(1, mejor_simple[m])) tomar_conjunto(m, *x);
        }
        // Has to run before the groups are built, or a movement or document already in a set could
        // be paired a second time.
        std::erase_if(aristas, [&](const Arista& e) { return mov_par[e.mov] >= 0 || part_usada[e.part]; });
    }

    // 4. Single pairs: connected groups, each solved on its own.
    UnionFind uf(M + r.partidas.size());
    // Documents are numbered after the M movements, so both kinds fit in one structure without
    // clashing.
    for (const Arista& e : aristas) uf.unir(e.mov, std::uint32_t(M + e.part));
    std::map<std::uint32_t, std::vector<Arista>> grupos;  // by root: the group's first movement
    for (const Arista& e : aristas) grupos[uf.raiz(e.mov)].push_back(e);
    // Groups share no movement and no document, so the pairs chosen in one cannot conflict with
    // those of another.
    for (auto& [raiz, grupo] : grupos) {
        for (const Arista& e : resolver_grupo(grupo, span)) {
            const Movimiento& mv = r.movimientos[e.mov];
            const Partida& p = r.partidas[e.part];
            Senales s = senales(texto(e.mov), contrapartes[e.part]);
            Conciliado c{e.mov, {e.part}, e.rango, ""};
            // A payment's reason lists the invoices it settles, with the instalment number where
            // the complement gives one.
            if (p.pago) {
                c.motivo = "complemento de pago";
                std::vector<std::string> docs;
                for (const DocumentoPagado& d : r.cfdis[p.cfdi].pagos[*p.pago].documentos)
                    docs.push_back(d.uuid + (d.num_parcialidad ? " parcialidad " + std::to_string(*d.num_parcialidad) : ""));
                if (!docs.empty()) c.motivo += " de " + join(docs, ", ");
            } else {
                c.motivo = "importe exacto";
            }
            c.motivo += "; " + dias_texto(dia(mv.fecha) - dia(p.fecha)) + senales_texto(s);
            mov_par[e.mov] = 0;
            part_usada[e.part] = 1;
            pares.push_back(std::move(c));
        }
    }

    // 5. Sets of any counterparty for the movements still open, in date order.
    if (max_docs >= 2)
        for (std::uint32_t m : por_fecha)
            if (mov_par[m] < 0)
                if (auto x = buscar_conjunto(m, nullptr)) tomar_conjunto(m, *x);

    // 6. Results in movement order; what is left over in its own order.
    std::sort(pares.begin(), pares.end(),
              [](const Conciliado& a, const Conciliado& b) { return a.movimiento < b.movimiento; });
    r.conciliados = std::move(pares);
    for (std::size_t m = 0; m < M; ++m)
        if (mov_par[m] < 0) r.movimientos_sin_cfdi.push_back(m);
    for (std::size_t p = 0; p < r.partidas.size(); ++p)
        if (!part_usada[p]) r.partidas_sin_movimiento.push_back(p);
    // Only payments matched to a movement count as paid. A payment without one leaves its invoices
    // pending, though it was counted in complementos, and a document without an amount adds
    // nothing.
    for (const Conciliado& c : r.conciliados)
        for (std::size_t p : c.partidas) {
            const Partida& x = r.partidas[p];
            if (!x.pago) continue;
            for (const DocumentoPagado& d : r.cfdis[x.cfdi].pagos[*x.pago].documentos)
                if (auto it = ppd_por_uuid.find(d.uuid); it != ppd_por_uuid.end() && d.imp_pagado)
                    r.ppd[it->second].pagado += *d.imp_pagado;
        }
    return r;
}

Conciliacion conciliar_con_cfdi(const std::vector<Statement>& estados, const std::filesystem::path& carpeta_cfdi,
                                const OpcionesConciliacion& opciones, const AvisosConciliacion& avisos) {
    auto avance = [&](const std::string& s) {
        // Both callbacks are optional, so each is tested before it is called.
        if (avisos.avance) avisos.avance(s);
    };
    // Comes first so that an RFC that is missing or ambiguous throws before the folder is read.
    std::string rfc = rfc_del_cliente(estados, opciones.rfc);
    avance("Leyendo CFDI de " + path_text(carpeta_cfdi) + "...");
    LecturaCfdi lectura = read_cfdi_folder(carpeta_cfdi);
    if (avisos.rechazado)
        for (const ArchivoRechazado& a : lectura.rechazados) avisos.rechazado(a);
    // conciliar adds its own refusals at the end of the same list. This count marks where they
    // begin, so the ones already announced are not repeated.
    const std::size_t leidos = lectura.rechazados.size();
    std::vector<Movimiento> movs = movimientos_de(estados);
    // The sizes are read here because both lists are moved away in the next call.
    avance("Conciliando " + std::to_string(movs.size()) + " movimiento(s) con " +
           std::to_string(lectura.cfdis.size()) + " CFDI del RFC " + rfc + "...");
    Conciliacion r = conciliar(std::move(movs), std::move(lectura), rfc, opciones);
    if (avisos.rechazado)
        for (std::size_t i = leidos; i < r.rechazados.size(); ++i) avisos.rechazado(r.rechazados[i]);
    avance("Conciliados: " + std::to_string(r.conciliados.size()) + ", movimientos sin CFDI: " +
           std::to_string(r.movimientos_sin_cfdi.size()) + ", CFDI sin movimiento: " +
           std::to_string(r.partidas_sin_movimiento.size()));
    return r;
}

}  // namespace quelmora::cfdi
