// The main window and the module table.
#include "gui/shell.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "gui/actualizaciones.h"
#include "gui/conciliar.h"
#include "gui/dialogs.h"
#include "gui/job.h"
#include "gui/look.h"
#include "gui/procesar.h"
#include "gui/widgets.h"
#include "platform/environment.h"
#include "update/messages.h"
#include "update/settings.h"

namespace quelmora::gui {

// Builds the desktop program's main window and opens one window per module. The module table fixes
// each module's title, size, icon, colour and description, and its order is the order of the
// navigation buttons and home cards; a second table maps the same keys to the functions that fill
// the windows, so a key must be in both. A click on a button or card goes to _abrir_modulo, which
// reuses an open window or builds a new one and records it. The main window's layout, content area
// and status label are shared state that must exist before the home page is shown. main puts Qt
// start-up, the update steps, the window and the event loop in order and decides how the process
// ends.
const std::vector<std::pair<std::string, Modulo>>& MODULOS() {
    static const std::vector<std::pair<std::string, Modulo>> modulos = {
        {"procesar",
         {QStringLiteral("Procesar PDFs a Excel"), QStringLiteral("820x680"), QString::fromUtf8("\U0001F680"), C_TEAL,
          QStringLiteral("Convierte estados de cuenta PDF a Excel individual y/o consolidado.")}},
        {"clasificar",
         {QStringLiteral("Clasificar estados de cuenta"), QStringLiteral("980x740"), QString::fromUtf8("\U0001F5C2"),
          C_ACCENT, QString::fromUtf8("Ordena los PDF de una carpeta en la bóveda por cliente, mes y banco.")}},
        {"conciliar",
         {QStringLiteral("Conciliar con CFDI"), QStringLiteral("900x700"), QString::fromUtf8("\U0001F9FE"), C_VIOLET,
          QString::fromUtf8("Relaciona depósitos y pagos con las facturas (CFDI) del cliente.")}},
    };
    return modulos;
}

void _build_clasificar_modulo(QWidget* parent, SetStatus set_status);

// Looked up by key alone, so the map's alphabetical order has no effect on what the user sees. A
// key listed in MODULOS but absent here makes at() throw in _abrir_modulo, which shows the failure
// in an error box.
const std::map<std::string, ModuleBuilder>& _DISPATCH() {
    static const std::map<std::string, ModuleBuilder> dispatch = {
        {"procesar", _build_procesar_modulo},
        {"clasificar", _build_clasificar_modulo},
        {"conciliar", _build_conciliar_modulo},
    };
    return dispatch;
}

namespace {

// Room left on the screen for a window's title bar and frame (about 31 px on
// Windows at 100 %).
constexpr int kFrameAllowance = 32;

// Linear search that returns a reference into the static table, so the result stays valid for the
// whole run and callers may hold it. An unknown key throws instead of giving back an empty module.
const Modulo& modulo(const std::string& key) {
    for (const auto& [k, m] : MODULOS())
        if (k == key) return m;
    throw std::out_of_range("módulo desconocido: " + key);
}

// Draws the logo as text: the first letter of the application name, centred in a fixed square of
// the given side. The top bar and the home header differ only in side and font size.
QLabel* logo_square(QWidget* parent, int side, double points) {
    auto* logo = new QLabel(APP_NAME_Q.left(1), parent);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setFixedSize(side, side);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("background: %1; color: white; %2").arg(C_TEAL, css_font(points, true)));
    return logo;
}

// The background is transparent by default, so the same helper serves the dark bars and the light
// cards: the colour of the widget behind shows through.
QLabel* text_label(QWidget* parent, const QString& text, double points, bool bold, const char* color,
                   const char* bg = "transparent") {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; %3").arg(color, bg, css_font(points, bold)));
    return l;
}

}  // namespace

