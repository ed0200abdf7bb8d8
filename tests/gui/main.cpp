// Entry point of the desktop tests. The windows start this binary again as
// their batch workers, so a worker start is recognised first. With
// "--screenshots DIR" it shows the windows on a real X server instead, takes
// screenshots with ImageMagick's import and checks them at chosen pixels.
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui/dialogs.h"
#include "gui/fake_dialogs.h"
#include "gui/look.h"
#include "gui/shell.h"
#include "gui/widgets.h"
#include "pdf/builder/pdf_builder.h"
#include "pipeline/worker.h"
#ifdef _WIN32
#include "windows_faults.h"
#undef near  // windows.h's
#else
#include "support/fault_worker.h"
#endif
#include "support/temp_dir.h"
#include "support/vault_batch.h"
#include "vault/clientes.h"
#include "vault/files.h"

// Decides from the command line which of three jobs the process does: convert files as a batch
// worker, take and check screenshots, or run the widget test classes offscreen. The screenshot run
// drives one main window through its modules with queued answers in place of file choosers, saves
// a picture at each stage and compares pixels and widget positions with the expected look. Its
// checks share one failure counter, which becomes the exit code. Order matters there: later stages
// use windows opened earlier, and the real dialogs are swapped in only for the two that are
// themselves photographed.
int run_gui_tests(int argc, char** argv);
int run_actualizaciones_tests(int argc, char** argv);
int run_clasificar_tests(int argc, char** argv);

namespace {

namespace fs = std::filesystem;
using namespace quelmora::gui;

// Raised by check() and read at the end of screenshots(); the offscreen test classes report
// through their own return values instead.
int failures = 0;

// Prints one line per check and goes on after a failure, so a single run reports every mismatch it
// reaches. Callers that would dereference or index something missing must therefore guard it
// themselves.
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

// Saves the window to `path` and reads the picture back from disk. The wait keeps the event loop
// running so that pending paints land first, which also means timers can fire in here. A picture
// that can't be loaded counts as a failure and comes back as a null image.
QImage shoot(QWidget* w, const std::string& path) {
    QTest::qWait(400);
    QApplication::processEvents();
    QProcess p;
#ifdef _WIN32
    // Under Wine a window is an X window with no frame of its own, but its id
    // is a Windows handle: the whole screen is taken and cut to the window.
    // Wine starts the Linux programs without waiting for them: the picture
    // is written under another name and renamed when whole.
    fs::remove(path);
    // Position and size on the screen become import's crop geometry: a window of 820×680 at (10,
    // 20) gives "820x680+10+20".
    const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    // The geometry and the path travel as $1 and $2, with "sh" filling $0, so spaces in a path
    // never get parsed by the shell.
    p.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("import -window root -crop \"$1\" +repage \"$2.part.png\" && mv \"$2.part.png\" \"$2\""),
             QStringLiteral("sh"), QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()),
             QString::fromStdString(path)});
    p.waitForFinished(30000);
    // The file's appearance is the only sign that the picture is whole, which is why an old one
    // was removed above. The wait gives up after 300 × 100 ms, that is 30 seconds.
    for (int i = 0; i < 300 && !fs::exists(path); ++i) QTest::qWait(100);
#else
    // On X11 winId() is the X window's own id, so import can take that window directly, with no
    // cropping.
    p.start(QStringLiteral("import"), {QStringLiteral("-window"), QString::number(w->winId()), QString::fromStdString(path)});
    p.waitForFinished(30000);
#endif
    QImage img(QString::fromStdString(path));
    check(!img.isNull(), "captura " + path);
    return img;
}

// Allows a difference of 2 in each channel: against #102030, a pixel #122230 matches and #132030
// does not.
bool near(QColor a, const char* hex) {
    QColor b(QString::fromLatin1(hex));
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

// Height of the run of `hex` rows in column x starting at y.
int run_length(const QImage& img, int x, int y, const char* hex) {
    // Gives 0 when the first pixel already differs, and stops at the bottom of the image when the
    // colour runs that far.
    int n = 0;
    while (y + n < img.height() && near(img.pixelColor(x, y + n), hex)) ++n;
    return n;
}

// Some pixel of the area is clearly red or orange: a colour emoji was drawn.
bool has_colour_emoji(const QImage& img, QRect area) {
    // Clipping keeps pixelColor() inside the image. An area wholly outside becomes empty, so the
    // loops don't run and the answer is false.
    area = area.intersected(img.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            QColor c = img.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 150 && c.blue() < 120) return true;
        }
    return false;
}

