// The loopback HTTPS server of the update tests, on OpenSSL and POSIX sockets.
#include "support/https_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace quelmora::testing {

namespace {

// These deleters let the certificate code throw at any step through check and still release the
// OpenSSL objects it holds.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    // No configuration database is needed, as the values are written out in full. The context does
    // need both certificates: "hash" is computed from the key of the subject and "keyid" is read
    // from the issuer.
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, value);
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `common_name`, signed by `issuer` with `issuer_key`
// (itself when both are null).
Cert make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, long serial,
                      const std::vector<std::pair<int, const char*>>& extensions) {
    Cert cert(X509_new());
    check(cert != nullptr, "X509_new");
    // The field counts from zero: 2 means version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago until a day from now, so a small clock difference does not make it
    // look not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // For a self-signed certificate the signer is the certificate itself, so its subject must be
    // filled in before the issuer name is copied from it.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    // Comes after the public key, which the key identifier hashes, and before signing, as the
    // signature covers the extensions.
    for (const auto& [nid, value] : extensions) add_extension(cert.get(), signer, nid, value);
    check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

void write_pem(const std::string& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "cannot write the CA file");
    PEM_write_X509(f, cert);
    std::fclose(f);
}

// Writing to a connection the client has closed would raise SIGPIPE and end the whole test
// process. Blocked, the write just fails. The mask belongs to a thread, so each thread function
// calls this first.
void block_sigpipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::string lower(std::string s) {
    // tolower is undefined for negative values, which a plain char can hold.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool parse_request(const std::string& head, HttpRequestSeen& out) {
    std::size_t eol = head.find("\r\n");
    std::string first = head.substr(0, eol);
    // The target is what lies between the first and the last space: in "GET /a HTTP/1.1" they are
    // at 3 and 6, giving "/a". With no space or just one, both searches agree and the request is
    // refused.
    std::size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return false;
    out.method = first.substr(0, sp1);
    out.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t pos = eol + 2;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(pos, end - pos);
        std::size_t colon = line.find(':');
        // Splits at the first colon, so a value such as "host:80" stays whole. Names are stored in
        // lower case for lookup, a repeated header keeps its last value, and lines without a colon
        // are skipped.
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            std::size_t b = value.find_first_not_of(' ');
            out.headers[lower(line.substr(0, colon))] = b == std::string::npos ? "" : value.substr(b);
        }
        pos = end + 2;
    }
    return true;
}

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// Carries on after a partial write; false means the connection failed and part of the data may
// already be out.
bool ssl_write_all(SSL* ssl, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        int n = SSL_write(ssl, data.data() + done, int(data.size() - done));
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

}  // namespace

