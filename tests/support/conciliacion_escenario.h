// One client's month and a half of BBVA statements with the folder of its CFDI:
// every situation the reconciliation has to decide, for the core and the
// command-line tests.
#pragma once
#include <string>

namespace quelmora::fixtures {

inline constexpr char kClienteRfc[] = "CDB010203AB1";  // the BBVA fixture's holder

// UUIDs of the CFDI of the scenario, by the role they play.
namespace uuid {
inline constexpr char kPueConRfc[] = "00000000-0000-4000-8000-000000000001";      // 11,600.00, RFC in the deposit
inline constexpr char kMismoImporteBet[] = "00000000-0000-4000-8000-000000000002"; // 5,000.00 to BET020202AA1
inline constexpr char kMismoImporteGam[] = "00000000-0000-4000-8000-000000000003"; // 5,000.00 to GAM030303BB2
inline constexpr char kPpd[] = "00000000-0000-4000-8000-000000000004";             // 10,000.00 PPD
inline constexpr char kComplementoJunio[] = "00000000-0000-4000-8000-000000000005";// pays 4,000.00 of it (3.3)
inline constexpr char kComplementoJulio[] = "00000000-0000-4000-8000-000000000006";// pays 6,000.00 of it
inline constexpr char kTresA[] = "00000000-0000-4000-8000-000000000007";           // 1,000.00  } one deposit
inline constexpr char kTresB[] = "00000000-0000-4000-8000-000000000008";           // 2,500.00  } of 7,250.50
inline constexpr char kTresC[] = "00000000-0000-4000-8000-000000000009";           // 3,750.50  }
inline constexpr char kRecibida[] = "00000000-0000-4000-8000-00000000000A";        // 2,320.00 received (3.3)
inline constexpr char kNotaDevolucion[] = "00000000-0000-4000-8000-00000000000B";  // E 580.00 refunded
inline constexpr char kFacturaNeta[] = "00000000-0000-4000-8000-00000000000C";     // 3,200.00 }  deposit of
inline constexpr char kNotaNeta[] = "00000000-0000-4000-8000-00000000000D";        // E 450.00 }  2,750.00
inline constexpr char kNomina[] = "00000000-0000-4000-8000-00000000000E";          // N 8,500.00 paid
inline constexpr char kFueraDeVentana[] = "00000000-0000-4000-8000-00000000000F";  // 1,234.00, 33 days early
inline constexpr char kTraslado[] = "00000000-0000-4000-8000-000000000010";
inline constexpr char kAjeno[] = "00000000-0000-4000-8000-000000000011";           // of another taxpayer
}  // namespace uuid

// Writes <dir>/junio.pdf, <dir>/julio.pdf and the CFDI folder <dir>/cfdi,
// which also holds a copy of one CFDI under another name (a repeated UUID),
// a truncated XML file and a text file that is not read.
void write_escenario_conciliacion(const std::string& dir);

}  // namespace quelmora::fixtures
