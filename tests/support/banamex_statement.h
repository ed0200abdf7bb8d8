// Banamex statements drawn with the fixture builder (classic accounts,
// Priority and credit cards), so a test reads like the statement it models.
// Used by the tests and by the sample-statement maker.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quelmora::fixtures {

// Centres of the movement table's amount columns, as the column header draws them.
inline constexpr double kBanamexRetirosCx = 283;
inline constexpr double kBanamexDepositosCx = 360;
inline constexpr double kBanamexSaldoCx = 439;
// Left edge of descriptions and continuation lines.
inline constexpr double kBanamexConceptoX = 70;

struct BanamexMovimiento {
    std::string fecha;  // "02 ENE"
    std::string descripcion;  // on the anchor line
    std::optional<std::string> retiro, deposito, saldo;
    std::vector<std::string> detalle;  // continuation lines below the anchor
    bool importes_al_final = false;    // amounts on the last continuation line, not the anchor
};

// One account: its summary row, its CONTRATO section and its listing.
struct BanamexCuenta {
    std::string producto = "CUENTA INTEGRAL EMPRESARIAL";
    std::string producto_arriba;  // first part of a name broken over two summary lines
    std::string contrato = "7001234567";
    std::string saldo_anterior = "10,000.00", saldo_final = "10,000.00";  // summary row
    std::optional<std::string> seccion_saldo_anterior, seccion_saldo_final;  // section lines
    std::optional<std::string> num_depositos, total_depositos, num_retiros, total_retiros;
    std::string signo_retiros = "-";
    bool titulo = true;        // the product title above the CONTRATO line
    bool en_resumen = true;    // listed in the summary
    bool encabezado_columnas = true;
    std::vector<BanamexMovimiento> movimientos;
    std::optional<std::string> cierre = "SALDO MINIMO REQUERIDO $0.00";  // line after the listing
    std::vector<std::string> lineas_tras_contrato;  // drawn right below the CONTRATO line, at the concept column
};

struct BanamexClasica {
    std::string titular = "COMERCIALIZADORA DEL VALLE SA DE CV";
    std::string domicilio = "AV PASEO DE LA REFORMA 222 PISO 3";
    std::string colonia = "COL JUAREZ CP 06600";
    std::string cliente = "12345678";
    std::string rfc = "CVA010203AB1";
    std::string sucursal = "870 POLANCO";
    std::string clabe = "002180700123456789";
    std::string periodo = "RESUMEN DEL: 01/ENE/2026 AL 31/ENE/2026";
    std::string corte = "ESTADO DE CUENTA AL 31 DE ENERO DE 2026";
    std::string encabezado_resumen = "Producto Contrato Saldo al 31/DIC/2025 Saldo al 31/ENE/2026";
    std::vector<BanamexCuenta> cuentas = {BanamexCuenta{}};
    int filas_por_pagina = 34;
};

void write_banamex_clasica(const BanamexClasica& e, const std::string& path);

struct BanamexPriority {
    std::string titular = "MARIA GUADALUPE TORRES RUIZ";
    std::string producto = "Cuenta Priority Plus";
    std::string periodo = "Período Del 1 al 31 de enero del 2026";
    std::string corte = "Fecha de corte 31 de enero de 2026";
    std::string cliente = "87654321";
    std::string rfc = "TORM800101AB1";
    std::string sucursal = "870";
    std::string cuenta = "1234567890";
    std::string clabe = "002180012345678901";
    std::optional<std::string> saldo_anterior = "10,000.00", depositos, retiros_efectivo, otros_cargos,
                                                saldo_corte = "10,000.00";
    std::vector<BanamexMovimiento> movimientos;
    int filas_por_pagina = 34;
};

void write_banamex_priority(const BanamexPriority& e, const std::string& path);

struct BanamexTarjetaMov {
    std::string operacion;      // "16-dic-2025"
    std::string cargo;          // charge date, or empty
    std::string descripcion;
    std::string importe;        // as printed at the right: "+ $1,200.00"
};

struct BanamexTarjeta {
    std::string titular = "JOSÉ LUIS MU\u00B6\u2018OZ PÉREZ";  // "Ñ" in the faulty encoding
    std::string folio_margen = "1";                          // digits printed left of the name
    std::string producto = "Tarjeta de Crédito SIMPLICITY 01";
    std::string numero = "5256 7800 1234 5678";
    std::string periodo = "Periodo: 16-dic-2025 al 15-ene-2026";
    std::optional<std::string> corte = "Fecha de corte: 15-ene-2026";
    std::string cliente = "44556677";
    std::string rfc = "MUPL750312KJ4";
    std::string sucursal = "4021";
    std::string clabe = "002180452567800123";
    std::optional<std::string> adeudo_anterior = "$12,000.00", total_cargos, total_abonos, saldo_regular;
    std::vector<BanamexTarjetaMov> movimientos;
    std::vector<std::string> avisos;  // lines printed after the listing
    int filas_por_pagina = 40;
};

void write_banamex_tarjeta(const BanamexTarjeta& e, const std::string& path);

}  // namespace quelmora::fixtures
