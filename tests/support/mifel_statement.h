// Banca Mifel statements drawn with the fixture builder: the demand account
// ("Cuenta a la vista") and the credit card. Used by the tests and by the
// sample-statement maker.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelmora::fixtures {

// Centres of the demand table's amount columns as its header draws them.
inline constexpr double kMifelRetirosCx = 375;
inline constexpr double kMifelDepositosCx = 445;
inline constexpr double kMifelSaldoCx = 520;

struct MifelMovimiento {
    std::string fecha;       // "02/06/2026"
    std::string referencia;  // printed right after the date; may be empty
    std::string descripcion;
    std::optional<std::string> retiro, deposito, saldo;  // centred on their columns
    std::vector<std::string> detalle;                     // lines under the row
    std::vector<std::pair<double, std::string>> otros_importes;  // (centre x, text) also on the row
};

struct MifelVista {
    std::string banco = "Banca Mifel, S.A., Institución de Banca Múltiple, Grupo Financiero Mifel";
    std::string titular = "COMERCIALIZADORA DEL NORTE SA DE CV";
    bool titular_con_etiqueta = true;  // "Información del cliente" on the holder's own line
    std::string periodo = "Periodo DEL 01/06/2026 AL 30/06/2026";
    std::optional<std::string> fecha_corte = "30-06-2026";
    std::string rfc = "CNO990101AB1";
    std::string cliente = "20481357";
    std::string sucursal = "045";
    std::optional<std::string> numero = "1600123456";  // the "Número de cuenta" line
    std::string numero_en_encabezado = "1600123456";   // digits after the block heading
    std::string clabe = "042180016001234567";
    bool dolares = false;
    // Column header; a heading that is not drawn leaves its column at the default centre.
    std::optional<double> retiros_cx = kMifelRetirosCx, depositos_cx = kMifelDepositosCx, saldo_cx = kMifelSaldoCx;
    std::optional<std::string> saldo_inicial = "10,000.00";
    std::optional<std::pair<std::string, std::string>> suma;  // retiros, depósitos
    std::optional<std::string> saldo_corte;
    std::vector<MifelMovimiento> movimientos;
    std::vector<std::string> antes_de_la_suma;  // lines drawn after the rows, before the totals
    std::vector<std::string> despues;           // lines after the block ("Cargos objetados ...")
    int filas_por_pagina = 40;
};

void write_mifel_vista(const MifelVista& cuenta, const std::string& path);

struct MifelOperacion {
    std::string fecha;       // "20/05/2026"
    std::string aplicacion;  // may be empty
    std::string descripcion;
    std::string importe;     // "(+)$1,200.00", "(-)$3,000.00" or "$99.00"
    std::vector<std::string> detalle;
};

struct MifelTarjeta {
    std::string titular = "MARIA FERNANDA LOPEZ GARZA";
    std::string numero = "5470123456781234";
    std::string periodo = "Periodo 16-05-2026 al 15-06-2026";
    std::optional<std::string> fecha_corte = "15-06-2026";
    std::string clabe = "042180054701234567";
    bool dolares = false;
    std::optional<std::string> saldo_anterior = "$12,000.00";
    std::vector<std::string> resumen;  // "+ Compras y cargos $1,800.00", "- Pagos y depósitos $3,000.00"
    std::string saldo_final = "$10,800.00";
    std::vector<MifelOperacion> operaciones;
    std::vector<std::string> despues = {"Promociones vigentes: ninguna"};
};

void write_mifel_tarjeta(const MifelTarjeta& tarjeta, const std::string& path);

}  // namespace quelmora::fixtures
