// Durable file operations of the vault: atomic replacement, copies and moves that never
// overwrite and never leave a half-written file under its final name, and file digests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/paths.h"

namespace quelmora::vault {

// A file operation failed; the message is Spanish and names the path.
class FileError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "OSError"; }
};

// The destination of a copy or move already exists; nothing was written over it.
class DestinoOcupado : public FileError {
public:
    using FileError::FileError;
};

// UTF-8 text <-> path (core/paths.h), kept under these names for the vault's callers.
using quelmora::path_text;
using quelmora::to_path;

// Replaces `target` with `bytes`: a unique temporary file in the same folder is written,
// flushed to disk and renamed over the target. Readers see the old or the new content.
// A target that another program holds open without sharing it (a workbook open in
// Excel, on Windows) gives FileError saying so; the target is left as it was.
void replace_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// Renames `from` to `to` unless `to` exists (DestinoOcupado). Gives false, changing
// nothing, when the rename cannot be done in place (another volume, no support).
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies a regular file with its permission bits and access and modification times.
// The copy is written to a temporary file beside `to`, flushed, and renamed into place
// without replacing; on any failure no file is left at `to` and no temporary remains.
void copy_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Keeps a copy of `file` under the name `copy` (a hard link where possible, else a
// durable copy); never replaces an existing `copy`.
void keep_copy(const std::filesystem::path& file, const std::filesystem::path& copy);

// Appends `text` to `file` and flushes it to disk. When this call creates the file,
// `header` is written first; an existing file never gets it again.
void append_file(const std::filesystem::path& file, std::string_view header, std::string_view text);

// Removes a file and flushes its folder; throws FileError on failure.
void remove_file(const std::filesystem::path& file);

// Creates a folder with any missing parents; throws FileError on failure.
void create_folders(const std::filesystem::path& folder);

// Whether anything (file, folder, broken link) lies at `p`.
bool something_at(const std::filesystem::path& p);

// Reads a regular file in blocks of at most `block` bytes and hands each to `sink`.
// A folder, pipe or device is refused with FileError, as is any read failure.
void read_in_blocks(const std::filesystem::path& file, std::size_t block,
                    const std::function<void(const unsigned char*, std::size_t)>& sink);

// The file system's limit on the length of one file or folder name, and the length of
// a name in the units the limit counts: bytes here (UTF-16 units on Windows).
inline constexpr std::size_t NOMBRE_MAX = 255;
std::size_t unidades_de_nombre(std::string_view nombre);

// Removes from `folder` the temporary files that the vault's own writes leave behind
// when a run is killed (".quelmora-XXXXXX.tmp" and "<name>.tmp-XXXXXX") once they are
// older than an hour. Nothing else is touched; failures are ignored.
void remove_stale_temporaries(const std::filesystem::path& folder);

// A file created new for writing (never one that already exists), written in order,
// flushed to disk by finish(), and removed when discarded or destroyed unless kept.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();
    // Creates `path`; gives false, creating nothing, when something already lies there.
    // Any other failure throws FileError.
    bool create(const std::filesystem::path& path);
    bool is_open() const { return handle_ != -1; }
    const std::filesystem::path& path() const { return path_; }
    // Writes `bytes` after what was written before; throws FileError.
    void append(std::string_view bytes);
    // Flushes the file to disk and closes it; throws FileError.
    void finish();
    // The file stays when this object ends.
    void keep() { kept_ = true; }
    // Closes the file and, unless kept, removes it.
    void discard() noexcept;

private:
    std::filesystem::path path_;
    std::intptr_t handle_ = -1;  // the system's descriptor or handle; -1 for none
    bool kept_ = false;
};

// Spanish text of an errno value ("no existe", "no hay espacio en el disco", ...).
std::string describe_errno(int err);

}  // namespace quelmora::vault
