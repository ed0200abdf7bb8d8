// The consolidated workbook of a batch: account summary, every movement, and
// one movement sheet per bank, all in the canonical schema. Statements are
// taken one at a time and reduced to the rows the workbook will show, so a
// batch of any size is consolidated without holding its statements.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/unicode.h"
#include "export/workbook.h"
#include "export/workbook_common.h"
#include "export/xlsx_writer.h"
#include "pipeline/continuity.h"

namespace quelmora {
namespace {

using xlsx::Sheet;

constexpr char kTitle[] = "Quelmora — Consolidado de estados de cuenta";
constexpr char kSummarySheet[] = "Resumen";
constexpr char kMovementsSheet[] = "Movimientos";
constexpr char kContinuitySheet[] = "Continuidad";
constexpr char kCuadra[] = "✔ cuadra";
constexpr char kNoProcesado[] = "✗ NO PROCESADO";
constexpr int kSummaryHeaderRow = 3;
// Serves two purposes: in MovementRow::tipo it means the movement has no type, and as the bank
// argument of movement_sheet in write() it means no filter. Ids given by intern() count up from 0,
// so they stay clear of it.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// An amount as the cell will hold it; NaN when absent.
double cell_amount(const std::optional<Decimal>& d) {
    // NaN lets the row structs hold a plain double instead of an optional; money() below turns it
    // back into an empty cell, so an absent amount is not shown as 0.
    return d ? d->to_double() : std::numeric_limits<double>::quiet_NaN();
}

// Accounts with a number first, by number; then dated statements first, by
// date; then by file name; then in the order the statements were given.
struct SummaryKey {
    // false sorts before true, so both flags are phrased as "without": the accounts that have the
    // value come first.
    bool without_number;
    std::string number;
    bool without_date;
    // Holds a default date when without_date is set. The flag is compared first, so that default
    // is only ever compared with other defaults.
    Date date;
    std::string file;
    // Statement order and account position close the key. They separate rows that agree on
    // everything else, as long as the caller gives each statement its own order.
    std::size_t order;
    std::size_t account;

    // The sequence of the arguments is the sort order of the summary sheet. std::tie holds
    // references, so comparing two keys copies no strings.
    auto tie() const { return std::tie(without_number, number, without_date, date, file, order, account); }
    bool operator<(const SummaryKey& o) const { return tie() < o.tie(); }
};

// One account of one statement, as listed on the summary sheet.
struct SummaryRow {
    SummaryKey key;
    std::string file, banco, producto, numero, periodo;
    // Saldo_anterior and saldo_final may be NaN when the statement does not give them; cargos and
    // abonos are sums over the account's movements.
    double saldo_anterior, saldo_final, cargos, abonos;
    std::size_t movimientos;
    bool validated;  // the statement's validation covers this account
    bool ok;
    // The score of the whole statement, repeated on each of its accounts, while ok and issues come
    // from the account itself.
    int score;
    std::string issues;  // joined with "; "
};

// The account a movement belongs to, shared by its movements.
struct AccountRef {
    // Together with index and MovementRow::seq this records the input position, the last tie-break
    // when movements are sorted.
    std::size_t order;     // the statement's place in the batch
    std::uint32_t index;   // the account's place in its statement
    std::uint32_t banco;   // into Data::bancos
    std::string numero;    // numero_cuenta or empty
    std::string producto;
    std::string file;
};

// One movement in the canonical schema, its texts in the shared arena.
struct MovementRow {
    Date fecha;
    std::uint32_t account;  // into Data::accounts
    std::uint32_t seq;      // the movement's place in its account
    std::uint32_t tipo;     // into Data::tipos, or kNone
    std::uint32_t desc_len, ref_len;
    // Offsets, not pointers or views: the arena may move in memory whenever a text is appended,
    // and an offset stays right.
    std::size_t desc_at, ref_at;
    double cargo, abono, saldo;
};

}  // namespace

// Add() fills these lists and write() only reads them. Rows refer to each other by position: a
// movement names its account, the account its bank, and the movement its type. Nothing may
// therefore be removed or reordered once added; write() sorts separate lists of indices instead.
struct Consolidado::Data {
    std::vector<SummaryRow> summary;
    std::vector<AccountRef> accounts;
    std::vector<MovementRow> movements;
    std::string arena;
    std::vector<std::string> bancos, tipos;
    std::unordered_map<std::string, std::uint32_t> banco_ids, tipo_ids;
    std::size_t statements = 0;
    int max_sheet_rows = Consolidado::kMaxSheetRows;
    // For the continuity sheet: each statement without its movements.
    ContinuidadCompacta continuidad;

