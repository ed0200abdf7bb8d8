// Palette, fonts, styles and the shared widget helpers of the desktop.
#include "gui/look.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyleFactory>

#include <filesystem>

#include "core/paths.h"
#include "core/system_errors.h"
#include "gui/dialogs.h"

namespace quelmora::gui {

// Builds the fonts, the application style sheet, the titled panels and the flat buttons that give
// the windows their look. _apply_styles sets the defaults for tables and check boxes across the
// application, while panels and buttons carry their own sheets, built from the same palette and
// css_font. _panel hands back an inner body, so callers add their widgets there rather than to the
// frame. Two helpers act on windows and folders instead: one raises a window after a chooser, the
// other creates and opens a folder and reports a failure through dialogs().
QFont ui_font(double points, bool bold) {
    QFont f;
    // Same families in the same order as FONT_FAMILIES_CSS; change both together, or text drawn
    // from a QFont and from a sheet will differ.
    f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
                   QStringLiteral("Segoe UI Emoji"), QStringLiteral("Noto Color Emoji")});
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QString css_font(double points, bool bold) {
    return QStringLiteral("font-family: %1; font-size: %2pt; font-weight: %3;")
        .arg(QString::fromUtf8(FONT_FAMILIES_CSS))
        .arg(points)
        .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal"));
}

QFont F_BODY() { return ui_font(9); }
QFont F_BODY_B() { return ui_font(9, true); }
QFont F_TITLE() { return ui_font(15, true); }

void _apply_styles() {
    // create() gives null when Qt has no such style, and the current one then stays.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QApplication::setFont(F_BODY());
    const QString body = css_font(9), bold = css_font(9, true);
    // The grid lines take the card colour %1, the same as the cells, so no grid shows.
    QString sheet = QStringLiteral(
                        "QTableWidget { background: %1; color: %2; border: none; gridline-color: %1; %3 "
                        "  selection-background-color: %4; selection-color: %2; }"
                        "QTableWidget::item { background: %1; color: %2; border: none; padding-left: 4px; }"
                        "QTableWidget::item:selected { background: %4; color: %2; }"
                        "QHeaderView::section { background: %5; color: white; border: none; padding: 3px 6px; %6 }"
                        "QCheckBox { background: %1; color: %2; %3 }"
                        "QCheckBox:hover { background: %1; }")
                        .arg(C_CARD, C_TEXT, body, C_SELECTED, C_NAVY, bold);
    qApp->setStyleSheet(sheet);
}

QWidget* _panel(QWidget* parent, const QString& title) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("panel"));
    // Selected by object name because QLabel is itself a QFrame: a plain QFrame rule would put
    // this border around the labels inside as well.
    panel->setStyleSheet(QStringLiteral("QFrame#panel { background: %1; border: 1px solid %2; }").arg(C_CARD, C_BORDER));
    auto* v = new QVBoxLayout(panel);
    // One pixel on each side keeps the header and body from covering the border.
    v->setContentsMargins(1, 1, 1, 1);
    v->setSpacing(0);

    auto* header = new QFrame(panel);
    header->setObjectName(QStringLiteral("panelHeader"));
    header->setFixedHeight(30);
    header->setStyleSheet(QStringLiteral("QFrame#panelHeader { background: %1; border: none; }").arg(C_NAVY));
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(12, 0, 12, 0);
    auto* label = new QLabel(title, header);
    label->setObjectName(QStringLiteral("panelTitle"));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent; border: none; %1").arg(css_font(9, true)));
    hl->addWidget(label);
    hl->addStretch();
    v->addWidget(header);

    auto* body = new QWidget(panel);
    body->setObjectName(QStringLiteral("panelBody"));
    body->setAttribute(Qt::WA_StyledBackground, true);
    body->setStyleSheet(QStringLiteral("QWidget#panelBody { background: %1; }").arg(C_CARD));
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(14, 12, 14, 12);
    bl->setSpacing(0);
    v->addWidget(body);

    // A parent without a box layout still becomes the panel's owner, but nothing places the panel.
    if (auto* box = qobject_cast<QBoxLayout*>(parent->layout())) {
        box->addWidget(panel);
        box->addSpacing(12);
    }
    return body;
}

namespace {

// The sheet numbers its markers from %2, and each arg call fills the lowest ones left: bg, pady,
// padx, then the font and the pressed colour together. For _primary_btn that gives a padding of
// 7px 14px, vertical first, although the parameters come as padx, pady.
QPushButton* flat_button(QWidget* parent, const QString& text, std::function<void()> command, const QString& name,
                         const char* bg, const char* pressed, bool bold, int padx, int pady) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    // Type selectors in the button's own sheet: callers may rename the button.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %2; color: white; border: none; padding: %3px %4px; %5 }"
                                    "QPushButton:pressed { background: %6; color: white; }")
                         .arg(bg)
                         .arg(pady)
                         .arg(padx)
                         .arg(css_font(9, bold), pressed));
    // Without a command nothing is connected, and the caller can attach its own handler.
    if (command) QObject::connect(b, &QPushButton::clicked, b, [command = std::move(command)] { command(); });
    return b;
}

}  // namespace

QPushButton* _primary_btn(QWidget* parent, const QString& text, std::function<void()> command) {
    return flat_button(parent, text, std::move(command), QStringLiteral("primaryBtn"), C_TEAL, C_TEAL2, true, 14, 7);
}

QPushButton* _secondary_btn(QWidget* parent, const QString& text, std::function<void()> command) {
    return flat_button(parent, text, std::move(command), QStringLiteral("secondaryBtn"), C_ACCENT, C_ACCENT2, false,
                       10, 5);
}

void _traer_al_frente(QWidget* window) {
    if (!window) return;
    window->raise();
    window->activateWindow();
}

void _abrir_carpeta(const QString& path, QWidget* parent) {
    std::error_code ec;
    const std::filesystem::path p = to_path(path_text(path));
    std::filesystem::create_directories(p, ec);
    // Stays empty on success. An existing folder is no error for create_directories, and opening
    // is tried only once creation has gone through.
    QString reason;
    if (ec) reason = QString::fromStdString(describe_system_error(ec));
    else if (!dialogs().abrir_con_sistema(path)) reason = QString::fromUtf8("el sistema no pudo abrir la carpeta %1").arg(path);
    if (!reason.isEmpty())
        dialogs().mensaje(parent, BoxKind::Informacion, APP_NAME_Q,
                          QString::fromUtf8("No se pudo abrir la carpeta:\n%1").arg(reason));
}

std::string path_text(const QString& s) { return s.toStdString(); }
QString path_q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace quelmora::gui
