// Pages of words written as plain text, for feeding the parsers without a PDF.
//
// One text line per visual line. A line "\f" starts a new page. A line may open
// with "@TOP " (points from the page's top; otherwise 12 pt below the previous
// line). Tab-separated segments hold blank-separated words; a segment may open
// with "X0:" or "X0,X1:" placing its first word (otherwise words follow each
// other 3 pt apart, 5 pt per character). Bytes that are not UTF-8 read as
// U+FFFD, as the reader never gives them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "pdf/text_layer.h"

namespace quelmora::fuzzing {

struct SyntheticDocument {
    std::vector<pdf::Line> lines;  // as extract_lines gives them
    std::string text;              // as extract_full_text gives it
};

SyntheticDocument read_synthetic(std::string_view bytes);

// The same lines written back in the form read_synthetic reads (positions to
// 0.01 pt), for seeds taken from real statements.
std::string write_synthetic(const std::vector<pdf::Line>& lines);

}  // namespace quelmora::fuzzing