    // Gives equal texts one id, the position in list. The size before insertion is offered as the
    // id and is used only if the text is new: adding "A", "B", "A" gives 0, 1, 0 and a list of
    // two. List and ids must grow only through here, or ids would stop matching positions.
    static std::uint32_t intern(std::vector<std::string>& list, std::unordered_map<std::string, std::uint32_t>& ids,
                                const std::string& s) {
        auto [it, fresh] = ids.try_emplace(s, std::uint32_t(list.size()));
        if (fresh) list.push_back(s);
        return it->second;
    }
    // Returns where the text begins, which is the arena's size before appending. An empty text
    // takes no room and reads back as empty through its length of 0.
    std::size_t keep(const std::string& s) {
        std::size_t at = arena.size();
        arena += s;
        return at;
    }
    // The view points into the arena, so it is valid only until the next keep().
    std::string_view text(std::size_t at, std::uint32_t len) const { return std::string_view(arena).substr(at, len); }
};

Consolidado::Consolidado(int max_sheet_rows) : d_(std::make_unique<Data>()) {
    // Two rows are the least that hold the heading and one movement. write() tests for a full
    // sheet by equality after the heading has made the count 1, so a limit of 0 would never match
    // and the sheet would never be split.
    d_->max_sheet_rows = std::max(2, max_sheet_rows);
}
// Defaulted here and not in the class because Data must be complete where it is destroyed. A
// moved-from object has no Data left: it may be destroyed or assigned to, but its other methods
// dereference d_.
Consolidado::~Consolidado() = default;
Consolidado::Consolidado(Consolidado&&) noexcept = default;
Consolidado& Consolidado::operator=(Consolidado&&) noexcept = default;

std::size_t Consolidado::statements() const { return d_->statements; }
std::size_t Consolidado::movements() const { return d_->movements.size(); }
Continuidad Consolidado::continuidad() const { return d_->continuidad.continuidad(); }

// Reduces one statement to a summary row and an account entry per account, and a row per movement.
// The order argument, not the sequence of calls, settles ties in the summary and movement sheets,
// so statements may arrive in another sequence provided their orders are distinct.
void Consolidado::add(std::size_t order, const Statement& st, const std::optional<ValidationResult>& v) {
    Data& d = *d_;
    ++d.statements;
    d.continuidad.add(order, st);
    const std::string file = export_detail::file_name(st.archivo_origen);
    const std::string periodo = export_detail::periodo(st);
    // Interned before the accounts are visited, so a statement without accounts still gives its
    // bank a sheet of its own.
    const std::uint32_t banco = Data::intern(d.bancos, d.banco_ids, st.banco);
    // Used only for sorting the summary: the start of the period, else the cut-off date, else the
    // end of the period.
    const std::optional<Date> date = st.periodo_inicio ? st.periodo_inicio
                                     : st.fecha_corte  ? st.fecha_corte
                                                       : st.periodo_fin;
    for (std::size_t i = 0; i < st.cuentas.size(); ++i) {
        const Account& a = st.cuentas[i];
        // Trimmed for the sort key alone, so a number made of blanks ranks as missing. The cell
        // shows the number as the statement holds it.
        const std::string number = unicode::trim(a.numero_cuenta.value_or(""));
        // Totals are added up before the conversion to double, so rounding happens once per total
        // and not once per movement.
        const auto sums = export_detail::sum_movements(a);
        SummaryRow row{{number.empty(), unicode::upper(number), !date, date.value_or(Date{}), unicode::lower(file),
                        order, i},
                       file,
                       st.banco,
                       a.nombre_producto,
                       a.numero_cuenta.value_or(""),
                       periodo,
                       cell_amount(a.saldo_anterior),
                       cell_amount(a.saldo_final),
                       sums.cargos.to_double(),
                       sums.abonos.to_double(),
                       a.movimientos.size(),
                       v && i < v->cuentas.size(),
                       false,
                       v ? v->score : 0,
                       {}};
        // The validation may cover fewer accounts than the statement has; validated was set only
        // where index i exists in v->cuentas, which makes this access valid.
        if (row.validated) {
            const AccountValidation& av = v->cuentas[i];
            row.ok = av.ok;
            for (const std::string& issue : av.issues) row.issues += (row.issues.empty() ? "" : "; ") + issue;
        }
        // Added whether or not the account was validated, so a row without validation can still
        // carry an observation.
        if (st.lectura_ocr)
            row.issues += (row.issues.empty() ? "" : "; ") + export_detail::ocr_observation(*st.lectura_ocr);
        d.summary.push_back(std::move(row));

        // Taken before the push_back, so it is the position the new entry will get and the one its
        // movements store.
        const auto account = std::uint32_t(d.accounts.size());
        d.accounts.push_back({order, std::uint32_t(i), banco, a.numero_cuenta.value_or(""), a.nombre_producto, file});
        for (std::size_t k = 0; k < a.movimientos.size(); ++k) {
            const Transaction& t = a.movimientos[k];
            const std::string ref = t.referencia.value_or("");
            // Braced initialisers run left to right, so the description enters the arena before
            // the reference. With 100 bytes in the arena, a description of 20 and a reference of
            // 5, desc_at is 100, ref_at is 120 and the arena ends at 125.
            MovementRow m{t.fecha,
                          account,
                          std::uint32_t(k),
                          t.tipo ? Data::intern(d.tipos, d.tipo_ids, *t.tipo) : kNone,
                          std::uint32_t(t.descripcion.size()),
                          std::uint32_t(ref.size()),
                          d.keep(t.descripcion),
                          d.keep(ref),
                          cell_amount(t.cargo),
                          cell_amount(t.abono),
                          cell_amount(t.saldo)};
            d.movements.push_back(m);
        }
    }
}

namespace {

void money(Sheet& s, int row, char col, double value, lxw_format* format) {
    // NaN marks an absent amount. A blank cell with the format keeps the border and stays distinct
    // from a real zero.
    if (std::isnan(value))
        s.blank(row, col, format);
    else
        s.number(row, col, value, format);
}

void write_summary_row(Sheet& s, const xlsx::Styles& st, const SummaryRow& e, int row) {
    s.text(row, 'A', e.file, st.border);
    s.text(row, 'B', e.banco, st.border);
    s.text(row, 'C', e.producto, st.border);
    s.text(row, 'D', e.numero, st.border);
    s.text(row, 'E', e.periodo, st.border);
    money(s, row, 'F', e.saldo_anterior, st.money_border);
    money(s, row, 'G', e.saldo_final, st.money_border);
    s.number(row, 'H', double(e.movimientos), st.border);
    money(s, row, 'I', e.cargos, st.money_border);
    money(s, row, 'J', e.abonos, st.money_border);
    // K and L: this account's own validation. An account the validation does
    // not cover is left like one without validation.
    if (!e.validated) {
        // Column K stays empty here; L is written only when there is something to say, such as the
        // OCR observation added by add().
        if (!e.issues.empty()) s.text(row, 'L', e.issues, st.border);
        return;
    }
    if (e.ok)
        s.text(row, 'K', kCuadra, st.success_border);
    else
        s.text(row, 'K', "⚠ revisar (" + std::to_string(e.score) + "/100)", st.failure_border);
    s.text(row, 'L', e.issues, st.border);
}

void write_skipped_row(Sheet& s, const xlsx::Styles& st, const ArchivoOmitido& skipped, int row) {
    s.text(row, 'A', skipped.first, st.border);
    // B to J have no data for a file that was not processed, but they get the border so the row
    // looks like its neighbours.
    for (char col = 'B'; col <= 'J'; ++col) s.blank(row, col, st.border);
    s.text(row, 'K', kNoProcesado, st.failure_bold_border);
    s.text(row, 'L', skipped.second, st.failure_border);
}

// After the movement sheets: one row per account and month, in bank, account
// and month order, with the months missing between two statements.
void write_continuity_sheet(xlsx::Book& book, const Continuidad& c) {
    Sheet s = book.add_sheet(kContinuitySheet);
    const xlsx::Styles& st = book.styles();
    s.header_row(1, {"Banco", "Cuenta", "Producto", "Periodo", "Saldo anterior", "Saldo final", "Estado", "Archivo"});
    // The last row written. It starts on the heading, so a value of 1 at the end means there was
    // no data and no filter is set.
    int row = 1;
    for (const FilaContinuidad& f : c.filas) {
        ++row;
        s.text(row, 'A', f.banco, st.border);
        s.text(row, 'B', f.cuenta, st.border);
        s.text(row, 'C', f.producto, st.border);
        s.text(row, 'D', f.periodo, st.border);
        s.money(row, 'E', f.saldo_anterior, st.money_border);
        s.money(row, 'F', f.saldo_final, st.money_border);
        // Sin_comparar counts as fine because there is nothing to contrast it with; every other
        // situacion is shown in the failure style.
        const bool fine = f.situacion == Situacion::continuo || f.situacion == Situacion::sin_comparar;
        s.text(row, 'G', f.estado, fine ? st.success_border : st.failure_border);
        s.text(row, 'H', f.archivo, st.border);
    }
    s.widths({12, 20, 26, 10, 16, 16, 52, 40});
    s.freeze_rows(2);
    s.repeat_rows(1, 1);
    if (row > 1) s.filter(1, 'A', row, 'H');
}

}  // namespace

std::filesystem::path Consolidado::write(const std::filesystem::path& output_path,
                                         const std::vector<ArchivoOmitido>& omitidos) const {
    const Data& d = *d_;
    // In constant-memory mode a row is flushed once a later one is begun, so cells must be written
    // top to bottom. This is why all sorting is done on indices beforehand, and why every sheet
    // here is filled strictly in row order.
    xlsx::Book book(output_path, /*constant_memory=*/true);
    const xlsx::Styles& st = book.styles();

    {
        Sheet s = book.add_sheet(kSummarySheet);
        s.text(1, 'A', kTitle, st.title14);
        s.header_row(kSummaryHeaderRow, {"Archivo", "Banco", "Producto", "Cuenta", "Periodo", "Saldo anterior",
                                         "Saldo final", "# Movs", "Σ Cargos", "Σ Abonos", "Validación",
                                         "Observaciones"});
        // Positions are sorted instead of the rows: the data is const here, and swapping integers
        // is cheaper than swapping rows full of strings.
        std::vector<std::uint32_t> order(d.summary.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return d.summary[a].key < d.summary[b].key; });
        // Starts on the heading row and is raised before each write, so the first account lands on
        // row 4.
        int row = kSummaryHeaderRow;
        for (std::uint32_t i : order) write_summary_row(s, st, d.summary[i], ++row);
        // Files left out follow all the accounts in the order given; they take no part in the
        // sort.
        for (const ArchivoOmitido& skipped : omitidos) write_skipped_row(s, st, skipped, ++row);
        s.widths({42, 10, 28, 14, 24, 16, 16, 8, 16, 16, 18, 60});
        s.freeze_rows(kSummaryHeaderRow + 1);
        s.repeat_rows(1, kSummaryHeaderRow);
        s.filter(kSummaryHeaderRow, 'A', row, 'L');
    }

