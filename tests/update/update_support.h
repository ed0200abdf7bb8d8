// Shared pieces of the update tests: environment variables set for one test, a data
// folder with a chosen installation identifier, and settings that point at a loopback
// HTTPS server with short time-outs.
#pragma once
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/https_server.h"
#include "support/temp_dir.h"
#include "update/settings.h"

namespace quelmora::testing {

// Sets (or unsets) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = std::string(old);
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Two identifiers whose buckets were worked out apart from the program (Python's
// hashlib): SHA-256("0123…cdef|1.3.0") starts e8c58e94 = 3905261204, bucket 4;
// SHA-256("ffff…ffff|1.3.0") starts f654f7ac, bucket 64.
inline constexpr const char* ID_BUCKET_4 = "0123456789abcdef0123456789abcdef";
inline constexpr const char* ID_BUCKET_64 = "ffffffffffffffffffffffffffffffff";

inline void write_text(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Settings for a test server: its address, its certificate authority and short time-outs.
inline update::UpdateSettings settings_for(const HttpsServer& server, std::chrono::milliseconds timeout =
                                                                           std::chrono::milliseconds(5000)) {
    update::UpdateSettings s;
    s.base_url = server.base_url();
    s.ca_file = server.ca_file();
    s.fetch_timeout = timeout;
    s.download_timeout = timeout;
    s.packaged_windows = true;
    return s;
}

}  // namespace quelmora::testing
