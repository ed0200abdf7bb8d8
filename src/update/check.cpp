// The update check against the manifest on the update server.
#include "update/check.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "core/paths.h"
#include "core/unicode.h"
#include "update/digest.h"
#include "update/http.h"
#include "update/records.h"
#include "update/version.h"

namespace quelmora::update {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The pointer leads into object, so it holds only while object lives unchanged. A key whose value
// is JSON null still gives a pointer; only an absent key or a non-object gives nullptr.
const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(std::string(key));
    return it == object.end() ? nullptr : &*it;
}

// "rollout_percent" as a whole number: absent gives 100, a fraction is cut towards zero,
// a text holding a whole number is read; nothing when it cannot be read as one.
std::optional<long long> rollout_percent(const json& manifest) {
    const json* v = member(manifest, "rollout_percent");
    if (!v) return 100;
    if (v->is_number_integer()) {
        if (v->is_number_unsigned()) {
            auto u = v->get<std::uint64_t>();
            // Capped before the conversion: a value above the signed range would turn negative and
            // shut everyone out of the rollout. The cap may be coarse, since included_in_rollout
            // treats 100 and above alike.
            return u > 1000 ? 1000 : static_cast<long long>(u);
        }
        return v->get<std::int64_t>();
    }
    if (v->is_number_float()) {
        double d = std::trunc(v->get<double>());
        if (!std::isfinite(d)) return std::nullopt;
        // Bounded first, because converting a double outside the range of long long is undefined.
        // 99.9 has become 99 by now, and 0.9 has become 0, which admits nobody.
        return d > 1000 ? 1000 : (d < -1000 ? -1000 : static_cast<long long>(d));
    }
    if (v->is_string()) {
        std::string t = unicode::trim(v->get_ref<const std::string&>());
        std::size_t i = 0;
        bool negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
        // Empty text, or a sign with nothing after it, is not a number.
        if (i == t.size()) return std::nullopt;
        long long n = 0;
        for (; i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
            // Capping at each digit keeps n * 10 from overflowing however long the text is:
            // "12345" goes 1, 12, 123, 1000, 1000.
            n = std::min<long long>(n * 10 + (t[i] - '0'), 1000);
        }
        return negative ? -n : n;
    }
    return std::nullopt;
}

// A whole number of bytes: a JSON whole number, or a text of decimal digits.
std::optional<std::uint64_t> byte_count(const json& manifest, std::string_view key) {
    const json* v = member(manifest, key);
    if (!v) return std::nullopt;
    // Unsigned is asked first because is_number_integer is also true for unsigned values, and
    // reading a large one as int64_t would make it negative.
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer()) {
        auto n = v->get<std::int64_t>();
        return n < 0 ? std::nullopt : std::optional<std::uint64_t>(std::uint64_t(n));
    }
    if (v->is_string()) {
        std::string t = unicode::trim(v->get_ref<const std::string&>());
        // Nineteen digits reach at most 9999999999999999999, which fits in 64 bits, so stoull
        // cannot throw. Signs, fractions and longer texts give nothing, even when the extra digits
        // are leading zeros.
        if (t.empty() || t.size() > 19 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        return std::stoull(t);
    }
    return std::nullopt;
}

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// A number is returned as JSON prints it, not as it was written: an unquoted 2.10 comes back as
// "2.1". Absent, null, boolean, array and object values all give empty text, so callers need only
// test for empty.
std::string member_text(const json& object, std::string_view key) {
    const json* v = member(object, key);
    if (!v) return {};
    if (v->is_string()) return unicode::trim(v->get_ref<const std::string&>());
    if (v->is_number()) return v->dump();
    return {};
}

// Text counts as true only for the four listed words, in any letter case, so "false", "0" and "2"
// are all false, while the number 2 is true. Null is false, and an array or object is true when it
// holds something.
bool member_flag(const json& object, std::string_view key) {
    const json* v = member(object, key);
    if (!v) return false;
    if (v->is_string()) {
        std::string t = unicode::lower(unicode::trim(v->get_ref<const std::string&>()));
        return t == "1" || t == "true" || t == "yes" || t == "on";
    }
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number_integer()) return v->is_number_unsigned() ? v->get<std::uint64_t>() != 0 : v->get<std::int64_t>() != 0;
    if (v->is_number_float()) return v->get<double>() != 0.0;
    if (v->is_array() || v->is_object()) return !v->empty();
    return false;
}

