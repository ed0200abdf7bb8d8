// Continuity between statements of one account: statements grouped by bank
// and account number, ordered by period (month), with the months missing
// between two of them, openings that differ from the previous closing, and
// periods given twice with different figures.
#pragma once
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/decimal.h"
#include "model/statement.h"
#include "pipeline/process.h"

namespace quelmora {

enum class Situacion {
    continuo,             // the opening balance is the previous month's closing balance
    sin_comparar,         // first of its account, after a gap, or without balances to compare
    falta,                // no statement for this month, between two that exist
    saldo_distinto,       // the opening balance differs from the previous month's closing balance
    repetido_distinto,    // the same month given twice with different figures
};

// One row per account and month: a statement's account, or a missing month.
struct FilaContinuidad {
    std::string banco;
    std::string cuenta;    // account number, else CLABE, blanks removed
    std::string producto;  // empty for a missing month
    std::string periodo;   // "2026-05"
    std::optional<Decimal> saldo_anterior, saldo_final;
    Situacion situacion = Situacion::sin_comparar;
    std::string estado;    // the status as the sheet shows it
    std::string archivo;   // file name of the statement, empty for a missing month

    bool operator==(const FilaContinuidad&) const = default;
};

// One finding, in Spanish, for the command line's summary and the windows.
struct Hallazgo {
    Situacion situacion;
    std::string banco, cuenta, periodo;
    std::string texto;

    bool operator==(const Hallazgo&) const = default;
};

struct Continuidad {
    std::vector<FilaContinuidad> filas;  // by bank, account, month
    std::vector<Hallazgo> hallazgos;     // in the same order

    bool operator==(const Continuidad&) const = default;
};

// The month a statement belongs to: its period end, else its cut-off date,
// else its period start. A statement with none of them takes no part.
// Accounts without number and CLABE take no part either. The same statement
// given twice (same month, same figures) counts once.
Continuidad continuidad(const std::vector<const Statement*>& statements);

// The converted files of a batch, in their order; failed ones take no part.
Continuidad continuidad(const std::vector<ProcessedFile>& results);

// The figures of an account kept without its movements (a compact batch):
// movement count and sums, as its movements would give them.
struct CifrasCuenta {
    std::size_t movimientos = 0;
    Decimal cargos, abonos;
};
// The same, for statements whose accounts listed in `resumidas` carry no
// movements; their figures come from there.
Continuidad continuidad(const std::vector<const Statement*>& statements,
                        const std::map<const Account*, CifrasCuenta>& resumidas);

// The converted statements of a batch too large to hold, kept as they arrive
// without their movements (only their figures), for the continuity at the end.
class ContinuidadCompacta {
public:
    // `order` is the statement's place in the batch; statements may arrive in
    // any order, each order number once.
    void add(std::size_t order, const Statement& statement);
    // As continuidad() over the full statements in batch order.
    Continuidad continuidad() const;

private:
    std::deque<std::pair<std::size_t, Statement>> esqueletos_;
    std::map<const Account*, CifrasCuenta> cifras_;
};

// "[⚠|✗] text" per finding, as the command line prints them.
std::vector<std::string> continuity_lines(const Continuidad& c);

}  // namespace quelmora
