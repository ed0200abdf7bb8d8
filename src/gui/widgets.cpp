// Widgets of the module windows in the desktop look.
#include "gui/widgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

#include "gui/look.h"
#include "pipeline/batch.h"

namespace quelmora::gui {
namespace {

class DropFilter : public QObject {
public:
    DropFilter(QObject* parent, std::function<void(const QStringList&)> on_drop)
        : QObject(parent), on_drop_(std::move(on_drop)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* e = static_cast<QDropEvent*>(event);
            if (e->mimeData()->hasUrls()) {
                e->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* e = static_cast<QDropEvent*>(event);
            QStringList paths;
            for (const QUrl& url : e->mimeData()->urls())
                if (url.isLocalFile()) paths << url.toLocalFile();
            e->acceptProposedAction();
            if (!paths.isEmpty()) on_drop_(paths);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(const QStringList&)> on_drop_;
};

}  // namespace

QWidget* module_content(QWidget* window) {
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(window);
    content->setObjectName(QStringLiteral("moduleContent"));
    content->setAttribute(Qt::WA_StyledBackground, true);
    content->setStyleSheet(QStringLiteral("QWidget#moduleContent { background: %1; }").arg(C_BG));
    outer->addWidget(content);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(18, 16, 18, 16);
    v->setSpacing(0);
    return content;
}

QTableWidget* make_table(QWidget* parent, const QStringList& headings, const QList<int>& widths, int rows) {
    auto* t = new QTableWidget(0, int(headings.size()), parent);
    t->setHorizontalHeaderLabels(headings);
    t->verticalHeader()->setVisible(false);
    t->verticalHeader()->setDefaultSectionSize(22);
    t->verticalHeader()->setMinimumSectionSize(22);
    t->setShowGrid(false);
    t->setFrameShape(QFrame::NoFrame);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setWordWrap(false);
    t->horizontalHeader()->setHighlightSections(false);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int i = 0; i < widths.size(); ++i) t->setColumnWidth(i, widths[i]);
    t->horizontalHeader()->setStretchLastSection(true);
    const int header = t->horizontalHeader()->sizeHint().height();
    t->setFixedHeight(header + rows * 22 + 2);
    return t;
}

QLineEdit* make_entry(QWidget* parent, int extra) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("entry"));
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
    QObject::connect(b, &QPushButton::clicked, b, [command = std::move(command)] { command(); });
    return b;
}

void accept_drops(QWidget* target, std::function<void(const QStringList& paths)> on_drop) {
    QWidget* surface = target;
    if (auto* view = qobject_cast<QAbstractItemView*>(target)) {
        view->setDragDropMode(QAbstractItemView::DropOnly);
        surface = view->viewport();
    }
    target->setAcceptDrops(true);
    surface->setAcceptDrops(true);
    surface->installEventFilter(new DropFilter(target, std::move(on_drop)));
}

void accept_pdf_drops(QWidget* target, std::function<void(const QString& pdf)> on_pdf) {
    accept_drops(target, [on_pdf = std::move(on_pdf)](const QStringList& paths) {
        for (const auto& p : paths) {
            std::error_code ec;
            const std::string text = path_text(p);
            if (std::filesystem::is_directory(text, ec)) {
                for (const auto& f : collect_pdfs(text)) on_pdf(path_q(f));
            } else if (p.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
                on_pdf(p);
            }
        }
    });
}

}  // namespace quelmora::gui
