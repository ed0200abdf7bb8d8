// libxlsxwriter behind the small interface the workbook writers use.
#include "export/xlsx_writer.h"

#include <xlsxwriter.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <system_error>

#include "core/errors.h"
#include "core/paths.h"
#include "core/system_errors.h"
#include "core/unicode.h"

namespace quelmora::xlsx {
namespace {

// Wraps libxlsxwriter so that callers use rows from 1, column letters and exceptions instead of
// zero-based indexes and error codes. A Book prepares the target folder, opens a workbook under a
// temporary name beside the target and creates the shared formats; add_sheet then hands out Sheet
// handles that write into it. save() closes the workbook and renames it over the target, and
// without a successful save the destructor removes the temporary file. Sheets and formats belong
// to the library's workbook, so they must not be used after save(). Leftover temporary files are
// recognised by name and age and swept once per folder.
constexpr std::size_t kSheetNameMax = 31;
constexpr std::size_t kCellTextMax = 32767;  // Excel's limit per cell

constexpr lxw_color_t kNavy = 0x1F4E78;
constexpr lxw_color_t kWhite = 0xFFFFFF;
constexpr lxw_color_t kBorderGrey = 0xBFBFBF;
constexpr lxw_color_t kSubtitleGrey = 0x595959;
constexpr lxw_color_t kTotalFill = 0xD9E1F2;
constexpr lxw_color_t kWarningFill = 0xFFF2CC;
constexpr lxw_color_t kFailureFill = 0xFCE4EC;
constexpr lxw_color_t kSuccessFill = 0xE2EFDA;

// These are the characters Excel refuses in a sheet name. They are all ASCII, so safe_sheet_name
// can test UTF-8 text byte by byte without hitting part of a longer character.
bool is_forbidden_in_sheet_name(char c) {
    switch (c) {
        case '\\': case '/': case '?': case '*': case '[': case ']': case ':': return true;
        default: return false;
    }
}

// Text as the file format accepts it: valid UTF-8, at most Excel's cell limit.
std::string cell_text(std::string_view s) {
    bool ascii = true;
    for (unsigned char c : s) ascii = ascii && c < 0x80;
    // Plain ASCII is copied as it is; other text goes through a decode and encode round trip so
    // that what reaches the library is well formed.
    std::string out = ascii ? std::string(s) : unicode::encode(unicode::decode(s));
    // The byte count is the cheap test and comes first, as a text cannot have more characters than
    // bytes. 20000 times "ñ" is 40000 bytes, so it is counted, found to be within the limit and
    // left whole.
    if (out.size() > kCellTextMax && unicode::length(out) > kCellTextMax) out = unicode::left(out, kCellTextMax);
    return out;
}

// Callers count rows as Excel shows them, from 1, and the library counts from 0: row 4 becomes 3.
// Row 0 is not valid input.
lxw_row_t row_index(int row) { return lxw_row_t(row - 1); }
// Takes a single capital letter, 'A' giving 0 and 'G' giving 6, so columns beyond 'Z' cannot be
// addressed.
lxw_col_t col_index(char col) { return lxw_col_t(col - 'A'); }

// Turns a library error code into an ExportError; `what` is the Spanish name of the piece being
// written and ends up in the message.
void check(lxw_error err, const char* what) {
    if (err != LXW_NO_ERROR)
        throw ExportError(std::string("Error al preparar el libro de Excel (") + what + "): " + lxw_strerror(err));
}

// How every sheet prints: landscape, one page wide (as many tall as needed),
// the page number and count centred in the footer.
constexpr char kFooter[] = "&CPágina &P de &N";

void set_page_setup(lxw_worksheet* ws) {
    worksheet_set_landscape(ws);
    worksheet_fit_to_pages(ws, 1, 0);
    check(worksheet_set_footer(ws, kFooter), "pie de página");
}

std::string save_failure_reason(lxw_error err) {
    switch (err) {
        case LXW_ERROR_CREATING_XLSX_FILE:
            return "no se pudo crear el archivo (revisa los permisos o si está abierto en otro programa)";
        case LXW_ERROR_CREATING_TMPFILE:
            return "no se pudo crear un archivo temporal";
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return "memoria insuficiente";
        default:
            return std::string("error del escritor de Excel: ") + lxw_strerror(err);
    }
}

std::string unique_token() {
    // The random seed is fixed once per process and tells processes apart, while the atomic
    // counter tells apart the workbooks of one process, even from several threads. Both are
    // printed in lowercase hex, the form is_token accepts; a change here must be matched there, or
    // leftovers would no longer be recognised.
    static std::atomic<unsigned> counter{0};
    static const unsigned long long seed = std::random_device{}();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%llx-%x", seed, counter.fetch_add(1));
    return buf;
}

constexpr char kTempPrefix[] = ".~quelmora-";
constexpr char kTempSuffix[] = ".tmp";
// A temporary file older than this is left over from a run that was killed.
constexpr auto kStaleAge = std::chrono::hours(1);

bool is_hex(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// "hex-hex", the token of a temporary name.
bool is_token(std::string_view s) {
    auto dash = s.find('-');
    // Splits at the first dash, and both halves must be non-empty hex: "9f3a-1c" passes, while
    // "9f3a-" and "9f-3a-1c" do not.
    return dash != std::string_view::npos && is_hex(s.substr(0, dash)) && is_hex(s.substr(dash + 1));
}

}  // namespace

bool is_own_temporary_name(std::string_view name) {
    if (!name.starts_with(".~") || !name.ends_with(kTempSuffix)) return false;
    // The subtraction cannot wrap around: ".~" and ".tmp" share no overlap, so a name that passed
    // both tests has at least six characters.
    std::string_view body = name.substr(2, name.size() - 2 - (sizeof kTempSuffix - 1));
    if (name.starts_with(kTempPrefix)) {
        // `body` has already lost the two characters ".~", and sizeof counts the closing zero,
        // hence the 3: what is skipped is "quelmora-". A token with or without a dash is accepted.
        std::string_view token = body.substr(sizeof kTempPrefix - 3);
        return is_hex(token) || is_token(token);
    }
    // The older form: ".~<file name>.<token>.tmp".
    auto dot = body.rfind('.');
    // The token is what follows the last dot, so the file name before it may contain dots itself;
    // it must not be empty.
    return dot != std::string_view::npos && dot > 0 && is_token(body.substr(dot + 1));
}

void remove_stale_temporaries(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    // Sweeping is a best effort: a folder that cannot be listed ends the loop, and a file that
    // cannot be examined or removed is passed over, so that cleaning up does not stop an export.
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!is_own_temporary_name(path_text(it->path().filename()))) continue;
        std::error_code e2;
        // is_regular_file follows links, so a link to a regular file would pass it; the second
        // test keeps links out.
        if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
        auto written = it->last_write_time(e2);
        // The age limit protects the temporary files that other running processes may be writing
        // in the same folder.
        if (!e2 && now - written > kStaleAge) fs::remove(it->path(), e2);
    }
}

