// Updates as the desktop shows them: the manual check's box for each status,
// the update window, and the steps at start-up of the packaged executable.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "gui/actualizaciones.h"
#include "gui/dialogs.h"
#include "gui/fake_dialogs.h"
#include "gui/shell.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "update/messages.h"
#include "update/settings.h"

using namespace quelmora;
using namespace quelmora::gui;
using quelmora::testing::FakeDialogs;

namespace {

update::UpdateManifest manifest(const std::string& version, const std::string& sha = "") {
    nlohmann::json doc = {{"version", version},
                          {"url", "https://descargas.example.com/Quelmora_Setup_" + version + ".exe"},
                          {"published_at", "2026-12-01 10:00"},
                          {"sha256", sha}};
    return update::UpdateManifest::from_json(doc);
}

update::UpdateSettings packaged(bool yes) {
    update::UpdateSettings s = update::update_settings();
    s.packaged_windows = yes;
    return s;
}

QWidget* update_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("updateWindow") && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

class ActualizacionesTest : public QObject {
    Q_OBJECT
    FakeDialogs fake;
    QWidget* root = nullptr;
    QuelmoraApp* app = nullptr;

    void press_check() {
        QPushButton* button = nullptr;
        for (auto* b : root->findChildren<QPushButton*>("navBtn"))
            if (b->property("actualizaciones").toBool()) button = b;
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

private slots:
    void init() {
        fake = FakeDialogs{};
        set_dialogs(&fake);
        root = new QWidget;
        app = new QuelmoraApp(root);
        root->show();
    }
    void cleanup() {
        if (QWidget* w = update_window()) delete w;
        delete root;
        set_dialogs(nullptr);
        set_update_checker({});
        update::override_update_settings(std::nullopt);
    }

    void everyStatusButAvailableShowsItsBox() {
        struct Caso {
            update::UpdateStatus status;
            BoxKind kind;
        };
        for (const Caso& c : {Caso{update::UpdateStatus::fetch_error, BoxKind::Error},
                              Caso{update::UpdateStatus::invalid_manifest, BoxKind::Aviso},
                              Caso{update::UpdateStatus::current, BoxKind::Informacion},
                              Caso{update::UpdateStatus::rollout_pending, BoxKind::Informacion}}) {
            fake.boxes.clear();
            update::UpdateCheck check;
            check.status = c.status;
            if (c.status == update::UpdateStatus::current || c.status == update::UpdateStatus::rollout_pending)
                check.manifest = manifest(c.status == update::UpdateStatus::current ? "1.2.1" : "1.3.0");
            set_update_checker([check] { return check; });
            press_check();
            QCOMPARE(app->status_label()->text(), QStringLiteral("Consultando actualizaciones..."));
            QTRY_COMPARE(int(fake.boxes.size()), 1);
            QCOMPARE(app->status_label()->text(), QStringLiteral("Listo"));
            QCOMPARE(fake.boxes[0].kind, c.kind);
            QCOMPARE(fake.boxes[0].titulo, QStringLiteral("Buscar actualizaciones"));
            QCOMPARE(fake.boxes[0].texto, QString::fromStdString(update::manual_check_box(check)->text));
            QCOMPARE(fake.boxes[0].owner, root);
            QVERIFY(!update_window());
        }
        QCOMPARE(fake.boxes[0].texto,
                 QString::fromUtf8("Hay una versión nueva (1.3.0) publicada, pero todavía se está liberando por etapas.\n\n"
                                   "Su equipo la recibirá en los próximos días; no necesita hacer nada."));
    }

    void theWindowStaysFreeWhileTheServerIsSlow() {
        update::UpdateCheck check;
        check.status = update::UpdateStatus::fetch_error;
        set_update_checker([check] {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            return check;
        });
        int ticks = 0;
        QTimer t;
        t.setInterval(10);
        connect(&t, &QTimer::timeout, [&] { ++ticks; });
        t.start();
        press_check();
        press_check();  // a second press while the first check runs is ignored
        QTRY_COMPARE_WITH_TIMEOUT(int(fake.boxes.size()), 1, 10000);
        QVERIFY(ticks > 5);
        QTest::qWait(700);
        QCOMPARE(int(fake.boxes.size()), 1);
    }

    void availableOpensTheUpdateWindow() {
        update::override_update_settings(packaged(false));
        update::UpdateCheck check;
        check.status = update::UpdateStatus::available;
        check.manifest = manifest("1.3.0", std::string(64, 'a'));
        set_update_checker([check] { return check; });
        press_check();
        QTRY_VERIFY(update_window());
        QWidget* w = update_window();
        QVERIFY(fake.boxes.empty());
        QCOMPARE(w->windowTitle(), QString::fromUtf8("Actualización disponible — Quelmora"));
        QCOMPARE(w->minimumSize(), QSize(460, 220));
        // The main window's own, blocking it while open.
        QCOMPARE(w->parentWidget(), root);
        QCOMPARE(w->windowModality(), Qt::ApplicationModal);
        QVERIFY(w->isModal());
        // It opens with its text wrapped at 520 px, not at its narrowest.
        QTRY_COMPARE(w->findChild<QLabel*>("updateBody")->width(), 520);
        QCOMPARE(w->findChild<QLabel*>("updateHeading")->text(),
                 QStringLiteral("Hay una actualización publicada en el servidor"));
        const QString body = w->findChild<QLabel*>("updateBody")->text();
        QVERIFY(body.contains(QString::fromUtf8("SHA-256 (manifiesto): aaaaaaaaaaaaaaaaaaaa…")));
        QVERIFY(body.contains(QString::fromUtf8("La descarga automática solo está disponible en la versión de Windows")));
        QVERIFY(!w->findChild<QPushButton*>("downloadBtn"));
        QTest::mouseClick(w->findChild<QPushButton*>("browserBtn"), Qt::LeftButton);
        QCOMPARE(fake.direcciones, QStringList{QStringLiteral("https://descargas.example.com/Quelmora_Setup_1.3.0.exe")});
        QTest::mouseClick(w->findChild<QPushButton*>("laterBtn"), Qt::LeftButton);
        QTRY_VERIFY(!update_window());

        // Only an https address with a host reaches the browser, and as rebuilt here.
        struct Direccion {
            const char* url;
            const char* opened;  // "" = the button does nothing
        };
        for (const Direccion& d : {Direccion{"file:///C:/Windows/System32/calc.exe", ""},
                                   Direccion{"javascript:alert(1)", ""},
                                   Direccion{"https:///sin-servidor.exe", ""},
                                   Direccion{"https://usuario:clave@descargas.example.com/x.exe", ""},
                                   Direccion{"https://descargas.example.com/Setup 1.3.0.exe?v=1",
                                             "https://descargas.example.com/Setup%201.3.0.exe?v=1"}}) {
            fake.direcciones.clear();
            auto odd = manifest("1.3.0", std::string(64, 'a'));
            odd.url = d.url;
            QWidget* bad = app->_ventana_actualizacion_disponible(odd, false);
            QTest::mouseClick(bad->findChild<QPushButton*>("browserBtn"), Qt::LeftButton);
            QCOMPARE(fake.direcciones, *d.opened ? QStringList{QString::fromUtf8(d.opened)} : QStringList{});
            bad->close();
            QTRY_VERIFY(!update_window());
        }

        // Whatever the server writes is shown as written: no link, no markup.
        auto marked = manifest("<a href=\"file:///etc/passwd\">1.3.0</a>", std::string(64, 'a'));
        QWidget* shown = app->_ventana_actualizacion_disponible(marked, false);
        for (QLabel* label : shown->findChildren<QLabel*>()) QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(shown->findChild<QLabel*>("updateBody")->text().contains(
            QStringLiteral("Versión publicada: <a href=\"file:///etc/passwd\">1.3.0</a>")));
        shown->close();
        QTRY_VERIFY(!update_window());

        // The packaged executable offers the download only of an installer it can check.
        update::override_update_settings(packaged(true));
        QWidget* unverifiable = app->_ventana_actualizacion_disponible(manifest("1.3.0"), true);
        QVERIFY(unverifiable->findChild<QLabel*>("updateBody")->text().contains(QString::fromUtf8("SHA-256 (manifiesto): —")));
        QVERIFY(!unverifiable->findChild<QPushButton*>("downloadBtn"));
        unverifiable->close();
        QTRY_VERIFY(!update_window());
        // "No" leaves everything as it was.
        QWidget* again = app->_ventana_actualizacion_disponible(manifest("1.3.0", std::string(64, 'a')), true);
        fake.respuestas.push_back(false);
        QTest::mouseClick(again->findChild<QPushButton*>("downloadBtn"), Qt::LeftButton);
        QCOMPARE(fake.preguntas.size(), std::size_t(1));
        QCOMPARE(fake.preguntas[0], QString::fromStdString(update::confirm_download_box().text));
        QVERIFY(update_window());
    }

    void aDownloadThatIsNotTheInstallerSaysSo() {
        quelmora::testing::TempDir dir;
        setenv("USERPROFILE", dir.root().c_str(), 1);
        setenv("no_proxy", "127.0.0.1", 1);
        quelmora::testing::HttpsServer server(dir, [](const quelmora::testing::HttpRequestSeen&) {
            quelmora::testing::HttpReply r;
            r.body = "no es el instalador";
            return r;
        });
        update::UpdateSettings s = packaged(true);
        s.ca_file = server.ca_file();
        update::override_update_settings(s);
        auto m = manifest("1.3.0", std::string(64, 'a'));
        m.url = server.base_url() + "/Quelmora_Setup_1.3.0.exe";
        QVERIFY(apply_update_from_manifest(root, m));
        QTRY_COMPARE_WITH_TIMEOUT(int(fake.boxes.size()), 2, 20000);
        QCOMPARE(fake.boxes[1].kind, BoxKind::Error);
        QCOMPARE(fake.boxes[1].texto, QString::fromStdString(update::download_failed_box(update::DownloadFailure::digest_mismatch).text));
        QCOMPARE(fake.boxes[1].owner, root);
        unsetenv("USERPROFILE");
        unsetenv("no_proxy");
    }

    void startUpStepsOnlyInThePackagedExecutable() {
        quelmora::testing::TempDir data;
        setenv("QUELMORA_DATA", data.root().c_str(), 1);
        std::ofstream(data.root() / ".update_just_applied") << "1.3.0";
        int checks = 0;
        set_update_checker([&] {
            ++checks;
            update::UpdateCheck c;
            c.status = update::UpdateStatus::fetch_error;
            return c;
        });
        QWidget other;
        update::override_update_settings(packaged(false));
        run_startup_update_steps(&other);
        QCOMPARE(checks, 0);
        QVERIFY(fake.boxes.empty());

        update::override_update_settings(packaged(true));
        run_startup_update_steps(&other);
        QCOMPARE(checks, 1);  // a failed check shows nothing
        QCOMPARE(fake.boxes.size(), std::size_t(1));
        QCOMPARE(fake.boxes[0].titulo, QString::fromUtf8("Actualización — Quelmora"));
        QCOMPARE(fake.boxes[0].texto, QString::fromUtf8("La aplicación se actualizó correctamente a la versión 1.3.0."));
        QCOMPARE(fake.boxes[0].owner, &other);
        // The notice is consumed: the next start says nothing.
        run_startup_update_steps(&other);
        QCOMPARE(fake.boxes.size(), std::size_t(1));
        unsetenv("QUELMORA_DATA");
    }
};

int run_actualizaciones_tests(int argc, char** argv) {
    ActualizacionesTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "actualizaciones_test.moc"
