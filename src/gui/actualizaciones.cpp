// Software updates in the desktop: the start-up steps, the manual check from
// the navigation bar, the update window and the installer download's boxes.
#include "gui/actualizaciones.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

#include "gui/dialogs.h"
#include "gui/look.h"
#include "gui/shell.h"
#include "update/download.h"
#include "update/http.h"
#include "update/messages.h"
#include "update/records.h"

namespace quelmora::gui {
namespace {

// Carries a software update from the check to the download of its installer. A check gives a
// status and perhaps a manifest; the manifest is then offered either in a question box at start-up
// or in the update window, and a yes in either place leads to the same download start. The
// download's outcome comes back through a callback, which queues its boxes to the window that owns
// them. The texts come from the update library, so the functions here decide order and ownership.
// The replaceable checker below is a plain global without a lock, so it has to be set before a
// check can run on another thread.
std::function<update::UpdateCheck()> g_checker;

// A kind without a case of its own falls to the information box, so a new warning-like kind needs
// a case here to look like one.
BoxKind kind_of(update::UpdateBox::Kind k) {
    switch (k) {
        case update::UpdateBox::Kind::warning: return BoxKind::Aviso;
        case update::UpdateBox::Kind::error: return BoxKind::Error;
        default: return BoxKind::Informacion;
    }
}

void show(QWidget* owner, const update::UpdateBox& box) {
    dialogs().mensaje(owner, kind_of(box.kind), qs(box.title), qs(box.text));
}

bool ask(QWidget* owner, const update::UpdateBox& box) { return dialogs().preguntar(owner, qs(box.title), qs(box.text)); }

// The installer's address as the browser is given it: rebuilt from its parts,
// and only an https address with a host (never a file, a program or another
// scheme the manifest might name). Empty when there is none.
QString browser_address(const std::string& manifest_url) {
    if (!update::is_https_address(manifest_url)) return {};
    const QUrl url(qs(manifest_url));
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    QUrl built;
    built.setScheme(QStringLiteral("https"));
    built.setHost(url.host());
    built.setPort(url.port());
    // setPath expects decoded text by default and encodes it again, so /a%20b is read as "/a b"
    // and written back as /a%20b. The query stays encoded, because decoding could turn an escaped
    // & into a separator; in strict mode a malformed query makes the address invalid and the
    // result empty.
    built.setPath(url.path(QUrl::FullyDecoded));
    built.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return built.isValid() ? built.toString(QUrl::FullyEncoded) : QString();
}

// The width the update window's text is wrapped at.
constexpr int BODY_WIDTH = 520;
constexpr int PAD_X = 22, PAD_Y = 18;

// `look` is pasted inside the QPushButton block. It may close that block and open another, as the
// download button does for its pressed state, but must leave the last brace to this template.
QPushButton* window_button(QWidget* parent, const QString& text, const QString& name, const QString& look) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 14px; %1 %2 }").arg(css_font(9), look));
    return b;
}

}  // namespace

update::UpdateCheck run_update_check() { return g_checker ? g_checker() : update::check_remote_update_status(); }

// An empty function brings the real check back.
void set_update_checker(std::function<update::UpdateCheck()> checker) { g_checker = std::move(checker); }

// The outcome callback shows nothing itself: it posts the work to the owner's event loop. Version
// and outcome are captured by value, since both are used after this call has returned.
bool apply_update_from_manifest(QWidget* master, const update::UpdateManifest& manifest) {
    QPointer<QWidget> target(master);
    const std::string version = manifest.version;
    bool started = update::start_installer_download(
        manifest, {}, [target, version](const update::DownloadOutcome& outcome) {
            if (!target) return;
            // Queued, so the boxes open on the thread that owns the window, whichever thread
            // delivers the outcome. The pointer is tested before posting because a target object
            // is needed, and again on arrival because the window may have closed in between.
            QMetaObject::invokeMethod(
                target.data(),
                [target, version, outcome] {
                    if (!target) return;
                    if (outcome.ok) {
                        // The answer decides just whether the folder is shown; the box about
                        // running the installer follows a yes and a no alike.
                        if (ask(target, update::download_ready_box(version, outcome.path)))
                            dialogs().mostrar_en_explorador(outcome.path);
                        show(target, update::run_installer_box());
                    } else {
                        show(target, update::download_failed_box(outcome.failure));
                    }
                },
                Qt::QueuedConnection);
        });
    // Only a start is announced here; a download that did not start is told by the return value.
    if (started) show(master, update::download_started_box(version));
    return started;
}

// The check runs on the calling thread, so start-up waits until it returns.
bool check_and_apply_updates_at_startup(QWidget* master) {
    update::UpdateCheck check = run_update_check();
    // An available version without a manifest counts as nothing to offer; this test is what makes
    // the dereferences below valid.
    if (check.status != update::UpdateStatus::available || !check.manifest) return false;
    // A forced reinstall changes the offer's words, not the choice: a no still skips the download.
    const bool forced = update::server_requests_forced_reinstall(*check.manifest);
    if (ask(master, update::startup_offer_box(*check.manifest, forced))) apply_update_from_manifest(master, *check.manifest);
    return false;
}

