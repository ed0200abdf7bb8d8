// The command line's terminal: escaping of what it prints, and the password
// prompt.
#include "cli/terminal.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <streambuf>

#include "platform/console.h"

namespace quelmora::cli {
namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when there is none. A valid
// beginning cut short by the end of `s` sets `cut` (and gives 0).
std::size_t utf8_sequence(std::string_view s, std::size_t i, bool& cut) {
    cut = false;
    const unsigned c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    else return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (i + k >= s.size()) {
            cut = true;
            return 0;
        }
        const unsigned b = static_cast<unsigned char>(s[i + k]);
        if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return 0;
    }
    return n;
}

// C0 controls (ESC included), DEL and the C1 controls U+0080..U+009F.
bool is_control(std::string_view s, std::size_t i, std::size_t n) {
    const unsigned c = static_cast<unsigned char>(s[i]);
    if (n == 1) return c < 0x20 || c == 0x7F;
    return n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

void escape_byte(std::string& out, unsigned char b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", b);
    out += buf;
}

// Appends the escaped form of `s` to `out`. With `keep_cut`, a UTF-8 sequence
// cut short at the end is left out; gives the number of bytes consumed.
std::size_t escape(std::string_view s, std::string& out, bool keep_line_feeds, bool keep_cut) {
    std::size_t i = 0;
    while (i < s.size()) {
        bool cut = false;
        const std::size_t n = utf8_sequence(s, i, cut);
        if (cut && keep_cut) break;
        if (n == 0) {
            escape_byte(out, static_cast<unsigned char>(s[i++]));
        } else if (is_control(s, i, n) && !(keep_line_feeds && s[i] == '\n')) {
            for (std::size_t k = 0; k < n; ++k) escape_byte(out, static_cast<unsigned char>(s[i + k]));
            i += n;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return i;
}

}  // namespace

std::string shown(std::string_view text) {
    std::string out;
    escape(text, out, false, false);
    return out;
}

// Collects what is written and passes it on escaped: at each line feed and
// each flush, a UTF-8 sequence split between two writes kept for the next.
class SafeOutput::Buffer : public std::streambuf {
public:
    explicit Buffer(std::streambuf* target) : target_(target) {}
    ~Buffer() override { pass(false); }
    std::streambuf* target() const { return target_; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        pending_ += traits_type::to_char_type(c);
        if (c == '\n' && !pass(true)) return traits_type::eof();
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, std::size_t(n));
        if (std::string_view(s, std::size_t(n)).find('\n') != std::string_view::npos && !pass(true)) return 0;
        return n;
    }
    int sync() override {
        if (!pass(true)) return -1;
        return target_->pubsync();
    }

private:
    bool pass(bool keep_cut) {
        std::string out;
        const std::size_t used = escape(pending_, out, true, keep_cut);
        pending_.erase(0, used);
        return target_->sputn(out.data(), std::streamsize(out.size())) == std::streamsize(out.size());
    }
    std::streambuf* target_;
    std::string pending_;
};

SafeOutput::SafeOutput(std::ostream& stream)
    : stream_(stream), buffer_(std::make_unique<Buffer>(stream.rdbuf())) {
    stream_.rdbuf(buffer_.get());
}

SafeOutput::~SafeOutput() {
    stream_.flush();
    stream_.rdbuf(buffer_->target());
    buffer_.reset();
    stream_.flush();
}

std::optional<std::string> password_from_stdin() {
    std::string line;
    if (platform::input_is_terminal()) {
        line = platform::read_line_without_echo("Contraseña: ").value_or("");
        std::cerr << std::endl;
    } else {
        std::getline(std::cin, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    if (line.empty()) return std::nullopt;
    return line;
}

}  // namespace quelmora::cli
