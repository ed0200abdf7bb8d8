// Mercado Pago statements drawn with the fixture builder, so a test reads
// like the statement it models.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quelmora::fixtures {

// One movement: two lines.
struct MpMovimiento {
    std::string fecha;         // "02/jun/2026"
    std::string descripcion;   // first line
    std::string id;            // transaction id, "" for none
    std::string monto;         // "+$1,500.00", "-$ 250.00", "-$" and the amount as two words: "-$ 250.00"
    std::string hora = "10:42:13";
    std::string resto;         // the rest of the description, second line
    std::optional<std::string> comision;  // "3.50": drawn as "Comisión 3.50"
};

struct MpEstado {
    std::string titular = "LAURA MÉNDEZ ORTIZ";
    std::string periodo = "Período: Del 1 al 30 de junio de 2026";
    std::string id_usuario = "187265430";
    std::optional<std::string> clabe = "722969010012345678";
    // "Saldo inicial:" row: opening, credits, commissions, closing ("$5,000.00", ...).
    std::optional<std::vector<std::string>> resumen;
    // "Promedio diario de saldos:" row: average, charges, yields.
    std::optional<std::vector<std::string>> salidas;
    std::vector<MpMovimiento> movimientos;
    int movimientos_por_pagina = 20;
};

void write_mercadopago(const MpEstado& estado, const std::string& path);

}  // namespace quelmora::fixtures
