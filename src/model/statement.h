// The statement tree one parser builds for one PDF: Statement > Account > Transaction.
// Plain data; absent (nullopt) is distinct from zero and from empty text.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"

namespace quelmora {

struct Transaction {
    Date fecha;                           // operation date
    std::string descripcion;              // may be empty, never absent
    std::optional<Decimal> cargo;         // charge (money out / debt added)
    std::optional<Decimal> abono;         // credit (money in / payment)
    std::optional<Decimal> saldo;         // running balance printed by the bank
    std::optional<std::string> referencia;
    std::optional<std::string> tipo;      // set by the pipeline's classifier
    std::optional<Date> fecha_liq;        // settlement date, where printed

    bool operator==(const Transaction&) const = default;
};

struct Account {
    std::string nombre_producto;
    std::optional<std::string> numero_cuenta;
    std::optional<std::string> clabe;
    std::string moneda = "MXN";
    bool es_credito = false;
    std::optional<Decimal> saldo_anterior;
    std::optional<Decimal> saldo_final;
    std::vector<Transaction> movimientos;
    // Control figures: only what the bank itself prints.
    std::optional<Decimal> total_cargos;
    std::optional<Decimal> total_abonos;
    std::optional<long long> num_cargos;
    std::optional<long long> num_abonos;

    bool operator==(const Account&) const = default;
};

// A word of a scanned page as the OCR read it and as it was used.
struct PalabraOcr {
    int pagina = 0;
    std::string leido;  // as recognised
    std::string texto;  // as used: the mended amount or date, or the same text
    int confianza = 0;  // the recogniser's confidence, 0-100

    bool operator==(const PalabraOcr&) const = default;
};

// How a statement without a text layer was read: by OCR, page by page.
struct LecturaOcr {
    int paginas = 0;
    std::vector<PalabraOcr> corregidas;  // amounts and dates mended by the shape of their column
    std::vector<PalabraOcr> dudosas;     // amounts and dates read with low confidence

    bool operator==(const LecturaOcr&) const = default;
};

struct Statement {
    std::string banco;
    std::optional<std::string> titular;
    std::optional<std::string> rfc;
    std::optional<Date> periodo_inicio;
    std::optional<Date> periodo_fin;
    std::optional<Date> fecha_corte;
    std::optional<std::string> sucursal;
    std::optional<std::string> no_cliente;
    std::vector<Account> cuentas;
    std::optional<std::string> archivo_origen;
    std::optional<LecturaOcr> lectura_ocr;  // present when the pages were scans read by OCR

    bool operator==(const Statement&) const = default;
};

}  // namespace quelmora
