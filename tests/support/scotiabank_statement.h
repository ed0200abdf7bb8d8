// Scotiabank statements drawn with the fixture builder, so a test reads like
// the statement it models. Used by the tests and by the sample-statement maker.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quelmora::fixtures {

// Right edges of the table's headings; amounts stand 21 points further right.
inline constexpr double kScotiaDepositoX1 = 425.5;
inline constexpr double kScotiaRetiroX1 = 487.4;
inline constexpr double kScotiaSaldoX1 = 560.2;
inline constexpr double kScotiaImporteDesplazamiento = 21;

struct ScotiaMovimiento {
    std::string dia, mes;  // "02", "JUN"
    std::string concepto;  // on the anchor line, from x 90
    std::optional<std::string> referencia;  // at x 300 on the anchor line
    std::optional<std::string> deposito, retiro, saldo;
    std::vector<std::string> detalle;  // continuation lines below, from x 90
    bool importes_abajo = false;       // amounts on the first detail line instead of the anchor
};

struct ScotiaCuenta {
    std::string producto = "Cuenta Única PyME";
    std::string titular = "COMERCIALIZADORA DEL SURESTE SA DE CV";
    std::string numero = "01234567890";
    std::string clabe = "044180012345678901";
    std::string rfc = "CSU010203AB1";
    std::string periodo = "01-JUN-26/30-JUN-26";
    std::string fecha_corte = "30-JUN-26";
    std::string moneda = "PESOS MEXICANOS";
    std::string sucursal = "0123 POLANCO CDMX";
    bool etiquetas_juntas = false;  // "EstadodeCuenta", "Fechadecorte", "Saldoinicial", ...
    std::optional<std::string> saldo_inicial = "10,000.00", depositos, intereses, retiros, comisiones, impuestos,
                                                   saldo_final;
    std::vector<ScotiaMovimiento> movimientos;
    int filas_por_pagina = 40;
    std::string fin_tabla = "LOS SIGUIENTES DATOS SON INFORMATIVOS";
    std::vector<ScotiaMovimiento> despues_del_fin;  // rows drawn after the end keyword
};

void write_scotia_cuenta(const ScotiaCuenta& cuenta, const std::string& path);

}  // namespace quelmora::fixtures
