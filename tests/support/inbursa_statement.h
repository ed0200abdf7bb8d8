// Inbursa checking-account statements drawn with the fixture builder, so a
// test reads like the statement it models.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quelmora::fixtures {

// Right edges of the amount columns, as the table heading draws them.
inline constexpr double kInbursaCargosX1 = 420;
inline constexpr double kInbursaAbonosX1 = 490;
inline constexpr double kInbursaSaldoX1 = 565;

struct InbursaMovimiento {
    std::string mes = "JUN.";
    std::optional<std::string> dia;         // on the anchor line, after the month
    std::optional<std::string> referencia;  // 8 to 12 digits, before the concept
    std::string concepto;
    std::optional<std::string> cargo, abono, saldo;
    std::optional<std::string> dia_abajo;   // the day at the start of the line below
    std::vector<std::string> abajo;         // continuation lines (the first follows dia_abajo)
};

struct InbursaCuenta {
    std::string cliente = "4827160";
    // The line under "Cliente Inbursa:"; the RFC is drawn on it, to the right.
    std::string titular = "FERRETERA LOS ALAMOS SA DE CV";
    std::string rfc = "FAL0905127K2";
    std::string domicilio = "AV VALLARTA 3050 COL VALLARTA PONIENTE";
    std::string cuenta = "50012345678";
    std::string clabe = "036180500123456781";
    std::string periodo = "PERIODO Del 01 Jun. 2026 al 30 Jun. 2026";
    std::optional<std::string> fecha_corte = "FECHA DE CORTE 30 Jun. 2026";
    std::optional<std::string> saldo_anterior = "25,000.00", abonos, cargos, saldo_actual;
    std::vector<InbursaMovimiento> movimientos;
    int filas_por_pagina = 28;
};

void write_inbursa(const InbursaCuenta& cuenta, const std::string& path);

}  // namespace quelmora::fixtures
