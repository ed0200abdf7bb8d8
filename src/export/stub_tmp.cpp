// Placeholder until the workbook writers land.
#include "core/errors.h"
#include "export/output_names.h"
#include "export/workbook.h"
namespace quelmora {
// Defines the export entry points without producing workbooks: both writers throw an Error before
// touching a file, the path key is the given text unchanged, and the map of output paths comes
// back empty for any input.
std::filesystem::path export_statement(const Statement&, const std::filesystem::path& p, const std::optional<ValidationResult>&) { throw Error("sin implementar"); }
std::filesystem::path export_consolidated(const std::vector<EstadoValidado>&, const std::filesystem::path& p, const std::vector<ArchivoOmitido>&) { throw Error("sin implementar"); }
std::string clave_de_ruta(std::string_view p) { return std::string(p); }
std::map<std::string, std::filesystem::path> rutas_de_salida(const std::vector<std::string>&, const std::filesystem::path&) { return {}; }
}