// The order of the steps matters. The _build_ methods append to the root's layout, so it has to
// exist first, and the order of the calls is the order from top to bottom. _show_home comes last
// because it fills main_frame_ and writes to status_, which _build_content and _build_statusbar
// create.
QuelmoraApp::QuelmoraApp(QWidget* root) : QObject(root), root_(root) {
    root_->setWindowTitle(QString::fromUtf8("%1 — %2").arg(APP_NAME_Q, COMPANY));
    root_->resize(1000, 680);
    root_->setMinimumSize(820, 560);
    root_->setObjectName(QStringLiteral("root"));
    root_->setAttribute(Qt::WA_StyledBackground, true);
    // The #root selector limits the rule to this one widget. A rule without a selector would be
    // inherited by every child and colour the whole window. The other named rules in this class
    // work the same way.
    root_->setStyleSheet(QStringLiteral("QWidget#root { background: %1; }").arg(C_BG));
    _apply_styles();

    auto* v = new QVBoxLayout(root_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    _build_topbar();
    _build_navbar();
    _build_content();
    _build_statusbar();
    _show_home();
}

// The module windows are created without a Qt parent, so Qt's own clean-up of children does not
// reach them. Their status callbacks also hold a pointer to this object, a further reason for them
// to go before it does.
QuelmoraApp::~QuelmoraApp() {
    // Module windows belong to the main window: they go with it.
    for (auto& [key, w] : _ventanas_abiertas)
        if (w) delete w.data();
}

void QuelmoraApp::_build_topbar() {
    auto* bar = new QFrame(root_);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setFixedHeight(58);
    bar->setStyleSheet(QStringLiteral("QFrame#topBar { background: %1; border: none; }").arg(C_NAVY));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(18, 8, 18, 8);
    h->setSpacing(10);
    h->addWidget(logo_square(bar, 36, 16));
    auto* block = new QVBoxLayout;
    block->setSpacing(0);
    block->addWidget(text_label(bar, APP_NAME_Q, 15, true, "white"));
    block->addWidget(text_label(bar, QString::fromUtf8("PDF a Excel  ·  %1").arg(COMPANY), 8, false, C_DIM));
    h->addLayout(block);
    h->addStretch();
    root_->layout()->addWidget(bar);

    auto* strip = new QFrame(root_);
    strip->setObjectName(QStringLiteral("tealStrip"));
    strip->setFixedHeight(3);
    strip->setStyleSheet(QStringLiteral("QFrame#tealStrip { background: %1; border: none; }").arg(C_TEAL));
    root_->layout()->addWidget(strip);
}

void QuelmoraApp::_build_navbar() {
    nav_ = new QFrame(root_);
    nav_->setObjectName(QStringLiteral("navBar"));
    nav_->setFixedHeight(46);
    nav_->setStyleSheet(QStringLiteral("QFrame#navBar { background: %1; border: 1px solid %2; }").arg(C_CARD, C_BORDER));
    auto* h = new QHBoxLayout(nav_);
    h->setContentsMargins(1, 1, 1, 1);
    h->setSpacing(8);
    // The buttons come from the module table, so a new entry there gets its button with no change
    // here.
    for (const auto& [key, m] : MODULOS()) {
        auto* b = new QPushButton(QStringLiteral("%1  %2").arg(m.icono, m.titulo), nav_);
        b->setObjectName(QStringLiteral("navBtn"));
        b->setProperty("modulo", QString::fromStdString(key));
        b->setCursor(Qt::PointingHandCursor);
        b->setFlat(true);
        _add_hover(b);
        // The slot keeps its own copy of the key, because the loop variable is gone by the time
        // the button is clicked.
        connect(b, &QPushButton::clicked, this, [this, k = key] { _abrir_modulo(k); });
        h->addWidget(b);
    }
    // The stretch takes up the free width, which pushes what is added after it (updates, home,
    // separator) to the right edge.
    h->addStretch();
    auto* updates = new QPushButton(QString::fromUtf8(update::UPDATE_BUTTON_TEXT), nav_);
    updates->setObjectName(QStringLiteral("navBtn"));
    updates->setProperty("actualizaciones", true);
    updates->setCursor(Qt::PointingHandCursor);
    updates->setFlat(true);
    _add_hover(updates);
    connect(updates, &QPushButton::clicked, this, [this] { _comprobar_actualizaciones(); });
    auto* right = new QHBoxLayout;
    right->setSpacing(4);
    right->addWidget(updates);
    h->addLayout(right);
    auto* home = new QPushButton(QString::fromUtf8("\U0001F3E0"), nav_);
    home->setObjectName(QStringLiteral("homeBtn"));
    home->setCursor(Qt::PointingHandCursor);
    home->setFlat(true);
    home->setStyleSheet(QStringLiteral("QPushButton#homeBtn { background: %1; color: %2; border: none; padding: 8px 10px; %3 }")
                            .arg(C_CARD, C_MUTED, css_font(12)));
    connect(home, &QPushButton::clicked, this, [this] { _show_home(); });
    right->addWidget(home);
    auto* sep = new QFrame(nav_);
    sep->setObjectName(QStringLiteral("navSep"));
    sep->setFixedWidth(1);
    sep->setStyleSheet(QStringLiteral("QFrame#navSep { background: %1; border: none; }").arg(C_BORDER));
    auto* sep_box = new QVBoxLayout;
    sep_box->setContentsMargins(4, 7, 4, 7);
    sep_box->addWidget(sep);
    h->addLayout(sep_box);
    root_->layout()->addWidget(nav_);
}

// Hovering is left to the stylesheet's :hover state, so no event handling is needed. The selector
// matches the object name navBtn, so the name must be set for the style to apply, and the call
// replaces any stylesheet the button already had.
void QuelmoraApp::_add_hover(QPushButton* button) {
    button->setStyleSheet(QStringLiteral("QPushButton#navBtn { background: %1; color: %2; border: none; padding: 10px 14px; %3 }"
                                         "QPushButton#navBtn:hover { background: %4; }")
                              .arg(C_CARD, C_TEXT, css_font(10), C_NAV_HVR));
}

void QuelmoraApp::_build_statusbar() {
    auto* bar = new QFrame(root_);
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setFixedHeight(26);
    bar->setStyleSheet(QStringLiteral("QFrame#statusBar { background: %1; border: none; }").arg(C_NAVY2));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(12, 0, 12, 0);
    status_ = text_label(bar, QStringLiteral("Listo"), 8, false, C_DIM);
    status_->setObjectName(QStringLiteral("statusText"));
    h->addWidget(status_);
    h->addStretch();
    auto* right = text_label(bar,
                             QString::fromUtf8("%1 v%2  ·  %3  ·  %4").arg(APP_NAME_Q, APP_VERSION_Q, COMPANY, MAKER_WEB),
                             8, false, C_DIM);
    right->setObjectName(QStringLiteral("versionText"));
    h->addWidget(right);
    root_->layout()->addWidget(bar);
}

void QuelmoraApp::_set_status(const QString& text) { status_->setText(text); }

void QuelmoraApp::_build_content() {
    main_frame_ = new QWidget(root_);
    main_frame_->setObjectName(QStringLiteral("content"));
    main_frame_->setAttribute(Qt::WA_StyledBackground, true);
    main_frame_->setStyleSheet(QStringLiteral("QWidget#content { background: %1; }").arg(C_BG));
    auto* v = new QVBoxLayout(main_frame_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Stretch 1 gives this area all the height that the fixed-height bars leave over. The cast is
    // needed because the addWidget of the QLayout base class takes no stretch.
    static_cast<QVBoxLayout*>(root_->layout())->addWidget(main_frame_, 1);
}

// Empties the content area at once, not through deleteLater, so it must not be called from a
// handler of a widget inside that area. The home button is outside it, in the navigation bar.
void QuelmoraApp::_clear_content() {
    // The card list holds plain pointers that eventFilter compares and uses. It is cleared before
    // the widgets go, so that an event sent during their deletion cannot match a dead card.
    cards_.clear();
    QLayout* l = main_frame_->layout();
    // takeAt hands over the layout item but not the widget it refers to, hence the two deletes. An
    // empty layout returns null, which ends the loop.
    while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* w = item->widget()) delete w;
        delete item;
    }
}

