// The update's files in the data folder.
#include "update/records.h"


#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/paths.h"
#include "core/unicode.h"
#include "platform/digest.h"
#include "update/check.h"
#include "update/settings.h"
#include "vault/files.h"

namespace quelmora::update {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Keeps the update's small files in the data folder: it reads or creates the installation
// identifier, writes two JSON records and consumes the installer's notice. Reading goes through
// read_trimmed_text and writing through vault::replace_file_atomic. Consuming a notice first feeds
// the two record writers and then deletes the file. A record that cannot be written is ignored,
// whereas an identifier that cannot be kept is reported to the caller as nothing.
constexpr std::string_view LINE_END = "\r\n";
#else
constexpr std::string_view LINE_END = "\n";
#endif

constexpr std::size_t ID_BYTES = 16;
// Checked against the file's size before reading, so an oversized file is refused without being
// loaded; a file of exactly this size is still read.
constexpr std::size_t MAX_SMALL_FILE = 1'048'576;

std::string compact(const nlohmann::ordered_json& object) {
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + std::string(LINE_END);
}

// Valid UTF-8 of any bytes: invalid ones become U+FFFD.
std::string clean_utf8(std::string_view bytes) { return unicode::encode(unicode::decode(bytes)); }

void write_quietly(const fs::path& file, std::string_view bytes) {
    try {
        vault::replace_file_atomic(file, bytes);
    } catch (const std::exception&) {
        // The records are side files: the update itself does not depend on them.
    }
}

// Accepts just the form new_identifier produces. Capitals or another length count as damage, and
// installation_id then makes a new identifier.
bool is_identifier(std::string_view s) {
    if (s.size() != 2 * ID_BYTES) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Gives nothing when the random source fails; there is no weaker fallback.
std::optional<std::string> new_identifier() {
    unsigned char bytes[ID_BYTES];
    try {
        platform::random_bytes(bytes, ID_BYTES);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        // High half first, so the byte 0xA7 becomes "a7" and 16 bytes give 32 digits.
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace

std::optional<std::string> read_trimmed_text(const fs::path& file) {
    std::error_code ec;
    // The error_code overloads report a missing or inaccessible file without throwing, and a
    // folder with this name is refused here.
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    auto size = fs::file_size(file, ec);
    if (ec || size > MAX_SMALL_FILE) return std::nullopt;
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        return unicode::trim(clean_utf8(bytes));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> installation_id(const fs::path& data_dir) {
    const fs::path file = data_dir / to_path(INSTALLATION_ID_FILENAME);
    auto existing = read_trimmed_text(file);
    if (existing && is_identifier(*existing)) return existing;
    auto id = new_identifier();
    if (!id) return std::nullopt;
    const std::string content = *id + std::string(LINE_END);
    try {
        if (vault::something_at(file)) {
            // A damaged identifier file is replaced once; the new identifier then stays.
            vault::replace_file_atomic(file, content);
            return id;
        }
        // Written beside, then published without replacing: two programs starting at
        // once agree on whichever identifier arrived first.
        const fs::path tmp = data_dir / to_path(std::string(INSTALLATION_ID_FILENAME) + ".tmp-" + *id);
        vault::replace_file_atomic(tmp, content);
        try {
            bool moved = vault::rename_no_replace(tmp, file);
            std::error_code ec;
            if (!moved) fs::remove(tmp, ec);
            if (moved) return id;
        } catch (const vault::DestinoOcupado&) {
            std::error_code ec;
            fs::remove(tmp, ec);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Reached when this program's identifier was not published. It is dropped in favour of the one
    // on disk: if A and B race and A's rename succeeds, B reads and returns A's. Returning B's own
    // would give an identifier that no later start finds.
    auto winner = read_trimmed_text(file);
    if (winner && is_identifier(*winner)) return winner;
    return std::nullopt;
}

std::string last_applied_record(std::string_view version, std::string_view published_at) {
    nlohmann::ordered_json o;
    o["version"] = clean_utf8(version);
    o["published_at"] = clean_utf8(published_at);
    return compact(o);
}

std::string force_ack_record(std::string_view token) {
    nlohmann::ordered_json o;
    o["force_token"] = clean_utf8(token);
    return compact(o);
}

void write_last_applied(const fs::path& data_dir, std::string_view version, std::string_view published_at) {
    write_quietly(data_dir / to_path(UPDATE_LAST_APPLIED_FILENAME), last_applied_record(version, published_at));
}

void write_force_ack(const fs::path& data_dir, std::string_view token) {
    std::string t = unicode::trim(token);
    // An empty token leaves an earlier acknowledgement on disk untouched.
    if (t.empty()) return;
    write_quietly(data_dir / to_path(UPDATE_FORCE_ACK_FILENAME), force_ack_record(t));
}

std::optional<std::string> consume_update_completed_notice(const fs::path& data_dir) {
    const fs::path file = data_dir / to_path(UPDATE_NOTICE_FILENAME);
    if (!vault::something_at(file)) return std::nullopt;
    // A notice that cannot be read counts as an empty one: nothing is recorded, and the removal
    // below is still attempted.
    std::string text = read_trimmed_text(file).value_or("");
    std::string version;
    bool taken = false;
    if (text.starts_with("{")) {
        // With exceptions turned off, a parse failure gives a discarded value, which the next line
        // tests before use.
        auto doc = nlohmann::json::parse(text, nullptr, false);
        if (!doc.is_discarded() && doc.is_object()) {
            // Set even when the object has no version, so that its raw JSON is not taken for a
            // version below.
            taken = true;
            version = member_text(doc, "version");
            write_force_ack(data_dir, member_text(doc, "force_token"));
            if (!version.empty()) write_last_applied(data_dir, version, member_text(doc, "published_at"));
        }
    }
    if (!taken) {
        // The plain form of the notice: a file holding just "1.3.0" records that version with an
        // empty publication time.
        version = text;
        if (!version.empty()) write_last_applied(data_dir, version, "");
    }
    std::error_code ec;
    // Deleted after the records are written: if the program ends before this point, the next start
    // finds the notice again and merely rewrites the same records.
    fs::remove(file, ec);
    if (version.empty()) return std::nullopt;
    return version;
}

std::optional<std::string> consume_update_completed_notice() {
    return consume_update_completed_notice(appdata_quelmora());
}

}  // namespace quelmora::update
