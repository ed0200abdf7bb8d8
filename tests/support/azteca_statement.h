// Banco Azteca business-account statements drawn with the fixture builder, so
// a test reads like the statement it models. Used by the tests and by the
// sample-statement maker.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelmora::fixtures {

// Right edges of the movement table's amount columns, as the column header draws them.
inline constexpr double kAztecaCargoX1 = 400;
inline constexpr double kAztecaAbonoX1 = 470;
inline constexpr double kAztecaSaldoX1 = 550;

struct AztecaMovimiento {
    std::string fecha;                       // "2026/03/02"
    std::optional<std::string> fecha_valor;  // printed right after the operation date
    std::string concepto;
    std::optional<std::string> cargo, abono, saldo;  // right-aligned on their column edges
    std::vector<std::string> detalle;                // lines under the row ("REFERENCIA: 0012345", ...)
    std::vector<std::pair<double, std::string>> otros_importes;  // (right edge, text) also on the row
};

struct AztecaCuenta {
    std::string titular = "DISTRIBUIDORA DEL SURESTE SA DE CV";
    std::string numero = "0123 4567 8901 2345";  // after "No. DE CUENTA"
    std::string cliente = "45873210";
    std::string clabe = "127180001234567891";
    std::string etiqueta_rfc = "RFC";
    std::string rfc = "DSU050607KT3";
    std::string corte = "FECHA CORTE 31 DE MARZO DE 2026";  // the whole header line
    // Front-page summary; a figure that is absent is not printed.
    std::optional<std::string> saldo_inicial = "10,000.00", saldo_final;
    std::optional<std::string> num_abonos, total_abonos, num_cargos, total_cargos;
    std::optional<std::string> leyenda;  // a note under the summary, above the movement table
    // A "SALDO INICIAL" row opening the table: its date and printed balance.
    std::optional<std::pair<std::string, std::string>> fila_saldo_inicial;
    bool encabezado_columnas = true;      // "FECHA VALOR CONCEPTO CARGO ABONO SALDO"
    bool separadores = true;              // a "-----" line between movements
    std::vector<AztecaMovimiento> movimientos;
    std::vector<std::string> despues_de_tabla;  // lines after the closing "=====" separator
    int filas_por_pagina = 36;
};

void write_azteca_cuenta(const AztecaCuenta& cuenta, const std::string& path);

}  // namespace quelmora::fixtures