// Rebuilds the page from nothing on each call, so pressing the home button repeatedly leaves one
// copy of the header and cards.
void QuelmoraApp::_show_home() {
    _clear_content();
    auto* header = new QFrame(main_frame_);
    header->setObjectName(QStringLiteral("homeHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#homeHeader { background: %1; border: none; }").arg(C_NAVY));
    auto* hv = new QVBoxLayout(header);
    hv->setContentsMargins(0, 32, 0, 32);
    hv->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addStretch();
    row->addWidget(logo_square(header, 52, 22));
    row->addWidget(text_label(header, APP_NAME_Q, 28, true, "white"));
    row->addStretch();
    hv->addLayout(row);
    auto* sub = text_label(header, QStringLiteral("Convierte y valida tus estados de cuenta bancarios en PDF"), 11, false, C_DIM);
    sub->setAlignment(Qt::AlignHCenter);
    hv->addWidget(sub);
    main_frame_->layout()->addWidget(header);

    auto* grid_host = new QWidget(main_frame_);
    grid_host->setObjectName(QStringLiteral("cardGrid"));
    grid_host->setAttribute(Qt::WA_StyledBackground, true);
    grid_host->setStyleSheet(QStringLiteral("QWidget#cardGrid { background: %1; }").arg(C_BG));
    auto* grid = new QGridLayout(grid_host);
    grid->setContentsMargins(30, 30, 30, 30);
    grid->setSpacing(0);
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    int i = 0;
    for (const auto& [key, m] : MODULOS()) {
        // Fills three columns row by row: index 2 goes to row 0, column 2, and index 3 would start
        // row 1 at column 0.
        _make_card(grid_host, key, i / 3, i % 3);
        ++i;
    }
    // Gives the spare height to the first row after the cards, so they stay at the top. The sum
    // rounds up: 3 cards give 5 / 3 = 1, below the single row 0; 4 cards would give 6 / 3 = 2,
    // below rows 0 and 1.
    grid->setRowStretch((i + 2) / 3, 1);
    static_cast<QVBoxLayout*>(main_frame_->layout())->addWidget(grid_host, 1);
    _set_status(QStringLiteral("Listo"));
}

