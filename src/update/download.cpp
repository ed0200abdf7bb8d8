// The installer download into the user's Downloads folder.
#include "update/download.h"

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "core/paths.h"
#include "core/unicode.h"
#include "platform/digest.h"
#include "platform/environment.h"
#include "update/digest.h"
#include "update/http.h"
#include "vault/files.h"

namespace quelmora::update {

namespace fs = std::filesystem;

namespace {

// Fetches an installer so that its final name only appears on a file whose digest matched.
// start_installer_download turns a manifest into a request for a detached thread, where
// download_file streams each piece into a temporary file and the digest together, then closes,
// compares and renames it. The temporary's name follows a fixed pattern, by which a later download
// finds and removes leftovers. Expected failures come back as a DownloadOutcome.
constexpr int MAX_NUMBERED_NAMES = 10'000;
constexpr int PUBLISH_ATTEMPTS = 100;
constexpr std::size_t TEMP_TOKEN_BYTES = 6;
constexpr char TEMP_SUFFIX[] = ".part";
// Longer than the per-read time-out: a temporary untouched for this long has no
// download behind it any more.
constexpr auto STALE_AGE = std::chrono::hours(1);
static_assert(STALE_AGE > DOWNLOAD_TIMEOUT);

std::string random_hex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    try {
        platform::random_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes);
    } catch (const std::runtime_error&) {
        for (auto& c : raw) c = char(std::rand());
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : raw) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string lower_ascii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The temporary file of a download: created new, removed unless kept.
class PartFile {
public:
    // Up to ten random tokens are tried while create() returns false; a FileError ends the
    // attempts at once.
    explicit PartFile(const fs::path& folder, const std::string& name) {
        try {
            for (int i = 0; i < 10; ++i)
                if (file_.create(folder / vault::to_path("." + name + "." + random_hex(TEMP_TOKEN_BYTES) + TEMP_SUFFIX)))
                    break;
        } catch (const vault::FileError&) {
            // is_open() tells the caller.
        }
    }
    bool is_open() const { return file_.is_open(); }
    const fs::path& path() const { return file_.path(); }
    bool write(std::string_view bytes) {
        try {
            file_.append(bytes);
            return true;
        } catch (const vault::FileError&) {
            return false;
        }
    }
    // Flushes to disk and closes.
    bool finish() {
        try {
            file_.finish();
            return true;
        } catch (const vault::FileError&) {
            return false;
        }
    }
    void keep() { file_.keep(); }

private:
    vault::NewFile file_;
};

DownloadOutcome failed(DownloadFailure why, std::string detail) {
    return DownloadOutcome{false, {}, std::move(detail), why};
}


}  // namespace

fs::path downloads_folder() { return platform::downloads_folder(); }

// Works on characters, not bytes, so letters of any script survive while separators and blanks
// turn into "_": "../a b.exe" becomes ".._a_b.exe", a single path component.
std::string clean_file_name(std::string_view name) {
    std::u32string out;
    for (char32_t c : unicode::decode(name)) {
        bool keep = c != 0xFFFD && (unicode::is_letter(c) || unicode::is_digit(c) || c == '.' || c == '_' || c == '-');
        out += keep ? c : U'_';
    }
    std::string text = unicode::encode(out);
    // An empty text ends here too, so free_path_in can rely on a character that is not a dot.
    if (text.find_first_not_of('.') == std::string::npos) return "_";
    return text;
}

fs::path free_path_in(const fs::path& folder, std::string_view name) {
    const std::string clean = clean_file_name(name);
    fs::path first = folder / vault::to_path(clean);
    if (!vault::something_at(first)) return first;
    std::size_t lead = clean.find_first_not_of('.');
    std::size_t dot = clean.rfind('.');
    std::string stem = clean, ext;
    // Leading dots never start an extension: "a.tar.gz" splits into "a.tar" and ".gz", while
    // ".profile" stays whole and becomes ".profile_1".
    if (dot != std::string::npos && dot > lead) {
        stem = clean.substr(0, dot);
        ext = clean.substr(dot);
    }
    for (int n = 1; n < MAX_NUMBERED_NAMES; ++n) {
        fs::path p = folder / vault::to_path(stem + "_" + std::to_string(n) + ext);
        if (!vault::something_at(p)) return p;
    }
    // Reached when "_1" to "_9999" are all taken; this name is not looked up first.
    return folder / vault::to_path(stem + "_" + random_hex(4) + ext);
}

fs::path downloads_destination(std::string_view file_name) { return free_path_in(downloads_folder(), file_name); }

std::string installer_file_name(std::string_view version) {
    return std::string(SETUP_BASENAME) + "_" + std::string(version) + ".exe";
}

FileManagerCommand select_in_file_manager_command(const fs::path& file) {
    const fs::path root = platform::system_folder();
    fs::path shown = fs::path(file).make_preferred();
    FileManagerCommand c;
    c.program = root / "explorer.exe";
    // Joined as plain strings, because the "/" of fs::path would take "/select," for a folder and
    // drop it or add a separator.
    c.argument = fs::path("/select,").native() + shown.native();
    return c;
}

bool is_download_temporary_name(std::string_view name) {
    constexpr std::size_t token = 2 * TEMP_TOKEN_BYTES, suffix = sizeof TEMP_SUFFIX - 1;
    // The shortest match is 1 + 1 + 1 + 12 + 5 = 20 characters, as in ".a.0123456789ab.part";
    // shorter names must stop here, or the subtractions below would wrap.
    if (!name.starts_with('.') || !name.ends_with(TEMP_SUFFIX) || name.size() < 1 + 1 + 1 + token + suffix) return false;
    std::string_view hex = name.substr(name.size() - suffix - token, token);
    return name[name.size() - suffix - token - 1] == '.' &&
           hex.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void remove_stale_download_temporaries(const fs::path& folder) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!is_download_temporary_name(path_text(it->path().filename()))) continue;
        // Kept apart from ec, which ends the loop: one unreadable entry must not stop the sweep.
        std::error_code e2;
        // is_regular_file follows links, so symbolic links need the second test to be left alone.
        if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
        auto written = it->last_write_time(e2);
        if (!e2 && now - written > STALE_AGE) fs::remove(it->path(), e2);
    }
}

