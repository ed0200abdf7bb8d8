// Arithmetic checks of each account against the figures the bank prints,
// with a 0-100 score and a level.
#pragma once
#include <string>
#include <vector>

#include "model/statement.h"

namespace quelmora {

struct AccountValidation {
    std::string cuenta;  // nombre_producto [+ " " + numero_cuenta]
    bool ok = true;
    std::vector<std::string> issues;

    bool operator==(const AccountValidation&) const = default;
};

struct ValidationResult {
    int score = 0;
    std::string nivel;  // "alta", "media", "baja"
    std::vector<AccountValidation> cuentas;

    // "[label] issue" for every issue, account order then issue order.
    std::vector<std::string> issues() const;

    bool operator==(const ValidationResult&) const = default;
};

ValidationResult validate(const Statement& statement);

}  // namespace quelmora
