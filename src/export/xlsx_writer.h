// A thin layer over libxlsxwriter shared by both workbook writers: the cell
// styles, the sheet-name rule, typed cell writes and the atomic save.
#pragma once
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace quelmora::xlsx {

// A proposed sheet name made safe: \ / ? * [ ] : become blanks, blanks (and
// the apostrophes Excel refuses at either end) are trimmed, "Hoja" when nothing
// is left, then cut to 31 code points.
std::string safe_sheet_name(std::string_view proposed);

// Whether a file name is one of the temporary names a workbook is written
// under before it takes its place (".~quelmora-<token>.tmp", and the older
// ".~<file name>.<token>.tmp").
bool is_own_temporary_name(std::string_view name);
// A new temporary name of that form, distinct within this process.
std::string temporary_name();
// Removes the temporary files of our own naming in `folder` that are older
// than an hour: what a killed run left behind. Other files are never touched.
void remove_stale_temporaries(const std::filesystem::path& folder);

// The names already given to the sheets of one workbook. Excel compares sheet
// names without regard to letter case, so this does too.
class SheetNames {
public:
    // The safe form of `proposed`, or when that is taken the first free
    // "<first 31-len(suffix) code points> (k)" for k = 2, 3, ...
    std::string take(std::string_view proposed);

private:
    bool used(const std::string& name) const;
    std::vector<std::string> folded_;
};

// The formats every sheet draws from; owned by the workbook.
struct Styles {
    lxw_format* title14 = nullptr;      // bold, size 14
    lxw_format* title13 = nullptr;      // bold, size 13
    lxw_format* bold = nullptr;
    lxw_format* subtitle = nullptr;     // italic, grey 595959
    lxw_format* header = nullptr;       // navy fill, bold white, centred, thin border
    lxw_format* border = nullptr;       // thin BFBFBF border
    lxw_format* bold_border = nullptr;
    lxw_format* wrap_top_border = nullptr;
    lxw_format* top = nullptr;          // aligned to the top, not wrapped
    lxw_format* date = nullptr;
    lxw_format* date_border = nullptr;
    lxw_format* money = nullptr;
    lxw_format* money_border = nullptr;
    lxw_format* total_money = nullptr;  // money, bold, total fill, border
    lxw_format* warning = nullptr;
    lxw_format* success_border = nullptr;
    lxw_format* failure_border = nullptr;
    lxw_format* failure_bold_border = nullptr;
};

inline constexpr char kDateFormat[] = "dd-mmm-yyyy";
inline constexpr char kMoneyFormat[] = "#,##0.00;[Red]-#,##0.00;\"\"";

// One worksheet. Rows are numbered from 1 and columns named by their letter,
// as the user sees them ('A' .. 'Z').
class Sheet {
public:
    Sheet(lxw_worksheet* ws, const Styles& styles) : ws_(ws), styles_(&styles) {}

    // Text cell; empty text leaves a blank cell that keeps the format.
    void text(int row, char col, std::string_view value, lxw_format* format = nullptr);
    void number(int row, char col, double value, lxw_format* format = nullptr);
    // The amount converted to a double here and only here; absent -> blank with format.
    void money(int row, char col, const std::optional<Decimal>& value, lxw_format* format);
    void date(int row, char col, const Date& value, lxw_format* format);
    void blank(int row, char col, lxw_format* format);
    // The header style on consecutive cells from column A.
    void header_row(int row, std::initializer_list<const char*> labels);
    void merge(int row, char first, char last, std::string_view value, lxw_format* format);
    // Widths of consecutive columns from A.
    void widths(std::initializer_list<double> widths);
    // Rows above `first_scrolling_row` stay in view.
    void freeze_rows(int first_scrolling_row);
    void filter(int first_row, char first_col, int last_row, char last_col);
    // Rows printed at the top of every page (the title block and the headings).
    void repeat_rows(int first_row, int last_row);

private:
    lxw_worksheet* ws_;
    const Styles* styles_;
};

// One workbook headed for `target`. Nothing appears at `target` until save():
// the file is written beside it under a temporary name and renamed into place,
// so a failed write leaves any earlier file untouched.
class Book {
public:
    // Creates the missing parent folders; throws ExportError when it cannot.
    // With constant_memory each row goes to disk once the next one starts:
    // rows must then be written in order, and memory stays flat however many.
    explicit Book(std::filesystem::path target, bool constant_memory = false);
    ~Book();
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    // A new sheet under the safe, unused form of `proposed`. Every sheet prints
    // landscape, fitted to one page wide, with "Página n de m" in the footer.
    Sheet add_sheet(std::string_view proposed);
    const Styles& styles() const { return styles_; }
    // Writes the file; throws ExportError (and leaves no temporary file) on failure.
    const std::filesystem::path& save();

private:
    void make_styles();
    void discard() noexcept;

    std::filesystem::path target_;
    std::filesystem::path temp_;
    lxw_workbook* wb_ = nullptr;
    Styles styles_;
    SheetNames names_;
};

}  // namespace quelmora::xlsx