    // Movements by date, bank and account number (texts compared by code),
    // then in the order they were given: statement, account, movement.
    std::vector<std::uint32_t> banco_rank(d.bancos.size());
    {
        // Bank ids follow arrival, so they are turned into alphabetical ranks once, and sorting
        // movements then compares integers. For banks "C", "A", "B" the sorted ids are 1, 2, 0 and
        // the ranks by id become 2, 0, 1.
        std::vector<std::uint32_t> ids(d.bancos.size());
        for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = std::uint32_t(i);
        std::sort(ids.begin(), ids.end(), [&](auto a, auto b) { return d.bancos[a] < d.bancos[b]; });
        for (std::size_t r = 0; r < ids.size(); ++r) banco_rank[ids[r]] = std::uint32_t(r);
    }
    // One rank per account entry, not per distinct number, since the same number can appear in
    // many statements.
    std::vector<std::uint32_t> numero_rank(d.accounts.size());
    {
        std::vector<std::uint32_t> ids(d.accounts.size());
        for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = std::uint32_t(i);
        std::sort(ids.begin(), ids.end(), [&](auto a, auto b) { return d.accounts[a].numero < d.accounts[b].numero; });
        std::uint32_t rank = 0;
        for (std::size_t r = 0; r < ids.size(); ++r) {
            // The rank rises only when the number changes, so equal numbers share one. Numbers
            // "20", "10", "20" give ranks 1, 0, 1. Distinct ranks for equal numbers would decide
            // ties before statement order is looked at.
            if (r > 0 && d.accounts[ids[r]].numero != d.accounts[ids[r - 1]].numero) ++rank;
            numero_rank[ids[r]] = rank;
        }
    }
    auto movement_key = [&](const MovementRow& m) {
        const AccountRef& a = d.accounts[m.account];
        // Order, index and seq identify a movement when statement orders are distinct. No two keys
        // are then equal, and std::sort, which is not stable, still gives a repeatable result.
        return std::make_tuple(m.fecha, banco_rank[a.banco], numero_rank[m.account], a.order, a.index, m.seq);
    };
    // Sorted once for the whole workbook. Each movement sheet walks this same list and skips other
    // banks, so the bank sheets keep the order of the full one.
    std::vector<std::uint32_t> rows(d.movements.size());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = std::uint32_t(i);
    std::sort(rows.begin(), rows.end(),
              [&](std::uint32_t a, std::uint32_t b) { return movement_key(d.movements[a]) < movement_key(d.movements[b]); });