namespace {

// Each output folder is swept once per process, before its first workbook.
void sweep_once(const std::filesystem::path& folder) {
    static std::mutex m;
    static std::set<std::string> swept;
    {
        // The lock covers only the set. The folder is marked before it is swept, so a second
        // thread goes on at once without waiting for the sweep or repeating it.
        std::lock_guard lock(m);
        if (!swept.insert(path_text(folder)).second) return;
    }
    remove_stale_temporaries(folder);
}

// Blanks, and the apostrophes Excel refuses at either end of a sheet name.
std::string trim_sheet_name(std::string s) {
    // Removing blanks can expose an apostrophe and the reverse, so it repeats until nothing
    // changes: "' 'x" becomes "'x" in the first round and "x" in the second.
    for (;;) {
        std::string t = unicode::trim(unicode::trim_chars(s, "'"));
        if (t == s) return t;
        s = std::move(t);
    }
}

}  // namespace

std::string safe_sheet_name(std::string_view proposed) {
    std::string s = cell_text(proposed);
    for (char& c : s)
        if (is_forbidden_in_sheet_name(c)) c = ' ';
    s = trim_sheet_name(std::move(s));
    if (s.empty()) return "Hoja";
    // The trimmed text is not empty and does not begin with an apostrophe, so the loop that
    // removes trailing ones stops before the text runs out.
    s = unicode::left(s, kSheetNameMax);
    while (s.back() == '\'') s.pop_back();  // the cut may end on one
    return s;
}

bool SheetNames::used(const std::string& name) const {
    // Excel treats sheet names that differ only in letter case as the same, so the comparison is
    // made on lowercase forms.
    std::string folded = unicode::lower(name);
    for (const auto& u : folded_)
        if (u == folded) return true;
    return false;
}