// The colour emoji are checked where a colour emoji font is there to draw them.
// Windows has Segoe UI Emoji; Wine has none (Debian's colour emoji font is of
// bitmaps, which Qt's Windows font engine cannot read under Wine).
bool colour_emoji_font() {
#ifdef _WIN32
    // Being static, the lookup and the notice below happen once, however many emoji checks ask.
    static const bool found = QFontDatabase::hasFamily(QStringLiteral("Segoe UI Emoji"));
    if (!found) std::printf("omitido: emoji en color (no hay fuente de emoji en color)\n");
    return found;
#else
    return true;
#endif
}

// The widget's rectangle in the coordinates of `top`, which are also those of a screenshot of
// `top`. mapTo() needs `top` to be an ancestor of `w`.
QRect rect_in(QWidget* w, QWidget* top) { return QRect(w->mapTo(top, QPoint(0, 0)), w->size()); }

// Some pixel of the area is within `tol` of the colour in every channel.
bool has_colour(const QImage& img, QRect area, const char* hex, int tol = 24) {
    // The default tolerance is much wider than near()'s because thin text is antialiased: few of
    // its pixels have the exact colour, the rest blend with the background.
    QColor b(QString::fromLatin1(hex));
    area = area.intersected(img.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            QColor a = img.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
                std::abs(a.blue() - b.blue()) <= tol)
                return true;
        }
    return false;
}

// Each conversion done by a worker leaves a line in the file the tests name,
// so that they can tell how many PDFs were read.
quelmora::ProcessedFile counted_conversion(const std::string& path, const std::optional<std::string>& banco,
                                           const std::optional<std::string>& password,
                                           const quelmora::OcrChoice& ocr) {
    // Opened in append mode because workers are separate processes adding to one file. The
    // temporary stream closes at the end of the statement, so the line is written before the
    // conversion starts, even if that then fails.
    if (const char* log = std::getenv("QUELMORA_TEST_CONVERSIONS")) std::ofstream(log, std::ios::app) << path << "\n";
#ifdef _WIN32
    return quelmora::testing::convert_with_windows_faults(path, banco, password, ocr);
#else
    return quelmora::testing::convert_with_faults(path, banco, password, ocr);
#endif
}

