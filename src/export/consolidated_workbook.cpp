// The consolidated workbook of a batch: account summary, every movement, and
// one movement sheet per bank, all in the canonical schema.
#include <algorithm>
#include <set>
#include <string>
#include <tuple>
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

// One account of one statement, as listed on the summary sheet.
struct SummaryEntry {
    const Statement* statement;
    const std::optional<ValidationResult>* validation;
    std::size_t account;  // index into statement->cuentas

    const Account& cuenta() const { return statement->cuentas[account]; }
};

// Accounts with a number first, by number; then dated statements first, by
// date; then by file name.
struct SummaryKey {
    bool without_number;
    std::string number;
    bool without_date;
    Date date;
    std::string file;

    auto tie() const { return std::tie(without_number, number, without_date, date, file); }
    bool operator<(const SummaryKey& o) const { return tie() < o.tie(); }
};

SummaryKey summary_key(const SummaryEntry& e) {
    const Statement& st = *e.statement;
    std::string number = unicode::trim(e.cuenta().numero_cuenta.value_or(""));
    std::optional<Date> date = st.periodo_inicio ? st.periodo_inicio : st.fecha_corte ? st.fecha_corte : st.periodo_fin;
    return {number.empty(), unicode::upper(number), !date, date.value_or(Date{}),
            unicode::lower(export_detail::file_name(st.archivo_origen))};
}

template <class T, class KeyFn>
void stable_sort_by(std::vector<T>& items, KeyFn key) {
    using Key = decltype(key(items.front()));
    std::vector<std::pair<Key, T>> keyed;
    keyed.reserve(items.size());
    for (auto& item : items) keyed.emplace_back(key(item), std::move(item));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < items.size(); ++i) items[i] = std::move(keyed[i].second);
}

std::vector<SummaryEntry> summary_entries(const std::vector<EstadoValidado>& results) {
    std::vector<SummaryEntry> entries;
    for (const auto& [statement, validation] : results)
        for (std::size_t i = 0; i < statement.cuentas.size(); ++i) entries.push_back({&statement, &validation, i});
    if (!entries.empty()) stable_sort_by(entries, summary_key);
    return entries;
}

// K and L: this account's own validation. An account the validation does not
// cover is left like one without validation.
void write_status(Sheet& s, const xlsx::Styles& st, const SummaryEntry& e, int row) {
    const auto& v = *e.validation;
    if (!v || e.account >= v->cuentas.size()) return;
    const AccountValidation& av = v->cuentas[e.account];
    if (av.ok)
        s.text(row, 'K', kCuadra, st.success_border);
    else
        s.text(row, 'K', "⚠ revisar (" + std::to_string(v->score) + "/100)", st.failure_border);
    std::string joined;
    for (const std::string& issue : av.issues) joined += (joined.empty() ? "" : "; ") + issue;
    s.text(row, 'L', joined, st.border);
}

void write_summary_row(Sheet& s, const xlsx::Styles& st, const SummaryEntry& e, int row) {
    const Statement& statement = *e.statement;
    const Account& a = e.cuenta();
    const auto sums = export_detail::sum_movements(a);
    s.text(row, 'A', export_detail::file_name(statement.archivo_origen), st.border);
    s.text(row, 'B', statement.banco, st.border);
    s.text(row, 'C', a.nombre_producto, st.border);
    s.text(row, 'D', a.numero_cuenta.value_or(""), st.border);
    s.text(row, 'E', export_detail::periodo(statement), st.border);
    s.money(row, 'F', a.saldo_anterior, st.money_border);
    s.money(row, 'G', a.saldo_final, st.money_border);
    s.number(row, 'H', double(a.movimientos.size()), st.border);
    s.money(row, 'I', sums.cargos, st.money_border);
    s.money(row, 'J', sums.abonos, st.money_border);
    write_status(s, st, e, row);
}

void write_skipped_row(Sheet& s, const xlsx::Styles& st, const ArchivoOmitido& skipped, int row) {
    s.text(row, 'A', skipped.first, st.border);
    for (char col = 'B'; col <= 'J'; ++col) s.blank(row, col, st.border);
    s.text(row, 'K', kNoProcesado, st.failure_bold_border);
    s.text(row, 'L', skipped.second, st.failure_border);
}

