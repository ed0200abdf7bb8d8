// The system around the program: environment variables, known folders, the
// program's own executable and how the file system compares names. UTF-8 in
// and out, whatever the system speaks.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quelmora::platform {

// The variable's value as UTF-8; nothing when it is unset or empty.
std::optional<std::string> environment_variable(const char* name);

// The user's home folder: HOME, else the account's home (on Windows USERPROFILE,
// else HOME, else the account's profile folder); empty when none is known.
std::filesystem::path home_folder();

// Where per-user application data goes: APPDATA when set, else the roaming
// application-data folder of the account (the home folder where there is none).
std::filesystem::path application_data_folder();

// The user's Downloads folder (the shell's known folder on Windows; USERPROFILE
// or the home folder's "Downloads" elsewhere), or the home folder when there is none.
std::filesystem::path downloads_folder();

// The vault's root when the user names none: "C:/Quelmora/Estados de Cuenta"
// on Windows; elsewhere the home folder stands in for the drive.
std::filesystem::path default_vault_root();

// The system's own folder (SystemRoot, "C:\Windows" when unset). Meaningful on
// Windows only; the file manager is found there.
std::filesystem::path system_folder();

// Whether the file system takes "A.pdf" and "a.pdf" as one name (Windows).
bool names_ignore_case();

// Whether a window can be shown: on Linux an X11 or Wayland display, or a Qt
// platform named in QT_QPA_PLATFORM; on other systems always.
bool display_available();

// This process's executable; empty when it cannot be told.
std::filesystem::path own_executable();

// This process's id.
unsigned long process_id();

// Gives the calling thread a name that debuggers and the task list show.
void name_this_thread(std::string_view name);

}  // namespace quelmora::platform