// The address and the digest's form are checked before the folder is touched or a request made.
// Once the temporary exists, each early return leaves its removal to PartFile, and the outer catch
// reports an exception as a local failure.
DownloadOutcome download_file(const DownloadRequest& request) {
    try {
        if (!is_https_address(request.url)) return failed(DownloadFailure::transfer, "only https addresses are downloaded");
        const std::string wanted = lower_ascii(unicode::trim(request.expected_sha256));
        if (wanted.size() != 64 || wanted.find_first_not_of("0123456789abcdef") != std::string::npos)
            return failed(DownloadFailure::unverifiable, "no SHA-256 to check the download against");
        remove_stale_download_temporaries(request.folder);
        const std::string name = clean_file_name(request.file_name);
        PartFile part(request.folder, name);
        if (!part.is_open())
            return failed(DownloadFailure::local, "cannot create a file in " + vault::path_text(request.folder));

        HttpsGet get;
        get.url = request.url;
        get.headers = {"User-Agent: " + APP_VERSION_USER_AGENT};
        get.ca_file = request.ca_file;
        get.timeout = request.timeout;
        get.total_timeout = request.total_timeout;
        get.read_size = request.read_size;
        Sha256 digest;
        std::uint64_t received = 0;
        std::optional<std::uint64_t> expected;
        bool write_failed = false, too_large = false;
        // Runs inside https_get for each piece of the body. Returning false stops the transfer,
        // but the result then says only that the body was refused, so the two flags carry the
        // reason out.
        auto result = https_get(get, [&](std::string_view piece, std::optional<std::uint64_t> length) {
            expected = length;
            // received never exceeds max_bytes, so the subtraction cannot wrap. With a limit of
            // 100 and 90 received, a piece of 11 is more than the 10 left and is refused before
            // being written; a declared length of 101 is refused at the first piece.
            if ((length && *length > request.max_bytes) || piece.size() > request.max_bytes - received) {
                too_large = true;
                return false;
            }
            if (!part.write(piece)) {
                write_failed = true;
                return false;
            }
            digest.update(piece);
            received += piece.size();
            if (request.progress) request.progress(received, expected);
            return true;
        });
        if (too_large) return failed(DownloadFailure::too_large, "longer than " + std::to_string(request.max_bytes) + " bytes");
        if (write_failed) return failed(DownloadFailure::local, "write failure");
        if (!result.ok()) return failed(DownloadFailure::transfer, result.detail);
        // An empty body never reaches the sink, so expected stays empty and the digest comparison
        // alone decides.
        if (expected && received != *expected) return failed(DownloadFailure::transfer, "incomplete transfer");
        // The bytes must be on disk before the rename, or a crash could leave an incomplete file
        // under the final name.
        if (!part.finish()) return failed(DownloadFailure::local, "write failure");
        // Also what tells a body cut short without a Content-Length from a complete one.
        if (digest.hex() != wanted) return failed(DownloadFailure::digest_mismatch, "SHA-256 differs from the manifest");

        // Finding a free name and taking it are two steps, so a name lost in between leads to a
        // new search; a false return from the rename is another failure and ends the download.
        for (int attempt = 0; attempt < PUBLISH_ATTEMPTS; ++attempt) {
            fs::path target = free_path_in(request.folder, name);
            try {
                if (!vault::rename_no_replace(part.path(), target))
                    return failed(DownloadFailure::local, "cannot rename the download");
                part.keep();
                return DownloadOutcome{true, target, {}};
            } catch (const vault::DestinoOcupado&) {
                // Another download took the name meanwhile: the next number is tried.
            }
        }
        return failed(DownloadFailure::local, "no free name for the download");
    } catch (const std::exception& e) {
        return failed(DownloadFailure::local, e.what());
    }
}

// True means only that the thread was started; the outcome arrives through done. Both callbacks
// run on that thread and must stay usable after this call returns. When it returns false, done is
// not called.
bool start_installer_download(const UpdateManifest& manifest, const UpdateSettings& settings, DownloadProgress progress,
                              DownloadDone done) {
    if (!settings.packaged_windows || manifest.version.empty() || manifest.url.empty() || !manifest.verifiable())
        return false;
    DownloadRequest request;
    request.url = manifest.url;
    request.folder = downloads_folder();
    request.file_name = installer_file_name(manifest.version);
    request.expected_sha256 = manifest.sha256;
    request.ca_file = settings.ca_file;
    request.timeout = settings.download_timeout;
    // The published size replaces the default limit, which stays in force when the manifest gives
    // none.
    if (manifest.size) request.max_bytes = *manifest.size;
    request.progress = std::move(progress);
    try {
        std::thread([request = std::move(request), done = std::move(done)] {
            platform::name_this_thread("quelmora-updater-dl");
            DownloadOutcome outcome = download_file(request);
            // An exception that left the thread's function would terminate the whole program.
            try {
                if (done) done(outcome);
            } catch (...) {
                // The receiver is gone (the window closed): nothing more to do.
            }
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool start_installer_download(const UpdateManifest& manifest, DownloadProgress progress, DownloadDone done) {
    return start_installer_download(manifest, update_settings(), std::move(progress), std::move(done));
}

}  // namespace quelmora::update
