// The desktop look: identity, palette, fonts, styles and the small widget
// helpers every module window uses.
#pragma once
#include <QFont>
#include <QString>

#include <functional>
#include <string>

#include "core/version.h"

class QWidget;
class QPushButton;

namespace quelmora::gui {

inline const QString APP_NAME_Q = QString::fromUtf8(APP_NAME.data(), int(APP_NAME.size()));
inline const QString COMPANY = QStringLiteral("Zemtaro");
inline const QString APP_VERSION_Q = QString::fromUtf8(APP_VERSION.data(), int(APP_VERSION.size()));
// Maker's web address shown in the status bar (display only).
inline const QString MAKER_WEB = QStringLiteral("www.zemtaro.com.mx");
// First entry of the bank selectors: the bank is detected from the PDF text.
inline const QString _AUTO = QString::fromUtf8("Automático (recomendado)");

// Palette.
inline constexpr const char* C_NAVY = "#1B2E5E";
inline constexpr const char* C_NAVY2 = "#132540";
inline constexpr const char* C_BG = "#F0F4FB";
inline constexpr const char* C_CARD = "#FFFFFF";
inline constexpr const char* C_BORDER = "#D1DCF0";
inline constexpr const char* C_MUTED = "#5A6E90";
inline constexpr const char* C_TEXT = "#1B2E5E";
inline constexpr const char* C_TEAL = "#2DC7AA";
inline constexpr const char* C_TEAL2 = "#1FA890";
inline constexpr const char* C_ACCENT = "#3B82F6";
inline constexpr const char* C_ACCENT2 = "#2563EB";
inline constexpr const char* C_DIM = "#8BACD4";
inline constexpr const char* C_NAV_HVR = "#E8EEF8";
inline constexpr const char* C_SELECTED = "#D6E4F7";
inline constexpr const char* C_VIOLET = "#8B5CF6";  // colour of the reconciliation module

// Every text is set in Segoe UI; where it is missing, the nearest sans family.
// The colour emoji family comes before the system's fallbacks, so that icons
// are drawn in colour even where a monochrome symbol font is installed.
inline constexpr const char* FONT_FAMILIES_CSS =
    "\"Segoe UI\", \"Noto Sans\", \"DejaVu Sans\", \"Segoe UI Emoji\", \"Noto Color Emoji\"";
QFont ui_font(double points, bool bold = false);
// Style-sheet "font" value for the same family list.
QString css_font(double points, bool bold = false);

QFont F_BODY();
QFont F_BODY_B();
QFont F_TITLE();

// The flat theme and the table and check-box styles, once per application.
void _apply_styles();

// A titled panel appended to `parent`'s box layout; returns its body, whose
// box layout (vertical) the caller fills.
QWidget* _panel(QWidget* parent, const QString& title);

QPushButton* _primary_btn(QWidget* parent, const QString& text, std::function<void()> command = {});
QPushButton* _secondary_btn(QWidget* parent, const QString& text, std::function<void()> command = {});

// Runs a chooser owned by `window`, then brings the window back to the front
// and gives it the focus, whatever the chooser did.
template <class Chooser>
auto _dialogo(QWidget* window, Chooser&& chooser) -> decltype(chooser());

void _traer_al_frente(QWidget* window);

template <class Chooser>
auto _dialogo(QWidget* window, Chooser&& chooser) -> decltype(chooser()) {
    struct Raise {
        QWidget* w;
        ~Raise() { _traer_al_frente(w); }
    } raise{window};
    return chooser();
}

// Creates the folder (and its parents) and opens it in the file manager; a
// failure is reported in a box owned by `parent`.
void _abrir_carpeta(const QString& path, QWidget* parent);

// The same text, as UTF-8 / from UTF-8.
inline std::string utf8(const QString& s) { return s.toStdString(); }
inline QString qs(const std::string& s) { return QString::fromStdString(s); }

// A file system path as the program's path text (UTF-8, as every text inside the
// program; core/paths.h makes it a path) and back.
std::string path_text(const QString& s);
QString path_q(const std::string& s);

}  // namespace quelmora::gui
