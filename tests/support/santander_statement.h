// Santander statements drawn with the fixture builder, so a test reads like the
// statement it models. Bold text is drawn as the bank draws it: every glyph
// twice, a fraction of a point apart.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quelmora::fixtures {

// Centres of the movement table's column headings; amounts end
// kSantanderAlDerecha points right of their column's centre.
inline constexpr double kSantanderDepositoCx = 400;
inline constexpr double kSantanderRetiroCx = 470;
inline constexpr double kSantanderSaldoCx = 540;
inline constexpr double kSantanderAlDerecha = 20;

// One line of a movement table. With a date it is a movement: bold date, folio
// word, description and amounts, then detail lines. Without one, `descripcion`
// is drawn as a plain line of the table, amounts included.
struct SantanderMovimiento {
    std::string fecha;  // "05-JUN-2026"
    std::string folio;  // its own word after the date; empty: none
    std::string descripcion;
    std::optional<std::string> deposito, retiro, saldo;
    std::vector<std::string> detalle;
};

struct SantanderCuenta {
    // The product title line; empty: none. The account number ends it.
    std::string producto = "CUENTA SANTANDER PYME";
    std::string numero = "65-50123456-7";
    std::string clabe = "014 180 65501234567 8";  // on the front page, beside the number
    std::string saldo_anterior = "10,000.00";
    std::optional<std::string> saldo_final = "10,000.00";
    bool encabezado = true;  // the column header above the movements
    std::optional<std::string> total_depositos, total_retiros;  // the "TOTAL" row, when either is set
    std::vector<SantanderMovimiento> movimientos;
    std::vector<SantanderMovimiento> tras_el_cierre;  // lines below the closing balance
};

struct SantanderEstado {
    std::string titular = "EMPRESA DEL NORTE SA DE CV";
    std::string codigo_cliente = "12345678";
    std::string rfc = "EDN010203AB1";
    std::string sucursal = "0123 POLANCO CDMX";
    std::string periodo = "PERIODO DEL 01-JUN-2026 AL 30-JUN-2026";
    std::string corte = "FECHA DE CORTE AL 30-JUN-2026";
    std::string moneda = "MONEDA NACIONAL";
    std::string razon_social =
        "Banco Santander México, S.A., Institución de Banca Múltiple, Grupo Financiero Santander México";
    std::vector<std::string> avisos;  // notices in small print on the front page, before the accounts
    bool negritas_dobles = true;  // bold drawn twice; false: a bold font, drawn once
    std::vector<SantanderCuenta> cuentas{SantanderCuenta{}};
    double fin_de_pagina = 730;  // rows go on the next page below this top
};

void write_santander(const SantanderEstado& estado, const std::string& path);

}  // namespace quelmora::fixtures
