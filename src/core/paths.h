// Per-user folders: the program's data folder and the user's home folder.
#pragma once
#include <filesystem>
#include <string>

namespace quelmora {

// The per-user data folder: QUELMORA_DATA when set and not empty, else "Quelmora" inside
// APPDATA, else inside the user's home folder. Created (with missing parents) every time
// it is asked for; a failure to create it is left to whoever writes into it.
std::filesystem::path appdata_quelmora();

// The user's home folder: HOME (USERPROFILE on Windows), else the account's home folder
// from the system; empty when none is known.
std::filesystem::path home_folder();

// The text by which two paths name the same file. Where the file system tells letter
// case apart (Linux) that is the path as written; Windows does not, so there the path
// is folded to lower case and "A.pdf" and "a.pdf" are one file.
std::string clave_de_ruta(const std::filesystem::path& p);

}  // namespace quelmora