// The parent must already have a QGridLayout, since the cell is added to it through an unchecked
// cast. The outer cell only supplies a 10-pixel margin; as the grid's own spacing is 0,
// neighbouring cards stand 20 pixels apart.
QFrame* QuelmoraApp::_make_card(QWidget* parent, const std::string& key, int row, int column) {
    const Modulo& m = modulo(key);
    auto* cell = new QWidget(parent);
    auto* cl = new QVBoxLayout(cell);
    cl->setContentsMargins(10, 10, 10, 10);
    auto* card = new QFrame(cell);
    card->setObjectName(QStringLiteral("card"));
    card->setProperty("modulo", QString::fromStdString(key));
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(QStringLiteral("QFrame#card { background: %1; border: 1px solid %2; }").arg(C_CARD, C_BORDER));
    cl->addWidget(card);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(1, 1, 1, 1);
    v->setSpacing(0);
    auto* strip = new QFrame(card);
    strip->setObjectName(QStringLiteral("cardStrip"));
    strip->setFixedHeight(4);
    strip->setStyleSheet(QStringLiteral("QFrame#cardStrip { background: %1; border: none; }").arg(m.color));
    v->addWidget(strip);

    auto* body = new QWidget(card);
    body->setObjectName(QStringLiteral("cardBody"));
    body->setAttribute(Qt::WA_StyledBackground, true);
    body->setStyleSheet(QStringLiteral("QWidget#cardBody { background: %1; }").arg(C_CARD));
    auto* bv = new QVBoxLayout(body);
    bv->setContentsMargins(18, 16, 18, 16);
    bv->setSpacing(0);
    auto* icon = text_label(body, m.icono, 26, false, m.color);
    icon->setObjectName(QStringLiteral("cardIcon"));
    bv->addWidget(icon);
    bv->addSpacing(6);
    auto* title = text_label(body, m.titulo, 11, true, C_TEXT);
    title->setWordWrap(true);
    title->setFixedWidth(220);
    // Polishing applies the stylesheet's font before the text is measured. Without it the height
    // could be worked out for the default font, and a title that wraps at 220 pixels might be cut
    // off. The description below is handled the same way.
    title->ensurePolished();
    title->setMinimumHeight(title->heightForWidth(220));
    bv->addWidget(title);
    bv->addSpacing(2);
    auto* desc = text_label(body, m.desc, 9, false, C_MUTED);
    desc->setObjectName(QStringLiteral("cardDesc"));
    desc->setWordWrap(true);
    desc->setFixedWidth(220);
    desc->ensurePolished();
    desc->setMinimumHeight(desc->heightForWidth(220));
    bv->addWidget(desc);
    bv->addSpacing(12);
    auto* open = new QPushButton(QString::fromUtf8("Abrir módulo →"), body);
    open->setObjectName(QStringLiteral("cardBtn"));
    open->setCursor(Qt::PointingHandCursor);
    open->setFlat(true);
    open->setStyleSheet(QStringLiteral("QPushButton#cardBtn { background: %1; color: white; border: none; padding: 5px 10px; %2 }"
                                       "QPushButton#cardBtn:pressed { background: %1; }")
                            .arg(m.color, css_font(9, true)));
    connect(open, &QPushButton::clicked, this, [this, key] { _abrir_modulo(key); });
    bv->addWidget(open, 0, Qt::AlignLeft);
    bv->addStretch();
    v->addWidget(body, 1);

    // eventFilter finds the card through cards_, so the filter and the list entry belong together:
    // a widget missing from the list would be ignored there.
    for (QWidget* w : {static_cast<QWidget*>(card), body, static_cast<QWidget*>(icon)}) w->installEventFilter(this);
    cards_.push_back({card, body, icon, key});
    static_cast<QGridLayout*>(parent->layout())->addWidget(cell, row, column);
    return card;
}

