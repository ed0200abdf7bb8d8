// The main window: top bar, navigation bar, home page of module cards, status
// bar, and the opening of each module in a window of its own.
#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "update/check.h"

class QCoreApplication;
class QLabel;
class QFrame;
class QPushButton;

namespace quelmora::gui {

using SetStatus = std::function<void(const QString&)>;
// Fills a freshly opened module window; may throw.
using ModuleBuilder = std::function<void(QWidget* window, SetStatus set_status)>;

struct Modulo {
    QString titulo;
    QString tam;  // "820x680"
    QString icono;
    const char* color;
    QString desc;  // card text, wrapped by words at the card's width
};

// The modules in the order of the navigation buttons and of the home cards.
const std::vector<std::pair<std::string, Modulo>>& MODULOS();
// Module key -> the builder that fills its window.
const std::map<std::string, ModuleBuilder>& _DISPATCH();

class QuelmoraApp : public QObject {
    Q_OBJECT
public:
    explicit QuelmoraApp(QWidget* root);
    ~QuelmoraApp() override;

    void _set_status(const QString& text);
    void _show_home();
    void _abrir_modulo(const std::string& key);
    // The manual update check (the manifest is read off the event-loop thread)
    // and the window offering a newer version.
    void _comprobar_actualizaciones();
    QWidget* _ventana_actualizacion_disponible(const update::UpdateManifest& manifest, bool can_auto);

    // For tests and the update check.
    QWidget* root() const { return root_; }
    QWidget* ventana(const std::string& key) const;
    QLabel* status_label() const { return status_; }
    QWidget* main_frame() const { return main_frame_; }
    QFrame* nav_bar() const { return nav_; }

private:
    void _build_topbar();
    void _build_navbar();
    void _add_hover(QPushButton* button);
    void _build_statusbar();
    void _build_content();
    void _clear_content();
    QFrame* _make_card(QWidget* parent, const std::string& key, int row, int column);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget* root_;
    std::map<std::string, QPointer<QWidget>> _ventanas_abiertas;
    QLabel* status_ = nullptr;
    QWidget* main_frame_ = nullptr;
    QFrame* nav_ = nullptr;
    struct CardParts {
        QFrame* card;
        QWidget* body;
        QWidget* icon;
        std::string key;
    };
    std::vector<CardParts> cards_;
    bool checking_updates_ = false;
};

// Qt's own texts (file and folder choosers, standard buttons) in Spanish: the
// translation shipped in the "translations" folder beside the executable, else
// the one in Qt's translations folder. Whether one was installed.
bool install_qt_spanish(QCoreApplication& app);

// Starts the windowed application and returns when its event loop ends.
int main(int argc, char** argv);

}  // namespace quelmora::gui
