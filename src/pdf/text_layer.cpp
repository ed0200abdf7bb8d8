// The text layer on MuPDF.
#include "pdf/text_layer.h"

#include "core/errors.h"

namespace quelmora::pdf {

std::string Line::text() const {
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out.push_back(' ');
        out += w.text;
    }
    return out;
}

std::vector<Line> extract_lines(const std::string&, bool) { throw PdfError("sin implementar"); }
std::string extract_full_text(const std::string&, bool) { throw PdfError("sin implementar"); }

}  // namespace quelmora::pdf
