// BBVA statements drawn with the fixture builder, so a test reads like the
// statement it models. Used by the tests and by the sample-statement maker.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quelmora::fixtures {

// Right edges of the movement table's amount columns, as the column header draws them.
inline constexpr double kBbvaCargosX1 = 400;
inline constexpr double kBbvaAbonosX1 = 460;
inline constexpr double kBbvaOperacionX1 = 520;
inline constexpr double kBbvaLiquidacionX1 = 585;

struct BbvaMovimiento {
    std::string oper, liq;  // "05/JUN"
    std::string descripcion;  // code and description on the anchor line
    std::optional<std::string> cargo, abono, saldo, saldo_liquidacion;
    std::vector<std::string> arriba;  // continuation lines printed above the anchor
    std::vector<std::string> abajo;   // and below it
};

struct BbvaCuenta {
    std::string producto = "MAESTRA PYME BBVA";
    std::string titular = "COMERCIALIZADORA DEL BAJIO SA DE CV";
    std::string domicilio = "AV INSURGENTES SUR 1235 COL DEL VALLE";
    std::string numero = "0123456789";
    std::string cliente = "D1234567";
    std::string clabe = "012 180 00123456789 5";
    std::string rfc = "CDB010203AB1";
    std::string sucursal = "0123 POLANCO CDMX";
    std::string periodo_del = "01/06/2026", periodo_al = "30/06/2026";
    std::string fecha_corte = "30/06/2026";
    std::optional<std::string> saldo_inicial = "10,000.00", saldo_final;
    std::optional<std::string> num_abonos, total_abonos, num_cargos, total_cargos;  // front-page summary
    bool totales_al_final = true;  // "TOTAL IMPORTE CARGOS ..." rows after the table
    std::vector<BbvaMovimiento> movimientos;
    int filas_por_pagina = 22;
    std::string password;  // user password; empty: not protected
};

void write_bbva_cuenta(const BbvaCuenta& cuenta, const std::string& path);

struct TdcMovimiento {
    std::string oper, aplicacion;  // "05/06/26"
    std::string descripcion;
    std::string importe;           // "1,234.50" or "-500.00"
    bool en_columna_abonos = false;  // drawn right of the charge/credit boundary
    std::optional<std::string> referencia;  // "******1234"
};

struct BbvaTarjeta {
    std::string producto = "TARJETA AZUL BBVA";
    std::string titular = "MARIA FERNANDA LOPEZ GARZA";
    std::string numero = "4152 3133 0000 1234";
    std::string periodo = "Del 16/05/26 al 15/06/26";
    std::optional<std::string> fecha_corte = "15/06/26";
    std::string saldo_inicial = "$12,000.00";  // as printed, sign included
    std::string saldo_corte = "$10,529.00";
    std::vector<std::string> resumen;  // front-page summary lines ("Pagos: -$3,000.00", ...)
    bool encabezado_columnas = true;   // the "CARGOS ABONOS" header above the table
    std::vector<TdcMovimiento> movimientos;
};

void write_bbva_tarjeta(const BbvaTarjeta& tarjeta, const std::string& path);

}  // namespace quelmora::fixtures
