// Banorte statements drawn with the fixture builder, so a test reads like the
// statement it models. Used by the tests and by the sample-statement maker.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quelmora::fixtures {

// Centres of the movement table's column headings; amounts end kBanorteAlDerecha
// points right of their column's centre.
inline constexpr double kBanorteDepositoCx = 405;
inline constexpr double kBanorteRetiroCx = 478;
inline constexpr double kBanorteSaldoCx = 543;
inline constexpr double kBanorteAlDerecha = 20;

// One line of a movement table. With a date it is a movement (anchor line and
// the detail lines below it); without one, `descripcion` is drawn as a plain
// line of the table (a stray title, "SIN MOVIMIENTOS", ...), amounts included.
struct BanorteMovimiento {
    std::string fecha;        // "05-JUN-26"
    std::string descripcion;  // the rest of the anchor line's text
    std::optional<std::string> deposito, retiro, saldo;
    std::vector<std::string> detalle;  // continuation lines under the anchor
};

struct BanorteCuenta {
    std::string producto = "ENLACE GLOBAL PM C/INTERESES";  // as the summary prints it
    std::string numero = "0123456789";
    std::string clabe = "072 580 01234567890 1";  // the summary's four digit groups
    std::string saldo_anterior = "150,000.00";
    std::string saldo_final = "150,000.00";
    bool pesos_en_resumen = true;  // "$" before the summary's amounts
    bool en_resumen = true;        // listed in the "RESUMEN INTEGRAL"
    bool con_tabla = true;         // has a movement table
    // The line above its table; producto + numero when absent.
    std::optional<std::string> titulo;
    // The table's first row, "SALDO ANTERIOR" with this date, when set.
    std::optional<std::string> fecha_saldo_anterior = "01-JUN-26";
    std::vector<BanorteMovimiento> movimientos;
};

struct BanorteEstado {
    std::string estado_de_cuenta = "ESTADO DE CUENTA / ENLACE GLOBAL PM";
    bool informacion_del_periodo = false;  // an "INFORMACIÓN DEL PERIODO" line above the holder
    std::string titular = "COMERCIALIZADORA DEL NORTE SA DE CV";
    std::string periodo = "Periodo Del 01/Junio/2026 al 30/Junio/2026";
    std::string fecha_corte = "Fecha de corte 30/Junio/2026";
    std::string rfc = "CNO010203AB1";
    std::string no_cliente = "12345678";
    std::string sucursal = "0456 MONTERREY CENTRO";
    std::string pie = "Banco Mercantil del Norte, S.A., Institución de Banca Múltiple, Grupo Financiero Banorte";
    std::string web = "www.banorte.com";
    std::string fin_de_resumen = "DETALLE DE MOVIMIENTOS";
    std::vector<BanorteCuenta> cuentas{BanorteCuenta{}};
    double fin_de_pagina = 730;  // rows go on the next page below this top
};

void write_banorte(const BanorteEstado& estado, const std::string& path);

}  // namespace quelmora::fixtures
