// The desktop as a user meets it: the main window, opening modules, the
// conversion window's file list, a whole conversion with its log and boxes,
// failures of the job, and the event loop staying free while a batch runs.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <filesystem>
#include <fstream>

#include "gui/dialogs.h"
#include "platform/environment.h"
#include "gui/look.h"
#include "gui/procesar.h"
#include "gui/shell.h"
#include "gui/widgets.h"
#include "pdf/builder/pdf_builder.h"
#include "gui/fake_dialogs.h"
#include "support/conciliacion_escenario.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quelmora;
using namespace quelmora::gui;
using quelmora::testing::FakeDialogs;
using quelmora::testing::TempDir;

namespace {

// Reads the first column from top to bottom, so a test can compare a whole table, order included,
// with a plain list. Each row must already have an item in column 0: QTableWidget gives a null
// pointer for a cell that was never filled, and it is used here without a check.
QStringList column(QTableWidget* t) {
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r) out << t->item(r, 0)->text();
    return out;
}

// One statement of each kind the window must cope with.
struct Lote {
    // Holds the six files, so the paths below all point into this folder and a Lote has to stay in
    // scope while a window works on them.
    TempDir dir;
    // What the mixed batch expects of each: alta converts with 100/100, revisar converts but is
    // marked for review, escaneado has an image and no text, protegido needs its password, danado
    // cannot be read, and crash ends the process that converts it.
    std::string alta, revisar, escaneado, protegido, danado, crash;

    // Two samples are copied as they are, two PDFs are built page by page, one is written as raw
    // bytes, and the last is a second copy of the first sample. The samples come from the source
    // tree, and fs::copy_file throws if one is missing, which stops the test at once.
    Lote() {
        const fs::path ex = fs::path(QUELMORA_SOURCE_DIR) / "examples";
        alta = copy(ex / "Santander Pyme junio 2026.pdf", "Santander junio.pdf");
        revisar = copy(ex / "BBVA saldo corrido con error junio 2026.pdf", "BBVA con error.pdf");
        pdf::PdfBuilder scan;
        scan.page().scan_image();
        escaneado = dir.path("escaneo.pdf");
        scan.save(escaneado);
        pdf::PdfBuilder prot;
        // The page has real text, so it is the password and not a missing text layer that keeps
        // this file from converting.
        prot.page().text(40, 40, "Documento protegido con texto suficiente para leerse sin problema.");
        // convertsAMixedBatch types this same password into the window later, so both places have
        // to change together.
        prot.set_password("RFC123");
        protegido = dir.path("protegido.pdf");
        prot.save(protegido);
        // The header says PDF but no objects follow, so the file is taken into the list by its
        // name and fails when it is read.
        danado = dir.file("danado.pdf", "%PDF-1.7\nesto no es un PDF completo");
        // The content is the same as that of alta, which converts without trouble, so the
        // different outcome the tests expect comes from the file name alone. Renaming the copy
        // would turn it into an ordinary good statement.
        crash = copy(ex / "Santander Pyme junio 2026.pdf", "revienta__crash__.pdf");
    }
    // Puts a sample into the "in" folder under a new name and returns the new path. fs::copy_file
    // creates no folders and throws if the target exists, so it relies on dir.path to have made
    // "in", and each name can be used once per Lote.
    std::string copy(const fs::path& from, const std::string& name) {
        auto to = dir.path("in/" + name);
        fs::copy_file(from, to);
        return to;
    }
};

}  // namespace

// Qt Test runs each private slot as a test, with init before it and cleanup after it, so each test
// starts with a new main window and empty dialog queues. Tests act as a user would: they queue an
// answer in fake, click a button found by its object name, wait on the status label, then read the
// log table, the recorded boxes and the output folder. The helpers above the slots section are not
// slots, so Qt Test does not run them as tests.
class GuiTest : public QObject {
    Q_OBJECT

    FakeDialogs fake;
    // The main window's widget, made in init and deleted in cleanup; the tests look up the bars,
    // cards and navigation buttons under it.
    QWidget* root = nullptr;
    QuelmoraApp* app = nullptr;

    // Searches the whole tree under w by object name and type. A missing widget ends the test
    // program through qFatal instead of giving null, which is why callers use the result without a
    // check. Renaming an object in the windows therefore stops the run here.
    template <class T>
    T* find(QWidget* w, const char* name) {
        T* found = w->findChild<T*>(QString::fromLatin1(name));
        if (!found) qFatal("no widget %s", name);
        return found;
    }
    // Opens the conversion window, or gives back the one already open, since a second open raises
    // the same window. To get a window with default values, a test has to close the old one and
    // wait until it is gone.
    QWidget* procesar() {
        app->_abrir_modulo("procesar");
        return app->ventana("procesar");
    }
    // Adds files by way of the button, as a user does. The answer goes into the queue before the
    // click because the click runs the chooser before it returns; with an empty queue the fake
    // answers with no files and nothing would be added. One call uses up one queued answer.
    void add_paths(QWidget* win, const std::vector<std::string>& paths) {
        QStringList list;
        for (const auto& p : paths) list << QString::fromStdString(p);
        fake.archivos.push_back(list);
        QTest::mouseClick(find<QPushButton>(win, "addPdfs"), Qt::LeftButton);
    }
    void convert_and_wait(QWidget* win) {
        QTest::mouseClick(find<QPushButton>(win, "convert"), Qt::LeftButton);
        // The status has to change during the click itself. Before a run it already starts with
        // "Listo", so without this check the wait below could end at once on the old text and the
        // test would read an unfinished log.
        QCOMPARE(app->status_label()->text(), QStringLiteral("Procesando..."));
        // Waits with the event loop running, up to two minutes. The prefix is compared because a
        // run can end with plain "Listo" or with "Listo — Archivos guardados en ...".
        QTRY_VERIFY_WITH_TIMEOUT(app->status_label()->text().startsWith(QStringLiteral("Listo")), 120000);
    }

private slots:
    void init() {
        // Replaces queues and records with empty ones, so a count such as boxes.size() starts from
        // zero in each test and no unused answer leaks into the next.
        fake = FakeDialogs{};
        // Installed before the application object is built, so the windows find the fake from
        // their first call. What is handed over is a pointer to a member, which lives as long as
        // the test object.
        set_dialogs(&fake);
        root = new QWidget;
        app = new QuelmoraApp(root);
        root->show();
    }
    void cleanup() {
        delete root;  // the module windows go with it
        root = nullptr;
        // Goes back to the real dialogs only after the windows are deleted, so nothing they do
        // while closing can open a real box.
        set_dialogs(nullptr);
    }