void write_summary(xlsx::Book& book, const std::vector<EstadoValidado>& results,
                   const std::vector<ArchivoOmitido>& omitidos) {
    Sheet s = book.add_sheet(kSummarySheet);
    const xlsx::Styles& st = book.styles();
    s.text(1, 'A', kTitle, st.title14);
    s.header_row(kSummaryHeaderRow, {"Archivo", "Banco", "Producto", "Cuenta", "Periodo", "Saldo anterior",
                                     "Saldo final", "# Movs", "Σ Cargos", "Σ Abonos", "Validación", "Observaciones"});
    int row = kSummaryHeaderRow;
    for (const SummaryEntry& e : summary_entries(results)) write_summary_row(s, st, e, ++row);
    for (const ArchivoOmitido& skipped : omitidos) write_skipped_row(s, st, skipped, ++row);
    s.widths({42, 10, 28, 14, 24, 16, 16, 8, 16, 16, 18, 60});
    s.freeze_rows(kSummaryHeaderRow + 1);
    s.repeat_rows(1, kSummaryHeaderRow);
    s.filter(kSummaryHeaderRow, 'A', row, 'L');
}

// One movement in the canonical schema.
struct MovementRow {
    const Statement* statement;
    const Account* account;
    const Transaction* movement;
};

std::vector<MovementRow> movement_rows(const std::vector<EstadoValidado>& results) {
    std::vector<MovementRow> rows;
    for (const auto& result : results)
        for (const Account& a : result.first.cuentas)
            for (const Transaction& t : a.movimientos) rows.push_back({&result.first, &a, &t});
    if (!rows.empty())
        stable_sort_by(rows, [](const MovementRow& r) {
            return std::make_tuple(r.movement->fecha, r.statement->banco, r.account->numero_cuenta.value_or(""));
        });
    return rows;
}

void write_movement_row(Sheet& s, const xlsx::Styles& st, const MovementRow& r, int row) {
    const Transaction& t = *r.movement;
    s.date(row, 'A', t.fecha, st.date);
    s.text(row, 'B', r.statement->banco);
    s.text(row, 'C', r.account->numero_cuenta.value_or(""));
    s.text(row, 'D', r.account->nombre_producto);
    s.text(row, 'E', t.descripcion, st.top);
    s.text(row, 'F', t.referencia.value_or(""));
    s.text(row, 'G', t.tipo.value_or(""));
    s.money(row, 'H', t.cargo, st.money);
    s.money(row, 'I', t.abono, st.money);
    s.money(row, 'J', t.saldo, st.money);
    s.text(row, 'K', export_detail::file_name(r.statement->archivo_origen));
}

template <class Pred>
void write_movement_sheet(xlsx::Book& book, std::string_view name, const std::vector<MovementRow>& rows,
                          Pred include) {
    Sheet s = book.add_sheet(name);
    const xlsx::Styles& st = book.styles();
    s.header_row(1, {"Fecha", "Banco", "Cuenta", "Producto", "Descripción", "Referencia", "Tipo", "Cargo", "Abono",
                     "Saldo", "Archivo"});
    int row = 1;
    for (const MovementRow& r : rows)
        if (include(r)) write_movement_row(s, st, r, ++row);
    s.widths({12, 10, 14, 26, 80, 14, 16, 15, 15, 16, 40});
    s.freeze_rows(2);
    s.repeat_rows(1, 1);
    if (row > 1) s.filter(1, 'A', row, 'K');
}

// After the movement sheets: one row per account and month, in bank, account
// and month order, with the months missing between two statements.
void write_continuity_sheet(xlsx::Book& book, const std::vector<EstadoValidado>& results) {
    std::vector<const Statement*> statements;
    for (const auto& result : results) statements.push_back(&result.first);
    const Continuidad c = continuidad(statements);
    Sheet s = book.add_sheet(kContinuitySheet);
    const xlsx::Styles& st = book.styles();
    s.header_row(1, {"Banco", "Cuenta", "Producto", "Periodo", "Saldo anterior", "Saldo final", "Estado", "Archivo"});
    int row = 1;
    for (const FilaContinuidad& f : c.filas) {
        ++row;
        s.text(row, 'A', f.banco, st.border);
        s.text(row, 'B', f.cuenta, st.border);
        s.text(row, 'C', f.producto, st.border);
        s.text(row, 'D', f.periodo, st.border);
        s.money(row, 'E', f.saldo_anterior, st.money_border);
        s.money(row, 'F', f.saldo_final, st.money_border);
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

std::filesystem::path export_consolidated(const std::vector<EstadoValidado>& results,
                                          const std::filesystem::path& output_path,
                                          const std::vector<ArchivoOmitido>& omitidos) {
    xlsx::Book book(output_path);
    write_summary(book, results, omitidos);
    const std::vector<MovementRow> rows = movement_rows(results);
    write_movement_sheet(book, kMovementsSheet, rows, [](const MovementRow&) { return true; });
    std::set<std::string> bancos;  // ordered by code, capitals first
    for (const auto& result : results) bancos.insert(result.first.banco);
    for (const std::string& banco : bancos)
        write_movement_sheet(book, banco, rows, [&](const MovementRow& r) { return r.statement->banco == banco; });
    write_continuity_sheet(book, results);
    book.save();
    return output_path;
}

}  // namespace quelmora
