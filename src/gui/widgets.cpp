// Widgets of the module windows in the desktop look.
#include "gui/widgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/paths.h"
#include "gui/dialogs.h"
#include "gui/look.h"
#include "pipeline/batch.h"

namespace quelmora::gui {
namespace {

// Builds the controls that module windows share and measures the room they need. make_table fixes
// a table's full height and stores it as a property, which natural_size reads back, so a table may
// be allowed to shrink and still be measured with its rows in full. Two event filters help: one
// turns drag and drop events into local paths, the other rescales columns on resize. In PdfList,
// drops, the file chooser and the folder chooser end in append, which keeps the table, the path
// list and the set of seen keys in step.
class DropFilter : public QObject {
public:
    DropFilter(QObject* parent, std::function<void(const QStringList&)> on_drop)
        : QObject(parent), on_drop_(std::move(on_drop)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Enter and move events both derive from QDropEvent in Qt, so one cast serves both.
            // Both must be accepted, or Qt never delivers the drop.
            auto* e = static_cast<QDropEvent*>(event);
            if (e->mimeData()->hasUrls()) {
                e->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* e = static_cast<QDropEvent*>(event);
            QStringList paths;
            // Links that are not local files are left out. If nothing remains, the callback is not
            // run, but the drop still counts as handled.
            for (const QUrl& url : e->mimeData()->urls())
                if (url.isLocalFile()) paths << url.toLocalFile();
            e->acceptProposedAction();
            if (!paths.isEmpty()) on_drop_(paths);
            // Returning true keeps the event from the watched widget, whose own drop handling
            // therefore does not run.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(const QStringList&)> on_drop_;
};

// The height at which a table of make_table shows all its rows.
constexpr const char* FULL_HEIGHT = "quelmoraFullHeight";
// In pixels. make_table sets it as the row size, and visible_rows and PdfList convert between rows
// and pixels with it, so all three must use the same value.
constexpr int ROW_HEIGHT = 22;

// Keeps the columns of a table inside its width: their given widths when they
// fit (the last one stretched), else the same widths scaled down.
class FitColumns : public QObject {
public:
    FitColumns(QTableWidget* table, QList<int> widths) : QObject(table), table_(table), widths_(std::move(widths)) {
        // The viewport is watched, not the table, because its width is the room the columns really
        // have, without frame or vertical scroll bar.
        table->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) fit();
        // False lets the viewport go on to handle its own resize.
        return false;
    }

private:
    void fit() {
        int total = 0;
        for (int w : widths_) total += w;
        const int room = table_->viewport()->width();
        const bool scale = room < total && total > 0;
        int used = 0;
        for (int i = 0; i + 1 < widths_.size(); ++i) {
            // Integer division rounds down, and the last column takes what is lost. Widths 100,
            // 100, 100 in a room of 250 become 83, 83 and 250 - 166 = 84, so no gap or scroll bar
            // appears.
            const int w = scale ? widths_[i] * room / total : widths_[i];
            table_->setColumnWidth(int(i), w);
            used += w;
        }
        // The last column: stretched to the rest (the header's own stretch
        // does the same when the columns fit).
        if (scale && !widths_.isEmpty()) table_->setColumnWidth(int(widths_.size()) - 1, room - used);
    }

    QTableWidget* table_;
    QList<int> widths_;
};

}  // namespace

// Works by raising the minimum heights for a moment, asking the layout, and putting them back. The
// result is measured before the restoring, and without a layout it is an invalid QSize.
QSize natural_size(QWidget* window, int width) {
    // Every table at its full height while the layout is asked for its
    // minimum, then back to the height it may give way to.
    for (QWidget* w : window->findChildren<QWidget*>()) w->ensurePolished();
    std::vector<std::pair<QTableWidget*, int>> saved;
    for (QTableWidget* t : window->findChildren<QTableWidget*>()) {
        bool ok = false;
        // Tables without the property were not built by make_table; toInt then reports failure and
        // they keep their own minimum.
        const int full = t->property(FULL_HEIGHT).toInt(&ok);
        if (!ok) continue;
        saved.emplace_back(t, t->minimumHeight());
        // A table whose maximum was lowered after it was built is not raised above that maximum.
        t->setMinimumHeight(std::min(full, t->maximumHeight()));
    }
    QSize need;
    if (QLayout* l = window->layout()) {
        l->activate();
        need = l->totalMinimumSize();
        // Wrapped texts take the height they need at the width the window gets.
        if (l->hasHeightForWidth())
            need.setHeight(std::max(need.height(), l->totalHeightForWidth(std::max(width, need.width()))));
    }
    for (auto [t, min] : saved) t->setMinimumHeight(min);
    // The layout is activated again so that it works from the restored minimums and not from the
    // raised ones.
    if (QLayout* l = window->layout()) l->activate();
    return need;
}

// Integer division drops a row that is only partly visible: 120 pixels give 5 rows, not 6.
int visible_rows(const QTableWidget* table) { return table->viewport()->height() / ROW_HEIGHT; }

QWidget* module_content(QWidget* window) {
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(window);
    content->setObjectName(QStringLiteral("moduleContent"));
    content->setAttribute(Qt::WA_StyledBackground, true);
    // The object name in the selector keeps this background from spreading to the widgets placed
    // inside.
    content->setStyleSheet(QStringLiteral("QWidget#moduleContent { background: %1; }").arg(C_BG));
    outer->addWidget(content);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(18, 16, 18, 16);
    v->setSpacing(0);
    return content;
}

// The table starts empty; `rows` only decides its height. Rows added beyond that number are
// reached by scrolling.
QTableWidget* make_table(QWidget* parent, const QStringList& headings, const QList<int>& widths, int rows) {
    auto* t = new QTableWidget(0, int(headings.size()), parent);
    t->setHorizontalHeaderLabels(headings);
    t->verticalHeader()->setVisible(false);
    t->verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    t->verticalHeader()->setMinimumSectionSize(ROW_HEIGHT);
    t->setShowGrid(false);
    t->setFrameShape(QFrame::NoFrame);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setWordWrap(false);
    t->horizontalHeader()->setHighlightSections(false);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int i = 0; i < widths.size(); ++i) t->setColumnWidth(i, widths[i]);
    t->horizontalHeader()->setStretchLastSection(true);
    // A single column needs no filter, since stretching the last section already makes it follow
    // the table's width.
    if (widths.size() > 1) new FitColumns(t, widths);
    // Style sheet fonts and padding apply only once a widget is polished, so this must come before
    // the header's size hint is read.
    t->ensurePolished();
    t->horizontalHeader()->ensurePolished();
    const int header = t->horizontalHeader()->sizeHint().height();
    // With a 24-pixel header, 8 rows and no frame this is 24 + 8 * 22 = 200.
    const int full = header + rows * ROW_HEIGHT + 2 * t->frameWidth();
    // This sets the minimum and maximum together. PdfList later lowers the minimum alone, which is
    // why the full height is also kept as a property.
    t->setFixedHeight(full);
    t->setProperty(FULL_HEIGHT, full);
    return t;
}

QLineEdit* make_entry(QWidget* parent, int extra) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("entry"));
    // The first arg call fills %1 and %2 together, and each later one fills the lowest number
    // left, so their order must match. An `extra` of 4 gives 3 px of padding above and below; an
    // odd value rounds down.
    e->setStyleSheet(QStringLiteral("QLineEdit#entry { background: white; color: %1; border: 1px solid %2; "
                                    "padding: %3px 3px; %4 }")
                         .arg(C_TEXT, C_BORDER)
                         .arg(1 + extra / 2)
                         .arg(css_font(9)));
    return e;
}