UpdateManifest UpdateManifest::from_json(json object) {
    UpdateManifest m;
    m.version = member_text(object, "version");
    m.url = member_text(object, "url");
    m.sha256 = member_text(object, "sha256");
    m.published_at = member_text(object, "published_at");
    m.force_token = member_text(object, "force_token");
    m.force_reinstall = member_flag(object, "force_reinstall");
    m.size = byte_count(object, "size");
    // A size of zero is treated as not given.
    if (m.size == 0u) m.size.reset();
    // Moved last, since the fields above are read from object. The whole document is kept because
    // included_in_rollout still needs rollout_percent and the untrimmed version.
    m.doc = std::move(object);
    return m;
}

// Looks at the form only: 64 hex digits in either case. Nothing is compared with a download here.
bool UpdateManifest::verifiable() const {
    return sha256.size() == 64 && sha256.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

std::string_view status_name(UpdateStatus status) {
    switch (status) {
        case UpdateStatus::fetch_error: return "fetch_error";
        case UpdateStatus::invalid_manifest: return "invalid_manifest";
        case UpdateStatus::current: return "current";
        case UpdateStatus::available: return "available";
        case UpdateStatus::rollout_pending: return "rollout_pending";
        case UpdateStatus::unverifiable: return "unverifiable";
    }
    // Reached only by a value outside the enumeration.
    return "fetch_error";
}

// The time makes the address differ from one second to the next, so a cache keyed by address does
// not answer with an old manifest. An address that already has a query gets "&_t=", otherwise
// "?_t=".
std::string manifest_request_url(std::string_view manifest_url, std::int64_t unix_seconds) {
    std::string url(manifest_url);
    url += url.find('?') != std::string::npos ? '&' : '?';
    url += "_t=" + std::to_string(unix_seconds);
    return url;
}

std::optional<UpdateManifest> fetch_manifest(const UpdateSettings& settings) {
    try {
        HttpsGet get;
        get.url = manifest_request_url(update_manifest_url(settings.base_url), unix_now());
        get.headers = {"User-Agent: " + APP_VERSION_USER_AGENT, "Cache-Control: no-cache, no-store", "Pragma: no-cache"};
        get.ca_file = settings.ca_file;
        get.timeout = settings.fetch_timeout;
        get.total_timeout = settings.fetch_timeout;
        std::string body;
        auto result = https_get(get, [&](std::string_view piece, std::optional<std::uint64_t>) {
            // Tested before appending, so body never grows past MANIFEST_MAX_BYTES.
            if (body.size() + piece.size() > MANIFEST_MAX_BYTES) return false;
            body.append(piece);
            return true;
        });
        if (!result.ok()) return std::nullopt;
        return parse_manifest(body);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<UpdateManifest> parse_manifest(std::string_view body) {
    // The final false makes parse return a discarded value on bad JSON instead of throwing.
    json doc = json::parse(unicode::encode(unicode::decode(body)), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    return UpdateManifest::from_json(std::move(doc));
}

// A missing file, broken JSON or an absent token all give empty text. That never equals the
// non-empty token it is compared with, so the request counts as not yet acknowledged.
std::string acknowledged_force_token(const fs::path& data_dir) {
    auto text = read_trimmed_text(data_dir / to_path(UPDATE_FORCE_ACK_FILENAME));
    if (!text) return {};
    json doc = json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return {};
    return member_text(doc, "force_token");
}

bool server_requests_forced_reinstall(const UpdateManifest& manifest, const fs::path& data_dir) {
    // Without a token there would be nothing to acknowledge, and the request could repeat at every
    // check. With one, it stops once the stored token matches and starts again when the manifest
    // carries a different token.
    if (!manifest.force_reinstall || manifest.force_token.empty()) return false;
    return manifest.force_token != acknowledged_force_token(data_dir);
}

bool server_requests_forced_reinstall(const UpdateManifest& manifest) {
    return server_requests_forced_reinstall(manifest, appdata_quelmora());
}

int rollout_bucket(std::string_view installation_id, std::string_view version) {
    std::string key = std::string(installation_id) + "|" + std::string(version);
    std::string hex = sha256_hex(key);
    // Eight hex digits are 32 bits, which fit unsigned long on Windows too. "0000012f" is 303, so
    // bucket 3. The same id and version always land in the same bucket, so raising the percentage
    // only adds installations; another version shuffles them again.
    return int(std::stoul(hex.substr(0, 8), nullptr, 16) % 100);
}

bool included_in_rollout(const UpdateManifest& manifest, std::string_view installation_id, bool forced_pending) {
    if (forced_pending) return true;
    auto percent = rollout_percent(manifest.doc);
    // A percentage that cannot be read, such as "50%", holds nobody back.
    if (!percent) return true;
    if (*percent >= 100) return true;
    if (*percent <= 0) return false;
    // With no id, all such installations would share one bucket, so they are let in instead. This
    // comes after the zero test, so a rollout at 0 still stops them.
    if (installation_id.empty()) return true;
    // The version as the manifest writes it, so that the bucket follows the published text.
    const json* v = member(manifest.doc, "version");
    std::string version = v && v->is_string() ? v->get<std::string>() : manifest.version;
    // Buckets run from 0 to 99, so the strict comparison admits exactly the given share: 25 lets
    // in 0 to 24.
    return rollout_bucket(installation_id, version) < *percent;
}

UpdateCheck check_remote_update_status(const UpdateSettings& settings, const fs::path& data_dir) {
    try {
        return manifest_status(fetch_manifest(settings), data_dir);
    } catch (const std::exception&) {
        return {UpdateStatus::fetch_error, std::nullopt};
    }
}

UpdateCheck manifest_status(std::optional<UpdateManifest> manifest, const fs::path& data_dir) {
    try {
        if (!manifest) return {UpdateStatus::fetch_error, std::nullopt};
        if (manifest->version.empty()) return {UpdateStatus::invalid_manifest, std::nullopt};
        // No digest, no download: an installer that cannot be checked is never offered.
        auto offered = [&]() -> UpdateCheck {
            // Moves the manifest out, so the result must be returned at once and manifest not read
            // afterwards.
            if (!manifest->verifiable()) return {UpdateStatus::unverifiable, std::move(manifest)};
            return {UpdateStatus::available, std::move(manifest)};
        };
        // Comes before the version comparison because a forced reinstall also applies to the
        // version already installed, or an older one. It skips the rollout but still needs a url
        // and a digest.
        if (server_requests_forced_reinstall(*manifest, data_dir)) {
            if (manifest->url.empty()) return {UpdateStatus::invalid_manifest, std::nullopt};
            return offered();
        }
        if (is_newer_version(manifest->version, APP_VERSION)) {
            if (manifest->url.empty()) return {UpdateStatus::invalid_manifest, std::nullopt};
            std::string id = installation_id(data_dir).value_or("");
            // False is right here, as a pending forced reinstall has already returned above. The
            // rollout is decided before the digest, so an installation held back sees
            // rollout_pending even when the manifest is unverifiable.
            if (!included_in_rollout(*manifest, id, false)) return {UpdateStatus::rollout_pending, std::move(manifest)};
            return offered();
        }
        return {UpdateStatus::current, std::move(manifest)};
    } catch (const std::exception&) {
        // Covers local failures too, such as an exception while reading the installation id,
        // although the manifest itself had arrived.
        return {UpdateStatus::fetch_error, std::nullopt};
    }
}

UpdateCheck check_remote_update_status() { return check_remote_update_status(update_settings(), appdata_quelmora()); }

std::optional<StartupOffer> startup_update_offer(const UpdateSettings& settings, const fs::path& data_dir) {
    // Asked first, so other builds make no network request at startup.
    if (!settings.packaged_windows) return std::nullopt;
    auto result = check_remote_update_status(settings, data_dir);
    if (result.status != UpdateStatus::available || !result.manifest) return std::nullopt;
    // The status is available for both a newer version and a forced reinstall, so the question is
    // asked again here. It must come before the next line moves the manifest away.
    bool forced = server_requests_forced_reinstall(*result.manifest, data_dir);
    return StartupOffer{std::move(*result.manifest), forced};
}

std::optional<StartupOffer> startup_update_offer() { return startup_update_offer(update_settings(), appdata_quelmora()); }

}  // namespace quelmora::update
