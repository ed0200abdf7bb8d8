// Reads workbooks back through tests/export/read_xlsx.py (openpyxl) for the export tests.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quelmora::testing {

// One sheet as openpyxl sees it; cell(...) is null for a cell the file lacks.
struct DumpedSheet {
    nlohmann::json data;

    std::string name() const { return data.at("name"); }
    const nlohmann::json& cell(const std::string& ref) const;
    nlohmann::json value(const std::string& ref) const;
    std::string format(const std::string& ref) const;
    std::string fill(const std::string& ref) const;  // "" when none
    bool thin_border(const std::string& ref) const;  // thin BFBFBF on all four sides
    bool no_border(const std::string& ref) const;
    // Column width in characters as Excel shows it: the stored width less the
    // 5-pixel cell padding (7 pixels a character); -1 when not set.
    double width(const std::string& col) const;
    std::string freeze() const;
    std::string filter() const;                       // "" when none
    std::vector<std::string> merged() const;
    // How the sheet prints: orientation, fit_to_page, fit_width, fit_height,
    // title_rows ("$1:$4") and the centre footer text.
    const nlohmann::json& print() const { return data.at("print"); }
};

using DumpedBook = std::vector<DumpedSheet>;

// Every workbook dumped by one run of the reader (one interpreter start).
std::map<std::filesystem::path, DumpedBook> dump_workbooks(const std::vector<std::filesystem::path>& files);

// The sheet names in order.
std::vector<std::string> sheet_names(const DumpedBook& book);
const DumpedSheet& sheet(const DumpedBook& book, const std::string& name);

// A fresh empty folder under the system temporary folder.
std::filesystem::path fresh_temp_dir(const std::string& tag);

}  // namespace quelmora::testing
