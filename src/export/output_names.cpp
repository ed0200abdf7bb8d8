// Collision-free workbook names for the PDFs of one run.
#include "export/output_names.h"

#include <set>
#include <unordered_map>

#include "core/paths.h"
#include "core/unicode.h"

namespace quelmora {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxNameLength = 120;
constexpr int kMaxParentLevels = 4;
constexpr char kJoin[] = " - ";
constexpr char kExtension[] = ".xlsx";
constexpr char kFallbackName[] = "estado";
constexpr std::u32string_view kForbidden = U"<>:\"/\\|?*";

// A proposed name cleaned into a valid file name (without extension).
std::string nombre_archivo(std::string_view nombre) {
    std::u32string cps = unicode::decode(nombre);
    for (char32_t& c : cps)
        if (c < 32 || kForbidden.find(c) != std::u32string_view::npos) c = U' ';
    std::string s = unicode::trim_chars(unicode::collapse_ws(unicode::encode(cps)), " .");
    s = unicode::left(s, kMaxNameLength);
    return s.empty() ? kFallbackName : s;
}

// Names of the folders above the file, nearest first. The root of an absolute
// path, or the current folder of a relative one, is the last, with an empty name.
std::vector<std::string> parent_names(const fs::path& pdf) {
    std::vector<std::string> names;
    fs::path dir = pdf.parent_path();
    while (!dir.empty() && dir != dir.root_path() && dir.has_filename()) {
        names.push_back(path_text(dir.filename()));
        fs::path up = dir.parent_path();
        if (up == dir) break;
        dir = std::move(up);
    }
    names.emplace_back();
    return names;
}

// The `levels` nearest folder names, outermost first, then the stem, joined.
std::string proposal(const fs::path& pdf, std::size_t levels) {
    std::vector<std::string> parents = parent_names(pdf);
    std::string out;
    for (std::size_t i = std::min(levels, parents.size()); i-- > 0;) out += parents[i] + kJoin;
    return out + path_text(pdf.stem());
}

// Proposals for the members of one group: the fewest parent levels that tell
// them all apart, else the most levels tried.
std::vector<std::string> group_proposals(const std::vector<fs::path>& members) {
    std::vector<std::string> props;
    for (int level = 1; level <= kMaxParentLevels; ++level) {
        props.clear();
        for (const fs::path& m : members) props.push_back(proposal(m, std::size_t(level)));
        if (std::set<std::string>(props.begin(), props.end()).size() == props.size()) break;
    }
    return props;
}

// File names for a group that shares one stem; equal proposals (letter case
// aside) are numbered from their second occurrence.
std::vector<std::string> group_names(const std::vector<fs::path>& members) {
    if (members.size() == 1) return {path_text(members.front().stem()) + kExtension};
    std::vector<std::string> names;
    std::unordered_map<std::string, int> seen;
    for (const std::string& p : group_proposals(members)) {
        int n = ++seen[unicode::lower(p)];
        std::string suffix = n == 1 ? "" : " (" + std::to_string(n) + ")";
        names.push_back(nombre_archivo(p) + suffix + kExtension);
    }
    return names;
}

// A later PDF whose name an earlier one already took gets the next " (n)"
// that no PDF of the run uses; names that clash with nothing stay as they are.
void make_distinct(std::vector<std::string>& names) {
    std::set<std::string> reserved, claimed;
    for (const std::string& n : names) reserved.insert(unicode::lower(n));
    for (std::string& name : names) {
        if (claimed.insert(unicode::lower(name)).second) continue;
        const std::string base = name.substr(0, name.size() - (sizeof kExtension - 1));
        for (int n = 2;; ++n) {
            std::string candidate = base + " (" + std::to_string(n) + ")" + kExtension;
            std::string folded = unicode::lower(candidate);
            if (reserved.insert(folded).second) {
                claimed.insert(folded);
                name = std::move(candidate);
                break;
            }
        }
    }
}

}  // namespace

std::string clave_de_ruta(std::string_view pdf) {
    return path_text(to_path(pdf).lexically_normal());
}

std::map<std::string, fs::path> rutas_de_salida(const std::vector<std::string>& pdfs, const fs::path& out_dir) {
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (const std::string& pdf : pdfs)
        if (seen.insert(clave_de_ruta(pdf)).second) keys.push_back(clave_de_ruta(pdf));

    // Groups by lower-cased stem, in order of first appearance.
    std::vector<std::vector<std::size_t>> groups;
    std::unordered_map<std::string, std::size_t> group_of;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto [it, fresh] = group_of.try_emplace(unicode::lower(path_text(to_path(keys[i]).stem())), groups.size());
        if (fresh) groups.emplace_back();
        groups[it->second].push_back(i);
    }

    std::vector<std::string> names(keys.size());
    for (const auto& group : groups) {
        std::vector<fs::path> members;
        for (std::size_t i : group) members.push_back(to_path(keys[i]));
        std::vector<std::string> group_result = group_names(members);
        for (std::size_t j = 0; j < group.size(); ++j) names[group[j]] = std::move(group_result[j]);
    }
    make_distinct(names);

    std::map<std::string, fs::path> out;
    for (std::size_t i = 0; i < keys.size(); ++i) out.emplace(keys[i], out_dir / to_path(names[i]));
    return out;
}

}  // namespace quelmora
