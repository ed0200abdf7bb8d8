// Files of the update in the data folder: the installation's identifier, the notice left
// by the installer, and the records of the last installed update and of the acknowledged
// forced-reinstall token.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quelmora::update {

// This installation's identifier: 32 random hexadecimal digits kept in the data folder,
// made the first time it is asked for (never derived from the machine or the user) and
// the same at every later start. Nothing when it can be neither read nor kept.
std::optional<std::string> installation_id(const std::filesystem::path& data_dir);

// The compact JSON records with their line end (CR LF on Windows, LF elsewhere):
// {"version":"…","published_at":"…"} and {"force_token":"…"}.
std::string last_applied_record(std::string_view version, std::string_view published_at);
std::string force_ack_record(std::string_view token);

// Write the records into the data folder; failures are ignored. An empty token (after
// trimming) is not written.
void write_last_applied(const std::filesystem::path& data_dir, std::string_view version, std::string_view published_at);
void write_force_ack(const std::filesystem::path& data_dir, std::string_view token);

// Takes the installer's notice from the data folder: records what it says, deletes it,
// and gives the version just installed, or nothing (no notice, or an empty one).
std::optional<std::string> consume_update_completed_notice(const std::filesystem::path& data_dir);
std::optional<std::string> consume_update_completed_notice();  // the user's data folder

// The file read as UTF-8 (invalid bytes replaced) and trimmed; nothing when unreadable.
std::optional<std::string> read_trimmed_text(const std::filesystem::path& file);

}  // namespace quelmora::update
