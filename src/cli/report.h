// What the command line adds to its conversion: the output formats besides
// the workbook, the diagnosis of statements that do not balance, and the
// continuity between statements of one account.
#pragma once
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pipeline/continuity.h"
#include "pipeline/process.h"

namespace quelmora::cli {

// A leading "~" becomes the user's home folder.
std::string expand_user(const std::string& p);

struct Formatos {
    bool xlsx = true;
    bool csv = false;
    bool ofx = false;
};

// "xlsx,csv,ofx" in any combination and order (letter case and blanks
// aside); nothing, with `error` set, for an empty list or an unknown name.
std::optional<Formatos> parse_formatos(const std::string& text, std::string& error);

// The CSV and OFX files of a converted statement, beside `workbook_target`
// with its extension replaced. A failure prints "[ERROR] exportando {file}:
// {message}" on `err`; gives false when any file could not be written.
bool write_other_formats(const ProcessedFile& r, const std::filesystem::path& workbook_target, const Formatos& f,
                         std::ostream& err);

// "  ↳ Diagnóstico de {file}: [label] sentence", one line per account that does not balance.
void print_diagnosis(std::ostream& out, const ProcessedFile& r);

// An empty line, "Continuidad entre estados de cuenta:" and one line per
// finding; nothing when the converted statements show none.
void print_continuity(std::ostream& out, const std::vector<ProcessedFile>& results);
void print_continuity(std::ostream& out, const Continuidad& c);

}  // namespace quelmora::cli