// Hovering changes only the card's border, to the module's colour on entering and back to the
// neutral one on leaving. Events of objects that belong to no card go straight to the base class.
bool QuelmoraApp::eventFilter(QObject* watched, QEvent* event) {
    for (const auto& c : cards_) {
        if (watched != c.card && watched != c.body && watched != c.icon) continue;
        const char* color = modulo(c.key).color;
        if (event->type() == QEvent::Enter)
            c.card->setStyleSheet(QStringLiteral("QFrame#card { background: %1; border: 1px solid %2; }").arg(C_CARD, color));
        else if (event->type() == QEvent::Leave)
            c.card->setStyleSheet(QStringLiteral("QFrame#card { background: %1; border: 1px solid %2; }").arg(C_CARD, C_BORDER));
        else if (watched == c.card && event->type() == QEvent::MouseButtonPress &&
                 static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            std::string key = c.key;  // opening may rebuild nothing, but keep the key safe
            _abrir_modulo(key);
            return true;
        }
        break;
    }
    return QObject::eventFilter(watched, event);
}

// One check at a time: the flag is set here and cleared when the outcome arrives, so further
// clicks in between do nothing.
void QuelmoraApp::_comprobar_actualizaciones() {
    if (checking_updates_) return;
    checking_updates_ = true;
    const bool can_auto = update::is_packaged_windows_executable();
    _set_status(QString::fromUtf8(update::CHECKING_STATUS));
    // The request may take up to its time-out: it runs on a thread of its own
    // and its outcome comes back to the event loop.
    const Poster<QuelmoraApp> post(this);
    run_in_background([post, can_auto] {
        update::UpdateCheck check = run_update_check();
        post([check, can_auto](QuelmoraApp& app) {
            // Cleared before any window or box is opened, so a new check can be started whatever
            // the user does with them.
            app.checking_updates_ = false;
            app._set_status(QStringLiteral("Listo"));
            // The update window needs a manifest, so an available update without one is left to
            // manual_check_box. If that yields no box, nothing is shown.
            if (check.status == update::UpdateStatus::available && check.manifest) {
                app._ventana_actualizacion_disponible(*check.manifest, can_auto);
            } else if (auto box = update::manual_check_box(check)) {
                BoxKind kind = box->kind == update::UpdateBox::Kind::error     ? BoxKind::Error
                               : box->kind == update::UpdateBox::Kind::warning ? BoxKind::Aviso
                                                                               : BoxKind::Informacion;
                dialogs().mensaje(app.root_, kind, QString::fromStdString(box->title), QString::fromStdString(box->text));
            }
        });
    });
}

