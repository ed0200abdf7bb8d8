// HTTPS GET on libcurl for the update check and the installer download: certificate and
// host name always checked, plain http refused, time-outs per connection step and per wait
// for data, the body handed over in pieces as it arrives.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelmora::update {

struct HttpsGet {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string ca_file;               // certificates to trust instead of the system's; "" = the system's
    // Bounds the connection (TLS handshake included) and every wait for data.
    std::chrono::milliseconds timeout{25'000};
    // Bounds the whole request when set.
    std::optional<std::chrono::milliseconds> total_timeout;
    std::size_t read_size = 16'384;  // largest piece handed to the sink
};

enum class HttpsFailure {
    none,
    not_https,     // the address is not an https address; nothing was sent
    connection,    // no connection, TLS or certificate failure, cut-off transfer
    timed_out,
    error_status,  // the server answered with a status other than 2xx
    aborted,       // the sink refused a piece
};

struct HttpsResult {
    HttpsFailure failure = HttpsFailure::none;
    long status = 0;
    std::string detail;  // libcurl's words, for logs and tests
    bool ok() const { return failure == HttpsFailure::none; }
};

// Receives each piece of the body with the expected size (Content-Length when it is made
// of decimal digits only); returning false ends the transfer as aborted.
using BodySink = std::function<bool(std::string_view piece, std::optional<std::uint64_t> expected)>;

// Whether the address starts with "https://" (any capitals).
bool is_https_address(std::string_view url);

HttpsResult https_get(const HttpsGet& request, const BodySink& sink);

}  // namespace quelmora::update