// Returns 0 only if no check failed. `fake` is declared before the window and the app, so it
// outlives both.
int screenshots(const std::string& dir) {
    fs::create_directories(dir);
    quelmora::testing::FakeDialogs fake;
    set_dialogs(&fake);
    QWidget root;
    QuelmoraApp app(&root);
    root.show();
    if (!QTest::qWaitForWindowExposed(&root)) check(false, "ventana principal visible");

    // Parks the pointer in the corner of the screen, so that a button under it isn't drawn in its
    // hover state.
    QCursor::setPos(0, 0);
    QImage home = shoot(&root, dir + "/inicio.png");
    // A column at 70% of the width is used for the horizontal bands; `bottom` is the last pixel
    // row, or -1 if the picture is null.
    const int x = root.width() * 7 / 10, bottom = home.height() - 1;
    check(run_length(home, x, 0, C_NAVY) == 58, "barra superior 58 px en C_NAVY");
    check(run_length(home, x, 58, C_TEAL) == 3, "franja turquesa 3 px");
    // The bands stack without gaps: 58 + 3 puts the upper border at row 61, the card colour fills
    // rows 62 to 105, and the lower border is row 106. That makes 1 + 44 + 1 = 46, and the heading
    // starts at 107.
    check(near(home.pixelColor(x, 61), C_BORDER) && run_length(home, x, 62, C_CARD) == 44 &&
              near(home.pixelColor(x, 106), C_BORDER),
          "barra de navegación 46 px en C_CARD con borde C_BORDER");
    check(near(home.pixelColor(x, 107), C_NAVY), "encabezado de inicio en C_NAVY");
    // Counts matching rows upwards from the bottom edge. The bound keeps the row number positive
    // and skips the loop for a null picture.
    int status = 0;
    while (status < bottom && near(home.pixelColor(root.width() / 2, bottom - status), C_NAVY2)) ++status;
    check(status == 26, "barra de estado 26 px en C_NAVY2 (" + std::to_string(status) + ")");
    auto cards = root.findChildren<QFrame*>(QStringLiteral("card"));
    check(cards.size() == 3, "una tarjeta por módulo");
    // check() doesn't stop the run, so the cards are indexed only when all three were found.
    if (cards.size() == 3) {
        QRect c0 = rect_in(cards[0], &root), c1 = rect_in(cards[1], &root);
        // Two rows below the top edge lies within the coloured strip, and 20 px in from the left
        // stays away from the corner.
        check(near(home.pixelColor(c0.left() + 20, c0.top() + 2), C_TEAL), "franja de la tarjeta de conversión C_TEAL");
        check(near(home.pixelColor(c1.left() + 20, c1.top() + 2), C_ACCENT), "franja de la tarjeta de clasificación C_ACCENT");
        QRect c2 = rect_in(cards[2], &root);
        check(near(home.pixelColor(c2.left() + 20, c2.top() + 2), C_VIOLET), "franja de la tarjeta de conciliación");
        // The leftmost column is sampled 40 rows down, below the strip, where the card's own
        // border shows.
        check(near(home.pixelColor(c0.left(), c0.top() + 40), C_BORDER), "borde de tarjeta C_BORDER");
        QRect icon = rect_in(cards[0]->findChild<QWidget*>(QStringLiteral("cardIcon")), &root);
        if (colour_emoji_font()) check(has_colour_emoji(home, icon), "icono 🚀 en color en la tarjeta");
    }
    auto navs = root.findChildren<QPushButton*>(QStringLiteral("navBtn"));
    if (!navs.isEmpty() && colour_emoji_font())
        check(has_colour_emoji(home, rect_in(navs[0], &root)), "emoji en color en la barra de navegación");

    {
        // The offer is built in memory, so the window can be shown without asking any server. The
        // checksum is just 64 hex digits, the length of a SHA-256.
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
    check(pimg.width() >= 820 && pimg.height() >= 680,
          "ventana de conversión de 820×680 o más (" + std::to_string(pimg.width()) + "×" +
              std::to_string(pimg.height()) + ")");
    check(visible_rows(proc->findChild<QTableWidget*>(QStringLiteral("fileTable"))) >= 7, "7 filas de archivos a la vista");
    check(visible_rows(proc->findChild<QTableWidget*>(QStringLiteral("logTable"))) >= 8, "8 líneas de registro a la vista");
    // The label has no object name to look for, so it is found by its text. It is whole when it is
    // at least as wide as its size hint and ends inside the window.
    for (QLabel* l : proc->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("(solo si vienen protegidos)"))
            check(l->width() >= l->sizeHint().width() && rect_in(l, proc).right() < pimg.width(),
                  "«(solo si vienen protegidos)» entero");

    // Qt's own texts in Spanish: a question box and the file chooser.
    {
        // Takes the fake out, so that dialogs() opens real ones. They are modal and block the
        // caller, so a timer started beforehand has to photograph and close them from inside their
        // own event loop.
        set_dialogs(nullptr);
        QStringList botones;
        QTimer timer;
        timer.setInterval(100);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The timer may fire before the box is up; it then simply tries again 100 ms later.
            if (!box) return;
            // Must come before shoot(), which runs the event loop for 400 ms: a timer still
            // ticking every 100 ms would enter this handler again for the same box.
            timer.stop();
            shoot(box, dir + "/pregunta.png");
            for (QAbstractButton* b : box->buttons()) botones << b->text();
            // Ends the modal loop, which lets preguntar() return. The button texts have to be
            // collected before this.
            box->done(QMessageBox::No);
        });
        timer.start();
        dialogs().preguntar(proc, QString::fromUtf8("Quelmora — Clasificar"), QString::fromUtf8("¿Continuar?"));
        // Button order depends on the platform, so the texts are sorted before they are compared.
        botones.sort();
        check(botones == QStringList({QStringLiteral("No"), QString::fromUtf8("Sí")}), "pregunta con «Sí» y «No»");

        QStringList etiquetas;
        // The timer is used again for the chooser; without this the question box's handler would
        // stay connected and run on each tick too.
        QObject::disconnect(&timer, nullptr, nullptr, nullptr);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!chooser) return;
            timer.stop();
            shoot(chooser, dir + "/selector.png");
            // These are the object names Qt gives the labels in its own file dialog. A label that
            // isn't found is skipped, so the list comes out shorter and the comparison fails.
            for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                if (auto* l = chooser->findChild<QLabel*>(QString::fromLatin1(name))) etiquetas << l->text();
            // QFileDialog makes done() protected, while in QDialog it is public. The call is
            // virtual, so the file dialog's version still runs.
            static_cast<QDialog*>(chooser)->done(QDialog::Rejected);
        });
        timer.start();
        // Blocks until the handler rejects the dialog. On Windows the check that follows is the
        // else branch of the test for an empty list; elsewhere it runs unconditionally.
        dialogs().abrir_archivos(proc, QStringLiteral("Agregar PDFs"), QStringLiteral("PDF (*.pdf)"));
