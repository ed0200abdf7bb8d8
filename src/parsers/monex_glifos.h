// The glyph table of Monex statements: glyph hash (16 lower-case hex digits of
// the SHA-1 of a glyph's stored charstring) to character, in three layers
// looked up in order: the rows built in, the rows of the file named by
// QUELMORA_GLIFOS, and the rows this program learned itself
// (glifos_aprendidos.json in the per-user data folder).
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quelmora::monex {

// The rows built in.
const std::map<std::string, std::string>& GLIFOS();

class TablaGlifos {
public:
    // The character of a hash, or null.
    const std::string* busca(std::string_view hash) const;
    // Adds a row unless the hash has one already (earlier layers win).
    void agrega(const std::string& hash, const std::string& caracter);
    std::size_t size() const { return filas_.size(); }

private:
    std::unordered_map<std::string, std::string> filas_;
};

// The three layers as they are now on disk. A missing file is empty; one that
// cannot be read or holds a bad row is reported once on standard error with
// its path and left out.
TablaGlifos tabla_glifos();

// The rows of one layer file (an object of hash to one-character text).
// Gives false when the file exists but cannot be read or holds a bad row;
// a missing file gives true and no rows.
bool lee_archivo_glifos(const std::filesystem::path& archivo, std::map<std::string, std::string>& filas);

// Whether a text is a glyph hash: 16 lower-case hexadecimal digits.
bool es_hash_glifo(std::string_view texto);

// The learned-rows file: glifos_aprendidos.json in the per-user data folder.
std::filesystem::path archivo_aprendidos();

// Merges `filas` into the learned file, atomically, never replacing a row
// already there. Gives the number of rows added. A learned file that exists
// but cannot be read is left untouched (nothing is learned).
std::size_t aprende_glifos(const std::map<std::string, std::string>& filas);

}  // namespace quelmora::monex
