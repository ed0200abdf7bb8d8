// Banco Monex statements drawn as the bank draws them: every character in an
// embedded CFF font whose glyphs sit in the Private Use Area, glyph order new
// in every document, every other movement on a light gray band.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace quelmora::fixtures {

struct MonexMovimiento {
    std::string fecha;        // "03/jun", or "03/jun(04/jun)" with the settlement date
    std::string concepto;     // on the row
    std::string referencia;   // digits; empty for none
    std::string abono = "0.00", cargo = "0.00";
    std::string saldo;        // total balance (also printed as available balance)
    std::vector<std::string> arriba, abajo;  // loose lines above and below the row
};

struct MonexCuenta {
    std::string divisa = "Peso Mexicano";   // as the bank names the currency
    std::string corte = "30/06/2026";       // the date after "al" in the headings
    std::string saldo_inicial, saldo_final;
    std::string total_abonos, total_cargos;  // cover summary
    std::vector<MonexMovimiento> movimientos;
};

struct MonexEstado {
    std::string tipografia;  // OpenType CFF file the glyphs come from
    unsigned orden = 1;      // glyph order of this document
    std::string fuente = "QLMRXA+AllAndNone";
    std::string titular = "COMERCIALIZADORA DEL BAJIO SA DE CV";
    std::string contrato = "1234567";
    std::string cliente;     // "CLIENTE No." when not empty
    std::string rfc = "CBA010203XY9";
    std::string oficina = "SANTA FE";
    std::string clabe = "112180000123456789";
    std::string periodo = "Del 1 junio 2026 al 30 junio 2026";
    std::vector<MonexCuenta> cuentas;
    bool franjas = true;
    int movimientos_por_pagina = 12;
    bool helvetica = false;  // the same layout in plain Helvetica, for comparisons
    // The same font mapped to its own characters rather than the Private Use
    // Area: an ordinary embedded font, for comparisons.
    bool texto_ordinario = false;
    std::string texto_extra;  // a line of characters added to the cover
};

// Writes the statement. Gives the glyph rows of its font (glyph hash to
// character) for the characters drawn, as a complete glyph table would hold.
std::map<std::string, std::string> write_monex_statement(const MonexEstado& e, const std::string& path);

// A statement of `movimientos` movements per currency account, balanced from
// a fixed sequence; `divisas` of "Peso Mexicano", "Dólar Americano", ...
MonexEstado monex_de_muestra(const std::string& tipografia, unsigned orden, int movimientos,
                             const std::vector<std::string>& divisas = {"Peso Mexicano"});

}  // namespace quelmora::fixtures
