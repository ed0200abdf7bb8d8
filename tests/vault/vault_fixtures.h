// Small fixtures shared by the vault tests: a scratch folder, file helpers, results.
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pipeline/process.h"
#include "vault/files.h"

namespace quelmora::vault::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        std::random_device rd;
        // Two draws go into the name, so folders of tests running at the same time are very
        // unlikely to collide.
        path_ = fs::temp_directory_path() / ("quelmora-vault-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing. An
        // exception leaving a destructor would end the whole test run, so a folder that cannot be
        // removed is left behind.
        fs::remove_all(path_, ec);
    }
    // A copy would hold the same path, and whichever object died first would delete the folder
    // under the other.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& rel) const { return path_ / to_path(rel); }

private:
    fs::path path_;
};

inline void write_file(const fs::path& p, const std::string& bytes) {
    // An ofstream does not create missing folders, so the parents are made first.
    fs::create_directories(p.parent_path());
    // Binary mode keeps newlines untranslated on Windows, so read_file gives back the same bytes.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened reads as an empty string, just like an empty file; a test that
// cares about the difference must check existence itself.
inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A stand-in PDF whose bytes are distinct for each tag.
inline std::string dummy_pdf(const std::string& tag) { return "%PDF-1.4\n% " + tag + "\n%%EOF\n"; }

inline Account account(const std::optional<std::string>& numero) {
    Account a;
    a.nombre_producto = "CUENTA";
    a.numero_cuenta = numero;
    return a;
}

// The statement holds exactly one account, even when cuenta is empty; that account then simply has
// no number.
inline Statement statement(const std::string& banco, const std::optional<std::string>& titular,
                           const std::optional<Date>& fin, const std::optional<std::string>& cuenta) {
    Statement s;
    s.banco = banco;
    s.titular = titular;
    s.periodo_fin = fin;
    s.cuentas.push_back(account(cuenta));
    return s;
}

inline ProcessedFile converted(const fs::path& pdf, Statement s) {
    ProcessedFile r;
    r.pdf = path_text(pdf);
    // Has to be set before s is moved into the result on the next line. It replaces any
    // archivo_origen the caller had put in.
    s.archivo_origen = r.pdf;
    r.statement = std::move(s);
    r.validation = ValidationResult{};
    return r;
}

inline ProcessedFile failed(const fs::path& pdf, const std::string& error, bool scanned = false) {
    ProcessedFile r;
    r.pdf = path_text(pdf);
    r.error = error;
    r.scanned = scanned;
    return r;
}

inline Date ymd(int y, unsigned m, unsigned d) {
    return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

// Every file below `root` (relative paths, sorted), for before/after comparisons.
inline std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    // recursive_directory_iterator throws on a missing root, so a folder not yet created counts as
    // an empty tree.
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root)) out.push_back(path_text(fs::relative(e.path(), root)));
    // Directory iteration has no specified order; without the sort, two listings of the same tree
    // could differ.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace quelmora::vault::testing