#ifdef _WIN32
        // Windows' own chooser, in the language of the system: no labels of Qt's.
        if (etiquetas.isEmpty())
            std::printf("omitido: selector de archivos de Windows (en el idioma del sistema)\n");
        else
#endif
        check(etiquetas == QStringList({QStringLiteral("Ver en:"), QStringLiteral("&Nombre de fichero:"),
                                        QStringLiteral("Ficheros de tipo:")}),
              "selector de archivos en español (" + etiquetas.join(QStringLiteral(" | ")).toStdString() + ")");
        // The clicks further down take their files from the fake, so it has to be back before
        // them.
        set_dialogs(&fake);
    }
    // These checks read the picture taken before the dialogs opened, so they rely on the window's
    // layout not having changed since.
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
    check(cimg.width() >= 980 && cimg.height() >= 740,
          "ventana de clasificación de 980×740 o más (" + std::to_string(cimg.width()) + "×" +
              std::to_string(cimg.height()) + ")");
    check(visible_rows(clas->findChild<QTableWidget*>(QStringLiteral("sourceTable"))) >= 5, "5 filas de origen a la vista");
    check(visible_rows(clas->findChild<QTableWidget*>(QStringLiteral("planTable"))) >= 10, "10 filas del plan a la vista");
    check(!clas->findChild<QTableWidget*>(QStringLiteral("planTable"))->horizontalScrollBar()->isVisible(),
          "plan sin barra de desplazamiento horizontal");
    check(near(cimg.pixelColor(4, 4), C_BG), "fondo de la ventana de clasificación C_BG");
    {
        auto* classify = clas->findChild<QPushButton*>(QStringLiteral("classify"));
        QRect kb = rect_in(classify, clas);
        check(near(cimg.pixelColor(kb.left() + 3, kb.center().y()), C_TEAL), "botón de clasificar C_TEAL");
        auto* analyze = clas->findChild<QPushButton*>(QStringLiteral("analyze"));
        QRect ab = rect_in(analyze, clas);
        check(near(cimg.pixelColor(ab.left() + 2, ab.top() + 2), C_ACCENT), "botón de análisis C_ACCENT");
        // Looks for near-white pixels over the whole button, with a tolerance of 8 so that light
        // grey text doesn't pass for white. Nothing has been analysed yet, so the classify button
        // is still disabled.
        check(!has_colour(cimg, kb, "#FFFFFF", 8), "botón de clasificar deshabilitado: texto gris");
        check(has_colour(cimg, ab, "#FFFFFF", 8), "botón de análisis habilitado: texto blanco");
        auto* open = clas->findChild<QPushButton*>(QStringLiteral("openVault"));
        // The button must end within 20 px of the window's right edge: in a window 980 px wide, at
        // 960 or beyond.
        check(rect_in(open, clas).right() >= clas->width() - 18 - 2, "«Abrir bóveda» al extremo derecho");
    }

    // A plan with a new file, a duplicate, an error, pending accounts and an
    // unconverted PDF, each row in its tag colour.
    {
        quelmora::testing::TempDir cwork;
        const auto lote = quelmora::fixtures::write_vault_batch(cwork.path("entrada"));
        const fs::path vault = cwork.root() / "boveda";
        const std::string optica = "Ópticas del Norte";
        // Only the first account gets a client, which is what leaves the file of the second one
        // pending. The catalogue must be saved before the analysis, because the window is given
        // nothing but the vault's folder.
        auto cat = quelmora::vault::CatalogoClientes::cargar(vault);
        cat.definir(quelmora::fixtures::CUENTA_A, optica, "BBVA");
        cat.guardar();
        const fs::path cliente = vault / quelmora::vault::to_path(optica) / "2026";
        const fs::path mayo = cliente / "05 Mayo" / "BBVA" / quelmora::vault::to_path("2026-05 BBVA 0111111111 - " + optica + ".pdf");
        fs::create_directories(mayo.parent_path());
        // The second statement already lies in the vault under its final name, so adding it again
        // makes a duplicate.
        fs::copy_file(lote.cuenta_a[1], mayo);
        // A directory, not a file, takes the name the third statement would get. Its place is
        // occupied by something that can't be the same PDF, which gives the error row.
        fs::create_directories(cliente / "06 Junio" / "BBVA" / quelmora::vault::to_path("2026-06 BBVA 0111111111 - " + optica + ".pdf"));
        clas->findChild<QLineEdit*>(QStringLiteral("vaultRoot"))->setText(QString::fromStdString(vault.string()));
        QStringList files;
        // The order fixes the rows checked below: new, duplicate, error, pending account,
        // unconverted scan.
        for (const auto& p : {lote.cuenta_a[0], lote.cuenta_a[1], lote.cuenta_a[2], lote.cuenta_b, lote.escaneo})
            files << QString::fromStdString(p);
        // Queued as the answer to the next file chooser, so it must be pushed before the click on
        // the add button.
        fake.archivos.push_back(files);
        clas->raise();
        QTest::mouseClick(clas->findChild<QPushButton*>(QStringLiteral("addPdfs")), Qt::LeftButton);
        QTest::mouseClick(clas->findChild<QPushButton*>(QStringLiteral("analyze")), Qt::LeftButton);
        // Waits at most 1200 × 100 ms, two minutes, and leaves as soon as the status changes.
        // qWait() keeps events flowing; a plain sleep would stop the window from updating.
        for (int i = 0; i < 1200 && app.status_label()->text() != QString::fromUtf8("Análisis listo"); ++i) QTest::qWait(100);
        check(app.status_label()->text() == QString::fromUtf8("Análisis listo"), "análisis terminado");
        auto* table = clas->findChild<QTableWidget*>(QStringLiteral("planTable"));
        // A selected or current row is painted with highlight colours, which would spoil the
        // search for tag colours in the text.
        table->clearSelection();
        table->setCurrentItem(nullptr);
        QImage plan = shoot(clas, dir + "/clasificar_plan.png");
        auto* summary = clas->findChild<QLabel*>(QStringLiteral("planSummary"));
        check(rect_in(summary, clas).top() >= rect_in(table, clas).bottom(), "el resumen queda bajo la tabla del plan");
        check(table->rowCount() == 5, "cinco filas en el plan");
        struct Fila {
            int row;
            const char* colour;
            const char* what;
        };
        // A row must show its own colour and none of the other tag colours. For the first row,
        // whose text is plain, all three are forbidden.
        const char* otros[] = {"#B91C1C", "#1D4ED8", "#B45309"};
        for (const Fila& f : {Fila{0, C_TEXT, "nuevo con cliente: color del texto"}, Fila{1, "#B45309", "duplicado: ámbar"},
                              Fila{2, "#B91C1C", "error: rojo"}, Fila{3, "#1D4ED8", "cuenta pendiente: azul"},
                              Fila{4, "#B45309", "sin clasificar: ámbar"}}) {
            // item() gives null for a row that doesn't exist, so a short table ends the loop; the
            // row count check has already recorded the failure.
            if (f.row >= table->rowCount()) break;
            QRect cell = table->visualItemRect(table->item(f.row, 0));
            // visualItemRect() counts from the table's viewport, while the picture counts from the
            // window's corner.
            cell.moveTopLeft(table->viewport()->mapTo(clas, cell.topLeft()));
            check(table->viewport()->rect().contains(table->visualItemRect(table->item(f.row, 0))),
                  "fila " + std::to_string(f.row) + " a la vista");
            bool clean = true;
            // Foreign colours are sought with a tolerance of 16 rather than 24, so that blended
            // edge pixels are less likely to be taken for another tag.
            for (const char* o : otros)
                if (std::strcmp(o, f.colour) != 0 && has_colour(plan, cell, o, 16)) clean = false;
            check(has_colour(plan, cell, f.colour) && clean, std::string("fila ") + std::to_string(f.row) + ": " + f.what);
        }
    }

    // A finished conversion.
    quelmora::testing::TempDir work;
    const fs::path ex = fs::absolute(fs::path(QUELMORA_SOURCE_DIR) / "examples");  // with its drive on Windows
    QStringList files;
    for (const char* n : {"Santander Pyme junio 2026.pdf", "BBVA saldo corrido con error junio 2026.pdf",
                          "Banorte Enlace Global junio 2026.pdf"})
        files << QString::fromStdString((ex / n).string());
    // A page holding only an image, with no text to extract: it is the file that brings up the
    // single notice expected at the end.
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
    // The status left by the analysis, "Análisis listo", doesn't start with "Listo", so it can't
    // end this wait early.
    for (int i = 0; i < 1200 && !app.status_label()->text().startsWith(QStringLiteral("Listo")); ++i) QTest::qWait(100);
    check(app.status_label()->text().startsWith(QStringLiteral("Listo")), "conversión terminada");
    proc->findChild<QTableWidget*>(QStringLiteral("logTable"))->clearSelection();
    QImage done = shoot(proc, dir + "/conversion.png");
    // The fake has collected boxes since the start of the run, so this also proves that no earlier
    // stage raised one.
    check(fake.boxes.size() == 1, "aviso de PDF escaneado");

    // `fake` is a local; the global pointer must be cleared before it goes out of scope.
    set_dialogs(nullptr);
    std::printf("%d fallo(s)\n", failures);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before any QApplication, since a worker has no windows and needs no display.
    // Conversions go through the counting wrapper above.
    if (quelmora::is_worker_start(argc, argv)) return quelmora::run_worker(counted_conversion);
    // Handled before QT_QPA_PLATFORM is given its offscreen default, because import can only
    // photograph windows on a real display.
    if (argc == 3 && std::strcmp(argv[1], "--screenshots") == 0) {
        QApplication app(argc, argv);
        install_qt_spanish(app);
        return screenshots(argv[2]);
    }
    // Offscreen, on a screen of 1280×1024 (the platform's default is 800×600).
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUELMORA_SOURCE_DIR "/tests/gui/offscreen.json");
#ifdef _WIN32
    // Offscreen, Qt reads the font files of one folder: the system's.
    if (!qEnvironmentVariableIsSet("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", qgetenv("SystemRoot") + "\\Fonts");
#endif
    // Qt picks its platform plugin and reads its settings while this object is built, so the
    // variables above have to be set first.
    QApplication app(argc, argv);
    install_qt_spanish(app);
    // QUELMORA_GUI_ONLY=shell, =clasificar or =actualizaciones runs one test class.
    const char* only = std::getenv("QUELMORA_GUI_ONLY");
    // An empty variable counts the same as an unset one: everything runs.
    const bool all = !only || !*only;
    auto wanted = [&](const char* name) { return all || std::strcmp(only, name) == 0; };
    int status = 0;
    // The results are combined with |=, so a failing class doesn't stop the next ones and any
    // non-zero result survives to the exit code.
    if (wanted("shell")) status |= run_gui_tests(argc, argv);
    if (wanted("clasificar")) status |= run_clasificar_tests(argc, argv);
#ifndef _WIN32
    // The update tests need the local HTTPS server, which is POSIX only.
    if (wanted("actualizaciones")) status |= run_actualizaciones_tests(argc, argv);
#endif
    return status;
}
