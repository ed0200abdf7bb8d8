// The update check: the manifest request, forced reinstalls, the staged release and the
// five statuses.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "update/settings.h"

namespace quelmora::update {

// The manifest as published, with the members that decisions and dialogs read.
struct UpdateManifest {
    nlohmann::json doc;  // the whole object as read
    std::string version;
    std::string url;
    std::string sha256;
    std::string published_at;
    std::string force_token;
    bool force_reinstall = false;
    // "size": the installer's size in bytes, when given as a whole number.
    std::optional<std::uint64_t> size;

    static UpdateManifest from_json(nlohmann::json object);

    // Whether "sha256" is a SHA-256 digest (64 hexadecimal digits, any capitals):
    // only then can a download be checked, and only then is one offered.
    bool verifiable() const;
};

// `unverifiable`: an update would be offered, but the manifest gives no usable digest,
// so its download could not be checked; it is not offered.
enum class UpdateStatus { fetch_error, invalid_manifest, current, available, rollout_pending, unverifiable };

// "fetch_error", "invalid_manifest", "current", "available", "rollout_pending",
// "unverifiable".
std::string_view status_name(UpdateStatus status);

struct UpdateCheck {
    UpdateStatus status = UpdateStatus::fetch_error;
    std::optional<UpdateManifest> manifest;  // absent for fetch_error and invalid_manifest
};

// A member as text with surrounding blanks removed: a JSON text as itself, a number as
// written, anything else (absent, null, flag, list, object) as "".
std::string member_text(const nlohmann::json& object, std::string_view key);

// Whether a member is a set flag: a text that, trimmed and in lower case, is "1", "true",
// "yes" or "on", or another value that counts as true (true, a non-zero number, a
// non-empty list or object).
bool member_flag(const nlohmann::json& object, std::string_view key);

// The manifest address with "_t={unix_seconds}" appended after "?" or, when the address
// already holds a "?", after "&".
std::string manifest_request_url(std::string_view manifest_url, std::int64_t unix_seconds);

// One manifest request; nothing on any failure (connection, error status, time-out,
// a body that is not a JSON object).
std::optional<UpdateManifest> fetch_manifest(const UpdateSettings& settings);

// The manifest in a body as the server sent it: decoded as UTF-8 with invalid bytes
// replaced; nothing when it is not a JSON object.
std::optional<UpdateManifest> parse_manifest(std::string_view body);

// The acknowledged forced-reinstall token of the data folder; "" when none can be read.
std::string acknowledged_force_token(const std::filesystem::path& data_dir);

// A forced reinstall is asked and its token differs from the acknowledged one.
bool server_requests_forced_reinstall(const UpdateManifest& manifest, const std::filesystem::path& data_dir);
bool server_requests_forced_reinstall(const UpdateManifest& manifest);  // the user's data folder

// The bucket (0-99) of an installation for a version: the first 8 hexadecimal digits of
// SHA-256("{identifier}|{version}"), modulo 100.
int rollout_bucket(std::string_view installation_id, std::string_view version);

// Whether the installation is offered the manifest's version in its staged release.
// `installation_id` empty means it is not known (then included).
bool included_in_rollout(const UpdateManifest& manifest, std::string_view installation_id, bool forced_pending);

// The check, with the given settings and data folder; never throws.
UpdateCheck check_remote_update_status(const UpdateSettings& settings, const std::filesystem::path& data_dir);
// The check with the settings in force and the user's data folder.
UpdateCheck check_remote_update_status();
// The status of a manifest as fetched (nothing: it could not be fetched); never throws.
UpdateCheck manifest_status(std::optional<UpdateManifest> manifest, const std::filesystem::path& data_dir);

// What the start-up check offers: in the packaged Windows executable, when the check
// says "available", the manifest and whether a forced reinstall is pending; else nothing.
struct StartupOffer {
    UpdateManifest manifest;
    bool forced_pending = false;
};
std::optional<StartupOffer> startup_update_offer(const UpdateSettings& settings, const std::filesystem::path& data_dir);
std::optional<StartupOffer> startup_update_offer();  // settings in force, the user's data folder

}  // namespace quelmora::update