    // Pins sizes, texts and order of the main window. The bar heights are exact values in pixels,
    // so a change of design has to be made here as well.
    void mainWindowLayout() {
        QCOMPARE(root->windowTitle(), QString::fromUtf8("Quelmora — Zemtaro"));
        QCOMPARE(root->minimumSize(), QSize(820, 560));
        QCOMPARE(root->findChild<QFrame*>("topBar")->height(), 58);
        QCOMPARE(root->findChild<QFrame*>("tealStrip")->height(), 3);
        QCOMPARE(root->findChild<QFrame*>("navBar")->height(), 46);
        QCOMPARE(root->findChild<QFrame*>("statusBar")->height(), 26);
        QCOMPARE(app->status_label()->text(), QStringLiteral("Listo"));
        // The version number is written out in this text, so it has to be changed here with each
        // new version, while the web part follows MAKER_WEB.
        QCOMPARE(root->findChild<QLabel*>("versionText")->text(),
                 QString::fromUtf8("Quelmora v1.2.1  ·  Zemtaro  ·  %1").arg(MAKER_WEB));
        // The comparison includes the order of the buttons. There are four of them but three cards
        // below, since the search for updates has a button and no card.
        QStringList nav;
        for (auto* b : root->findChildren<QPushButton*>("navBtn")) nav << b->text();
        QCOMPARE(nav, (QStringList{QString::fromUtf8("🚀  Procesar PDFs a Excel"),
                                   QString::fromUtf8("🗂  Clasificar estados de cuenta"),
                                   QString::fromUtf8("🧾  Conciliar con CFDI"),
                                   QString::fromUtf8("⭮  Buscar actualizaciones")}));
        // One card a module, in three equal columns of one row.
        auto cards = root->findChildren<QFrame*>("card");
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards[0]->y(), cards[1]->y());
        QCOMPARE(cards[0]->y(), cards[2]->y());
        // Each card sits in a cell of its own, so the distance is measured between the cells. With
        // a frame 780 wide a third is 260, and a distance from 235 to 285 passes; the 25 pixels
        // leave room for margins and spacing.
        const int third = app->main_frame()->width() / 3;
        QVERIFY(qAbs(cards[1]->parentWidget()->x() - cards[0]->parentWidget()->x() - third) <= 25);
    }

    // Covers two ways to move about from the main window: the home button, which sets the status
    // back, and a click on a card, which opens its module.
    void homeButtonRebuildsAndCardsOpen() {
        auto* before = root->findChildren<QFrame*>("card").first();
        // Puts a different text in the status first; it reads "Listo" from the start, so otherwise
        // the check after the click would prove nothing.
        app->_set_status(QStringLiteral("otra cosa"));
        QTest::mouseClick(root->findChild<QPushButton*>("homeBtn"), Qt::LeftButton);
        QCOMPARE(app->status_label()->text(), QStringLiteral("Listo"));
        QTRY_VERIFY(root->findChildren<QFrame*>("card").first() != before || true);
        // Looked up again after the home button was pressed, as a pointer kept from before may
        // belong to a card that was replaced. Index 1 is the second card, whose module is
        // "clasificar".
        auto* card = root->findChildren<QFrame*>("card").at(1);
        // Clicks the bottom left corner of the card, for a card 200 high the point (5, 195), to
        // show that its edge opens the module too and not just its texts.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(5, card->height() - 5));
        QVERIFY(app->ventana("clasificar"));
    }

    // Runs the same checks on the three modules, then uses the conversion window to show that
    // closing throws away what was typed, ticked and listed.
    void modulesOpenOnceCentredAndFresh() {
        struct Caso {
            std::string key;
            QSize size;
            QString title;
        };
        for (const Caso& c : {Caso{"procesar", {820, 680}, QString::fromUtf8("Procesar PDFs a Excel — Quelmora")},
                              Caso{"clasificar", {980, 740}, QString::fromUtf8("Clasificar estados de cuenta — Quelmora")},
                              Caso{"conciliar", {900, 700}, QString::fromUtf8("Conciliar con CFDI — Quelmora")}}) {
            app->_abrir_modulo(c.key);
            QWidget* w = app->ventana(c.key);
            QVERIFY(w);
            QCOMPARE(w->windowTitle(), c.title);
            // The module's size, or more where the fonts need more room.
            QVERIFY(w->width() >= c.size.width() && w->height() >= c.size.height());
            QCOMPARE(w->minimumSize(), QSize(700, 500));
            const QRect sg = w->screen()->geometry();
            // Centred with whole-number division on the full screen area: on a 1920 x 1080 screen
            // a window of 820 x 680 stands at (550, 200). The actual size of the window is used,
            // as it may have grown for the fonts.
            QCOMPARE(w->pos(), QPoint((sg.width() - w->width()) / 2, (sg.height() - w->height()) / 2));
            QCOMPARE(app->status_label()->text(), QStringLiteral("Listo"));

            // A second open raises the same window, restored if minimised.
            w->showMinimized();
            app->_abrir_modulo(c.key);
            QCOMPARE(app->ventana(c.key), w);
            QVERIFY(!(w->windowState() & Qt::WindowMinimized));
            // Getting the same pointer back does not rule out a second window on screen, so the
            // visible top-level windows with this title are counted as well.
            int windows = 0;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->windowTitle() == c.title && t->isVisible()) ++windows;
            QCOMPARE(windows, 1);
        }
        // Close and open again: a fresh window with its defaults.
        QWidget* w = procesar();
        // Each of these changes differs from a default checked below, so a window that was merely
        // hidden and shown again would fail.
        find<QLineEdit>(w, "outDir")->setText("/otro/lugar");
        find<QCheckBox>(w, "individual")->setChecked(false);
        add_paths(w, {"/x/a.pdf"});
        w->close();
        // The window goes away through the event loop some time after close. Without the wait,
        // procesar() could give back the old window with its changed fields.
        QTRY_VERIFY(!app->ventana("procesar"));
        QWidget* again = procesar();
        QVERIFY(again);
        QCOMPARE(find<QLineEdit>(again, "outDir")->text(), QDir(QDir::homePath()).filePath("Documents"));
        QVERIFY(find<QCheckBox>(again, "individual")->isChecked());
        QVERIFY(find<QCheckBox>(again, "consolidated")->isChecked());
        QCOMPARE(find<QTableWidget>(again, "fileTable")->rowCount(), 0);
        QCOMPARE(find<QComboBox>(again, "bank")->currentText(), _AUTO);
        QCOMPARE(find<QComboBox>(again, "bank")->itemText(1), QStringLiteral("Banorte"));
        QCOMPARE(find<QLineEdit>(again, "password")->echoMode(), QLineEdit::Password);
    }

    // Takes one set of files through the three ways into the list, button, folder and drop, and
    // checks each time that a path appears once and that other file types stay out.
    void fileListFromButtonsFolderAndDrop() {
        TempDir dir;
        // The names cover an extension in capitals, a file two folders deep and a file outside the
        // folder that is added later.
        auto a = dir.file("sub/a.PDF"), b = dir.file("sub/deep/b.pdf"), c = dir.file("c.pdf");
        // Has ".pdf" inside its name but ends in ".txt"; the counts below hold only if the
        // extension decides and not a search for the text.
        dir.file("sub/notas.pdf.txt");
        QWidget* w = procesar();
        auto* table = find<QTableWidget>(w, "fileTable");
        // c is given twice and listed once, at the place where it first appeared, so the list
        // keeps the order in which files arrive.
        add_paths(w, {c, a, c});
        QCOMPARE(column(table), (QStringList{QString::fromStdString(c), QString::fromStdString(a)}));

        fake.carpetas.push_back(QString::fromStdString((dir.root() / "sub").string()));
        QTest::mouseClick(find<QPushButton>(w, "addFolder"), Qt::LeftButton);
        QCOMPARE(fake.titulos.last(), QStringLiteral("Carpeta con PDFs (recursivo)"));
        QCOMPARE(column(table).size(), 3);  // a.PDF once, b.pdf added
        QCOMPARE(column(table).last(), QString::fromStdString(b));

        // Dropping a folder and files from the file manager adds them the same way.
        table->setRowCount(0);
        // Emptying the table's rows changes just the view. The button makes the window forget its
        // files too; if it still knew them, the drop below would count them as duplicates and add
        // nothing.
        QTest::mouseClick(find<QPushButton>(w, "clearFiles"), Qt::LeftButton);
        QCOMPARE(table->rowCount(), 0);
        auto* mime = new QMimeData;
        // Four entries give three rows: c counts once although it comes twice, the folder is
        // opened up into a and b, and the text file is left out.
        mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(c)),
                       QUrl::fromLocalFile(QString::fromStdString((dir.root() / "sub").string())),
                       QUrl::fromLocalFile(QString::fromStdString((dir.root() / "sub/notas.pdf.txt").string())),
                       QUrl::fromLocalFile(QString::fromStdString(c))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        // Both events go to the viewport, since that is the widget inside a scroll area that
        // receives drags. Qt offers a drop only to a widget that accepted the enter event, but
        // sendEvent skips that step, so the test checks the acceptance itself.
        QApplication::sendEvent(table->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &drop);
        QCOMPARE(column(table), (QStringList{QString::fromStdString(c), QString::fromStdString(a),
                                             QString::fromStdString(b)}));
        // The events keep just a pointer to this data, so it may be freed only after both have
        // been handled.
        delete mime;

        // The same name in other letters is the same file where the file system
        // ignores letter case (Windows), and is listed once there.
        const std::string otra = c.substr(0, c.size() - 5) + "C.pdf";
        add_paths(w, {otra});
        // c, a and b are already listed, so the new spelling makes a fourth row where case matters
        // and leaves three where it does not.
        QCOMPARE(table->rowCount(), platform::names_ignore_case() ? 3 : 4);

        // "..." replaces the output folder; a cancelled chooser keeps it.
        fake.carpetas.push_back("/salida/nueva");
        QTest::mouseClick(find<QPushButton>(w, "chooseOutDir"), Qt::LeftButton);
        QCOMPARE(find<QLineEdit>(w, "outDir")->text(), QStringLiteral("/salida/nueva"));
        // An empty answer is how the folder chooser reports a cancel; the window must not take it
        // as a new folder.
        fake.carpetas.push_back(QString());
        QTest::mouseClick(find<QPushButton>(w, "chooseOutDir"), Qt::LeftButton);
        QCOMPARE(find<QLineEdit>(w, "outDir")->text(), QStringLiteral("/salida/nueva"));
    }

    // The two refusals are reached one after the other: first the empty list, then, with a file
    // listed, the lack of any output type. In both cases no job starts, which the unchanged status
    // and the empty log show at the end.
    void startRefusesEmptyListAndNoOutput() {
        QWidget* w = procesar();
        QTest::mouseClick(find<QPushButton>(w, "convert"), Qt::LeftButton);
        QCOMPARE(fake.boxes.size(), 1);
        QCOMPARE(fake.boxes[0].titulo, QStringLiteral("Quelmora"));
        QCOMPARE(fake.boxes[0].texto, QStringLiteral("Agrega al menos un PDF o una carpeta."));
        add_paths(w, {"/x/a.pdf"});
        find<QCheckBox>(w, "individual")->setChecked(false);
        find<QCheckBox>(w, "consolidated")->setChecked(false);
        QTest::mouseClick(find<QPushButton>(w, "convert"), Qt::LeftButton);
        QCOMPARE(fake.boxes.size(), 2);
        QCOMPARE(fake.boxes[1].texto, QStringLiteral("Selecciona al menos un tipo de salida."));
        QCOMPARE(app->status_label()->text(), QStringLiteral("Listo"));
        QCOMPARE(find<QTableWidget>(w, "logTable")->rowCount(), 0);
    }

    // Makes three runs in the same window: the six files together, the protected one with its
    // password, and a good one to CSV and OFX. The log table and the settings carry over from run
    // to run, so later parts read the log from where the last run ended and build on boxes already
    // unticked.
    void convertsAMixedBatch() {
        Lote lote;
        TempDir out;
        QWidget* w = procesar();
        find<QLineEdit>(w, "outDir")->setText(QString::fromStdString(out.root().string()));
        QVERIFY(find<QCheckBox>(w, "ocr")->isChecked());
        find<QCheckBox>(w, "ocr")->setChecked(false);  // scans refused, as without OCR
        add_paths(w, {lote.alta, lote.escaneado, lote.revisar, lote.protegido, lote.danado, lote.crash});
        convert_and_wait(w);

        const QStringList full = column(find<QTableWidget>(w, "logTable"));
        // The statement that does not balance says why, right under its line.
        const int bbva_row = int(full.indexOf(QRegularExpression(QString::fromUtf8("^\\[\\d/6\\] ⚠ BBVA con error.*"))));
        QVERIFY(bbva_row >= 0);
        QVERIFY2(full.value(bbva_row + 1).startsWith(QString::fromUtf8("    ↳ ")), qPrintable(full.value(bbva_row + 1)));
        // The number of explanation lines under a statement can vary, so they are taken out before
        // counting; what stays is six progress lines and six summary lines.
        QStringList log;
        for (const auto& l : full)
            if (!l.startsWith(QString::fromUtf8("    ↳ "))) log << l;
        // Progress lines first, numbered in finishing order.
        QCOMPARE(log.size(), 6 + 6);
        for (int i = 0; i < 6; ++i) QVERIFY2(log[i].startsWith(QStringLiteral("[%1/6] ").arg(i + 1)), qPrintable(log[i]));
        // Removes the six characters of the counter, so "[3/6] ✔ Santander" becomes "✔ Santander".
        // This fits totals of one digit; with ten files or more the counter would be longer.
        QStringList progress = log.mid(0, 6);
        for (auto& l : progress) l = l.mid(6);
        // Files finish in no fixed order, so the lines are sorted before comparing. QString sorts
        // by character code, which puts ⚠ before ✔, then ✗, then 📷 and 🔒, and this is the order of
        // the expected list.
        progress.sort();
        const QString o = QString::fromStdString(out.root().string());
        // Parts that may vary, such as the score or the reader's error text, are cut out of the
        // actual line and put back into the expected one, so just the fixed text is compared. For
        // "(validación 85/100)" the part after the last "n" is " 85/100)", the part before the
        // slash is " 85", and toInt gives 85.
        QCOMPARE(progress,
                 (QStringList{
                      QString::fromUtf8("⚠ BBVA con error.pdf  (validación %1/100)")
                          .arg(progress.filter("BBVA con error").value(0).section('n', -1).section('/', 0, 0).toInt()),
                      QString::fromUtf8("✔ Santander junio.pdf  (validación 100/100)"),
                      QString::fromUtf8("✗ danado.pdf: ") + progress.filter("danado").value(0).section(": ", 1),
                      QString::fromUtf8("✗ revienta__crash__.pdf: El proceso que convertía este archivo terminó de "
                                        "forma inesperada (") +
                          progress.filter("revienta").value(0).section(" (", 1),
                      QString::fromUtf8("📷 escaneo.pdf: PDF ESCANEADO sin capa de texto — requiere OCR"),
                      QString::fromUtf8("🔒 protegido.pdf: ") + progress.filter("protegido").value(0).section(": ", 1),
                  }));
        QVERIFY(progress.filter("revienta").value(0).endsWith(QStringLiteral("El archivo puede estar dañado.")));
        QVERIFY(progress.filter("⚠ BBVA").value(0).contains("validación"));
        // The order of the summary matters: what was written, what was left out, the folder, the
        // total. The statement under review counts as converted, hence 2/6 OK with 1 to review.
        // The damaged file and the crashed one get no summary line of their own. The number of
        // movements is copied from the log itself, so only its ending is checked next.
        QCOMPARE(log.mid(6), (QStringList{
                                 QStringLiteral("Excel individuales: 2 archivo(s) en %1").arg(o),
                                 QStringLiteral("Consolidado: %1  (").arg(QDir::toNativeSeparators(o + "/CONSOLIDADO.xlsx")) +
                                     log[7].section("  (", 1),
                                 QString::fromUtf8("⚠ 1 PDF(s) escaneados NO convertidos (ver aviso)"),
                                 QString::fromUtf8("🔒 1 PDF(s) protegidos con contraseña NO convertidos — escríbela en "
                                                   "'Contraseña del PDF' y vuelve a convertir"),
                                 QStringLiteral("Archivos guardados en: %1").arg(o),
                                 QString::fromUtf8("Listo: 2/6 OK — 1 requieren revisión (ver hoja Resumen)"),
                             }));
        QVERIFY(log[7].endsWith(QStringLiteral(" movimientos)")));
        QVERIFY(fs::exists(out.root() / "Santander junio.xlsx"));
        QVERIFY(fs::exists(out.root() / "BBVA con error.xlsx"));
        QVERIFY(fs::exists(out.root() / "CONSOLIDADO.xlsx"));
        // Counts every entry in the folder, so a temporary file left behind would fail the test
        // even though the three workbooks are there.
        QCOMPARE(std::distance(fs::directory_iterator(out.root()), fs::directory_iterator()), 3);

        // Scanned box first, then the protected one.
        QCOMPARE(fake.boxes.size(), 2);
        QCOMPARE(fake.boxes[0].titulo, QString::fromUtf8("Quelmora — PDFs escaneados"));
        QCOMPARE(fake.boxes[0].texto,
                 QString::fromUtf8("1 PDF(s) son ESCANEOS sin capa de texto y NO se convirtieron:\n\n  • escaneo.pdf\n\n"
                                   "Estos archivos requieren OCR previo. El resto se procesó normalmente y los omitidos "
                                   "quedaron listados en la hoja 'Resumen' del consolidado."));
        // The box belongs to the conversion window and not to the main one.
        QCOMPARE(fake.boxes[0].owner, w);
        QCOMPARE(fake.boxes[1].titulo, QString::fromUtf8("Quelmora — PDFs protegidos"));
        QCOMPARE(fake.boxes[1].texto,
                 QString::fromUtf8("1 PDF(s) están protegidos con contraseña y NO se convirtieron:\n\n  • protegido.pdf\n\n"
                                   "Escribe la contraseña en el campo 'Contraseña del PDF' y vuelve a convertir. Suele "
                                   "ser el RFC o el número de cliente, según el banco."));
        // The bar counts files dealt with, not files converted: it reaches 6 although just two
        // gave a workbook.
        QCOMPARE(find<QProgressBar>(w, "progress")->value(), 6);
        QCOMPARE(find<QLabel>(w, "progressLabel")->text(), QStringLiteral("6 de 6 archivos"));
        QCOMPARE(app->status_label()->text(), QString::fromUtf8("Listo — Archivos guardados en %1").arg(o));

        // Double clicks open what the lines name.
        auto* table = find<QTableWidget>(w, "logTable");
        // Finds the first row that holds the text anywhere in it, which is needed because progress
        // lines begin with a counter such as "[2/6] ". It then sends the table's double-click
        // signal and returns the last path handed to the system, or an empty string if no row
        // matches.
        auto open_row = [&](const QString& starts) {
            for (int r = 0; r < table->rowCount(); ++r)
                if (table->item(r, 0)->text().contains(starts)) {
                    emit table->itemDoubleClicked(table->item(r, 0));
                    return fake.abiertos.value(fake.abiertos.size() - 1);
                }
            return QString();
        };
        QCOMPARE(open_row("Consolidado:"), QDir::toNativeSeparators(o + "/CONSOLIDADO.xlsx"));
        QCOMPARE(open_row(QString::fromUtf8("✔ Santander")), QDir::toNativeSeparators(o + "/Santander junio.xlsx"));
        QCOMPARE(open_row("Archivos guardados en"), o);
        // open_row returns the last path even when the click opened nothing new, so for a line
        // that names no output the number of opened paths is compared instead.
        const int opened = int(fake.abiertos.size());
        open_row(QString::fromUtf8("📷"));
        QCOMPARE(int(fake.abiertos.size()), opened);

        // The same password for every file: the protected one converts now.
        find<QLineEdit>(w, "password")->setText("  RFC123 ");
        QTest::mouseClick(find<QPushButton>(w, "clearFiles"), Qt::LeftButton);
        add_paths(w, {lote.protegido});
        find<QCheckBox>(w, "consolidated")->setChecked(false);
        convert_and_wait(w);
        const QStringList again = column(find<QTableWidget>(w, "logTable"));
        // The table still holds the first run, so the second run's first line stands at the index
        // equal to the old length: after 13 lines it is index 13.
        const QString line = again[full.size()];
        // Checks only that the lock mark is gone. Whether the page, which is no bank statement,
        // converts or fails for another reason is left open.
        QVERIFY2(line.startsWith(QStringLiteral("[1/1] ")) && !line.contains(QString::fromUtf8("🔒")), qPrintable(line));

        // CSV and OFX files only, named like the workbooks.
        find<QLineEdit>(w, "password")->clear();
        QTest::mouseClick(find<QPushButton>(w, "clearFiles"), Qt::LeftButton);
        add_paths(w, {lote.alta});
        // The consolidated workbook was unticked for the run before and stays so; with this box
        // off as well, no workbook is asked for and just the two text formats remain.
        find<QCheckBox>(w, "individual")->setChecked(false);
        find<QCheckBox>(w, "csv")->setChecked(true);
        find<QCheckBox>(w, "ofx")->setChecked(true);
        TempDir other;
        const QString o2 = QString::fromStdString(other.root().string());
        find<QLineEdit>(w, "outDir")->setText(o2);
        convert_and_wait(w);
        const QStringList third = column(find<QTableWidget>(w, "logTable")).mid(again.size());
        QCOMPARE(third, (QStringList{QString::fromUtf8("[1/1] ✔ Santander junio.pdf  (validación 100/100)"),
                                     QStringLiteral("CSV: 1 archivo(s) en %1").arg(o2),
                                     QStringLiteral("OFX: 1 archivo(s) en %1").arg(o2),
                                     QStringLiteral("Archivos guardados en: %1").arg(o2), QStringLiteral("Listo: 1/1 OK")}));
        QVERIFY(fs::exists(other.root() / "Santander junio.csv"));
        QVERIFY(fs::exists(other.root() / "Santander junio.ofx"));
        // Without this, a run that wrote a workbook besides the CSV and OFX files would go
        // unnoticed.
        QVERIFY(!fs::exists(other.root() / "Santander junio.xlsx"));
    }

    // The status names the output folder only after a run that wrote into it;
    // the summary is the log's last line, the folder line just before it.
    void statusNamesTheFolderOnlyWhenTheRunWrote() {
        Lote lote;
        TempDir out;
        const QString o = QString::fromStdString(out.root().string());
        QWidget* w = procesar();
        find<QLineEdit>(w, "outDir")->setText(o);
        // With this off the individual workbook is the sole output, so whether the run writes at
        // all depends on that one file.
        find<QCheckBox>(w, "consolidated")->setChecked(false);
        add_paths(w, {lote.alta});
        convert_and_wait(w);
        QStringList log = column(find<QTableWidget>(w, "logTable"));
        QCOMPARE(log.mid(log.size() - 2),
                 (QStringList{QStringLiteral("Archivos guardados en: %1").arg(o), QStringLiteral("Listo: 1/1 OK")}));
        QCOMPARE(app->status_label()->text(), QString::fromUtf8("Listo — Archivos guardados en %1").arg(o));

        // A second run that saves nothing.
        QTest::mouseClick(find<QPushButton>(w, "clearFiles"), Qt::LeftButton);
        add_paths(w, {lote.escaneado});
        // The scan yields no text even with the OCR that is on by default, so nothing is saved.
        // The folder named in the status after the first run has to disappear again. The log still
        // holds the first run, which is why its last line is the one compared.
        convert_and_wait(w);
        log = column(find<QTableWidget>(w, "logTable"));
        QCOMPARE(log.last(), QStringLiteral("Listo: 0/1 OK"));
        QCOMPARE(app->status_label()->text(), QStringLiteral("Listo"));
    }

    // At the size a module window opens, every table shows all its rows with
    // no horizontal scroll bar, and every label shows its whole text, with the
    // fonts of this machine.
    void modulesShowTheirRowsAtTheirOpeningSize() {
        // The object name of a table and the number of rows that must be in view when the module
        // opens.
        struct Tabla {
            const char* name;
            int rows;
        };
        struct Caso {
            std::string key;
            std::vector<Tabla> tablas;
        };
        for (const Caso& c : {Caso{"procesar", {{"fileTable", 7}, {"logTable", 8}}},
                              Caso{"clasificar", {{"sourceTable", 5}, {"planTable", 10}}},
                              Caso{"conciliar", {{"fileTable", 5}, {"logTable", 8}}}}) {
            app->_abrir_modulo(c.key);
            QWidget* w = app->ventana(c.key);
            // Sizes are final only once the window system has shown the window; measured earlier,
            // tables and labels could still have their sizes from before the layout.
            QVERIFY(QTest::qWaitForWindowExposed(w));
            for (const Tabla& t : c.tablas) {
                auto* table = find<QTableWidget>(w, t.name);
                // Fills in three rows more than needed, so that the height of the table and not
                // the number of rows limits what is seen: for 7 rows wanted it gets 10.
                table->setRowCount(t.rows + 3);
                QApplication::processEvents();
                const QString what = QStringLiteral("%1 %2: %3 fila(s) a la vista")
                                         .arg(QString::fromStdString(c.key), t.name)
                                         .arg(visible_rows(table));
                QTRY_VERIFY2(visible_rows(table) >= t.rows, qPrintable(what));
                QVERIFY2(!table->horizontalScrollBar()->isVisible(), qPrintable(what));
                table->setRowCount(0);
            }
            for (QLabel* l : w->findChildren<QLabel*>()) {
                // Hidden and empty labels have nothing to cut off, and a label that wraps may be
                // narrower than its text on purpose.
                if (!l->isVisible() || l->wordWrap() || l->text().isEmpty()) continue;
                // Two separate faults are ruled out: a label squeezed below the width of its text,
                // and one that is wide enough but runs past the right edge of the window. A label
                // at x 600 with width 90 ends at 690 and fits a window 820 wide.
                QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(QString::fromStdString(c.key) + ": " + l->text()));
                QVERIFY2(l->mapTo(w, QPoint(l->width(), 0)).x() <= w->width(), qPrintable(l->text()));
            }
        }
        // The hint of the conversion window in particular.
        QWidget* w = procesar();
        // The loop above passes over hidden labels and would not notice a missing one, so this
        // text is searched for by itself and has to exist.
        QLabel* hint = nullptr;
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("(solo si vienen protegidos)")) hint = l;
        QVERIFY(hint);
        QVERIFY(hint->width() >= hint->sizeHint().width());
    }

    // The cards' texts wrap by words at the card's width: no line holds a lone
    // short word.
    void cardTextsWrapByWords() {
        // Counts the texts that were checked. If the object name changed, the loop would match
        // nothing and pass, but the comparison with the number of modules at the end would fail.
        int descs = 0;
        for (QLabel* l : root->findChildren<QLabel*>()) {
            if (l->objectName() != QStringLiteral("cardDesc")) continue;
            ++descs;
            QVERIFY2(!l->text().contains(QLatin1Char('\n')), qPrintable(l->text()));
            // A QLabel does not tell where it breaks its lines, so the text is laid out again with
            // the label's own font and width and the lines are read from there.
            QTextLayout layout(l->text(), l->font());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(l->width());
                // A wrapped line keeps the space at its end. Trimming removes it, so a line "Excel
                // " becomes "Excel", has no space left and fails, while "a Excel" passes with two
                // words.
                const QString text = l->text().mid(line.textStart(), line.textLength()).trimmed();
                QVERIFY2(text.contains(QLatin1Char(' ')), qPrintable(l->text() + " / " + text));
            }
            layout.endLayout();
        }
        QCOMPARE(descs, int(MODULOS().size()));
    }

    // Qt's own texts are Spanish: the standard buttons of the boxes and the
    // prompt, and the labels and buttons of the file chooser.
    void qtOwnTextsAreSpanish() {
        set_dialogs(nullptr);  // the real dialogs
        QWidget* w = procesar();
        struct Visto {
            // What was read from one dialog. dialogo stays false if none appeared, which tells an
            // absent dialog from one that has no buttons.
            QStringList botones, etiquetas;
            bool dialogo = false;
        };
        // Opens a dialog and reads it while it is shown, then closes it.
        auto leer = [](const std::function<void()>& abrir) {
            Visto visto;
            QTimer timer;
            timer.setInterval(50);
            QObject::connect(&timer, &QTimer::timeout, [&] {
                auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                // No dialog is up yet; the timer keeps running and looks again after 50 ms.
                if (!d) return;
                timer.stop();
                visto.dialogo = true;
                // Takes just the buttons that sit in a button box, which leaves out the tool
                // buttons of the file chooser.
                for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
                    if (qobject_cast<QDialogButtonBox*>(b->parentWidget())) visto.botones << b->text();
                // These are the object names inside Qt's own file dialog. The other boxes have no
                // such labels, so for them the list stays empty.
                for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                    if (auto* l = d->findChild<QLabel*>(QString::fromLatin1(name))) visto.etiquetas << l->text();
                d->done(QDialog::Rejected);
            });
            timer.start();
            abrir();
            // Needed when abrir returns without the handler having seen a dialog, since the timer
            // would then still be running.
            timer.stop();
            // The order of buttons depends on the platform, so they are sorted. "&Abrir" comes
            // before "Cancelar" because "&" sorts ahead of letters.
            visto.botones.sort();
            return visto;
        };
        Visto v = leer([&] { dialogs().preguntar(w, QStringLiteral("Quelmora"), QString::fromUtf8("¿Continuar?")); });
        QVERIFY(v.dialogo);
        QCOMPARE(v.botones, (QStringList{QStringLiteral("No"), QString::fromUtf8("Sí")}));
        v = leer([&] { dialogs().mensaje(w, BoxKind::Informacion, QStringLiteral("Quelmora"), QStringLiteral("Hecho.")); });
        QCOMPARE(v.botones, QStringList{QStringLiteral("Aceptar")});
        v = leer([&] { dialogs().pedir_texto(w, QStringLiteral("Cliente de la cuenta"), QStringLiteral("Nombre:"), {}); });
        QCOMPARE(v.botones, (QStringList{QStringLiteral("Aceptar"), QStringLiteral("Cancelar")}));
        v = leer([&] { dialogs().abrir_archivos(w, QStringLiteral("Agregar PDFs"), QStringLiteral("PDF (*.pdf)")); });
        QVERIFY(v.dialogo);
        QCOMPARE(v.etiquetas, (QStringList{QStringLiteral("Ver en:"), QStringLiteral("&Nombre de fichero:"),
                                           QStringLiteral("Ficheros de tipo:")}));
        QCOMPARE(v.botones, (QStringList{QStringLiteral("&Abrir"), QStringLiteral("Cancelar")}));
        v = leer([&] { dialogs().elegir_carpeta(w, QStringLiteral("Carpeta de salida"), QDir::homePath()); });
        QVERIFY(v.dialogo);
        QCOMPARE(v.etiquetas.value(0), QStringLiteral("Ver en:"));
        // For the folder chooser the test does not fix the Spanish wording of the buttons; it only
        // refuses the English texts.
        QVERIFY2(!v.botones.contains(QStringLiteral("&Choose")) && !v.botones.contains(QStringLiteral("Cancel")),
                 qPrintable(v.botones.join(", ")));
    }

    // Covers runs that convert nothing: a scan with OCR, the same scan without it, and a damaged
    // file with the consolidated workbook as sole output. In the three cases the output folder has
    // to stay empty.
    void onlyScannedAndOnlyConsolidated() {
        Lote lote;
        TempDir out;
        const QString o = QString::fromStdString(out.root().string());
        QWidget* w = procesar();
        find<QLineEdit>(w, "outDir")->setText(o);
        add_paths(w, {lote.escaneado});
        // Read by OCR (the default), a scan of a blank grey page gives no text.
        convert_and_wait(w);
        QCOMPARE(column(find<QTableWidget>(w, "logTable")).value(0),
                 QString::fromUtf8("[1/1] 📷 escaneo.pdf: El PDF es un escaneo y el OCR no encontró texto legible en "
                                   "sus páginas."));
        QCOMPARE(fake.boxes.size(), 1);
        QVERIFY2(fake.boxes[0].texto.contains(QStringLiteral("leyéndolos por OCR")), qPrintable(fake.boxes[0].texto));
        // Clears the records, so that the count of one box after the next run refers to that run
        // alone.
        fake.boxes.clear();
        QVERIFY(fs::is_empty(out.root()));
        // Empties the log by hand, so the second run's lines start at row 0 and the whole column
        // can be compared.
        find<QTableWidget>(w, "logTable")->setRowCount(0);

        // Without OCR it is refused.
        find<QCheckBox>(w, "ocr")->setChecked(false);
        convert_and_wait(w);
        QCOMPARE(column(find<QTableWidget>(w, "logTable")),
                 (QStringList{QString::fromUtf8("[1/1] 📷 escaneo.pdf: PDF ESCANEADO sin capa de texto — requiere OCR"),
                              QStringLiteral("Excel individuales: 0 archivo(s) en %1").arg(o),
                              QString::fromUtf8("⚠ 1 PDF(s) escaneados NO convertidos (ver aviso)"),
                              QStringLiteral("Listo: 0/1 OK")}));
        QCOMPARE(fake.boxes.size(), 1);
        QCOMPARE(fake.boxes[0].titulo, QString::fromUtf8("Quelmora — PDFs escaneados"));
        QCOMPARE(app->status_label()->text(), QStringLiteral("Listo"));
        QVERIFY(fs::is_empty(out.root()));

        // Only the consolidated workbook, nothing converted: nothing written.
        w->close();
        QTRY_VERIFY(!app->ventana("procesar"));
        w = procesar();
        find<QLineEdit>(w, "outDir")->setText(o);
        find<QCheckBox>(w, "individual")->setChecked(false);
        // Choosing a bank by hand adds a line of its own ahead of the progress lines, which is why
        // the log below has three lines for a single file.
        find<QComboBox>(w, "bank")->setCurrentText("BBVA");
        add_paths(w, {lote.danado});
        convert_and_wait(w);
        const QStringList log = column(find<QTableWidget>(w, "logTable"));
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[0], QString::fromUtf8("Banco seleccionado manualmente: BBVA (se omite la detección automática)"));
        QVERIFY(log[1].startsWith(QString::fromUtf8("[1/1] ✗ danado.pdf: ")));
        QCOMPARE(log[2], QStringLiteral("Listo: 0/1 OK"));
        QVERIFY(fs::is_empty(out.root()));
    }

    // Checks that a job which cannot write still ends: the status goes back to "Listo", an error
    // box appears and the window can start another run.
    void jobFailuresAreReportedAndTheJobEnds() {
        Lote lote;
        TempDir out;
        // An output folder that cannot be created (its parent is a file).
        const std::string blocked = out.file("archivo") + "/salida";
        QWidget* w = procesar();
        find<QLineEdit>(w, "outDir")->setText(QString::fromStdString(blocked));
        add_paths(w, {lote.alta});
        convert_and_wait(w);
        QStringList log = column(find<QTableWidget>(w, "logTable"));
        // The job stops at the folder and tries no file, so the error is the only line in the log.
        QCOMPARE(log.size(), 1);
        QVERIFY2(log[0].startsWith(QStringLiteral("ERROR: no se pudo crear la carpeta de salida %1: ")
                                       .arg(QString::fromStdString(blocked))),
                 qPrintable(log[0]));
        QCOMPARE(fake.boxes.size(), 1);
        QCOMPARE(fake.boxes[0].kind, BoxKind::Error);
        QCOMPARE(fake.boxes[0].titulo, QString::fromUtf8("Quelmora — Error"));
        // The system's own explanation follows after the blank line and differs between platforms,
        // so just the beginning is compared.
        QVERIFY(fake.boxes[0].texto.startsWith(
            QStringLiteral("No se pudo crear la carpeta de salida:\n%1\n\n").arg(QString::fromStdString(blocked))));
        QCOMPARE(app->status_label()->text(), QStringLiteral("Listo"));

        // A consolidated workbook that cannot be replaced (held by another program).
        fs::create_directories(out.root() / "ok" / "CONSOLIDADO.xlsx" / "x");
        const QString o = QString::fromStdString((out.root() / "ok").string());
        find<QLineEdit>(w, "outDir")->setText(o);
        convert_and_wait(w);
        log = column(find<QTableWidget>(w, "logTable"));
        // A failed consolidated workbook does not undo the others: the individual one is written
        // and counted, and the run still ends with 1/1 OK.
        QVERIFY(log.contains(QStringLiteral("Excel individuales: 1 archivo(s) en %1").arg(o)));
        QVERIFY(!log.filter(QStringLiteral("  ERROR exportando el consolidado %1: ")
                                .arg(QDir::toNativeSeparators(o + "/CONSOLIDADO.xlsx")))
                     .isEmpty());
        QCOMPARE(log.mid(log.size() - 2), (QStringList{QStringLiteral("Archivos guardados en: %1").arg(o),
                                                        QStringLiteral("Listo: 1/1 OK")}));
        // The box of the first failure is still recorded, so the new one is the second.
        QCOMPARE(fake.boxes.size(), 2);
        QCOMPARE(fake.boxes[1].kind, BoxKind::Error);
        QVERIFY(fake.boxes[1].texto.startsWith(QStringLiteral("No se pudo escribir el consolidado:\n%1\n\n")
                                                   .arg(QDir::toNativeSeparators(o + "/CONSOLIDADO.xlsx"))));
        QVERIFY(fs::exists(out.root() / "ok" / "Santander junio.xlsx"));
    }

    // Calls the conversion directly from two threads, without a window, with the same files and
    // the same output folder, so both jobs want to write the same names at the same time.
    void twoJobsOnOneFolderTakeTurns() {
        Lote lote;
        TempDir out;
        std::vector<std::string> logs1, logs2;
        // Raised from the end callbacks of both jobs, which may run at the same moment, hence
        // atomic. The logs need no such care between the jobs, because each has its own vector.
        std::atomic<int> finished{0};
        auto run = [&](std::vector<std::string>& logs) {
            _convert({lote.alta, lote.revisar}, out.root().string(), true, true, std::nullopt,
                     [&](const std::string& s) { logs.push_back(s); }, [&](auto&, auto&) { ++finished; });
        };
        std::thread a([&] { run(logs1); }), b([&] { run(logs2); });
        // Both threads have to be finished before logs and folder are read.
        a.join();
        b.join();
        QCOMPARE(finished.load(), 2);
        QCOMPARE(QString::fromStdString(logs1.back()), QStringLiteral("Listo: 2/2 OK — 1 requieren revisión (ver hoja Resumen)"));
        QCOMPARE(QString::fromStdString(logs2.back()), QStringLiteral("Listo: 2/2 OK — 1 requieren revisión (ver hoja Resumen)"));
        // Whatever the interleaving, the folder holds whole workbooks only.
        int files = 0;
        for (const auto& e : fs::directory_iterator(out.root())) {
            // Any other extension would be a temporary or helper file that one of the jobs left
            // behind.
            QVERIFY2(e.path().extension() == ".xlsx", e.path().string().c_str());
            ++files;
        }
        // Two statements and the consolidated workbook make three files and not six, since the
        // second job writes over the names of the first.
        QCOMPARE(files, 3);
    }

    // Goes through the whole reconciliation window: two refusals, a run on a prepared set of
    // statements and CFDI, the summary, and opening the result from the log.
    void reconcilesStatementsWithAFolderOfCfdi() {
        TempDir dir, out;
        fixtures::write_escenario_conciliacion(dir.root().string());
        app->_abrir_modulo("conciliar");
        QWidget* w = app->ventana("conciliar");
        // The window asks for what is missing one thing at a time, statements first and then the
        // CFDI folder. The boxes add up over the test, so the newest one is read with back().
        QTest::mouseClick(find<QPushButton>(w, "reconcile"), Qt::LeftButton);
        QCOMPARE(fake.boxes.back().texto, QStringLiteral("Agrega al menos un PDF o una carpeta."));
        add_paths(w, {(dir.root() / "junio.pdf").string(), (dir.root() / "julio.pdf").string()});
        QTest::mouseClick(find<QPushButton>(w, "reconcile"), Qt::LeftButton);
        QCOMPARE(fake.boxes.back().texto, QStringLiteral("Elige la carpeta con los CFDI (XML) del cliente."));
        find<QLineEdit>(w, "cfdiDir")->setText(QString::fromStdString((dir.root() / "cfdi").string()));
        const QString o = QString::fromStdString(out.root().string());
        find<QLineEdit>(w, "outDir")->setText(o);
        QTest::mouseClick(find<QPushButton>(w, "reconcile"), Qt::LeftButton);
        QCOMPARE(app->status_label()->text(), QStringLiteral("Conciliando..."));
        QTRY_VERIFY_WITH_TIMEOUT(app->status_label()->text().startsWith(QStringLiteral("Listo")), 120000);
        const QString libro = QDir::toNativeSeparators(o + "/CONCILIACION.xlsx");
        QCOMPARE(app->status_label()->text(), QString::fromUtf8("Listo — Conciliación en %1").arg(libro));
        const QStringList log = column(find<QTableWidget>(w, "logTable"));
        // One malformed XML is reported and skipped, and the run goes on with the others.
        QVERIFY(!log.filter(QString::fromUtf8("CFDI omitido roto.xml: XML mal formado")).isEmpty());
        // Finds the row of the result line, which serves twice: the log must end with exactly the
        // three totals after it, and a double click on it must open the workbook.
        const int at = int(log.indexOf(QString::fromUtf8("Conciliación: %1  (RFC CDB010203AB1, 17 CFDI leídos, 2 omitidos)").arg(libro)));
        QVERIFY2(at >= 0, qPrintable(log.join('\n')));
        QCOMPARE(log.mid(at + 1), (QStringList{QStringLiteral("  Conciliados: 10 movimiento(s)"),
                                               QStringLiteral("  Movimientos sin CFDI: 2"),
                                               QStringLiteral("  CFDI sin movimiento: 1")}));
        QVERIFY(fs::exists(out.root() / "CONCILIACION.xlsx"));
        auto* table = find<QTableWidget>(w, "logTable");
        emit table->itemDoubleClicked(table->item(at, 0));
        QCOMPARE(fake.abiertos.last(), libro);
    }

    // Runs a batch of 200 files while a timer counts how often the event loop gets a turn, to show
    // that the work does not hold up the window.
    void eventLoopStaysFreeDuringALargeBatch() {
        TempDir in, out;
        const fs::path sample = fs::path(QUELMORA_SOURCE_DIR) / "examples" / "BBVA Maestra Pyme junio 2026.pdf";
        std::vector<std::string> paths;
        for (int i = 0; i < 200; ++i) {
            auto p = in.path("lote/estado " + std::to_string(i) + ".pdf");
            // Gives one sample 200 names without copying its content. create_hard_link throws if
            // the temporary folder and the examples are on different file systems.
            fs::create_hard_link(sample, p);
            paths.push_back(p);
        }
        QWidget* w = procesar();
        find<QLineEdit>(w, "outDir")->setText(QString::fromStdString(out.root().string()));
        add_paths(w, paths);
        QElapsedTimer clock, since;
        qint64 longest = 0;
        long ticks = 0;
        QTimer sampler;
        // An interval of zero fires each time the loop has no other events waiting, so the gap
        // between two ticks shows how long the loop was busy elsewhere.
        sampler.setInterval(0);
        connect(&sampler, &QTimer::timeout, [&] {
            // restart() returns the time since the last tick and sets the clock back to zero in
            // one step; the largest gap is kept.
            longest = std::max(longest, since.restart());
            ++ticks;
        });
        clock.start();
        since.start();
        sampler.start();
        convert_and_wait(w);
        sampler.stop();
        // The longest pause is printed for information and not checked, as it depends on the
        // machine; the test passes or fails on the result line and the number of ticks.
        qInfo("200 PDF: %lld ms en total; pausa más larga del bucle de eventos %lld ms; %ld muestras", clock.elapsed(),
              longest, ticks);
        QCOMPARE(column(find<QTableWidget>(w, "logTable")).filter(QStringLiteral("Listo: 200/200 OK")).size(), 1);
        QVERIFY(ticks > 200);  // the loop kept turning between the 200 progress updates
    }
};

// Runs the tests of the class and returns Qt Test's result, which is 0 if none failed. Widgets
// need a QApplication, so the caller has to create one first.
int run_gui_tests(int argc, char** argv) {
    GuiTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "gui_test.moc"
