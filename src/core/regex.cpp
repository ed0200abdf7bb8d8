// PCRE2 wrapper.
#include "core/regex.h"

// This must come before the include: it makes the generic names, such as pcre2_match, stand for
// the 8-bit functions that work on UTF-8 bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>

namespace quelmora {
namespace {

const pcre2_code* as_code(const std::shared_ptr<const void>& p) { return static_cast<const pcre2_code*>(p.get()); }

struct MatchDataDeleter {
    void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};

}  // namespace

// A group that took no part and one that matched empty text both give "" here; group() tells them
// apart, with nullopt for the first.
std::string Match::str(int g) const {
    if (!matched(g)) return {};
    return std::string(subject_.substr(spans_[g].first, spans_[g].second - spans_[g].first));
}

std::optional<std::string> Match::group(int g) const {
    if (!matched(g)) return std::nullopt;
    return str(g);
}

std::optional<std::string> Match::named(std::string_view name) const {
    std::string n(name);
    int num = pcre2_substring_number_from_name(as_code(code_), reinterpret_cast<PCRE2_SPTR>(n.c_str()));
    // A name the pattern lacks is an error in the calling code and throws, while a known group
    // that took no part gives nullopt.
    if (num < 0) throw std::invalid_argument("grupo inexistente: " + n);
    return group(num);
}

bool Match::matched(int g) const {
    return g >= 0 && std::size_t(g) < spans_.size() && spans_[g].first != std::string_view::npos;
}

std::size_t Match::start(int g) const { return matched(g) ? spans_[g].first : std::string_view::npos; }
std::size_t Match::end(int g) const { return matched(g) ? spans_[g].second : std::string_view::npos; }

Regex::Regex(std::string_view pattern, unsigned flags) : pattern_(pattern) {
    // Patterns and subjects are UTF-8, and classes such as \d and \w follow Unicode properties.
    // With the last option, invalid bytes in a subject do not make the match fail with an error;
    // they simply cannot be part of a match.
    uint32_t opts = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (flags & IgnoreCase) opts |= PCRE2_CASELESS;
    if (flags & Multiline) opts |= PCRE2_MULTILINE;
    if (flags & DotAll) opts |= PCRE2_DOTALL;
    int err = 0;
    PCRE2_SIZE off = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), opts, &err, &off, nullptr);
    if (!code) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(err, buf, sizeof buf);
        throw std::invalid_argument("patrón no válido '" + pattern_ + "': " + reinterpret_cast<char*>(buf));
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when JIT is unavailable
    // Each Match made by run() shares this pointer, so named() still works after the Regex is
    // gone; the last owner frees the compiled pattern.
    code_ = std::shared_ptr<const void>(code, [](const void* c) { pcre2_code_free(static_cast<pcre2_code*>(const_cast<void*>(c))); });
}

std::optional<Match> Regex::run(std::string_view subject, std::size_t from, unsigned options) const {
    if (from > subject.size()) return std::nullopt;
    // Match data is created for each call, so runs of the same Regex share no working memory. It
    // is sized from the pattern, with room for every group.
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> md(pcre2_match_data_create_from_pattern(as_code(code_), nullptr));
    // A default string_view has a null pointer; it is replaced by the address of an empty string,
    // with length zero.
    const char* data = subject.data() ? subject.data() : "";
    // `from` is passed as an offset instead of cutting the subject, so lookbehinds, \b and ^ still
    // see the text before it, and the spans count from the start of the whole subject.
    int rc = pcre2_match(as_code(code_), reinterpret_cast<PCRE2_SPTR>(data), subject.size(), from, options, md.get(), nullptr);
    if (rc < 0) {
        if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(rc, buf, sizeof buf);
        throw std::runtime_error(std::string("error de expresión regular: ") + reinterpret_cast<char*>(buf));
    }
    // The count comes from the pattern, not from `rc`, which stops at the last group that matched.
    // For "(a)|(b)" on "a", `rc` is 2 but three spans are stored, the last one unset.
    uint32_t n = pcre2_get_ovector_count(md.get());
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
    Match m;
    m.subject_ = subject;
    m.code_ = code_;
    m.spans_.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (ov[2 * i] == PCRE2_UNSET) m.spans_[i] = {std::string_view::npos, std::string_view::npos};
        else m.spans_[i] = {ov[2 * i], ov[2 * i + 1]};
    }
    return m;
}

std::optional<Match> Regex::search(std::string_view subject, std::size_t from) const { return run(subject, from, 0); }

std::optional<Match> Regex::match_prefix(std::string_view subject) const { return run(subject, 0, PCRE2_ANCHORED); }

std::optional<Match> Regex::match_full(std::string_view subject) const {
    // Anchoring the end inside the match lets the engine try other alternatives: "a|ab" matches
    // all of "ab", though its first alternative stops after "a".
    return run(subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
}

std::vector<Match> Regex::find_all(std::string_view subject) const {
    std::vector<Match> out;
    std::size_t from = 0;
    // `from` may equal the size, so that an empty match at the very end is still found: "x*" on
    // "ab" gives empty matches at 0, 1 and 2.
    while (from <= subject.size()) {
        auto m = search(subject, from);
        if (!m) break;
        std::size_t s = m->start(), e = m->end();
        out.push_back(std::move(*m));
        if (e == s) {
            // Empty match: step over one whole UTF-8 character.
            if (e >= subject.size()) break;
            // Searching again from the same place would find the same empty match forever.
            // Continuation bytes are skipped too, so the next search starts on a character
            // boundary.
            from = e + 1;
            while (from < subject.size() && (static_cast<unsigned char>(subject[from]) & 0xC0) == 0x80) ++from;
        } else {
            from = e;
        }
    }
    return out;
}

// The replacement follows the library's substitution syntax, where "$1" inserts a group and "$$"
// is a literal dollar sign.
std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const {
    std::string out;
    std::size_t cap = subject.size() + 64;
    for (int attempt = 0; attempt < 8; ++attempt) {
        out.resize(cap);
        PCRE2_SIZE outlen = cap;
        int rc = pcre2_substitute(as_code(code_), reinterpret_cast<PCRE2_SPTR>(subject.data() ? subject.data() : ""),
                                  subject.size(), 0, PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, nullptr,
                                  nullptr, reinterpret_cast<PCRE2_SPTR>(replacement.data() ? replacement.data() : ""),
                                  replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(out.data()), &outlen);
        if (rc == PCRE2_ERROR_NOMEMORY) {
            // With the overflow-length option, a buffer that is too small makes the library report
            // the size it needs in `outlen`, so the next attempt normally fits.
            cap = outlen + 1;
            continue;
        }
        if (rc < 0) {
            PCRE2_UCHAR buf[256];
            pcre2_get_error_message(rc, buf, sizeof buf);
            throw std::runtime_error(std::string("error de expresión regular: ") + reinterpret_cast<char*>(buf));
        }
        // On success `outlen` leaves out the terminating zero, so this trims the buffer to the
        // text alone.
        out.resize(outlen);
        return out;
    }
    throw std::runtime_error("error de expresión regular: resultado demasiado grande");
}

}  // namespace quelmora
