// Workbook paths for the PDFs of one run, distinct even when several PDFs
// share a file name.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quelmora {

// The key under which rutas_de_salida files a PDF path: the path in lexically
// normal form with the platform's separators (std::filesystem's
// lexically_normal().make_preferred()), so "a/./b.pdf" and "a/b.pdf" share it.
std::string clave_de_ruta(std::string_view pdf);
// The same for any other text (a std::string, a literal), which would otherwise
// match core/paths.h's clave_de_ruta(path) as well.
template <class Texto>
    requires std::is_convertible_v<const Texto&, std::string_view>
std::string clave_de_ruta(const Texto& pdf) {
    return clave_de_ruta(std::string_view(pdf));
}

// Each PDF's workbook path inside `out_dir`, keyed by clave_de_ruta(pdf).
// A file name that no other PDF of the run shares keeps its stem
// ("BBVA.pdf" -> "BBVA.xlsx"); PDFs sharing a stem (letter case aside) are
// told apart by their nearest parent folders ("ClienteA - BBVA.xlsx"), and as
// a last resort by " (n)". No two PDFs of one run get the same path, letter
// case aside: a name already given to an earlier PDF gets the next free " (n)".
// A path given twice counts once. Only computes names; touches no file.
std::map<std::string, std::filesystem::path> rutas_de_salida(const std::vector<std::string>& pdfs,
                                                              const std::filesystem::path& out_dir);

}  // namespace quelmora
