// What an issuer parser is, and the ordered registry that picks one for a PDF.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "model/statement.h"

namespace quelmora {

namespace pdf {
struct Line;
}

class BankParser {
public:
    virtual ~BankParser() = default;
    // The registered name, stored as `banco` of every statement it produces;
    // "generic" for a parser that does not name itself.
    virtual std::string_view name() const { return "generic"; }
    // Reads the PDF and builds its statement. A parser object serves one file.
    virtual Statement parse(const std::string& pdf_path) = 0;
};

// One registered parser class: its name, its stateless detection rule and a
// factory for a fresh parser object.
struct ParserClass {
    std::string name;
    std::function<bool(std::string_view full_text)> detect;
    std::function<std::unique_ptr<BankParser>()> create;
};

// Appends a class to the registry and gives it back. Issuers are registered in
// their fixed order by registered_parsers() on first use (parsers/all.cpp).
// A class without detect or create is refused with std::invalid_argument.
ParserClass register_parser(ParserClass cls);

// Registers parser type P, which has a static kName and a static detect(text).
template <class P>
ParserClass register_parser() {
    return register_parser(ParserClass{std::string(P::kName), [](std::string_view t) { return P::detect(t); },
                                       [] { return std::unique_ptr<BankParser>(new P()); }});
}

// A copy of the registry, in order.
std::vector<ParserClass> registered_parsers();
// The names, in order.
std::vector<std::string> parser_names();
// The names joined with ", " as messages print them.
std::string parser_names_joined();

// Texts shorter than this (trimmed, in code points) are refused as scans.
inline constexpr std::size_t MIN_TEXT_CHARS = 40;

// Manual selection: trimmed and lower-cased name; ValueError when unknown.
std::unique_ptr<BankParser> get_parser_by_name(std::string_view banco);
// Text-layer check on a document's full text (untrimmed), then manual
// selection when banco is non-empty, else the first registered class whose
// detection accepts the text; later classes are not asked.
std::unique_ptr<BankParser> get_parser_for_text(std::string_view full_text, std::string_view banco = {});
// The same, on the full text of a PDF (opening failures pass through).
std::unique_ptr<BankParser> get_parser(const std::string& pdf_path, std::string_view banco = {});

// ---- Mechanics shared by the issuers (their tables stay in their own files) ----

// One heading of a table header in its spellings, as upper-case text
// ({"OPERACIÓN", "OPERACION"}).
using Rotulo = std::vector<std::string_view>;

// The right edges (x1) of a movement table's amount columns, read from its
// header line: the first line whose upper-cased text contains some spelling of
// every heading of `en_linea` and has some spelling of every heading of
// `columnas` as a word of its own. One edge per heading of `columnas`, in
// their order; when a heading stands twice in the line, the last one counts.
std::optional<std::vector<double>> column_edges(const std::vector<pdf::Line>& lines, const std::vector<Rotulo>& en_linea,
                                                const std::vector<Rotulo>& columnas);

// An amount as printed ("$1,234.50" -> 1234.50): "$" and thousands commas
// removed, then read as a decimal; text that is not a number gives nothing.
std::optional<Decimal> leer_importe(std::string_view text);

// A movement of the given day, with nothing else filled in.
Transaction movimiento_en(Date fecha);

}  // namespace quelmora
