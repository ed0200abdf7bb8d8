// HTTPS GET on libcurl's multi interface, so that the wait for data is bounded to the
// millisecond rather than to libcurl's one-second progress ticks.
#include "update/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace quelmora::update {

namespace {

using Clock = std::chrono::steady_clock;

// Fetches one https address and hands the body to the caller's sink piece by piece, returning once
// the transfer is over. https_get repeats perform, deadline checks and poll on a single libcurl
// handle; during perform, libcurl calls on_header and on_body, which share a Transfer with the
// loop. They record the last activity, from which the idle time-out is counted, and flags that
// decide the failure reported. libcurl's global setup runs once, even when several threads fetch
// together.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lives on the stack of https_get and is reached by the callbacks through a raw pointer, so it
// must outlast the handle's use. sink is borrowed from the caller for the length of the call.
struct Transfer {
    CURL* easy = nullptr;
    const BodySink* sink = nullptr;
    Clock::time_point last_activity;
    std::optional<std::uint64_t> content_length;
    bool bad_status = false;
    bool refused = false;
};

bool ascii_iequals_prefix(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

std::string trim_ascii(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

std::optional<std::uint64_t> digits_value(std::string_view s) {
    // Nineteen digits always fit in 64 bits, so the sum below cannot overflow; a longer or
    // malformed length counts as not given.
    if (s.empty() || s.size() > 19) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + std::uint64_t(c - '0');
    }
    return v;
}

// Sees the header lines of every response in a redirect chain. Returning a count other than len
// would make libcurl abort.
std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t len = size * n;
    t->last_activity = Clock::now();
    std::string_view line(data, len);
    if (line.starts_with("HTTP/")) {
        t->content_length.reset();  // a new response (after a redirect or an interim one)
    } else if (ascii_iequals_prefix(line, "content-length:")) {
        t->content_length = digits_value(trim_ascii(line.substr(15)));
    }
    return len;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t len = size * n;
    t->last_activity = Clock::now();
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    // The body of an error response never reaches the sink, so a caller cannot mistake it for the
    // file.
    if (status < 200 || status > 299) {
        t->bad_status = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (!(*t->sink)(std::string_view(data, len), t->content_length)) {
        t->refused = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return len;
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

HttpsResult failure(HttpsFailure kind, std::string detail, long status = 0) {
    return HttpsResult{kind, status, std::move(detail)};
}

}  // namespace

bool is_https_address(std::string_view url) { return ascii_iequals_prefix(url, "https://"); }

HttpsResult https_get(const HttpsGet& request, const BodySink& sink) {
    if (!is_https_address(request.url)) return failure(HttpsFailure::not_https, "only https addresses are fetched");
    init_curl_once();

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) return failure(HttpsFailure::connection, "libcurl could not start");

    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& h : request.headers) {
        // On failure the old list stays intact and owned by headers. On success l is the head of
        // the extended list, so the old pointer is released first; reset alone would free nodes
        // still in use.
        curl_slist* l = curl_slist_append(headers.get(), h.c_str());
        if (!l) return failure(HttpsFailure::connection, "out of memory");
        (void)headers.release();
        headers.reset(l);
    }

    Transfer t;
    t.easy = easy.get();
    t.sink = &sink;
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects are held to https too; one to plain http ends as CURLE_UNSUPPORTED_PROTOCOL,
    // reported below as not_https.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
#ifdef _WIN32
    if (request.ca_file.empty()) curl_easy_setopt(e, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA));
#endif
    if (!request.ca_file.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, request.ca_file.c_str());
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    // Keeps libcurl from using signals for time-outs, which do not suit a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, long(request.read_size));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(request.timeout.count()));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    if (request.total_timeout) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(request.total_timeout->count()));

    if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) return failure(HttpsFailure::connection, "libcurl could not start");
    // Declared last so that it is destroyed first: on every return the handle leaves the multi
    // handle before either is cleaned up.
    struct Detach {
        CURLM* m;
        CURL* e;
        ~Detach() { curl_multi_remove_handle(m, e); }
    } detach{multi.get(), e};

    const auto start = Clock::now();
    // Counting from the start makes connecting and waiting for the first header fit in one idle
    // time-out.
    t.last_activity = start;
    int running = 1;
    while (true) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            return failure(HttpsFailure::connection, "libcurl transfer failed");
        if (running == 0) break;
        auto now = Clock::now();
        auto idle_deadline = t.last_activity + request.timeout;
        if (now >= idle_deadline) return failure(HttpsFailure::timed_out, "no data within the time-out");
        auto deadline = idle_deadline;
        if (request.total_timeout) {
            auto total_deadline = start + *request.total_timeout;
            if (now >= total_deadline) return failure(HttpsFailure::timed_out, "request took longer than allowed");
            // The nearer limit wins: with the last data at 20 s, a time-out of 30 s and a total of
            // 45 s, the wait aims at 45 s, not 50 s.
            deadline = std::min(deadline, total_deadline);
        }
        // The cast drops the fraction, so 1 is added: with 0.4 ms left the poll waits 1 ms instead
        // of spinning on 0.
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        curl_multi_poll(multi.get(), nullptr, 0, int(std::clamp<long long>(wait, 1, 1000)), nullptr);
    }

    CURLcode code = CURLE_OK;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
        if (msg->msg == CURLMSG_DONE) code = msg->data.result;
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    // The flags are read before code, because both cases also leave a write error there that would
    // pass for a connection failure.
    if (t.refused) return failure(HttpsFailure::aborted, "the body was refused", status);
    if (t.bad_status) return failure(HttpsFailure::error_status, "status " + std::to_string(status), status);
    if (code == CURLE_OPERATION_TIMEDOUT) return failure(HttpsFailure::timed_out, curl_easy_strerror(code), status);
    if (code == CURLE_UNSUPPORTED_PROTOCOL)
        return failure(HttpsFailure::not_https, curl_easy_strerror(code), status);
    if (code != CURLE_OK) return failure(HttpsFailure::connection, curl_easy_strerror(code), status);
    // Catches an error response without a body, for which on_body never ran.
    if (status < 200 || status > 299)
        return failure(HttpsFailure::error_status, "status " + std::to_string(status), status);
    return HttpsResult{HttpsFailure::none, status, {}};
}

}  // namespace quelmora::update
