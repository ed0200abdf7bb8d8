// The workbook of one statement: summary sheet and one sheet per account.
#include <string>
#include <utility>
#include <vector>

#include "core/unicode.h"
#include "export/workbook.h"
#include "export/workbook_common.h"
#include "export/xlsx_writer.h"
#include "pipeline/diagnose.h"

namespace quelmora {
namespace {

using xlsx::Sheet;

// Builds one workbook from one statement, filling cells through Sheet handles that a single Book
// hands out. export_statement adds the summary first, then one sheet per account in statement
// order, and saves last, since the target file only appears at the save. The summary is laid out
// downwards: labels, account table, observations, diagnosis and OCR reading, where the block
// writers report their last row so that the next one knows where to start. Account sheets have
// fixed heading rows, and their totals row follows the last movement.
constexpr char kTitle[] = "Quelmora — Estado de cuenta";
constexpr char kSummarySheet[] = "Resumen";
constexpr int kFirstLabelRow = 3;
constexpr int kMovementHeaderRow = 4;

std::vector<std::pair<const char*, std::string>> label_rows(const Statement& st,
                                                            const std::optional<ValidationResult>& v) {
    // A missing field becomes an empty text and does not drop its row, so these eight rows are
    // present for any statement and only a validation changes the count. write_summary derives the
    // position of the account table from that count.
    std::vector<std::pair<const char*, std::string>> rows = {
        {"Banco", st.banco},
        {"Titular", st.titular.value_or("")},
        {"RFC", st.rfc.value_or("")},
        {"No. de cliente", st.no_cliente.value_or("")},
        {"Sucursal", st.sucursal.value_or("")},
        {"Periodo", export_detail::periodo(st)},
        {"Fecha de corte", st.fecha_corte ? iso_date(*st.fecha_corte) : ""},
        {"Archivo origen", st.archivo_origen.value_or("")},
    };
    if (v) rows.emplace_back("Validación", std::to_string(v->score) + "/100 (" + v->nivel + ")");
    return rows;
}

// Fills header_row and one row per account below it, with no gap. write_summary relies on this
// when it computes the last row as header_row plus the number of accounts.
void write_account_table(Sheet& s, const xlsx::Styles& st, const Statement& statement, int header_row) {
    s.header_row(header_row, {"Producto", "No. Cuenta", "CLABE", "Saldo anterior", "Saldo final", "# Movs"});
    int row = header_row + 1;
    for (const Account& a : statement.cuentas) {
        s.text(row, 'A', a.nombre_producto, st.border);
        s.text(row, 'B', a.numero_cuenta.value_or(""), st.border);
        s.text(row, 'C', a.clabe.value_or(""), st.border);
        s.money(row, 'D', a.saldo_anterior, st.money_border);
        s.money(row, 'E', a.saldo_final, st.money_border);
        s.number(row, 'F', double(a.movimientos.size()), st.border);
        ++row;
    }
}

// Gives the last row written, or 0 when there are no issues.
int write_observations(Sheet& s, const xlsx::Styles& st, const ValidationResult& v, int row) {
    std::vector<std::string> issues = export_detail::prefixed_issues(v);
    if (issues.empty()) return 0;
    // The heading takes `row` itself and the issues follow it: starting at row 17 with three
    // issues, they land on 18 to 20 and 20 is returned. The 0 for an empty list cannot be mistaken
    // for a row, because rows count from 1.
    s.text(row, 'A', "Observaciones de validación:", st.bold);
    for (const std::string& issue : issues) s.text(++row, 'A', issue, st.warning);
    return row;
}

// Below the observations, one empty row apart: the likely cause of each break.
// Gives the last row written, or 0 when there is nothing to say.
int write_diagnosis(Sheet& s, const xlsx::Styles& st, const Statement& statement, int row) {
    std::vector<std::string> lines = diagnosis_lines(statement);
    if (lines.empty()) return 0;
    s.text(row, 'A', "Diagnóstico:", st.bold);
    for (const std::string& line : lines) s.text(++row, 'A', line, st.warning);
    return row;
}

// Last of all, for a scan: how OCR read it, each mended and each doubtful word.
void write_ocr_reading(Sheet& s, const xlsx::Styles& st, const LecturaOcr& lectura, int row) {
    // One row counter runs through both lists. Starting at row 20 with two mended words and one
    // doubtful, the heading is on 20, the mended words on 21 and 22, and the doubtful one on 23.
    s.text(row, 'A', export_detail::ocr_observation(lectura), st.bold);
    for (const PalabraOcr& p : lectura.corregidas)
        s.text(++row, 'A',
               "Página " + std::to_string(p.pagina) + ": '" + p.leido + "' corregida a '" + p.texto + "'", st.warning);
    for (const PalabraOcr& p : lectura.dudosas)
        s.text(++row, 'A',
               "Página " + std::to_string(p.pagina) + ": '" + p.texto + "' dudosa (confianza " +
                   std::to_string(p.confianza) + "%)",
               st.warning);
}

void write_summary(xlsx::Book& book, const Statement& statement, const std::optional<ValidationResult>& v) {
    // Added before the account sheets, so it opens the workbook and takes its name first; an
    // account whose sheet name came out the same would receive a numbered one.
    Sheet s = book.add_sheet(kSummarySheet);
    const xlsx::Styles& st = book.styles();
    s.merge(1, 'A', 'D', kTitle, st.title14);
    auto labels = label_rows(statement, v);
    int row = kFirstLabelRow;
    for (const auto& [label, value] : labels) {
        s.text(row, 'A', label, st.bold);
        s.text(row, 'B', value);
        ++row;
    }
    // Labels start at row 3, so eight of them end at row 10 and the table header goes on row 13,
    // leaving rows 11 and 12 empty. With the validation row everything below moves down by one.
    const int header_row = int(labels.size()) + 5;
    write_account_table(s, st, statement, header_row);
    int last = header_row + int(statement.cuentas.size());
    if (v) {
        // The diagnosis is nested here on purpose of layout: it appears only under observations.
        // `last` moves only when a block wrote something, so a skipped block leaves no hole before
        // the OCR reading.
        if (int observed = write_observations(s, st, *v, last + 2)) {
            last = observed;
            if (int diagnosed = write_diagnosis(s, st, statement, last + 2)) last = diagnosed;
        }
    }
    if (statement.lectura_ocr) write_ocr_reading(s, st, *statement.lectura_ocr, last + 2);
    s.widths({40, 18, 22, 18, 18, 10});
    s.repeat_rows(1, 1);
}

std::string account_sheet_name(const Account& a) {
    // Without an account number the product name stands alone. Otherwise the last four characters
    // help tell accounts of one product apart: "Nómina" with "0012345678" gives "Nómina 5678".
    // Names that still coincide are numbered by Book::add_sheet.
    if (!export_detail::has_text(a.numero_cuenta)) return a.nombre_producto;
    return a.nombre_producto + " " + unicode::right(*a.numero_cuenta, 4);
}

void write_movement(Sheet& s, const xlsx::Styles& st, const Transaction& t, int row) {
    s.date(row, 'A', t.fecha, st.date_border);
    s.text(row, 'B', t.descripcion, st.wrap_top_border);
    s.text(row, 'C', t.referencia.value_or(""), st.border);
    s.text(row, 'D', t.tipo.value_or(""), st.border);
    s.money(row, 'E', t.cargo, st.money_border);
    s.money(row, 'F', t.abono, st.money_border);
    s.money(row, 'G', t.saldo, st.money_border);
}

void write_totals(Sheet& s, const xlsx::Styles& st, const Account& a, int row) {
    // Charges and credits are added up from the movements, while the closing balance in column G
    // is the one the statement carries, not a computed figure.
    const auto sums = export_detail::sum_movements(a);
    s.blank(row, 'A', st.border);
    s.text(row, 'B', "TOTALES", st.bold_border);
    s.blank(row, 'C', st.border);
    s.blank(row, 'D', st.border);
    s.money(row, 'E', sums.cargos, st.total_money);
    s.money(row, 'F', sums.abonos, st.total_money);
    s.money(row, 'G', a.saldo_final, st.total_money);
}

void write_account_sheet(xlsx::Book& book, const Account& a) {
    Sheet s = book.add_sheet(account_sheet_name(a));
    const xlsx::Styles& st = book.styles();
    auto or_dash = [](const std::optional<std::string>& v) { return export_detail::has_text(v) ? *v : "-"; };
    s.text(1, 'A', a.nombre_producto, st.title13);
    s.text(2, 'A', "Cuenta: " + or_dash(a.numero_cuenta) + "    CLABE: " + or_dash(a.clabe), st.subtitle);
    s.header_row(kMovementHeaderRow, {"Fecha", "Descripción", "Referencia", "Tipo", "Cargo", "Abono", "Saldo"});
    int row = kMovementHeaderRow + 1;
    // After the loop `row` is the first free row, which becomes the totals row; an account without
    // movements gets its totals directly under the header.
    for (const Transaction& t : a.movimientos) write_movement(s, st, t, row++);
    write_totals(s, st, a, row);
    s.widths({13, 80, 14, 16, 15, 15, 16});
    s.freeze_rows(kMovementHeaderRow + 1);
    s.repeat_rows(1, kMovementHeaderRow);
    // The range ends at the last movement and leaves the totals row out, so filtering or sorting
    // does not touch it. Ten movements give rows 4 to 14, with the totals on 15.
    s.filter(kMovementHeaderRow, 'A', kMovementHeaderRow + int(a.movimientos.size()), 'G');
}

}  // namespace

std::filesystem::path export_statement(const Statement& statement, const std::filesystem::path& output_path,
                                       const std::optional<ValidationResult>& validation) {
    // If a later step throws, the destructor of this Book removes the temporary file, and a
    // workbook already at output_path stays as it was.
    xlsx::Book book(output_path);
    write_summary(book, statement, validation);
    for (const Account& a : statement.cuentas) write_account_sheet(book, a);
    book.save();
    return output_path;
}

}  // namespace quelmora
