// Names of files and folders as the file system holds them: UTF-8 text where it is
// valid, any other byte kept as it is (a name read from a disk need not be UTF-8), and
// cut to the file system's length limit at a character's end.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace quelmora::vault {

// The characters of a name; a byte that is not part of valid UTF-8 becomes the code
// point U+DC00 + byte (U+DC80 to U+DCFF, which valid UTF-8 never gives).
std::u32string decodificar_nombre(std::string_view nombre);
// Back to bytes: U+DC80 to U+DCFF become the original bytes again.
std::string codificar_nombre(std::u32string_view caracteres);

// The name as valid UTF-8 text, every byte that is not UTF-8 written as "\xNN".
std::string texto_legible(std::string_view nombre);

// Letter case folded on the characters only; bytes that are not UTF-8 stay as they are.
std::string minusculas_nombre(std::string_view nombre);

// A name cut, at the end of a character, so that it fits the file system's limit with
// `reserva` units to spare; the blanks and dots the cut leaves at the end are removed.
std::string recortar_nombre(std::string_view nombre, std::size_t reserva = 0);

// A file name that fits the limit: its stem is cut so that stem + `agregado` +
// extension (from the last dot) fit.
std::string recortar_archivo(std::string_view archivo, std::string_view agregado = "");

}  // namespace quelmora::vault
