// HSBC statements drawn with the fixture builder, so a test reads like the
// statement it models: readable (standard fonts) or as the bank's EBCDIC print
// (Type3 fonts whose glyph names are wrong and that have no ToUnicode map).
// Used by the tests and by the sample-statement maker.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quelmora::fixtures {

enum class HsbcTexto { legible, ebcdic };

// Right edges of the checking table's amount columns; the column header is
// right-aligned on them too.
inline constexpr double kHsbcRetiroX1 = 395;
inline constexpr double kHsbcDepositoX1 = 473;
inline constexpr double kHsbcSaldoX1 = 560;
// Left edges of the day, description and reference columns.
inline constexpr double kHsbcDiaX0 = 44;
inline constexpr double kHsbcDescripcionX0 = 70;
inline constexpr double kHsbcReferenciaX0 = 300;

struct HsbcMovimiento {
    std::string dia;  // "05"
    std::string descripcion;
    std::optional<std::string> retiro, deposito, saldo;
    std::vector<std::string> referencia;  // pieces, one per line in the reference column
    std::vector<std::string> detalle;     // continuation lines of the description
};

struct HsbcCuenta {
    HsbcTexto texto = HsbcTexto::legible;
    std::string producto = "CUENTA FLEXIBLE";
    std::string titular = "COMERCIALIZADORA DEL NORTE, S.A. DE C.V.";
    std::string folio = "0012345";  // printed right of the name
    std::vector<std::string> domicilio = {"AV CONSTITUCION 405 PTE", "COL CENTRO", "C.P. 64000 MONTERREY, N.L."};
    std::string rfc = "CNO010203AB1";
    std::string cliente = "12345678";
    std::string sucursal = "0456";
    std::string numero = "4061234567";
    std::string clabe = "021580040612345678";
    std::string periodo_del = "01/06/2026", periodo_al = "30/06/2026";
    std::optional<std::string> saldo_inicial, depositos, retiros, saldo_final;
    bool encabezado_columnas = true;
    std::vector<HsbcMovimiento> movimientos;
    std::vector<std::string> despues_de_tabla = {"Información importante para el cliente",
                                                 "LINEA DESPUES DEL DETALLE 99.00"};
    int filas_por_pagina = 30;
    std::string password;  // user password; empty: not protected
};

void write_hsbc_cuenta(const HsbcCuenta& cuenta, const std::string& path);

struct HsbcFilaTc {
    std::string fecha, fecha_cargo;  // "16-May-2026"
    std::string descripcion;         // may be empty
    std::string signo = "+";         // "+" charge, "-" credit
    std::string importe;             // "1,200.00"
    std::optional<std::string> arriba;             // a line printed just above the row
    std::optional<std::string> moneda_extranjera;  // the "MONEDA EXTRANJERA ..." line below it
};

struct HsbcMensualidad {
    std::string fecha, descripcion;
    std::string total, pendiente, cuota;  // "6,000.00"
    std::string numero, de;               // "3", "6"
};

struct HsbcTarjeta {
    HsbcTexto texto = HsbcTexto::legible;
    std::string producto = "HSBC Zero";
    std::string titular = "MARIA FERNANDA LOPEZ GARZA";
    std::vector<std::string> domicilio = {"CALLE MORELOS 120", "COL DEL VALLE", "C.P. 66220 SAN PEDRO, N.L."};
    std::string rfc = "LOGM850312K20";
    std::string numero = "4213 1234 5678 9012";
    std::string clabe = "021180065432109876";
    std::string periodo = "16-May-2026 al 15-Jun-2026";
    std::optional<std::string> fecha_corte = "15-Jun-2026";
    std::optional<std::string> adeudo_anterior, pagos_abonos;
    std::optional<std::string> cargos_regulares, cargos_meses, intereses, comisiones, iva;
    std::optional<std::string> pago_no_intereses, saldo_deudor;
    std::vector<HsbcMensualidad> mensualidades;
    std::vector<HsbcFilaTc> filas;
};

void write_hsbc_tarjeta(const HsbcTarjeta& tarjeta, const std::string& path);

}  // namespace quelmora::fixtures