void run_startup_update_steps(QWidget* root) {
    if (!update::is_packaged_windows_executable()) return;
    std::optional<std::string> installed;
    try {
        // Read before the check but shown after it, so the offer comes first. If reading throws,
        // `installed` stays empty and no box appears.
        installed = update::consume_update_completed_notice();
    } catch (...) {
    }
    // Has its own try block, so a failure here does not lose the notice already read above.
    try {
        check_and_apply_updates_at_startup(root);
    } catch (...) {
    }
    if (installed) show(root, update::update_applied_box(*installed));
}

// Returns as soon as the window is shown, without waiting for an answer. The window deletes itself
// when closed, so a caller that keeps the pointer needs a guarded one such as QPointer.
QWidget* open_update_window(QWidget* owner, const update::UpdateManifest& manifest, bool can_auto) {
    const bool forced = update::server_requests_forced_reinstall(manifest);
    const update::UpdateWindowText text = update::update_window_text(manifest, forced, can_auto);
    // A window of the main window's own, kept above it; it takes the input of the
    // whole application while open.
    auto* win = new QWidget(owner, Qt::Dialog);
    win->setAttribute(Qt::WA_DeleteOnClose);
    win->setObjectName(QStringLiteral("updateWindow"));
    win->setAttribute(Qt::WA_StyledBackground, true);
    win->setStyleSheet(QStringLiteral("QWidget#updateWindow { background: %1; }").arg(C_CARD));
    win->setWindowTitle(qs(text.title));
    win->setWindowModality(Qt::ApplicationModal);
    win->setMinimumSize(460, 220);
    auto* v = new QVBoxLayout(win);
    v->setContentsMargins(PAD_X, PAD_Y, PAD_X, PAD_Y);
    v->setSpacing(0);
    // Every text here is plain text: the body quotes what the server wrote.
    auto* heading = new QLabel(qs(text.heading), win);
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(QStringLiteral("updateHeading"));
    heading->setStyleSheet(QStringLiteral("color: %1; background: transparent; %2").arg(C_TEXT, css_font(11, true)));
    v->addWidget(heading);
    v->addSpacing(12);
    auto* body = new QLabel(qs(text.body), win);
    body->setObjectName(QStringLiteral("updateBody"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setMaximumWidth(BODY_WIDTH);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setStyleSheet(QStringLiteral("color: %1; background: transparent; %2").arg(C_MUTED, css_font(9)));
    v->addWidget(body);
    v->addSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QPointer<QWidget> main_window(owner);
    if (text.download_button) {
        auto* dl = window_button(win, qs(text.download_label), QStringLiteral("downloadBtn"),
                                 QStringLiteral("background: %1; color: white; border: none; } "
                                                "QPushButton:pressed { background: %2; color: white;")
                                     .arg(C_TEAL, C_TEAL2));
        // The manifest is captured by value because the reference is gone by the time of the
        // click. The update window closes before the download starts, so the boxes that follow
        // belong to the main window and are not held behind this application-modal one.
        QObject::connect(dl, &QPushButton::clicked, win, [win, main_window, manifest] {
            if (!ask(win, update::confirm_download_box())) return;
            win->close();
            if (main_window) apply_update_from_manifest(main_window, manifest);
        });
        row->addWidget(dl);
    }
    auto* browser = window_button(win, qs(text.browser_label), QStringLiteral("browserBtn"),
                                  QStringLiteral("background: %1; color: %2; border: 1px solid %3;").arg(C_CARD, C_TEXT, C_BORDER));
    // Worked out once, on opening. With no usable address the button stays visible but disabled.
    const QString url = browser_address(manifest.url);
    browser->setEnabled(!url.isEmpty());
    QObject::connect(browser, &QPushButton::clicked, win, [url] {
        if (!url.isEmpty()) dialogs().abrir_direccion(url);
    });
    row->addWidget(browser);
    row->addStretch();
    auto* later = window_button(win, qs(text.later_label), QStringLiteral("laterBtn"),
                                QStringLiteral("background: %1; color: %2; border: none;").arg(C_CARD, C_MUTED));
    QObject::connect(later, &QPushButton::clicked, win, &QWidget::close);
    row->addWidget(later);
    v->addLayout(row);
    // It opens with the text wrapped at its full width, and is resizable in
    // width only (as tall as the text needs at the narrowest).
    win->adjustSize();
    // 520 for the text plus 22 on either side gives 564, which is above the minimum of 460, so the
    // window opens 564 wide.
    const int width = std::max(win->minimumWidth(), BODY_WIDTH + 2 * PAD_X);
    // Wrapped text is tallest where the window is narrowest, so the height needed at 460 serves as
    // the limit; the 220 minimum keeps the limit from falling below the smallest allowed height.
    win->setMaximumHeight(std::max(v->totalHeightForWidth(win->minimumWidth()), win->minimumHeight()));
    win->resize(width, std::max(v->totalHeightForWidth(width), win->minimumHeight()));
    win->show();
    win->raise();
    win->activateWindow();
    return win;
}

}  // namespace quelmora::gui