    // A sheet holds at most max_sheet_rows rows; more movements continue on
    // "<name> (2)", "<name> (3)", ... with the same layout.
    auto movement_sheet = [&](std::string_view name, std::uint32_t banco) {
        // Optional because a run of movements may need several sheets in turn; start() replaces
        // the current one.
        std::optional<Sheet> sheet;
        int row = 0;
        auto start = [&] {
            sheet.emplace(book.add_sheet(name));
            sheet->header_row(1, {"Fecha", "Banco", "Cuenta", "Producto", "Descripción", "Referencia", "Tipo", "Cargo",
                                  "Abono", "Saldo", "Archivo"});
            row = 1;
        };
        // Must run before start(), which resets row: the filter needs the last row of the sheet
        // being closed. A sheet with only its heading gets no filter.
        auto finish = [&] {
            sheet->repeat_rows(1, 1);
            sheet->widths({12, 10, 14, 26, 80, 14, 16, 15, 15, 16, 40});
            sheet->freeze_rows(2);
            if (row > 1) sheet->filter(1, 'A', row, 'K');
        };
        // Opened before any movement is found, so an empty list still yields a sheet with
        // headings.
        start();
        for (std::uint32_t i : rows) {
            const MovementRow& m = d.movements[i];
            const AccountRef& a = d.accounts[m.account];
            // Comes before the test for a full sheet, so movements of other banks cannot open a
            // continuation sheet that would stay empty.
            if (banco != kNone && a.banco != banco) continue;
            // Checked before writing, so a new sheet is opened only when another movement needs
            // it. The heading counts towards the limit: with a limit of 3, five movements are
            // spread as 2, 2 and 1.
            if (row == d.max_sheet_rows) {
                finish();
                start();
            }
            Sheet& s = *sheet;
            ++row;
            s.date(row, 'A', m.fecha, st.date);
            s.text(row, 'B', d.bancos[a.banco]);
            s.text(row, 'C', a.numero);
            s.text(row, 'D', a.producto);
            s.text(row, 'E', d.text(m.desc_at, m.desc_len), st.top);
            s.text(row, 'F', d.text(m.ref_at, m.ref_len));
            s.text(row, 'G', m.tipo == kNone ? std::string_view() : std::string_view(d.tipos[m.tipo]));
            money(s, row, 'H', m.cargo, st.money);
            money(s, row, 'I', m.abono, st.money);
            money(s, row, 'J', m.saldo, st.money);
            s.text(row, 'K', a.file);
        }
        finish();
    };
    movement_sheet(kMovementsSheet, kNone);
    // The names are already distinct; the set only puts them in order. Each came from intern(), so
    // at() finds its id.
    std::set<std::string> bancos(d.bancos.begin(), d.bancos.end());  // ordered by code, capitals first
    for (const std::string& banco : bancos) movement_sheet(banco, d.banco_ids.at(banco));

    write_continuity_sheet(book, d.continuidad.continuidad());
    book.save();
    return output_path;
}

std::filesystem::path export_consolidated(const std::vector<EstadoValidado>& results,
                                          const std::filesystem::path& output_path,
                                          const std::vector<ArchivoOmitido>& omitidos) {
    // The position in results becomes the statement order, so ties in the sheets follow the
    // caller's list.
    Consolidado c;
    for (std::size_t i = 0; i < results.size(); ++i) c.add(i, results[i].first, results[i].second);
    return c.write(output_path, omitidos);
}

}  // namespace quelmora