// Makes a CA and a server certificate signed by it, writes the CA where a client can load it as
// its trust root, then listens on loopback. One thread accepts and starts a thread per connection,
// which reads one request, asks the handler for a reply and closes.
HttpsServer::HttpsServer(const TempDir& dir, Handler handler, const std::string& subject_alt_name)
    : handler_(std::move(handler)) {
    Key ca_key(EVP_EC_gen("P-256"));
    Key server_key(EVP_EC_gen("P-256"));
    check(ca_key && server_key, "EVP_EC_gen");
    Cert ca = make_certificate(ca_key.get(), "Quelmora test CA", nullptr, nullptr, 1,
                               {{NID_basic_constraints, "critical,CA:TRUE"},
                                {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                {NID_subject_key_identifier, "hash"}});
    const std::string san = subject_alt_name;
    // The alternative name uses OpenSSL's own syntax, such as "DNS:localhost". A client that
    // checks host names compares against it, so it must fit the address the test connects to,
    // unless a mismatch is wanted.
    Cert leaf = make_certificate(server_key.get(), "quelmora test server", ca.get(), ca_key.get(), 2,
                                 {{NID_basic_constraints, "critical,CA:FALSE"},
                                  {NID_key_usage, "critical,digitalSignature"},
                                  {NID_ext_key_usage, "serverAuth"},
                                  {NID_subject_alt_name, san.c_str()},
                                  {NID_authority_key_identifier, "keyid:always"}});
    ca_file_ = dir.path("test-ca.pem");
    write_pem(ca_file_, ca.get());

    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    check(ctx != nullptr, "SSL_CTX_new");
    ssl_ctx_ = ctx;
    // The context takes its own references to certificate and key, so both local owners may go
    // when the constructor ends.
    check(SSL_CTX_use_certificate(ctx, leaf.get()) == 1, "SSL_CTX_use_certificate");
    check(SSL_CTX_use_PrivateKey(ctx, server_key.get()) == 1, "SSL_CTX_use_PrivateKey");

    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    check(listen_fd_ >= 0, "socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free one, so parallel tests do not collide; getsockname then
    // tells which it was.
    addr.sin_port = 0;
    check(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "bind");
    check(::listen(listen_fd_, 16) == 0, "listen");
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    check(::pipe2(wake_pipe_, O_CLOEXEC) == 0, "pipe");
    // Started last, because the thread uses the context, the socket and the pipe at once.
    acceptor_ = std::thread([this] { accept_loop(); });
}

HttpsServer::~HttpsServer() {
    // Set before the mutex is taken. A connection about to wait either sees the flag or is already
    // waiting when notify_all runs, so no wake-up is lost.
    stop_ = true;
    {
        std::lock_guard lock(mutex_);
        // shutdown ends blocked reads but keeps the descriptor open; serve closes it, so its
        // number cannot be reused in between.
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    stopped_cv_.notify_all();
    char byte = 0;
    // The accept loop polls without a timeout, and this byte is what wakes it.
    [[maybe_unused]] auto w = ::write(wake_pipe_[1], &byte, 1);
    // Joined first: only this thread adds to connections_, so the vector can then be walked
    // without the lock.
    acceptor_.join();
    for (auto& t : connections_) t.join();
    ::close(listen_fd_);
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
    SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
}

std::vector<HttpRequestSeen> HttpsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Applies to requests that have not yet fetched their handler; one already being answered keeps
// its own copy.
void HttpsServer::set_handler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void HttpsServer::accept_loop() {
    block_sigpipe();
    while (!stopping()) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (stopping() || (fds[1].revents & POLLIN)) break;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The stop check and the insert share one lock, so a new connection is either refused here
        // or already in open_fds_ when the destructor shuts them down.
        std::lock_guard lock(mutex_);
        if (stopping()) {
            ::close(fd);
            break;
        }
        open_fds_.insert(fd);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpsServer::serve(int fd) {
    block_sigpipe();
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
    // Erasing and closing under one lock keeps the destructor from shutting down a descriptor
    // number that now belongs to something else.
    auto finish = [&] {
        SSL_free(ssl);
        std::lock_guard lock(mutex_);
        open_fds_.erase(fd);
        ::close(fd);
    };
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) return finish();
    std::string head;
    char buf[4096];
    // Reads up to the blank line that ends the headers, or about 64 KiB.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) return finish();
        head.append(buf, std::size_t(n));
    }
    HttpRequestSeen seen;
    if (!parse_request(head, seen)) return finish();
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the handler runs, so requests() also shows those that hang or are cut
        // off.
        requests_.push_back(seen);
        handler = handler_;
    }
    // Runs outside the lock, so a slow handler does not hold up other connections and may itself
    // call requests().
    HttpReply reply = handler(seen);
    auto wait_for_stop = [&] {
        std::unique_lock lock(mutex_);
        stopped_cv_.wait(lock, [&] { return stopping(); });
    };
    // The handshake is done and the request read, but no byte of a reply is sent until the server
    // stops.
    if (reply.mode == HttpReply::Mode::hang) {
        wait_for_stop();
        return finish();
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    // Gives the full body size even when less is sent, which lets a client notice the cut.
    if (reply.content_length) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (reply.mode == HttpReply::Mode::normal) {
        out += reply.body;
        if (ssl_write_all(ssl, out)) SSL_shutdown(ssl);
        return finish();
    }
    // With a body of 1000 bytes and sent_bytes 400, the header says 1000 and 400 follow. A larger
    // sent_bytes is capped at the body.
    out += reply.body.substr(0, std::min(reply.sent_bytes, reply.body.size()));
    ssl_write_all(ssl, out);
    // A stall keeps the connection open after the partial body, so the client has to rely on its
    // own timeout.
    if (reply.mode == HttpReply::Mode::stall) wait_for_stop();
    return finish();  // cut off: the connection ends without the rest and without close_notify
}

}  // namespace quelmora::testing