QComboBox* make_combo(QWidget* parent, int chars) {
    auto* c = new QComboBox(parent);
    c->setEditable(false);
    c->setFont(F_BODY());
    // The width is measured in the same font the list is given; 20 characters averaging 6 pixels
    // make 148.
    c->setFixedWidth(QFontMetrics(F_BODY()).averageCharWidth() * chars + 28);
    return c;
}

QLabel* body_label(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent; %2").arg(C_TEXT, css_font(9)));
    return l;
}

QLabel* hint_label(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent; %2").arg(C_MUTED, css_font(8)));
    return l;
}

QPushButton* folder_button(QWidget* parent, std::function<void()> command) {
    auto* b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(QStringLiteral("folderBtn"));
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; padding: 4px 0px; %3 }")
                         .arg(C_BORDER, C_TEXT, css_font(9, true)));
    b->setFixedWidth(QFontMetrics(F_BODY_B()).averageCharWidth() * 4 + 12);
    // The button is also the context object, so the connection and the stored command go away with
    // it.
    QObject::connect(b, &QPushButton::clicked, b, [command = std::move(command)] { command(); });
    return b;
}

void accept_drops(QWidget* target, std::function<void(const QStringList& paths)> on_drop) {
    QWidget* surface = target;
    if (auto* view = qobject_cast<QAbstractItemView*>(target)) {
        view->setDragDropMode(QAbstractItemView::DropOnly);
        // An item view receives its drag events on the viewport, so the filter has to sit there.
        surface = view->viewport();
    }
    target->setAcceptDrops(true);
    surface->setAcceptDrops(true);
    // The target owns the filter, which therefore lives exactly as long as the widget it serves.
    surface->installEventFilter(new DropFilter(target, std::move(on_drop)));
}

