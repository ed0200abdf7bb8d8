// Output formats, diagnosis and continuity for the command line.
#include "cli/report.h"

#include "cli/terminal.h"
#include "core/paths.h"
#include "core/system_errors.h"
#include "core/unicode.h"
#include "export/exports.h"
#include "pipeline/continuity.h"
#include "pipeline/diagnose.h"

namespace quelmora::cli {

namespace fs = std::filesystem;

// A leading "~" becomes the user's home folder.
std::string expand_user(const std::string& p) {
    // Only "~" alone or followed by a separator is expanded; "~ana/x" names another user's home
    // and is returned as it is.
    if (p.empty() || p[0] != '~' || (p.size() > 1 && p[1] != '/' && p[1] != '\\')) return p;
    const fs::path home = home_folder();
    // With no home folder known the path stays as typed, since dropping the "~" would turn "~/a"
    // into "/a".
    if (home.empty()) return p;
    return path_text(home) + p.substr(1);
}

// Splits at commas, then trims and lowercases each piece, so "csv, OFX" turns on CSV and OFX and
// leaves xlsx off. The first unknown name fills `error` and rejects the whole list. An empty piece
// counts as unknown, so "csv," is refused.
std::optional<Formatos> parse_formatos(const std::string& text, std::string& error) {
    Formatos f{false, false, false};
    bool any = false;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        std::string name = unicode::lower(unicode::trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (name == "xlsx") f.xlsx = any = true;
        else if (name == "csv") f.csv = any = true;
        else if (name == "ofx") f.ofx = any = true;
        else {
            error = "argumento --formato: formato no válido: '" + name + "' (usa xlsx, csv u ofx, separados por comas)";
            return std::nullopt;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (!any) {
        error = "argumento --formato: indica al menos un formato (xlsx, csv u ofx)";
        return std::nullopt;
    }
    return f;
}

// Derives each path from the workbook's by changing the extension. A failure is printed to `err`
// and the next format is still tried; the result is true only if none failed. `r` must hold a
// statement when either format is on.
bool write_other_formats(const ProcessedFile& r, const fs::path& workbook_target, const Formatos& f, std::ostream& err) {
    bool ok = true;
    auto write = [&](const char* ext, auto writer) {
        fs::path target = workbook_target;
        target.replace_extension(ext);
        try {
            writer(*r.statement, target);
        } catch (const std::exception& e) {
            err << "[ERROR] exportando " << shown(path_text(to_path(r.pdf).filename())) << ": "
                << shown(describe_failure(e)) << std::endl;
            ok = false;
        }
    };
    if (f.csv) write(".csv", [](const Statement& s, const fs::path& p) { export_csv(s, p); });
    if (f.ofx) write(".ofx", [](const Statement& s, const fs::path& p) { export_ofx(s, p); });
    return ok;
}

void print_diagnosis(std::ostream& out, const ProcessedFile& r) {
    // A file that was not converted has nothing to diagnose, so nothing is printed.
    if (!r.statement) return;
    const std::string name = shown(path_text(to_path(r.pdf).filename()));
    for (const std::string& line : diagnosis_lines(*r.statement))
        out << "  ↳ Diagnóstico de " << name << ": " << shown(line) << "\n";
}

void print_continuity(std::ostream& out, const std::vector<ProcessedFile>& results) {
    print_continuity(out, continuidad(results));
}

void print_continuity(std::ostream& out, const Continuidad& c) {
    const std::vector<std::string> lines = continuity_lines(c);
    // Returning here keeps the heading from appearing with nothing below it.
    if (lines.empty()) return;
    out << "\nContinuidad entre estados de cuenta:\n";
    for (const std::string& line : lines) out << "  " << shown(line) << "\n";
}

}  // namespace quelmora::cli
