// A month-end batch for filing tests: statements of three BBVA accounts (one
// of them with three months), whose clients the catalogue does not know yet,
// and a scanned PDF that cannot be converted.
#pragma once
#include <string>
#include <vector>

namespace quelmora::fixtures {

struct VaultBatch {
    std::vector<std::string> cuenta_a;  // 0111111111, April to June 2026, holder usable
    std::string cuenta_b;               // 0222222222, June, filler as holder
    std::string cuenta_c;               // 0333333333, June
    std::string escaneo;                // no text layer
    // Every file in the order above.
    std::vector<std::string> todos() const;
};

inline constexpr const char* CUENTA_A = "0111111111";
inline constexpr const char* CUENTA_B = "0222222222";
inline constexpr const char* CUENTA_C = "0333333333";
inline constexpr const char* TITULAR_A = "COMERCIALIZADORA DEL BAJIO SA DE CV";

// Writes the batch into `folder` (created if needed).
VaultBatch write_vault_batch(const std::string& folder);

// A BBVA account statement of `numero` for one month of 2026.
void write_bbva_mes(const std::string& path, const std::string& numero, int mes, const std::string& titular);

}  // namespace quelmora::fixtures