std::string SheetNames::take(std::string_view proposed) {
    const std::string safe = safe_sheet_name(proposed);
    std::string name = safe;
    for (int k = 2; used(name); ++k) {
        std::string suffix = " (" + std::to_string(k) + ")";
        // The base is shortened before the suffix is added, so the number survives the limit: "
        // (2)" takes 4 characters and leaves 27 of the 31. The suffix changes with k, so the loop
        // reaches a free name.
        name = safe_sheet_name(unicode::left(safe, kSheetNameMax - suffix.size()) + suffix);
    }
    folded_.push_back(unicode::lower(name));
    return name;
}

void Sheet::text(int row, char col, std::string_view value, lxw_format* format) {
    // An empty text still gets a formatted cell, which keeps borders continuous across a table
    // row; without a format nothing is written.
    if (value.empty()) return blank(row, col, format);
    check(worksheet_write_string(ws_, row_index(row), col_index(col), cell_text(value).c_str(), format), "texto");
}

void Sheet::number(int row, char col, double value, lxw_format* format) {
    check(worksheet_write_number(ws_, row_index(row), col_index(col), value, format), "número");
}

void Sheet::money(int row, char col, const std::optional<Decimal>& value, lxw_format* format) {
    // The amount stays an exact Decimal until this point and becomes a double only for the cell.
    // An absent amount leaves a blank cell, which differs from a written zero.
    if (value) return number(row, col, value->to_double(), format);
    blank(row, col, format);
}

void Sheet::date(int row, char col, const Date& value, lxw_format* format) {
    int y = int(value.year());
    // Excel's calendar starts in 1900; anything outside it is kept as text.
    if (y < 1900 || y > 9999) return text(row, col, iso_date(value), format);
    lxw_datetime dt{y, int(unsigned(value.month())), int(unsigned(value.day())), 0, 0, 0.0};
    check(worksheet_write_datetime(ws_, row_index(row), col_index(col), &dt, format), "fecha");
}

void Sheet::blank(int row, char col, lxw_format* format) {
    if (format) check(worksheet_write_blank(ws_, row_index(row), col_index(col), format), "celda");
}

void Sheet::header_row(int row, std::initializer_list<const char*> labels) {
    char col = 'A';
    for (const char* label : labels) text(row, col++, label, styles_->header);
}

void Sheet::merge(int row, char first, char last, std::string_view value, lxw_format* format) {
    // The library rejects a merge of a single cell, so `first` must come before `last`.
    check(worksheet_merge_range(ws_, row_index(row), col_index(first), row_index(row), col_index(last),
                                cell_text(value).c_str(), format),
          "celdas combinadas");
}

void Sheet::widths(std::initializer_list<double> widths) {
    lxw_col_t col = 0;
    for (double w : widths) {
        check(worksheet_set_column(ws_, col, col, w, nullptr), "ancho de columna");
        ++col;
    }
}

// The argument is the first row that still moves: 5 keeps rows 1 to 4 in view.
void Sheet::freeze_rows(int first_scrolling_row) { worksheet_freeze_panes(ws_, row_index(first_scrolling_row), 0); }

void Sheet::filter(int first_row, char first_col, int last_row, char last_col) {
    check(worksheet_autofilter(ws_, row_index(first_row), col_index(first_col), row_index(last_row),
                               col_index(last_col)),
          "filtro");
}

void Sheet::repeat_rows(int first_row, int last_row) {
    check(worksheet_repeat_rows(ws_, row_index(first_row), row_index(last_row)), "filas repetidas al imprimir");
}

std::string temporary_name() { return kTempPrefix + unique_token() + kTempSuffix; }

Book::Book(std::filesystem::path target, bool constant_memory) : target_(std::move(target)) {
    std::filesystem::path folder = target_.parent_path();
    std::error_code ec;
    // A folder that already exists is not an error. A bare file name has no parent, and then the
    // workbook goes to the current folder.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) throw ExportError("No se pudo crear la carpeta " + path_text(folder) + ": " + describe_system_error(ec));
    // Short whatever the target's name, so it never passes the file system's limit.
    temp_ = folder / to_path(temporary_name());
    sweep_once(folder);

    // The library opens its temporary files by narrow name through the C runtime, which
    // reads such names in the system's code page: the folder goes in that form, not UTF-8.
    std::string tmpdir = std::filesystem::temp_directory_path(ec).string();  // narrow on purpose
    lxw_workbook_options options{};
    // If the system has no usable temporary folder, the null leaves the choice to the library.
    options.tmpdir = ec ? nullptr : tmpdir.data();
    // In this mode the library keeps only the current row in memory, so cells must be written in
    // ascending row order.
    options.constant_memory = constant_memory ? LXW_TRUE : LXW_FALSE;
    // The workbook's own name is UTF-8: the library opens it by its wide form on Windows.
    wb_ = workbook_new_opt(path_text(temp_).c_str(), &options);
    if (!wb_) throw ExportError("No se pudo preparar el libro de Excel " + path_text(target_) + ": memoria insuficiente");
    make_styles();
}

