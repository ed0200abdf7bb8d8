// Nu credit card statements drawn with the fixture builder, in either layout,
// so a test reads like the statement it models.
#pragma once
#include <string>
#include <vector>

namespace quelmora::fixtures {

// One movement row. The regulated layout prints both dates with their year
// ("15 MAY 2026 16 MAY 2026"), the application layout day and month ("18 DIC").
struct NuFila {
    std::string fechas;
    std::string descripcion;  // may end in "| RFC: ..." (regulated layout)
    std::string importe;      // "+ $235.50", "- $5,000.00", "$1,250.00", "-$300.00"
};

struct NuEstado {
    std::string titular = "MARIANA TORRES LEDESMA";
    std::string domicilio = "CALLE ROBLE 18 COL JARDINES DEL SUR";
    // Right-hand header lines, printed as given ("Periodo: 15 MAY 2026 al 14 JUN 2026", ...).
    std::vector<std::string> encabezado;
    // Summary lines under the holder ("Adeudo del periodo anterior = $8,450.00", ...).
    std::vector<std::string> resumen;
    std::string titulo_tabla = "TRANSACCIONES DEL PERIODO";
    std::vector<NuFila> filas;
    std::string pie = "Nu México Financiera, S.A. de C.V., S.F.P.";
    int filas_por_pagina = 30;
};

void write_nu(const NuEstado& estado, const std::string& path);

}  // namespace quelmora::fixtures
