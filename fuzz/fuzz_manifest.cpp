// The update manifest as the server sends it, without the network: the body's
// decoding (UTF-8 with invalid bytes replaced, JSON, an object), the members
// read from it, the status of the check against a data folder, the staged
// release for two installations, and every text the boxes and the update
// window would show. The first byte chooses whether a forced-reinstall token
// has been acknowledged; the rest is the body.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "update/check.h"
#include "update/download.h"
#include "update/messages.h"
#include "update/records.h"

namespace fs = std::filesystem;
using namespace quelmora::update;

namespace {

// Two data folders made once: one with an acknowledged token, one without.
struct DataFolders {
    fs::path plain, acknowledged;
    DataFolders() {
        const fs::path root = fs::temp_directory_path() / ("quelmora-fuzz-manifest-" + std::to_string(::getpid()));
        plain = root / "sin";
        acknowledged = root / "con";
        fs::create_directories(plain);
        fs::create_directories(acknowledged);
        write_force_ack(acknowledged, "T1");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const DataFolders folders;
    if (size == 0) return 0;
    const fs::path& data_dir = (data[0] & 1) ? folders.acknowledged : folders.plain;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::optional<UpdateManifest> manifest = parse_manifest(body);
    const UpdateCheck check = manifest_status(manifest, data_dir);
    // Only a manifest with a usable digest is ever offered.
    if (check.status == UpdateStatus::available && !(check.manifest && check.manifest->verifiable())) std::abort();
    (void)status_name(check.status);
    (void)manual_check_box(check);
    if (!manifest) return 0;

    const bool forced = server_requests_forced_reinstall(*manifest, data_dir);
    for (const char* id : {"", "0123456789abcdef0123456789abcdef", "ffffffffffffffffffffffffffffffff"})
        (void)included_in_rollout(*manifest, id, forced);
    (void)startup_offer_box(*manifest, forced);
    for (bool can_auto : {false, true}) {
        const UpdateWindowText window = update_window_text(*manifest, forced, can_auto);
        if (window.download_button && !manifest->verifiable()) std::abort();
        // The server's texts add no lines of their own (no false installer address).
        std::size_t lines = 1;
        for (char c : window.body) lines += c == '\n';
        const std::size_t expected = 5 + !manifest->published_at.empty() + forced +
                                     (can_auto && manifest->verifiable() ? 0 : 2);
        if (lines != expected) std::abort();
    }
    (void)download_started_box(manifest->version);
    (void)digest_for_display(manifest->sha256);
    (void)installer_file_name(manifest->version);
    (void)clean_file_name(installer_file_name(manifest->version));
    return 0;
}
