// Classification plan of the vault: where each converted (or unconverted) PDF would be
// filed, under which name and in which state. Planning writes nothing to disk.
#pragma once
#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dates.h"
#include "model/statement.h"
#include "pipeline/process.h"
#include "vault/clientes.h"

namespace quelmora::vault {

// Default vault root: "C:/Quelmora/Estados de Cuenta" on Windows; elsewhere the same
// folders under the user's home folder.
extern const std::filesystem::path VAULT_ROOT;

inline constexpr const char* SIN_CLASIFICAR = "_SIN CLASIFICAR";
inline constexpr const char* SIN_CLIENTE = "SIN CLIENTE";
inline constexpr const char* SIN_PERIODO = "SIN PERIODO";
inline constexpr const char* BANCO_DESCONOCIDO = "BANCO DESCONOCIDO";
inline constexpr const char* SIN_CUENTA = "SIN CUENTA";
inline constexpr const char* SIN_NOMBRE = "SIN NOMBRE";

inline constexpr std::array<const char*, 12> MESES_ES = {
    "01 Enero", "02 Febrero", "03 Marzo",      "04 Abril",   "05 Mayo",      "06 Junio",
    "07 Julio", "08 Agosto",  "09 Septiembre", "10 Octubre", "11 Noviembre", "12 Diciembre"};

// Folder schemes in the order of the selector: name -> levels under the root
// ("cliente", "anio", "mes", "banco", "cuenta").
using Esquema = std::pair<std::string, std::vector<std::string>>;
extern const std::vector<Esquema> ESQUEMAS;
extern const std::string ESQUEMA_DEFAULT;

// Client criteria in the order of the selector: label -> mode code.
extern const std::vector<std::pair<std::string, std::string>> CLIENTE_MODOS;
extern const std::string CLIENTE_MODO_DEFAULT;

// States of a plan entry and their fixed details.
inline constexpr const char* NUEVO = "nuevo";
inline constexpr const char* RENOMBRADO = "renombrado";
inline constexpr const char* DUPLICADO = "duplicado";
inline constexpr const char* SIN_CLASIFICAR_ESTADO = "sin clasificar";
inline constexpr const char* ERROR_ESTADO = "error";
inline constexpr const char* DETALLE_RENOMBRADO = "Ya existía otro archivo con ese nombre";
inline constexpr const char* DETALLE_DUPLICADO = "Ya está en la bóveda (idéntico)";
inline constexpr const char* DETALLE_AGOTADO = "Demasiadas versiones con el mismo nombre";

struct PlanEntry {
    std::filesystem::path origen;                  // the PDF as it lies now
    std::optional<std::filesystem::path> destino;  // where it goes in the vault
    std::string cliente;                           // "" for unconverted PDFs
    std::string banco;
    std::string periodo;  // "YYYY-MM" or ""
    std::string cuenta;
    std::string estado = NUEVO;
    std::string detalle;
    bool cliente_pendiente = false;  // suggested client; the catalogue lacks the account

    bool operator==(const PlanEntry&) const = default;
};

struct CuentaPendiente {
    std::string cuenta;
    std::string banco;
    std::string cliente;  // the suggestion
    std::size_t archivos = 0;
    // The banks of the other pending accounts with the same number: the catalogue keys
    // an account by its number, so one definition gives them all the same client.
    std::vector<std::string> otros_bancos;

    bool operator==(const CuentaPendiente&) const = default;
};

// A name valid as a Windows folder or file name, at most `max_len` code points;
// never empty ("SIN NOMBRE").
std::string sanitizar(std::string_view nombre, std::size_t max_len = 80);

// Whether a printed holder can serve as a client name (not filler, not an alias).
bool titular_util(const std::optional<std::string>& titular);

// Client name of a converted statement and whether it is pending (a suggestion
// standing in for a catalogue entry).
std::pair<std::string, bool> cliente_de(const Statement& stmt, std::string_view modo,
                                        const std::filesystem::path& origen,
                                        const std::optional<std::string>& fijo, const std::optional<MapaClientes>& catalogo,
                                        std::string_view cuenta);

// "2024-05 BBVA 0123456789 - CLIENTE.pdf"; the empty parts are left out.
std::string nombre_estandar(std::string_view cliente, std::string_view banco, const std::optional<Date>& periodo,
                            std::string_view cuenta);

// The period date of a statement: end, else cut-off, else start.
std::optional<Date> fecha_periodo(const Statement& stmt);
// The first account number (or, failing that, CLABE) of the statement, blanks removed.
std::string cuenta_de(const Statement& stmt);

std::vector<PlanEntry> build_plan(const std::vector<ProcessedFile>& resultados,
                                  const std::filesystem::path& root = VAULT_ROOT,
                                  const std::string& esquema = ESQUEMA_DEFAULT, bool renombrar = true,
                                  const std::string& cliente_modo = CLIENTE_MODO_DEFAULT,
                                  const std::optional<std::string>& cliente_forzado = std::nullopt,
                                  const std::optional<MapaClientes>& catalogo = std::nullopt);

// Accounts of the plan that still need a client, each bank's account once, in order of
// first appearance.
std::vector<CuentaPendiente> cuentas_pendientes(const std::vector<PlanEntry>& plan);

}  // namespace quelmora::vault
