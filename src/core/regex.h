// The one regular-expression wrapper: PCRE2 in UTF + UCP mode, JIT-compiled.
// \s matches Unicode blanks and line feeds; caseless matching pairs É with é
// but never drops an accent. Offsets are byte offsets into the subject.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelmora {

class Match {
public:
    // Whole match (group 0) or a numbered group; empty text when the group did not take part.
    std::string str(int group = 0) const;
    std::optional<std::string> group(int group) const;
    std::optional<std::string> named(std::string_view name) const;
    bool matched(int group) const;
    std::size_t start(int group = 0) const;
    std::size_t end(int group = 0) const;
    int group_count() const { return int(spans_.size()) - 1; }

private:
    friend class Regex;
    std::string_view subject_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;  // npos when unset
    std::shared_ptr<const void> code_;                         // for named groups
};

class Regex {
public:
    enum Flags : unsigned {
        None = 0,
        IgnoreCase = 1u << 0,
        Multiline = 1u << 1,  // ^ and $ at line feeds
        DotAll = 1u << 2,     // . matches line feeds
    };

    // Throws std::invalid_argument on a malformed pattern (a programming error).
    explicit Regex(std::string_view pattern, unsigned flags = None);

    // First match at or after byte offset `from`.
    std::optional<Match> search(std::string_view subject, std::size_t from = 0) const;
    bool contains(std::string_view subject) const { return search(subject).has_value(); }
    // Match that must start at offset 0.
    std::optional<Match> match_prefix(std::string_view subject) const;
    // Match that must cover the whole subject.
    std::optional<Match> match_full(std::string_view subject) const;
    // Every non-overlapping match, left to right.
    std::vector<Match> find_all(std::string_view subject) const;
    // Replaces every match; the replacement may name groups as $1 or ${name}.
    std::string replace_all(std::string_view subject, std::string_view replacement) const;

    const std::string& pattern() const { return pattern_; }

private:
    std::optional<Match> run(std::string_view subject, std::size_t from, unsigned options) const;
    std::string pattern_;
    std::shared_ptr<const void> code_;
};

}  // namespace quelmora
