// Widgets of the module windows in the desktop look: one-column tables, text
// fields, drop-down lists, labels, the "..." folder button, and file drops.
#pragma once
#include <QString>
#include <QStringList>

#include <QSet>
#include <QSize>

#include <functional>
#include <initializer_list>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace quelmora::gui {

// The C_BG content area of a module window (18/16 px padding), filling it;
// its layout is a vertical box the module fills.
QWidget* module_content(QWidget* window);

// A table with the given column headings (widths in pixels), `rows` rows high,
// headings only (no row numbers), whole rows selected. When the table is
// narrower than its columns, they shrink in proportion (no horizontal scroll
// bar); when it is wider, the last one takes the rest.
QTableWidget* make_table(QWidget* parent, const QStringList& headings, const QList<int>& widths, int rows);
inline QTableWidget* make_table(QWidget* parent, const QString& heading, int width, int rows) {
    return make_table(parent, QStringList{heading}, QList<int>{width}, rows);
}
// The size a module window needs for every control to show whole and every
// table of make_table to show all its rows with the fonts in use, when it is
// at least `width` pixels wide.
QSize natural_size(QWidget* window, int width = 0);
// Full rows a table shows at its present height.
int visible_rows(const QTableWidget* table);

// Flat text field with a 1-px border on white; `extra` pixels of inner height.
QLineEdit* make_entry(QWidget* parent, int extra = 4);
// Read-only drop-down list `chars` characters wide.
QComboBox* make_combo(QWidget* parent, int chars);
QLabel* body_label(QWidget* parent, const QString& text);
QLabel* hint_label(QWidget* parent, const QString& text);
// The "..." button beside a folder field.
QPushButton* folder_button(QWidget* parent, std::function<void()> command);
// Dropping files or folders from the file manager onto `target` hands their
// local paths to `on_drop`.
void accept_drops(QWidget* target, std::function<void(const QStringList& paths)> on_drop);
// The same for PDF lists: a dropped folder gives every PDF below it (as
// "Agregar carpeta..."), a dropped PDF itself, anything else nothing; `on_pdf`
// receives each PDF path in order.
void accept_pdf_drops(QWidget* target, std::function<void(const QString& pdf)> on_pdf);

// The list of PDFs of a module's panel: a one-column "Ruta" table filling the
// panel, each path listed once (dropped, chosen or found in a folder), and the
// buttons that feed it. The panel's layout gets the table, then 8 px, then the
// row of buttons the module asks for.
class PdfList {
public:
    // The table is `width` pixels wide and `rows` rows high; on a small screen
    // it gives way by up to `give_way` rows.
    PdfList(QWidget* window, QWidget* panel, const QString& table_name, int width, int rows, int give_way);
    PdfList(const PdfList&) = delete;
    PdfList& operator=(const PdfList&) = delete;

    QTableWidget* table() const { return table_; }
    const QStringList& paths() const { return paths_; }

    void append(const QString& path);
    // The file chooser ("Agregar PDFs").
    void add_files();
    // The folder chooser titled `title`: every PDF below the folder.
    void add_folder(const QString& title);
    void clear();

    // "Agregar PDFs...", "Agregar carpeta..." (its chooser titled
    // `folder_title`) and "Limpiar" (which also runs `also`).
    QPushButton* files_button();
    QPushButton* folder_button(const QString& folder_title);
    QPushButton* clear_button(std::function<void()> also = {});
    // Puts `buttons` in a row under the table, 6 px apart, left-aligned.
    void button_row(std::initializer_list<QPushButton*> buttons);

private:
    QWidget* window_;
    QWidget* panel_;
    QTableWidget* table_;
    QStringList paths_;
    QSet<QString> listed_;
};

}  // namespace quelmora::gui
