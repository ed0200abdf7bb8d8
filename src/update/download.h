// The installer download: where it goes in the user's Downloads folder, the transfer
// itself (streamed, checked against the manifest's digest, published under its name only
// when complete), and the background thread that runs it.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update/check.h"
#include "update/settings.h"

namespace quelmora::update {

// The Downloads folder: the "Downloads" sub-folder of USERPROFILE (else of the user's
// home folder) when it exists, else that folder itself.
std::filesystem::path downloads_folder();

// Every character that is neither a letter or digit (any script) nor ".", "_" or "-"
// becomes "_" (invalid UTF-8 bytes too). A name of dots only ("", ".", "..") becomes "_".
std::string clean_file_name(std::string_view name);

// The first free path for the cleaned name in the folder: the name itself, else
// "{stem}_{n}{extension}" (n = 1, 2, ...), the extension taken from the last dot.
std::filesystem::path free_path_in(const std::filesystem::path& folder, std::string_view name);

// The destination of a file in the Downloads folder, as `free_path_in` gives it.
std::filesystem::path downloads_destination(std::string_view file_name);

// "Quelmora_Setup_{version}.exe".
std::string installer_file_name(std::string_view version);

// How the file manager is asked to show a file: "explorer.exe" in the folder named by
// SystemRoot (else "C:\Windows"), with the single argument "/select,{path}" (the path in
// the platform's normal form). Run directly, never through a shell.
struct FileManagerCommand {
    std::filesystem::path program;
    std::filesystem::path::string_type argument;
};
FileManagerCommand select_in_file_manager_command(const std::filesystem::path& file);

using DownloadProgress = std::function<void(std::uint64_t received, std::optional<std::uint64_t> expected)>;

struct DownloadRequest {
    std::string url;
    std::filesystem::path folder;  // where the file goes
    std::string file_name;         // cleaned and numbered when taken
    std::string expected_sha256;   // required: 64 hexadecimal digits, any capitals
    std::string ca_file;
    std::chrono::milliseconds timeout = DOWNLOAD_TIMEOUT;  // per connection step and per read
    std::chrono::milliseconds total_timeout = DOWNLOAD_TOTAL_TIMEOUT;  // the whole transfer
    std::uint64_t max_bytes = DOWNLOAD_MAX_BYTES;  // a longer body is refused as it arrives
    std::size_t read_size = DOWNLOAD_CHUNK;
    DownloadProgress progress;  // called on the downloading thread after every read
};

// Why a download failed, as far as the user is told.
enum class DownloadFailure {
    none,
    unverifiable,     // no usable digest to check against: nothing was requested
    transfer,         // connection, error status, time-out, cut-off transfer
    too_large,        // longer than the manifest's size (or the bound)
    digest_mismatch,  // complete, but not the installer the manifest describes
    local,            // the file could not be written or named in the folder
};

struct DownloadOutcome {
    bool ok = false;
    std::filesystem::path path;  // the installer's final path when ok
    std::string detail;          // why it failed, for logs and tests
    DownloadFailure failure = DownloadFailure::none;
};

// Downloads to a temporary file in the folder; when the transfer is complete and its
// digest matches, gives the file the first free numbered name. On any failure nothing
// remains in the folder. Temporaries of earlier downloads that were killed, untouched
// for an hour, are removed first.
DownloadOutcome download_file(const DownloadRequest& request);

// Whether a file name is the temporary name of a download (".{name}.{12 hex}.part").
bool is_download_temporary_name(std::string_view name);
// Removes the download temporaries in `folder` not written to for an hour: what a
// killed download left behind (a live one writes at least every read time-out).
void remove_stale_download_temporaries(const std::filesystem::path& folder);

using DownloadDone = std::function<void(const DownloadOutcome&)>;

// Starts the download of the manifest's installer into the Downloads folder on a
// background thread that does not keep the program alive; `done` runs on that thread at
// the end. Refused (false, nothing started) outside the packaged Windows executable or
// when the manifest has no "version", no "url" or no usable "sha256". The download is
// limited to the manifest's "size" when it gives one.
bool start_installer_download(const UpdateManifest& manifest, const UpdateSettings& settings, DownloadProgress progress,
                              DownloadDone done);
bool start_installer_download(const UpdateManifest& manifest, DownloadProgress progress, DownloadDone done);

}  // namespace quelmora::update
