// A small HTTPS server on 127.0.0.1 for the update tests: a certificate authority and a
// server certificate made at start with OpenSSL, one thread per connection, answers from
// a handler, and misbehaviours (never answering, cutting a body off, stalling).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace quelmora::testing {

struct HttpRequestSeen {
    std::string method;
    std::string target;                         // path and query as sent
    std::map<std::string, std::string> headers;  // names in lower case
};

struct HttpReply {
    enum class Mode {
        normal,      // status, headers and the whole body
        hang,        // reads the request and never answers
        cut_off,     // announces the whole body, sends `sent_bytes` of it and closes
        stall,       // announces the whole body, sends `sent_bytes` of it and waits
    };
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    Mode mode = Mode::normal;
    std::size_t sent_bytes = 0;
    bool content_length = true;  // false: the body ends where the connection does
};

class HttpsServer {
public:
    using Handler = std::function<HttpReply(const HttpRequestSeen&)>;

    // `subject_alt_name` names the hosts the server certificate is valid for.
    HttpsServer(const TempDir& dir, Handler handler, const std::string& subject_alt_name = "IP:127.0.0.1");
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    int port() const { return port_; }
    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // The certificate authority that signed the server certificate, as a PEM file.
    const std::string& ca_file() const { return ca_file_; }
    std::vector<HttpRequestSeen> requests() const;
    void set_handler(Handler handler);

private:
    void accept_loop();
    void serve(int fd);
    bool stopping() const { return stop_.load(); }

    Handler handler_;
    std::string ca_file_;
    void* ssl_ctx_ = nullptr;
    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable stopped_cv_;
    std::vector<HttpRequestSeen> requests_;
    std::set<int> open_fds_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace quelmora::testing
