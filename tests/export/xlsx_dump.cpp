// Runs the openpyxl reader and parses its JSON for the export tests.
#include "export/xlsx_dump.h"

#include <array>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace quelmora::testing {
namespace {

const char* kPython = "/usr/bin/python3";

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run: " + command);
    std::string out;
    std::array<char, 65536> buf;
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) out.append(buf.data(), n);
    if (pclose(pipe) != 0) throw std::runtime_error("reader failed: " + command);
    return out;
}

}  // namespace

const nlohmann::json& DumpedSheet::cell(const std::string& ref) const {
    static const nlohmann::json null_cell;
    const auto& cells = data.at("cells");
    auto it = cells.find(ref);
    return it == cells.end() ? null_cell : *it;
}

nlohmann::json DumpedSheet::value(const std::string& ref) const {
    const auto& c = cell(ref);
    return c.is_null() ? nlohmann::json() : c.at("value");
}

std::string DumpedSheet::format(const std::string& ref) const {
    const auto& c = cell(ref);
    return c.is_null() ? "" : c.at("format").get<std::string>();
}

std::string DumpedSheet::fill(const std::string& ref) const {
    const auto& c = cell(ref);
    return c.is_null() || c.at("fill").is_null() ? "" : c.at("fill").get<std::string>();
}

bool DumpedSheet::thin_border(const std::string& ref) const {
    const auto& c = cell(ref);
    if (c.is_null()) return false;
    for (const auto& [side, line] : c.at("border").items())
        if (line != nlohmann::json::array({"thin", "FFBFBFBF"})) return false;
    return true;
}

bool DumpedSheet::no_border(const std::string& ref) const {
    const auto& c = cell(ref);
    if (c.is_null()) return true;
    for (const auto& [side, line] : c.at("border").items())
        if (!line.is_null()) return false;
    return true;
}

double DumpedSheet::width(const std::string& col) const {
    const auto& w = data.at("widths");
    return w.contains(col) ? w.at(col).get<double>() - 5.0 / 7.0 : -1;
}

std::string DumpedSheet::freeze() const {
    return data.at("freeze").is_null() ? "" : data.at("freeze").get<std::string>();
}

std::string DumpedSheet::filter() const {
    return data.at("filter").is_null() ? "" : data.at("filter").get<std::string>();
}

std::vector<std::string> DumpedSheet::merged() const { return data.at("merged").get<std::vector<std::string>>(); }

std::map<std::filesystem::path, DumpedBook> dump_workbooks(const std::vector<std::filesystem::path>& files) {
    std::string command = std::string(kPython) + " " + quoted(QUELMORA_SOURCE_DIR "/tests/export/read_xlsx.py");
    for (const auto& f : files) command += " " + quoted(f.string());
    nlohmann::json all = nlohmann::json::parse(run(command));
    std::map<std::filesystem::path, DumpedBook> out;
    for (const auto& f : files)
        for (const auto& s : all.at(f.string())) out[f].push_back(DumpedSheet{s});
    return out;
}

std::vector<std::string> sheet_names(const DumpedBook& book) {
    std::vector<std::string> names;
    for (const auto& s : book) names.push_back(s.name());
    return names;
}

const DumpedSheet& sheet(const DumpedBook& book, const std::string& name) {
    for (const auto& s : book)
        if (s.name() == name) return s;
    throw std::out_of_range("no sheet " + name);
}

std::filesystem::path fresh_temp_dir(const std::string& tag) {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / ("quelmora-" + tag + "-" + std::to_string(rd()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace quelmora::testing
