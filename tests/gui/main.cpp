// Entry point of the desktop tests. The windows start this binary again as
// their batch workers, so a worker start is recognised first. With
// "--screenshots DIR" it shows the windows on a real X server instead, takes
// screenshots with ImageMagick's import and checks them at chosen pixels.
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "gui/dialogs.h"
#include "gui/fake_dialogs.h"
#include "gui/look.h"
#include "gui/shell.h"
#include "pdf/builder/pdf_builder.h"
#include "pipeline/worker.h"
#include "support/fault_worker.h"
#include "support/temp_dir.h"

int run_gui_tests(int argc, char** argv);
int run_actualizaciones_tests(int argc, char** argv);

namespace {

namespace fs = std::filesystem;
using namespace quelmora::gui;

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

QImage shoot(QWidget* w, const std::string& path) {
    QTest::qWait(400);
    QApplication::processEvents();
    QProcess p;
    p.start(QStringLiteral("import"), {QStringLiteral("-window"), QString::number(w->winId()), QString::fromStdString(path)});
    p.waitForFinished(30000);
    QImage img(QString::fromStdString(path));
    check(!img.isNull(), "captura " + path);
    return img;
}

bool near(QColor a, const char* hex) {
    QColor b(QString::fromLatin1(hex));
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

// Height of the run of `hex` rows in column x starting at y.
int run_length(const QImage& img, int x, int y, const char* hex) {
    int n = 0;
    while (y + n < img.height() && near(img.pixelColor(x, y + n), hex)) ++n;
    return n;
}

// Some pixel of the area is clearly red or orange: a colour emoji was drawn.
bool has_colour_emoji(const QImage& img, QRect area) {
    area = area.intersected(img.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            QColor c = img.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 150 && c.blue() < 120) return true;
        }
    return false;
}

QRect rect_in(QWidget* w, QWidget* top) { return QRect(w->mapTo(top, QPoint(0, 0)), w->size()); }

int screenshots(const std::string& dir) {
    fs::create_directories(dir);
    quelmora::testing::FakeDialogs fake;
    set_dialogs(&fake);
    QWidget root;
    QuelmoraApp app(&root);
    root.show();
    if (!QTest::qWaitForWindowExposed(&root)) check(false, "ventana principal visible");

    QCursor::setPos(0, 0);
    QImage home = shoot(&root, dir + "/inicio.png");
    const int x = root.width() * 7 / 10, bottom = home.height() - 1;
    check(run_length(home, x, 0, C_NAVY) == 58, "barra superior 58 px en C_NAVY");
    check(run_length(home, x, 58, C_TEAL) == 3, "franja turquesa 3 px");
    check(near(home.pixelColor(x, 61), C_BORDER) && run_length(home, x, 62, C_CARD) == 44 &&
              near(home.pixelColor(x, 106), C_BORDER),
          "barra de navegación 46 px en C_CARD con borde C_BORDER");
    check(near(home.pixelColor(x, 107), C_NAVY), "encabezado de inicio en C_NAVY");
    int status = 0;
    while (status < bottom && near(home.pixelColor(root.width() / 2, bottom - status), C_NAVY2)) ++status;
    check(status == 26, "barra de estado 26 px en C_NAVY2 (" + std::to_string(status) + ")");
    auto cards = root.findChildren<QFrame*>(QStringLiteral("card"));
    check(cards.size() == 3, "una tarjeta por módulo");
    if (cards.size() == 3) {
        QRect c0 = rect_in(cards[0], &root), c1 = rect_in(cards[1], &root);
        check(near(home.pixelColor(c0.left() + 20, c0.top() + 2), C_TEAL), "franja de la tarjeta de conversión C_TEAL");
        check(near(home.pixelColor(c1.left() + 20, c1.top() + 2), C_ACCENT), "franja de la tarjeta de clasificación C_ACCENT");
        QRect c2 = rect_in(cards[2], &root);
        check(near(home.pixelColor(c2.left() + 20, c2.top() + 2), C_VIOLET), "franja de la tarjeta de conciliación");
        check(near(home.pixelColor(c0.left(), c0.top() + 40), C_BORDER), "borde de tarjeta C_BORDER");
        QRect icon = rect_in(cards[0]->findChild<QWidget*>(QStringLiteral("cardIcon")), &root);
        check(has_colour_emoji(home, icon), "icono 🚀 en color en la tarjeta");
    }
    auto navs = root.findChildren<QPushButton*>(QStringLiteral("navBtn"));
    if (!navs.isEmpty()) check(has_colour_emoji(home, rect_in(navs[0], &root)), "emoji en color en la barra de navegación");

    {
        auto offer = quelmora::update::UpdateManifest::from_json(
            {{"version", "1.3.0"},
             {"url", "https://descargas.zemtaro.com.mx/Quelmora_Setup_1.3.0.exe"},
             {"published_at", "2026-12-01 10:00"},
             {"sha256", std::string(64, 'c')}});
        QWidget* upd = app._ventana_actualizacion_disponible(offer, false);
        check(QTest::qWaitForWindowExposed(upd), "ventana de actualización visible");
        QImage uimg = shoot(upd, dir + "/actualizacion.png");
        check(near(uimg.pixelColor(3, 3), C_CARD), "fondo de la ventana de actualización C_CARD");
        upd->close();
    }

    app._abrir_modulo("procesar");
    QWidget* proc = app.ventana("procesar");
    check(QTest::qWaitForWindowExposed(proc), "ventana de conversión visible");
    QImage pimg = shoot(proc, dir + "/procesar.png");
    check(pimg.size() == QSize(820, 680), "ventana de conversión 820×680");
    auto* convert = proc->findChild<QPushButton*>(QStringLiteral("convert"));
    QRect cb = rect_in(convert, proc);
    check(near(pimg.pixelColor(cb.left() + 3, cb.center().y()), C_TEAL), "botón primario C_TEAL");
    auto* add = proc->findChild<QPushButton*>(QStringLiteral("addPdfs"));
    QRect ab = rect_in(add, proc);
    check(near(pimg.pixelColor(ab.left() + 2, ab.top() + 2), C_ACCENT), "botón secundario C_ACCENT");
    auto* header = proc->findChild<QFrame*>(QStringLiteral("panelHeader"));
    QRect hb = rect_in(header, proc);
    check(hb.height() == 30 && near(pimg.pixelColor(hb.right() - 4, hb.center().y()), C_NAVY), "encabezado de panel 30 px C_NAVY");
    check(near(pimg.pixelColor(4, 4), C_BG), "fondo de la ventana C_BG");

    app._abrir_modulo("clasificar");
    QWidget* clas = app.ventana("clasificar");
    check(QTest::qWaitForWindowExposed(clas), "ventana de clasificación visible");
    QImage cimg = shoot(clas, dir + "/clasificar.png");
    check(cimg.size() == QSize(980, 740), "ventana de clasificación 980×740");

    // A finished conversion.
    quelmora::testing::TempDir work;
    const fs::path ex = fs::path(QUELMORA_SOURCE_DIR) / "examples";
    QStringList files;
    for (const char* n : {"Santander Pyme junio 2026.pdf", "BBVA saldo corrido con error junio 2026.pdf",
                          "Banorte Enlace Global junio 2026.pdf"})
        files << QString::fromStdString((ex / n).string());
    quelmora::pdf::PdfBuilder scan;
    scan.page().scan_image();
    std::string scan_path = work.path("escaneo.pdf");
    scan.save(scan_path);
    files << QString::fromStdString(scan_path);
    fake.archivos.push_back(files);
    proc->raise();
    QTest::mouseClick(add, Qt::LeftButton);
    proc->findChild<QLineEdit*>(QStringLiteral("outDir"))->setText(QString::fromStdString(work.path("salida")));
    QTest::mouseClick(convert, Qt::LeftButton);
    for (int i = 0; i < 1200 && !app.status_label()->text().startsWith(QStringLiteral("Listo")); ++i) QTest::qWait(100);
    check(app.status_label()->text().startsWith(QStringLiteral("Listo")), "conversión terminada");
    proc->findChild<QTableWidget*>(QStringLiteral("logTable"))->clearSelection();
    QImage done = shoot(proc, dir + "/conversion.png");
    check(fake.boxes.size() == 1, "aviso de PDF escaneado");

    set_dialogs(nullptr);
    std::printf("%d fallo(s)\n", failures);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (quelmora::is_worker_start(argc, argv)) return quelmora::run_worker(quelmora::testing::convert_with_faults);
    if (argc == 3 && std::strcmp(argv[1], "--screenshots") == 0) {
        QApplication app(argc, argv);
        return screenshots(argv[2]);
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    int status = run_gui_tests(argc, argv);
    status |= run_actualizaciones_tests(argc, argv);
    return status;
}
