// What the portable part of the vault's file layer (src/vault/files.cpp) and its
// implementation for each system (src/platform/*/files.cpp) share. Private to them.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quelmora::vault::detail {

// The names of the temporary files the writes leave beside their target until they are
// renamed into place: ".quelmora-XXXXXX.tmp" for copies (a short name: the final one may
// be near the file system's limit) and "<name>.tmp-XXXXXX" for replacements, where
// XXXXXX is a unique mark of six letters and digits.
inline constexpr std::string_view TEMPORAL_COPIA = ".quelmora-";
inline constexpr std::string_view TEMPORAL_COPIA_FIN = ".tmp";
inline constexpr std::string_view TEMPORAL_REEMPLAZO = ".tmp-";
inline constexpr std::size_t LARGO_MARCA = 6;

// Throws the FileError "<what> '<path>': <reason>", in Spanish; DestinoOcupado when the
// error says that something already lies there.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& p, const std::error_code& ec);

// Creates `folder` with any missing parents (each system's own calls; long paths on
// Windows). An empty code when done or already there.
std::error_code create_folders(const std::filesystem::path& folder);

// The regular files directly in `folder` (no folders, no links) whose names `elige`
// accepts, with how long ago each was last written; none when the folder cannot be read.
struct ArchivoEnCarpeta {
    std::string nombre;  // UTF-8
    std::chrono::seconds edad;
};
std::vector<ArchivoEnCarpeta> archivos_en(const std::filesystem::path& folder,
                                          const std::function<bool(std::string_view nombre)>& elige);

}  // namespace quelmora::vault::detail
