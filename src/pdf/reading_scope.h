// One conversion's readings of a PDF, shared by bank detection and the parser.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "pdf/text_layer.h"

namespace quelmora::pdf {

namespace detail {
struct ScopeAccess;
}

// While an object lives, on the thread that made it, the first
// extract_full_text or extract_lines (without dedupe) of a path interprets each
// page once and keeps that file's lines and plain text: the other of the two
// calls on the same path, with the same registered password, is served from
// them instead of reading the file again. The lines are handed over to the
// first extract_lines and not kept after it; a Document opened on the path
// (a parser reading the pages its own way) lets them go too. A later call reads
// the file anew. Only the path read last is kept, nothing outlives the object,
// and every result is the same as without it. Objects nest; the innermost serves.
class ReadingScope {
public:
    ReadingScope();
    ~ReadingScope();
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;

    // Serves `lines` and `text` as every extract_lines and extract_full_text of
    // `path` (dedupe or not, as often as asked) until another path is read in
    // this scope, without reading any file: pages made in code (fuzzing, tests)
    // reach the parsers that read lines. A Document opened on the path still
    // reads the file. Call it on the innermost scope.
    void serve(const std::string& path, std::vector<Line> lines, std::string text);

private:
    friend struct detail::ScopeAccess;
    struct Kept;
    std::unique_ptr<Kept> kept_;
    ReadingScope* outer_;
};

}  // namespace quelmora::pdf
