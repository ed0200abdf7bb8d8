// BanBajío statements drawn with the fixture builder: several accounts, each
// with its cover block, control row and movement table.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quelmora::fixtures {

// Centres of the table headings DEPOSITOS, RETIROS and SALDO on a page.
struct BajioColumnas {
    double depositos = 415, retiros = 489, saldo = 563;
};

struct BajioMovimiento {
    std::string dia, mes;  // "02", "JUN"
    std::string descripcion;
    std::optional<std::string> deposito, retiro;
    std::optional<std::string> saldo;  // "-1,500.00" is printed "-$ 1,500.00"
    std::vector<std::string> detalle;  // lines below ("CONCEPTO: ...", or plain wrapped text)
};

struct BajioCuenta {
    std::string producto = "CONECTA BANBAJIO";  // printed after "CUENTA" on the cover
    std::string numero_portada = "01234567890";
    std::string numero_detalle = "1234567890";  // the table heading drops the leading zero
    std::string clabe = "030180012345678901";
    std::string moneda = "PESOS";
    bool portada = true;  // cover block before the table
    // Control row: saldo anterior, depósitos, cargos, saldo actual ("-" first for a negative balance).
    std::vector<std::string> control = {"10,000.00", "5,000.00", "2,000.00", "13,000.00"};
    std::optional<std::string> saldo_inicial_tabla;  // "SALDO INICIAL" row of the table
    std::vector<BajioMovimiento> movimientos;
    std::optional<std::string> saldo_total;
};

struct BajioEstado {
    std::string titular = "ALIMENTOS FINOS DEL CENTRO SA DE CV";
    std::string cliente = "7654321";
    std::string rfc = "AFC020304KL5";
    std::string periodo = "1 DE JUNIO AL 30 DE JUNIO DE 2026";
    std::optional<std::string> fecha_corte = "30 JUNIO 2026";
    std::vector<BajioCuenta> cuentas;
    int filas_por_pagina = 40;
    BajioColumnas columnas;                          // first page
    std::optional<BajioColumnas> columnas_siguientes;  // later pages, when they differ
};

void write_bajio_estado(const BajioEstado& estado, const std::string& path);

}  // namespace quelmora::fixtures