void accept_pdf_drops(QWidget* target, std::function<void(const QString& pdf)> on_pdf) {
    accept_drops(target, [on_pdf = std::move(on_pdf)](const QStringList& paths) {
        for (const auto& p : paths) {
            std::error_code ec;
            const std::string text = path_text(p);
            // The error_code form does not throw: a path that cannot be examined counts as no
            // folder and falls through to the suffix test. Folders are tested first, so a folder
            // named "x.pdf" is searched, not listed.
            if (std::filesystem::is_directory(to_path(text), ec)) {
                for (const auto& f : collect_pdfs(text)) on_pdf(path_q(f));
            } else if (p.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
                on_pdf(p);
            }
        }
    });
}

// The panel must already have a QVBoxLayout, because its layout is cast to one without a check
// here and in button_row.
PdfList::PdfList(QWidget* window, QWidget* panel, const QString& table_name, int width, int rows, int give_way)
    : window_(window), panel_(panel), table_(make_table(panel, QStringLiteral("Ruta"), width, rows)) {
    table_->setObjectName(table_name);
    // Only the minimum drops; the maximum stays at full height. With `give_way` 3 the table may
    // lose 66 pixels.
    table_->setMinimumHeight(table_->maximumHeight() - give_way * ROW_HEIGHT);
    // The callback holds `this`, so the PdfList must stay alive as long as its table can receive
    // drops. The same holds for the buttons made below.
    accept_pdf_drops(table_, [this](const QString& pdf) { append(pdf); });
    auto* layout = static_cast<QVBoxLayout*>(panel->layout());
    layout->addWidget(table_);
    layout->addSpacing(8);
}

void PdfList::append(const QString& chosen) {
    // Choosers and drops name files with "/", a folder's listing with the
    // system's separators: one form, so that a file is listed once.
    const QString path = QDir::toNativeSeparators(chosen);
    // Where the file system ignores letter case (Windows), "A.pdf" and "a.pdf" are one file.
    const QString key = path_q(quelmora::clave_de_ruta(quelmora::to_path(path_text(path))));
    // The key serves only for comparing; the table and paths_ keep the spelling that came first.
    if (listed_.contains(key)) return;
    listed_.insert(key);
    paths_.append(path);
    // Rows and paths_ both grow at the end, so row n shows paths_[n]. Sorting or removing rows on
    // their own would break that match.
    const int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, 0, new QTableWidgetItem(path));
}

void PdfList::add_files() {
    const QStringList chosen = _dialogo(window_, [this] {
        return dialogs().abrir_archivos(window_, QStringLiteral("Agregar PDFs"), QStringLiteral("PDF (*.pdf)"));
    });
    for (const auto& p : chosen) append(p);
}

void PdfList::add_folder(const QString& title) {
    const QString folder = _dialogo(window_, [&] { return dialogs().elegir_carpeta(window_, title, QString()); });
    if (folder.isEmpty()) return;
    for (const auto& p : collect_pdfs(path_text(folder))) append(path_q(p));
}

void PdfList::clear() {
    paths_.clear();
    // If the keys stayed, the cleared files could not be added again.
    listed_.clear();
    table_->setRowCount(0);
}

QPushButton* PdfList::files_button() {
    auto* b = _secondary_btn(panel_, QStringLiteral("Agregar PDFs..."), [this] { add_files(); });
    b->setObjectName(QStringLiteral("addPdfs"));
    return b;
}

QPushButton* PdfList::folder_button(const QString& folder_title) {
    // The title is captured by value, since the click comes long after this call has returned.
    auto* b = _secondary_btn(panel_, QStringLiteral("Agregar carpeta..."), [this, folder_title] { add_folder(folder_title); });
    b->setObjectName(QStringLiteral("addFolder"));
    return b;
}

QPushButton* PdfList::clear_button(std::function<void()> also) {
    auto* b = _secondary_btn(panel_, QStringLiteral("Limpiar"), [this, also = std::move(also)] {
        // The list is emptied first, so `also` already finds it empty.
        clear();
        if (also) also();
    });
    b->setObjectName(QStringLiteral("clearFiles"));
    return b;
}

void PdfList::button_row(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    bool first = true;
    for (QPushButton* b : buttons) {
        if (!first) row->addSpacing(6);
        first = false;
        row->addWidget(b);
    }
    // The stretch takes the spare width and keeps the buttons at the left.
    row->addStretch();
    static_cast<QVBoxLayout*>(panel_->layout())->addLayout(row);
}

}  // namespace quelmora::gui
