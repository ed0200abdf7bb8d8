// Why an account does not balance: the simplest single fault the printed
// figures support, told in one plain Spanish sentence that names the
// movement(s), or the plain statement that no single fault explains it.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/statement.h"

namespace quelmora {

enum class Causa {
    errata_saldo,     // one printed running balance is wrong; the next row agrees again
    signo,            // one movement read in the wrong column (charge for credit or back)
    faltante,         // one movement the bank counts was not extracted
    duplicado,        // one movement extracted twice
    total_banco,      // a printed total disagrees with its own movements by one movement
    sin_explicacion,  // no single fault fits, or more than one fault is present
};

struct Diagnostico {
    std::string cuenta;                    // the account's label, as the validation writes it
    Causa causa = Causa::sin_explicacion;
    std::string texto;                     // one Spanish sentence
    std::vector<std::size_t> movimientos;  // the movements named, counted from 1

    bool operator==(const Diagnostico&) const = default;
};

// The diagnosis of one account whose arithmetic fails (balance equation,
// printed totals or running balance); nothing when the arithmetic holds or
// there is nothing to compare.
std::optional<Diagnostico> diagnose_account(const Account& cuenta);

// One diagnosis per account that does not balance, in account order.
std::vector<Diagnostico> diagnose(const Statement& statement);

// The sentences as a log or a summary shows them: "[label] sentence".
std::vector<std::string> diagnosis_lines(const Statement& statement);

}  // namespace quelmora
