// The program's identity for the update server, the fixed names and sizes of updates,
// and the settings in force (server address, trusted certificates, time-outs, whether
// this is the packaged Windows executable).
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/version.h"

namespace quelmora::update {

// "Quelmora/1.2.1", the User-Agent of every update request.
inline const std::string APP_VERSION_USER_AGENT = std::string(APP_NAME) + "/" + std::string(APP_VERSION);

inline constexpr std::string_view DEFAULT_UPDATE_BASE_URL = "https://actualizaciones.zemtaro.com/quelmora";
inline constexpr std::string_view UPDATE_BASE_URL_ENV = "QUELMORA_UPDATE_URL";
inline constexpr std::string_view UPDATE_CA_FILE_ENV = "QUELMORA_UPDATE_CA_FILE";
inline constexpr std::string_view MANIFEST_NAME = "/dovra_update.json";

inline constexpr std::string_view UPDATE_NOTICE_FILENAME = ".update_just_applied";
inline constexpr std::string_view UPDATE_LAST_APPLIED_FILENAME = "last_dovra_update_applied.json";
inline constexpr std::string_view UPDATE_FORCE_ACK_FILENAME = "last_dovra_force_reinstall_ack.json";
inline constexpr std::string_view INSTALLATION_ID_FILENAME = "installation_id";
inline constexpr std::string_view SETUP_BASENAME = "Quelmora_Setup";

inline constexpr std::chrono::milliseconds FETCH_TIMEOUT{25'000};
inline constexpr std::chrono::milliseconds DOWNLOAD_TIMEOUT{900'000};
inline constexpr std::size_t DOWNLOAD_CHUNK = 262'144;
// The whole installer download, however steadily the server sends: a trickle of
// bytes never runs into the per-read time-out but runs into this.
inline constexpr std::chrono::milliseconds DOWNLOAD_TOTAL_TIMEOUT{2 * 3'600'000};
// The largest installer taken when the manifest does not give its "size": the
// installer is some tens of MiB, so this is generous.
inline constexpr std::uint64_t DOWNLOAD_MAX_BYTES = std::uint64_t(512) << 20;
// A manifest is a few hundred bytes; a longer body is not a manifest.
inline constexpr std::size_t MANIFEST_MAX_BYTES = 1'048'576;

struct UpdateSettings {
    std::string base_url;   // update server's base address
    std::string ca_file;    // certificates to trust instead of the system's; "" = the system's
    std::chrono::milliseconds fetch_timeout = FETCH_TIMEOUT;
    std::chrono::milliseconds download_timeout = DOWNLOAD_TIMEOUT;
    bool packaged_windows = false;  // running as the installed, packaged Windows executable
};

// The settings in force: those set with `override_update_settings` when there are some,
// else the base address from QUELMORA_UPDATE_URL (when set and not empty) or the built-in
// default, the certificate file from QUELMORA_UPDATE_CA_FILE, the fixed time-outs, and
// the packaged flag of the build.
UpdateSettings update_settings();

// Replaces the settings in force until called again with nothing (tests).
void override_update_settings(std::optional<UpdateSettings> settings);

// Whether this is the installed, packaged Windows executable: a Windows build made with
// QUELMORA_PACKAGED (the installer's build), unless overridden. Decided here only.
bool is_packaged_windows_executable();

// The manifest address: the base address without trailing "/" plus "/dovra_update.json".
std::string update_manifest_url(std::string_view base_url);

}  // namespace quelmora::update
