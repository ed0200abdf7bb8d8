// Reconciliation of bank movements with the CFDI of one client.
//
// What is matched with what, from the client's side:
//   deposit  <- invoice (I) the client issued; credit note (E) the client received
//               (a supplier's refund); payroll (N) the client received (its salary);
//               a payment of a complement (P) the client issued (a customer paid a PPD invoice)
//   charge   <- invoice (I) the client received; credit note (E) the client issued
//               (a refund to a customer); payroll (N) the client issued (a salary paid);
//               a payment of a complement (P) the client received (the client paid a PPD invoice)
// A PPD invoice is never matched by its total: each payment of its complements
// is matched on its own, and the invoice counts as paid by the payments matched.
// Transfer CFDI (T) move no money and are only counted.
//
// A pair needs the same amount to the cent and the same currency, and the
// movement date within [document date - dias_antes, document date + dias_despues].
// Its rank is 1, plus 2 when the counterparty's RFC is in the movement's
// description, plus 1 for each of (at most two) words of the counterparty's
// name found there. The one-to-one assignment maximises the total rank, then
// the number of pairs, then the closeness of dates, then the earlier files.
// A movement may also take a set of two or three invoices of one counterparty
// whose amounts add up exactly; credit notes of that counterparty count
// negative in such a set (a deposit of an invoice less its credit note). Sets
// of a counterparty named in the description (RFC or name words) are chosen
// first, movement by movement in date order, when they outrank every single
// document the movement could take; after the single pairs, each movement
// still open may take a set of any counterparty.
#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cfdi/cfdi.h"
#include "core/dates.h"
#include "core/decimal.h"
#include "model/statement.h"

namespace quelmora::cfdi {

struct OpcionesConciliacion {
    std::optional<std::string> rfc;   // the client's RFC; absent or empty: from the statements
    int dias_antes = 5;               // a movement may be this many days before the document date
    int dias_despues = 30;            // and this many after it
    int max_documentos = 3;           // largest set of invoices one movement may pay (1 disables sets)
};

enum class Sentido { Deposito, Cargo };

// One bank movement, flattened out of the statements.
struct Movimiento {
    Date fecha;
    std::string descripcion;
    Decimal importe;                  // positive magnitude
    Sentido sentido = Sentido::Deposito;
    std::string moneda = "MXN";
    std::string banco;
    std::string cuenta;               // account number, or the product name without one
    std::string archivo;              // file name of the statement
};

// One thing that expects one bank movement: an invoice, credit note or payroll
// by its total, or one payment of a payment complement.
struct Partida {
    std::size_t cfdi = 0;             // index into Conciliacion::cfdis
    std::optional<std::size_t> pago;  // index of the payment inside a complement
    Sentido sentido = Sentido::Deposito;
    Decimal importe;
    std::string moneda;
    Date fecha;
    std::string contraparte_rfc, contraparte_nombre;
    bool emitido = false;             // issued by the client (else received)
};

struct Conciliado {
    std::size_t movimiento = 0;          // index into Conciliacion::movimientos
    std::vector<std::size_t> partidas;   // one, or a set of one counterparty
    int rango = 0;
    std::string motivo;
};

// A PPD invoice of the client and what the matched payments cover of it.
struct EstadoPpd {
    std::size_t cfdi = 0;
    Decimal pagado;                       // sum of ImpPagado of the matched payments
    std::size_t complementos = 0;         // payments read that refer to it
};

struct Conciliacion {
    std::string rfc;
    OpcionesConciliacion opciones;
    std::vector<Movimiento> movimientos;
    std::vector<Cfdi> cfdis;
    std::vector<ArchivoRechazado> rechazados;
    std::vector<Partida> partidas;
    std::vector<Conciliado> conciliados;              // in movement order
    std::vector<std::size_t> movimientos_sin_cfdi;    // in movement order
    std::vector<std::size_t> partidas_sin_movimiento; // in file order
    std::vector<EstadoPpd> ppd;                       // PPD invoices of the client, file order
    std::vector<std::size_t> traslados;               // type T of the client
    std::vector<std::size_t> ajenos;                  // neither issued nor received by the client

    // PPD invoices whose matched payments do not cover the total.
    std::vector<const EstadoPpd*> ppd_pendientes() const;
};

// Upper case without blanks, hyphens or dots: "cdb-010203 ab1" -> "CDB010203AB1".
std::string normalizar_rfc(std::string_view rfc);

// The client's RFC: the given one when present and not empty; otherwise the
// one every statement that prints an RFC agrees on. Throws ValueError when
// there is none or they disagree.
std::string rfc_del_cliente(const std::vector<Statement>& estados, const std::optional<std::string>& rfc);

// Every movement of every account with a charge or credit other than zero,
// in statement, account and movement order.
std::vector<Movimiento> movimientos_de(const std::vector<Statement>& estados);

// The reconciliation of the movements with the CFDI read (see the top of this file).
// It never fails on amounts: a CFDI of the client whose amounts, added to
// those of the client's CFDI before it, would pass the 64-bit range of the
// sums is moved to `rechazados` ("importe fuera de rango: ..."), and a
// movement too large for any document simply stays without one.
Conciliacion conciliar(std::vector<Movimiento> movimientos, LecturaCfdi lectura, const std::string& rfc,
                       const OpcionesConciliacion& opciones = {});

// What a front end runs on its worker thread: reads the CFDI folder (each
// refused file reported through `rechazado` as it is met, those refused for
// their amounts after the reading), determines the
// client's RFC and reconciles. `avance` receives short Spanish status lines.
// Throws ValueError when the client's RFC cannot be determined.
struct AvisosConciliacion {
    std::function<void(const std::string&)> avance;
    std::function<void(const ArchivoRechazado&)> rechazado;
};
Conciliacion conciliar_con_cfdi(const std::vector<Statement>& estados, const std::filesystem::path& carpeta_cfdi,
                                const OpcionesConciliacion& opciones, const AvisosConciliacion& avisos = {});

}  // namespace quelmora::cfdi