QWidget* QuelmoraApp::_ventana_actualizacion_disponible(const update::UpdateManifest& manifest, bool can_auto) {
    return open_update_window(root_, manifest, can_auto);
}

// Uses find, not the [] operator, so asking about a module that was never opened adds no entry. It
// relies on the stored pointer reading as null once its window has deleted itself on closing.
QWidget* QuelmoraApp::ventana(const std::string& key) const {
    auto it = _ventanas_abiertas.find(key);
    return it == _ventanas_abiertas.end() ? nullptr : it->second.data();
}

void QuelmoraApp::_abrir_modulo(const std::string& key) {
    // Each module has at most one window: a second request brings the existing one forward. Only
    // the minimized flag is removed, so a maximized window stays maximized.
    if (QWidget* open = ventana(key)) {
        open->setWindowState(open->windowState() & ~Qt::WindowMinimized);
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    const Modulo& m = modulo(key);
    // The size is text such as "820x680", which splits into w = 820 and h = 680. A missing or
    // non-numeric part would become 0.
    const QStringList wh = m.tam.split(QLatin1Char('x'));
    const int w = wh.value(0).toInt(), h = wh.value(1).toInt();

    // A top-level window of its own: not transient for the main window, not
    // modal; it is deleted with the main window (see the destructor).
    auto* win = new QWidget(nullptr, Qt::Window);
    win->setAttribute(Qt::WA_DeleteOnClose);
    win->setObjectName(QStringLiteral("moduleWindow"));
    win->setAttribute(Qt::WA_StyledBackground, true);
    win->setStyleSheet(QStringLiteral("QWidget#moduleWindow { background: %1; }").arg(C_BG));
    win->setWindowTitle(QString::fromUtf8("%1 — %2").arg(m.titulo, APP_NAME_Q));
    // Caps the minimum at 700 x 500 but keeps it 100 below the starting size for small modules:
    // 820 x 680 gives 700 x 500, while a width of 750 would give 650.
    win->setMinimumSize(std::min(700, w - 100), std::min(500, h - 100));
    // Lets pending events run but holds back user input, so a second click cannot enter this
    // method again before the window is recorded in the map below.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QScreen* screen = root_->screen() ? root_->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a rectangle of the window's own size stands in, and the centring
    // below then gives position 0, 0. On a screen 1920 wide, a window of 820 starts (1920 - 820) /
    // 2 = 550 from its left edge.
    const QRect sg = screen ? screen->geometry() : QRect(0, 0, w, h);
    win->resize(w, h);
    win->move(sg.x() + (sg.width() - w) / 2, sg.y() + (sg.height() - h) / 2);
    // Recorded before the builder runs, so a request that arrives while it works finds this
    // window. The assignment also replaces the entry left by an earlier window that was closed.
    _ventanas_abiertas[key] = win;

    _set_status(QString::fromUtf8("Abriendo: %1...").arg(m.titulo));
    // A builder that throws does not end the program. The window is shown first so that the box
    // has a visible parent, and it stays open with whatever was built up to then.
    try {
        _DISPATCH().at(key)(win, [this](const QString& s) { _set_status(s); });
    } catch (const std::exception& e) {
        win->show();
        dialogs().mensaje(win, BoxKind::Error, QStringLiteral("Error"),
                          QString::fromUtf8("No se pudo abrir el módulo:\n%1").arg(QString::fromUtf8(e.what())));
    }
    // Where the fonts in use need more room than the module's size gives for
    // every table to show all its rows and every control to show whole, the
    // window opens that much larger, as far as the screen allows.
    win->ensurePolished();
    const QSize need = natural_size(win, w);
    const QRect room = screen ? screen->availableGeometry() : sg;
    // The result is never smaller than the module's own size, even on a small screen. For 820 x
    // 680, a need of 900 x 800 and 1366 x 728 available, the width becomes 900 and the height
    // max(680, min(800, 728 - 32)) = 696.
    const int w2 = std::max(w, std::min(need.width(), room.width()));
    const int h2 = std::max(h, std::min(need.height(), room.height() - kFrameAllowance));
    if (w2 != w || h2 != h) {
        win->resize(w2, h2);
        win->move(sg.x() + (sg.width() - w2) / 2, sg.y() + (sg.height() - h2) / 2);
    }
    win->show();
    _set_status(QStringLiteral("Listo"));
}

namespace {

// Qt ends the process when no display can be opened; say it in Spanish first.
void display_message_handler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    // Every fatal message gets this text, with Qt's own wording put on one line as the detail.
    // _Exit ends the process before Qt can abort it and need not flush streams, hence the explicit
    // flush.
    if (type == QtFatalMsg) {
        std::fprintf(stderr,
                     "quelmora: no se pudo abrir la aplicación de escritorio: no hay conexión con la pantalla.\n"
                     "Usa la línea de comandos: quelmora --help\n"
                     "Detalle: %s\n",
                     msg.simplified().toUtf8().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    // Warnings and critical messages are dropped unless QUELMORA_QT_DEBUG is set; debug and
    // information messages are dropped in either case.
    if (type == QtCriticalMsg || type == QtWarningMsg) {
        if (platform::environment_variable("QUELMORA_QT_DEBUG")) std::fprintf(stderr, "%s\n", msg.toUtf8().constData());
    }
}

}  // namespace

// Looks first in the translations folder beside the executable, then in Qt's own, and stops at the
// first that loads. The translator must outlive this call, so the application owns it; if neither
// folder has the file it is deleted and Qt's built-in texts remain.
bool install_qt_spanish(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    const QString file = QStringLiteral("qtbase_es");
    for (const QString& dir : {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)})
        if (translator->load(file, dir)) return QCoreApplication::installTranslator(translator);
    delete translator;
    return false;
}

int main(int argc, char** argv) {
    // Checked before any Qt object exists, because the QApplication constructor ends the process
    // if it cannot reach a display.
    if (!platform::display_available()) {
        std::fprintf(stderr,
                     "quelmora: no hay pantalla para abrir la aplicación de escritorio (DISPLAY no está definida).\n"
                     "Usa la línea de comandos: quelmora --help\n");
        return 1;
    }
    // The handler is in place only while QApplication is constructed, since its text blames the
    // display. Passing nullptr afterwards brings back Qt's default handler.
    qInstallMessageHandler(display_message_handler);
    QApplication app(argc, argv);
    qInstallMessageHandler(nullptr);
    install_qt_spanish(app);
    // The program's life is tied to the main window instead: the filter below quits when that
    // window is closed, even if module windows are still open.
    app.setQuitOnLastWindowClosed(false);

    QWidget root;
    run_startup_update_steps(&root);
    // Although the root is its Qt parent, this object lives on the stack and is declared after it.
    // It is therefore destroyed first and leaves the root's child list, so the root does not
    // delete it a second time.
    QuelmoraApp quelmora(&root);
    struct QuitOnClose : QObject {
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Close) QCoreApplication::quit();
            // Returning false lets the close event go on to the window as usual; the filter only
            // watches.
            return false;
        }
    } quit_on_close;
    root.installEventFilter(&quit_on_close);
    root.show();
    int rc = app.exec();
    (void)rc;
    // Conversion jobs still running on their threads do not keep the program
    // alive, and must not run on while the process tears itself down.
    if (jobs_running() > 0) {
        // _Exit skips destructors and need not flush, so all C output streams are flushed first.
        // With no job running, the function returns and the objects above are destroyed in the
        // normal way.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

}  // namespace quelmora::gui
