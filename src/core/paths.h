// Paths as program text, and the per-user folders: the program's data folder and the
// user's home folder.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace quelmora {

// Every string inside the program is UTF-8. A path is made from such text with to_path
// and turned back into text with path_text, never with path(std::string) or string():
// those speak the system's narrow code page on Windows, where accents do not survive.
std::filesystem::path to_path(std::string_view utf8);

// The path as UTF-8 text with the system's own separators ('\\' on Windows), as it is
// shown to the user and recorded in the workbooks.
std::string path_text(const std::filesystem::path& p);

// The path as UTF-8 text exactly as it was written: separators are left as they are.
std::string path_text_as_written(const std::filesystem::path& p);

// The path as UTF-8 text with '/' between its parts on every system.
std::string generic_path_text(const std::filesystem::path& p);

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
