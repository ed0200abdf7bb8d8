// Banregio statements drawn with the fixture builder: the checking statement
// with several accounts and the business credit card.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quelmora::fixtures {

// Centres of the checking table's columns, as the column header draws them.
inline constexpr double kBanregioDiaX0 = 40;
inline constexpr double kBanregioCargosCx = 382;
inline constexpr double kBanregioAbonosCx = 459;
inline constexpr double kBanregioSaldoCx = 539;

struct BanregioFila {
    std::string dia;  // "03"
    std::string concepto;
    std::optional<std::string> cargo, abono, saldo;
    std::vector<std::string> detalle;  // wrapped concept lines below the row
};

struct BanregioCuenta {
    std::string producto = "CUENTA CHEQUES EMPRESARIAL";
    std::string numero = "123-45678-001-2";
    std::string clabe = "058580001234567891";
    std::optional<std::string> saldo_inicial = "10,000.00";
    std::vector<BanregioFila> filas;
    std::optional<std::string> total_cargos, total_abonos, total_saldo;  // the "TOTAL" row
};

struct BanregioChequera {
    std::string codigo_barras = "*000123456789*";
    std::string titular = "TALLERES INDUSTRIALES DEL NORTE SA DE CV";
    std::string rfc = "TIN010203AB1";
    std::string cliente = "00123456-7";
    std::string periodo = "del 01 al 30 de ABRIL 2025";
    std::vector<BanregioCuenta> cuentas;
    int filas_por_pagina = 40;  // table lines per page before the table continues on the next
};

void write_banregio_chequera(const BanregioChequera& estado, const std::string& path);

struct BanregioTcFila {
    std::string fecha;                 // "18-mar-2025"
    std::optional<std::string> cargo;  // charge date, same form
    std::string descripcion;
    std::string importe;  // "+ $1,200.00" or "- $3,000.00"
};

struct BanregioTarjeta {
    std::string titular = "DISTRIBUIDORA DEL VALLE SA DE CV";
    std::string numero = "5470123412345678";
    std::string periodo = "16-mar-2025 al 15-abr-2025";
    std::string rfc = "DVA050607XY9";
    std::string clabe = "058580009876543210";
    std::optional<std::string> adeudo_anterior = "12,000.00", total_cargos, total_abonos;
    std::vector<BanregioTcFila> filas;
};

void write_banregio_tarjeta(const BanregioTarjeta& tarjeta, const std::string& path);

}  // namespace quelmora::fixtures
