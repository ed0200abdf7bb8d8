// Small builders of statements for the export tests.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "model/statement.h"

namespace quelmora::testing {

// Supplies the spreadsheet number formats the tests expect and short builders that turn literals
// into amounts, dates, movements and accounts, so a test spells out the fields that matter to it
// and leaves the rest unset.
inline const std::string kMoneyFormat = "#,##0.00;[Red]-#,##0.00;\"\"";
inline const std::string kDateFormat = "dd-mmm-yyyy";

inline Decimal D(const char* s) { return Decimal::from_string(s); }
inline Date day(int y, int m, int d) { return *make_date(y, m, d); }

// An absent amount is std::nullopt, which differs from D("0.00"); referencia and tipo stay for the
// caller to fill.
inline Transaction mov(Date fecha, std::string descripcion, std::optional<Decimal> cargo,
                       std::optional<Decimal> abono, std::optional<Decimal> saldo = std::nullopt) {
    Transaction t;
    t.fecha = fecha;
    t.descripcion = std::move(descripcion);
    t.cargo = cargo;
    t.abono = abono;
    t.saldo = saldo;
    return t;
}

inline Account account(std::string producto, std::optional<std::string> numero = std::nullopt,
                       std::vector<Transaction> movimientos = {}) {
    Account a;
    a.nombre_producto = std::move(producto);
    a.numero_cuenta = std::move(numero);
    a.movimientos = std::move(movimientos);
    return a;
}

}  // namespace quelmora::testing
