// What every sample writer keeps while it invents movements: the fixed
// pseudo-random sequence the samples are drawn from, and an exact running
// balance with the totals and counts the bank would print.
#pragma once
#include <string>

#include "core/decimal.h"
#include "support/money_text.h"

namespace quelmora::fixtures {

// The next number of the samples' fixed sequence (a linear congruential step),
// so a sample is the same every time it is written.
inline unsigned siguiente(unsigned semilla) { return semilla * 1103515245u + 12345u; }

class Libro {
public:
    explicit Libro(Decimal saldo_inicial) : saldo_(saldo_inicial) {}

    // Money in: the balance and the credit total grow; gives the amount as printed.
    std::string abona(const Decimal& importe) {
        saldo_ += importe;
        abonos_ += importe;
        ++num_abonos_;
        return con_comas(importe);
    }
    // Money out: the balance falls and the charge total grows; gives the amount as printed.
    std::string carga(const Decimal& importe) {
        saldo_ -= importe;
        cargos_ += importe;
        ++num_cargos_;
        return con_comas(importe);
    }

    const Decimal& saldo() const { return saldo_; }
    const Decimal& abonos() const { return abonos_; }
    const Decimal& cargos() const { return cargos_; }
    int num_abonos() const { return num_abonos_; }
    int num_cargos() const { return num_cargos_; }

private:
    Decimal saldo_, abonos_, cargos_;
    int num_abonos_ = 0, num_cargos_ = 0;
};

}  // namespace quelmora::fixtures
