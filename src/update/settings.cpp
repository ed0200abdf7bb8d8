// The update settings in force, from the environment and the build, or from a test.
#include "update/settings.h"

#include <cstdlib>
#include <mutex>

#include "platform/environment.h"

namespace quelmora::update {

namespace {

// Supplies the update settings, either from an override or built afresh from the environment and
// the build flags at each call. The override lives in a function-local static, and both the reader
// and the writer hold the mutex while touching it. Callers receive a copy, so a later override
// does not alter settings already taken.
std::mutex& settings_mutex() {
    static std::mutex m;
    return m;
}

std::optional<UpdateSettings>& overridden() {
    static std::optional<UpdateSettings> s;
    return s;
}

std::string env_text(std::string_view name) {
    return platform::environment_variable(std::string(name).c_str()).value_or(std::string());
}

constexpr bool built_as_packaged() {
#if defined(_WIN32) && defined(QUELMORA_PACKAGED)
    return true;
#else
    return false;
#endif
}

}  // namespace

UpdateSettings update_settings() {
    {
        std::lock_guard lock(settings_mutex());
        if (overridden()) return *overridden();
    }
    UpdateSettings s;
    s.base_url = env_text(UPDATE_BASE_URL_ENV);
    // env_text turns an unset variable into an empty text, so unset and empty both lead here.
    if (s.base_url.empty()) s.base_url = std::string(DEFAULT_UPDATE_BASE_URL);
    s.ca_file = env_text(UPDATE_CA_FILE_ENV);
    s.packaged_windows = built_as_packaged();
    return s;
}

void override_update_settings(std::optional<UpdateSettings> settings) {
    std::lock_guard lock(settings_mutex());
    overridden() = std::move(settings);
}

bool is_packaged_windows_executable() { return update_settings().packaged_windows; }

std::string update_manifest_url(std::string_view base_url) {
    // The manifest name brings its own slash, so all trailing ones go first: "a//" gives
    // "a/dovra_update.json".
    std::string base(base_url);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + std::string(MANIFEST_NAME);
}

}  // namespace quelmora::update