Book::~Book() { discard(); }

// Can run more than once: the pointer is cleared after freeing, and a missing file is no error for
// remove. After a successful save() the temporary name no longer exists, so the destructor's call
// has nothing to delete.
void Book::discard() noexcept {
    if (wb_) lxw_workbook_free(wb_);
    wb_ = nullptr;
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
}

Sheet Book::add_sheet(std::string_view proposed) {
    // The name is cleaned and made distinct first, because the library returns no sheet for an
    // invalid or repeated one.
    std::string name = names_.take(proposed);
    lxw_worksheet* ws = workbook_add_worksheet(wb_, name.c_str());
    if (!ws) throw ExportError("No se pudo crear la hoja \"" + name + "\" del libro de Excel");
    set_page_setup(ws);
    return Sheet(ws, styles_);
}

const std::filesystem::path& Book::save() {
    lxw_error err = workbook_close(wb_);  // frees the workbook whatever happens
    // Cleared before the error check so that discard(), here or in the destructor, does not free
    // the workbook a second time. It also means save() can be called only once, after all the
    // cells are written.
    wb_ = nullptr;
    if (err != LXW_NO_ERROR) {
        discard();
        throw ExportError("No se pudo escribir " + path_text(target_) + ": " + save_failure_reason(err));
    }
    std::error_code ec;
    // Replaces an existing target. If the rename fails, for instance because Windows has the old
    // workbook open, that file stays and only the temporary one is removed.
    std::filesystem::rename(temp_, target_, ec);
    if (ec) {
        discard();
        throw ExportError("No se pudo guardar " + path_text(target_) + ": " + describe_system_error(ec));
    }
    return target_;
}

void Book::make_styles() {
    // Formats are created once per workbook and shared by its sheets. The workbook owns them and
    // frees them when it is closed.
    auto fmt = [this] { return workbook_add_format(wb_); };
    auto bordered = [&] {
        lxw_format* f = fmt();
        format_set_border(f, LXW_BORDER_THIN);
        format_set_border_color(f, kBorderGrey);
        return f;
    };
    auto filled = [](lxw_format* f, lxw_color_t colour) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, colour);
        return f;
    };
    Styles& s = styles_;
    s.title14 = fmt();
    format_set_bold(s.title14);
    format_set_font_size(s.title14, 14);
    s.title13 = fmt();
    format_set_bold(s.title13);
    format_set_font_size(s.title13, 13);
    s.bold = fmt();
    format_set_bold(s.bold);
    s.subtitle = fmt();
    format_set_italic(s.subtitle);
    format_set_font_color(s.subtitle, kSubtitleGrey);

    // The helpers return the format they were given, so they nest: a new bordered format is filled
    // here, and the remaining properties are set on that same format. Each style needs its own
    // format, since a change to a shared one would show in every cell that uses it.
    s.header = filled(bordered(), kNavy);
    format_set_bold(s.header);
    format_set_font_color(s.header, kWhite);
    format_set_align(s.header, LXW_ALIGN_CENTER);

    s.border = bordered();
    s.bold_border = bordered();
    format_set_bold(s.bold_border);
    s.wrap_top_border = bordered();
    format_set_text_wrap(s.wrap_top_border);
    format_set_align(s.wrap_top_border, LXW_ALIGN_VERTICAL_TOP);
    s.top = fmt();
    format_set_align(s.top, LXW_ALIGN_VERTICAL_TOP);

    s.date = fmt();
    format_set_num_format(s.date, kDateFormat);
    s.date_border = bordered();
    format_set_num_format(s.date_border, kDateFormat);
    s.money = fmt();
    format_set_num_format(s.money, kMoneyFormat);
    s.money_border = bordered();
    format_set_num_format(s.money_border, kMoneyFormat);
    s.total_money = filled(bordered(), kTotalFill);
    format_set_num_format(s.total_money, kMoneyFormat);
    format_set_bold(s.total_money);

    s.warning = filled(fmt(), kWarningFill);
    s.success_border = filled(bordered(), kSuccessFill);
    s.failure_border = filled(bordered(), kFailureFill);
    s.failure_bold_border = filled(bordered(), kFailureFill);
    format_set_bold(s.failure_bold_border);
}

}  // namespace quelmora::xlsx
