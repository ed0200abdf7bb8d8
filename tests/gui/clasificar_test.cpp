// The classification window driven as a user would, over a vault in a
// temporary folder: analysis, client definitions, option changes that rebuild
// the plan without converting again, filing by copy and by move, and the
// catalogue that cannot be written.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QUrl>
#include <QtTest>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/dialogs.h"
#include "gui/fake_dialogs.h"
#include "gui/look.h"
#include "gui/procesar.h"
#include "gui/shell.h"
#include "support/inbursa_statement.h"
#include "support/temp_dir.h"
#include "support/vault_batch.h"

namespace fs = std::filesystem;
using namespace quelmora;
using namespace quelmora::gui;
using quelmora::testing::FakeDialogs;
using quelmora::testing::TempDir;

namespace {

constexpr const char* AZUL = "#1d4ed8";
constexpr const char* ROJO = "#b91c1c";
constexpr const char* AMBAR = "#b45309";

enum Col { ARCHIVO, CLIENTE, BANCO, CUENTA, PERIODO, DESTINO, ESTADO };

QString q(const std::string& s) { return QString::fromStdString(s); }
// A path as the program writes it: UTF-8, with the system's separators.
QString native(const fs::path& p) {
    const auto u = p.u8string();
    return QDir::toNativeSeparators(QString::fromUtf8(reinterpret_cast<const char*>(u.data()), qsizetype(u.size())));
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every file below `root`, relative, sorted.
QStringList tree(const fs::path& root) {
    QStringList out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) {
            // With '/' between folders on every system, in UTF-8.
            const auto rel = e.path().lexically_relative(root).generic_u8string();
            out << QString::fromUtf8(reinterpret_cast<const char*>(rel.data()), qsizetype(rel.size()));
        }
    out.sort();
    return out;
}

// Lines of the vault's log without the byte-order mark and the line ends.
QStringList log_rows(const fs::path& root) {
    QString text = QString::fromUtf8(read(root / "_bitacora.csv"));
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QStringList rows = text.split(QStringLiteral("\r\n"));
    if (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();
    return rows;
}

}  // namespace

class ClasificarTest : public QObject {
    Q_OBJECT

    FakeDialogs fake;
    QWidget* root = nullptr;
    QuelmoraApp* app = nullptr;
    TempDir counts;
    std::string conversions_file;

    template <class T>
    T* find(QWidget* w, const char* name) {
        T* found = w->findChild<T*>(QString::fromLatin1(name));
        if (!found) qFatal("no widget %s", name);
        return found;
    }
    QWidget* ventana() {
        app->_abrir_modulo("clasificar");
        return app->ventana("clasificar");
    }
    // Conversions done by the worker processes since the test began.
    int conversions() {
        std::ifstream in(conversions_file);
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }
    void add_paths(QWidget* w, const std::vector<std::string>& paths) {
        QStringList list;
        for (const auto& p : paths) list << q(p);
        fake.archivos.push_back(list);
        QTest::mouseClick(find<QPushButton>(w, "addPdfs"), Qt::LeftButton);
    }
    void analyse(QWidget* w) {
        QTest::mouseClick(find<QPushButton>(w, "analyze"), Qt::LeftButton);
        QCOMPARE(app->status_label()->text(), QStringLiteral("Analizando estados de cuenta..."));
        QVERIFY(!find<QPushButton>(w, "analyze")->isEnabled());
        QVERIFY(!find<QPushButton>(w, "classify")->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(app->status_label()->text(), QString::fromUtf8("Análisis listo"), 120000);
        QVERIFY(find<QPushButton>(w, "analyze")->isEnabled());
    }
    void classify_and_wait(QWidget* w) {
        const std::size_t boxes = fake.boxes.size();
        QTest::mouseClick(find<QPushButton>(w, "classify"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(fake.boxes.size() > boxes, 60000);
        QCOMPARE(app->status_label()->text(), QStringLiteral("Listo"));
        QTRY_COMPARE(jobs_running(), 0);
    }
    QTableWidget* plan(QWidget* w) { return find<QTableWidget>(w, "planTable"); }
    // The text of a cell, folders separated by "/" whatever the system shows.
    QString cell(QWidget* w, int row, int col) { return QDir::fromNativeSeparators(plan(w)->item(row, col)->text()); }
    QString colour(QWidget* w, int row) {
        const QBrush b = plan(w)->item(row, 0)->foreground();
        return b.style() == Qt::NoBrush ? QString() : b.color().name();
    }
    void double_click(QWidget* w, int row) {
        QTableWidget* t = plan(w);
        t->scrollToItem(t->item(row, 0));
        t->setCurrentCell(row, 0);
        QRect r = t->visualItemRect(t->item(row, 0));
        // A view takes a double click only on the cell that was pressed.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, r.center());
    }
    QString summary(QWidget* w) { return find<QLabel>(w, "planSummary")->text(); }
    void select(QWidget* w, const char* combo, const QString& text) {
        auto* c = find<QComboBox>(w, combo);
        const int i = c->findText(text);
        QVERIFY2(i >= 0, qPrintable(text));
        c->setCurrentIndex(i);
    }

private slots:
    void initTestCase() {
        conversions_file = counts.path("conversiones.txt");
        qputenv("QUELMORA_TEST_CONVERSIONS", QByteArray::fromStdString(conversions_file));
    }
    void cleanupTestCase() { qunsetenv("QUELMORA_TEST_CONVERSIONS"); }
    void init() {
        fake = FakeDialogs{};
        set_dialogs(&fake);
        root = new QWidget;
        app = new QuelmoraApp(root);
        root->show();
    }
    void cleanup() {
        QTRY_COMPARE_WITH_TIMEOUT(jobs_running(), 0, 60000);
        delete root;
        root = nullptr;
        set_dialogs(nullptr);
    }

    void layoutTextsAndDefaults() {
        QWidget* w = ventana();
        QStringList panels;
        for (auto* l : w->findChildren<QLabel*>("panelTitle")) panels << l->text();
        QCOMPARE(panels, (QStringList{QStringLiteral("Estados de cuenta a clasificar"),
                                      QString::fromUtf8("Bóveda y criterio de clasificación"),
                                      QString::fromUtf8("Plan de clasificación")}));
        struct B {
            const char* name;
            QString text;
            bool enabled;
        };
        for (const B& b : {B{"addFolder", "Agregar carpeta...", true}, B{"addPdfs", "Agregar PDFs...", true},
                           B{"clearFiles", "Limpiar", true}, B{"analyze", "1. Analizar (vista previa)", true},
                           B{"definePending", "Definir clientes pendientes...", false},
                           B{"classify", QString::fromUtf8("2. Clasificar en la bóveda →"), false},
                           B{"openVault", QString::fromUtf8("Abrir bóveda"), true}, B{"chooseVault", "...", true}}) {
            auto* button = find<QPushButton>(w, b.name);
            QCOMPARE(button->text(), b.text);
            QCOMPARE(button->isEnabled(), b.enabled);
        }
        QCOMPARE(find<QPushButton>(w, "classify")->objectName(), QStringLiteral("classify"));
        QCOMPARE(find<QTableWidget>(w, "sourceTable")->horizontalHeaderItem(0)->text(), QStringLiteral("Ruta"));
        QStringList headings;
        QTableWidget* t = plan(w);
        for (int c = 0; c < t->columnCount(); ++c) headings << t->horizontalHeaderItem(c)->text();
        QCOMPARE(headings, (QStringList{"Archivo", "Cliente", "Banco", "Cuenta", "Periodo",
                                        QString::fromUtf8("Destino en la bóveda"), "Estado"}));
        // The given widths (955 px in all), scaled down when the table is narrower.
        const int room = t->viewport()->width();
        QCOMPARE(t->columnWidth(0), room >= 955 ? 175 : 175 * room / 955);
        QCOMPARE(t->columnWidth(5), room >= 955 ? 270 : 270 * room / 955);
        QVERIFY(!t->horizontalScrollBar()->isVisible());

        auto items = [&](const char* combo) {
            QStringList out;
            auto* c = find<QComboBox>(w, combo);
            for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
            return out;
        };
        QCOMPARE(items("scheme"), (QStringList{QString::fromUtf8("Cliente / Año / Mes / Banco"),
                                               QString::fromUtf8("Cliente / Banco / Año / Mes"),
                                               QString::fromUtf8("Cliente / Año / Mes"),
                                               QString::fromUtf8("Banco / Cliente / Año / Mes"),
                                               QString::fromUtf8("Cliente / Banco / Cuenta / Año"),
                                               QString::fromUtf8("Año / Mes / Cliente / Banco")}));
        QCOMPARE(items("clientMode"), (QStringList{QString::fromUtf8("Catálogo de cuentas (recomendado)"),
                                                   QStringLiteral("Titular del estado de cuenta"),
                                                   QStringLiteral("Nombre de la carpeta donde está el PDF"),
                                                   QStringLiteral("Texto fijo para todo el lote")}));
        QCOMPARE(items("bank").first(), _AUTO);
        QCOMPARE(items("bank").at(1), QStringLiteral("Banorte"));
        QVERIFY(find<QCheckBox>(w, "rename")->isChecked());
        QCOMPARE(find<QCheckBox>(w, "rename")->text(),
                 QString::fromUtf8("Renombrar con formato estándar (AAAA-MM BANCO CUENTA - CLIENTE)"));
        QVERIFY(!find<QCheckBox>(w, "move")->isChecked());
        QVERIFY(!find<QLineEdit>(w, "fixedClient")->isEnabled());
#ifdef _WIN32
        QCOMPARE(find<QLineEdit>(w, "vaultRoot")->text(), QStringLiteral("C:\\Quelmora\\Estados de Cuenta"));
#else
        QCOMPARE(find<QLineEdit>(w, "vaultRoot")->text(),
                 QDir::homePath() + QString::fromUtf8("/Quelmora/Estados de Cuenta"));
#endif
        QCOMPARE(summary(w), QString());
        QCOMPARE(find<QLabel>(w, "planHint")->text(),
                 QStringLiteral("Doble clic en una fila para definir el cliente de esa cuenta."));
        QVERIFY(find<QLabel>(w, "catalogNote")->text().startsWith(
            QString::fromUtf8("El catálogo asocia cada número de cuenta con su cliente y se guarda en la bóveda: sólo")));

        // Nothing to analyse; the fixed-text criterion without a text.
        QTest::mouseClick(find<QPushButton>(w, "analyze"), Qt::LeftButton);
        QCOMPARE(fake.boxes.size(), std::size_t(1));
        QCOMPARE(fake.boxes[0].titulo, QStringLiteral("Quelmora"));
        QCOMPARE(fake.boxes[0].texto, QStringLiteral("Agrega una carpeta o PDFs para clasificar."));
        add_paths(w, {"/x/a.pdf"});
        select(w, "clientMode", QStringLiteral("Texto fijo para todo el lote"));
        QVERIFY(find<QLineEdit>(w, "fixedClient")->isEnabled());
        find<QLineEdit>(w, "fixedClient")->setText(QStringLiteral("   "));
        QTest::mouseClick(find<QPushButton>(w, "analyze"), Qt::LeftButton);
        QCOMPARE(fake.boxes.size(), std::size_t(2));
        QCOMPARE(fake.boxes[1].texto, QStringLiteral("Escribe el nombre del cliente o cambia el criterio."));
        QCOMPARE(app->status_label()->text(), QStringLiteral("Listo"));
        select(w, "clientMode", QStringLiteral("Titular del estado de cuenta"));
        QVERIFY(!find<QLineEdit>(w, "fixedClient")->isEnabled());
        // A blank vault root is refused before anything is converted.
        const QString default_root = find<QLineEdit>(w, "vaultRoot")->text();
        find<QLineEdit>(w, "vaultRoot")->setText(QStringLiteral("  "));
        QTest::mouseClick(find<QPushButton>(w, "analyze"), Qt::LeftButton);
        QCOMPARE(fake.boxes.back().texto, QString::fromUtf8("Escribe la carpeta de la bóveda."));
        QCOMPARE(app->status_label()->text(), QStringLiteral("Listo"));
        find<QLineEdit>(w, "vaultRoot")->setText(default_root);

        // "..." replaces the vault root; a cancelled chooser keeps it. "Abrir bóveda" opens the text's folder.
        TempDir d;
        const QString nueva = q((d.root() / "nueva boveda").string());
        fake.carpetas.push_back(nueva);
        QTest::mouseClick(find<QPushButton>(w, "chooseVault"), Qt::LeftButton);
        QCOMPARE(find<QLineEdit>(w, "vaultRoot")->text(), nueva);
        fake.carpetas.push_back(QString());
        QTest::mouseClick(find<QPushButton>(w, "chooseVault"), Qt::LeftButton);
        QCOMPARE(find<QLineEdit>(w, "vaultRoot")->text(), nueva);
        QTest::mouseClick(find<QPushButton>(w, "openVault"), Qt::LeftButton);
        QCOMPARE(fake.abiertos, QStringList{nueva});
        QVERIFY(fs::is_directory(d.root() / "nueva boveda"));
    }

    void sourceListFromButtonsFolderAndDrop() {
        TempDir dir;
        auto a = dir.file("sub/a.PDF"), b = dir.file("sub/deep/b.pdf"), c = dir.file("c.pdf");
        dir.file("sub/notas.pdf.txt");
        QWidget* w = ventana();
        auto* table = find<QTableWidget>(w, "sourceTable");
        auto column = [&] {
            QStringList out;
            for (int r = 0; r < table->rowCount(); ++r) out << table->item(r, 0)->text();
            return out;
        };
        add_paths(w, {c, a, c});
        QCOMPARE(column(), (QStringList{q(c), q(a)}));
        fake.carpetas.push_back(q((dir.root() / "sub").string()));
        QTest::mouseClick(find<QPushButton>(w, "addFolder"), Qt::LeftButton);
        QCOMPARE(fake.titulos.last(), QStringLiteral("Carpeta con estados de cuenta (recursivo)"));
        QCOMPARE(column(), (QStringList{q(c), q(a), q(b)}));

        QTest::mouseClick(find<QPushButton>(w, "clearFiles"), Qt::LeftButton);
        QCOMPARE(table->rowCount(), 0);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(q(c)), QUrl::fromLocalFile(q((dir.root() / "sub").string())),
                      QUrl::fromLocalFile(q((dir.root() / "sub/notas.pdf.txt").string()))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &drop);
        QCOMPARE(column(), (QStringList{q(c), q(a), q(b)}));
    }

    // Two banks print the same account number. The catalogue keeps one client per
    // number, so the user is asked once, told that the name serves both banks, and
    // both statements get it.
    void oneNumberAtTwoBanksIsAskedForOnce() {
        TempDir dir;
        const std::string bbva = dir.path("entrada/bbva.pdf"), inbursa = dir.path("entrada/inbursa.pdf");
        fs::create_directories(fs::path(bbva).parent_path());
        fixtures::write_bbva_mes(bbva, fixtures::CUENTA_A, 6, fixtures::TITULAR_A);
        fixtures::InbursaCuenta otra;
        otra.cuenta = fixtures::CUENTA_A;
        fixtures::write_inbursa(otra, inbursa);
        QWidget* w = ventana();
        find<QLineEdit>(w, "vaultRoot")->setText(q((dir.root() / "boveda").string()));
        add_paths(w, {bbva, inbursa});
        analyse(w);
        QCOMPARE(plan(w)->rowCount(), 2);
        QCOMPARE(cell(w, 0, CUENTA), cell(w, 1, CUENTA));
        QVERIFY(cell(w, 0, BANCO) != cell(w, 1, BANCO));
        fake.textos = {QString::fromUtf8("Óptica Compartida"), QStringLiteral("no se usa")};
        QTest::mouseClick(find<QPushButton>(w, "definePending"), Qt::LeftButton);
        QCOMPARE(fake.prompts.size(), std::size_t(1));
        QCOMPARE(fake.prompts[0], QString::fromUtf8("Cuenta %1 (%2 y %3)\n2 archivo(s) de esta cuenta en el lote.\n\n"
                                                    "El catálogo guarda un cliente por número de cuenta: este nombre "
                                                    "servirá para los 2 bancos.\n\nNombre del cliente:")
                                      .arg(cell(w, 0, CUENTA), cell(w, 0, BANCO), cell(w, 1, BANCO)));
        QCOMPARE(cell(w, 0, CLIENTE), QString::fromUtf8("Óptica Compartida"));
        QCOMPARE(cell(w, 1, CLIENTE), QString::fromUtf8("Óptica Compartida"));
        QVERIFY(!summary(w).contains(QString::fromUtf8("sin cliente en el catálogo")));
    }

    // The whole month-end: analyse, define clients, change options, file by
    // copy, analyse again, file by move.
    void analyseDefineRebuildAndFile() {
        TempDir dir;
        const auto lote = fixtures::write_vault_batch(dir.path("entrada"));
        const fs::path vault = dir.root() / "boveda";
        QWidget* w = ventana();
        find<QLineEdit>(w, "vaultRoot")->setText(q(vault.string()));
        add_paths(w, lote.todos());
        const int before = conversions();
        analyse(w);
        QCOMPARE(conversions() - before, 6);
        QCOMPARE(plan(w)->rowCount(), 6);
        const QStringList lines = summary(w).split(QLatin1Char('\n'));
        QCOMPARE(lines.mid(0, 2), (QStringList{QString::fromUtf8("5 archivo(s) por clasificar · 0 ya estaban en la "
                                                                 "bóveda · 1 sin clasificar (van a '_SIN CLASIFICAR')"),
                                               QString::fromUtf8("⚠ 3 cuenta(s) sin cliente en el catálogo")}));
        // The batch's continuity: a line under the summary, the rows concerned tagged.
        QVERIFY2(lines.value(2).startsWith(QString::fromUtf8("⚠ Continuidad: 2 hallazgo(s) — BBVA 0111111111 2026-05: ")),
                 qPrintable(lines.value(2)));
        int tagged = 0;
        for (int r = 0; r < plan(w)->rowCount(); ++r)
            if (cell(w, r, PERIODO).endsWith(QString::fromUtf8(" ⚠"))) {
                ++tagged;
                QVERIFY(!plan(w)->item(r, PERIODO)->toolTip().isEmpty());
            }
        QVERIFY(tagged >= 1);
        const QString sugerido = QStringLiteral("COMERCIALIZADORA DEL BAJIO SA DE CV");
        QCOMPARE(cell(w, 0, ARCHIVO), QStringLiteral("bbva a 04.pdf"));
        QCOMPARE(cell(w, 0, CLIENTE), sugerido);
        QCOMPARE(cell(w, 0, BANCO), QStringLiteral("BBVA"));
        QCOMPARE(cell(w, 0, CUENTA), QStringLiteral("0111111111"));
        QCOMPARE(cell(w, 0, PERIODO), QStringLiteral("2026-04"));
        QCOMPARE(cell(w, 0, DESTINO), sugerido + QStringLiteral("/2026/04 Abril/BBVA/2026-04 BBVA 0111111111 - ") +
                                          sugerido + QStringLiteral(".pdf"));
        QCOMPARE(cell(w, 0, ESTADO), QString::fromUtf8("nuevo · cliente por definir"));
        QCOMPARE(cell(w, 3, CLIENTE), QStringLiteral("SIN CLIENTE"));
        QCOMPARE(cell(w, 5, DESTINO), QStringLiteral("_SIN CLASIFICAR/escaneo.pdf"));
        QCOMPARE(cell(w, 5, ESTADO), QString::fromUtf8("sin clasificar — PDF escaneado sin capa de texto"));
        for (int r = 0; r < 5; ++r) QCOMPARE(colour(w, r), QString(AZUL));
        QCOMPARE(colour(w, 5), QString(AMBAR));
        QVERIFY(find<QPushButton>(w, "classify")->isEnabled());
        QVERIFY(find<QPushButton>(w, "definePending")->isEnabled());

        // Three pending accounts: the second prompt is cancelled, the third never asked.
        fake.textos = {QString::fromUtf8("Servicios Ópticos del Norte"), std::nullopt, QStringLiteral("no se usa")};
        QTest::mouseClick(find<QPushButton>(w, "definePending"), Qt::LeftButton);
        QCOMPARE(fake.prompts.size(), std::size_t(2));
        QCOMPARE(fake.prompts[0], QString::fromUtf8("Cuenta 0111111111 (BBVA)\n3 archivo(s) de esta cuenta en el lote.\n\n"
                                                    "Nombre del cliente:"));
        QCOMPARE(fake.prompts[1], QString::fromUtf8("Cuenta 0222222222 (BBVA)\n1 archivo(s) de esta cuenta en el lote.\n\n"
                                                    "Nombre del cliente:"));
        QCOMPARE(fake.iniciales, (std::vector<QString>{sugerido, QString()}));
        const QString optica = QString::fromUtf8("Servicios Ópticos del Norte");
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(cell(w, r, CLIENTE), optica);
            QCOMPARE(cell(w, r, ESTADO), QStringLiteral("nuevo"));
            QCOMPARE(colour(w, r), QString());
        }
        QCOMPARE(colour(w, 3), QString(AZUL));
        QVERIFY(summary(w).contains(QString::fromUtf8("⚠ 2 cuenta(s) sin cliente en el catálogo")));
        const std::string catalogo = read(vault / "_clientes.json");
        QVERIFY2(catalogo.find("\"0111111111\": {") != std::string::npos, catalogo.c_str());
        QVERIFY(catalogo.find("\"cliente\": \"Servicios Ópticos del Norte\"") != std::string::npos);
        QVERIFY(catalogo.find("0222222222") == std::string::npos);

        // A blank answer defines nothing; an entry without account cannot be catalogued.
        fake.textos = {QStringLiteral("   ")};
        double_click(w, 3);
        QCOMPARE(fake.prompts.size(), std::size_t(3));
        QCOMPARE(read(vault / "_clientes.json"), catalogo);
        QCOMPARE(colour(w, 3), QString(AZUL));
        double_click(w, 5);
        QCOMPARE(fake.prompts.size(), std::size_t(3));
        QCOMPARE(fake.boxes.size(), std::size_t(1));
        QCOMPARE(fake.boxes[0].texto,
                 QString::fromUtf8("'escaneo.pdf' no trae número de cuenta legible, así que no se puede catalogar. Usa el "
                                   "criterio 'Texto fijo' o 'Nombre de la carpeta' para estos archivos."));
        // A catalogued client is corrected by a double click too; the prompt starts with it.
        fake.textos = {QString::fromUtf8("Ópticas del Norte")};
        double_click(w, 1);
        QCOMPARE(fake.prompts.size(), std::size_t(4));
        QCOMPARE(fake.iniciales.back(), optica);
        QCOMPARE(cell(w, 0, CLIENTE), QString::fromUtf8("Ópticas del Norte"));
        fake.textos = {QStringLiteral("Cliente B")};
        double_click(w, 3);
        QCOMPARE(cell(w, 3, CLIENTE), QStringLiteral("Cliente B"));
        QVERIFY(summary(w).contains(QString::fromUtf8("⚠ 1 cuenta(s) sin cliente en el catálogo")));

        // Options rebuild the plan at once, without converting again.
        const int converted = conversions();
        select(w, "scheme", QString::fromUtf8("Banco / Cliente / Año / Mes"));
        QCOMPARE(cell(w, 0, DESTINO), QString::fromUtf8("BBVA/Ópticas del Norte/2026/04 Abril/2026-04 BBVA 0111111111 - "
                                                        "Ópticas del Norte.pdf"));
        find<QCheckBox>(w, "rename")->setChecked(false);
        QCOMPARE(cell(w, 0, DESTINO), QString::fromUtf8("BBVA/Ópticas del Norte/2026/04 Abril/bbva a 04.pdf"));
        find<QCheckBox>(w, "rename")->setChecked(true);
        select(w, "clientMode", QStringLiteral("Texto fijo para todo el lote"));
        QVERIFY(find<QLineEdit>(w, "fixedClient")->isEnabled());
        for (int r = 0; r < 5; ++r) {
            QCOMPARE(cell(w, r, CLIENTE), QStringLiteral("SIN CLIENTE"));
            QCOMPARE(colour(w, r), QString());
        }
        QVERIFY(!summary(w).contains(QString::fromUtf8("sin cliente en el catálogo")));
        QTest::mouseClick(find<QPushButton>(w, "analyze"), Qt::LeftButton);
        QCOMPARE(fake.boxes.back().texto, QStringLiteral("Escribe el nombre del cliente o cambia el criterio."));
        // The fixed text and the root reach the plan only at the next rebuild.
        find<QLineEdit>(w, "fixedClient")->setText(QStringLiteral("ACME"));
        QCOMPARE(cell(w, 0, CLIENTE), QStringLiteral("SIN CLIENTE"));
        select(w, "clientMode", QString::fromUtf8("Catálogo de cuentas (recomendado)"));
        QVERIFY(!find<QLineEdit>(w, "fixedClient")->isEnabled());
        select(w, "scheme", QString::fromUtf8("Cliente / Año / Mes / Banco"));
        QCOMPARE(conversions(), converted);
        QCOMPARE(cell(w, 0, DESTINO), QString::fromUtf8("Ópticas del Norte/2026/04 Abril/BBVA/2026-04 BBVA 0111111111 - "
                                                        "Ópticas del Norte.pdf"));

        // File by copy. One account is still pending: not now.
        fake.respuestas = {false, true};
        classify_and_wait(w);
        QCOMPARE(fake.preguntas.size(), std::size_t(2));
        QCOMPARE(fake.preguntas[0],
                 QString::fromUtf8("1 cuenta(s) no están en el catálogo de clientes.\n\nSi sigues sin definirlas, esos "
                                   "archivos se archivarán con el nombre sugerido (o en 'SIN CLIENTE') y habrá que "
                                   "reacomodarlos después.\n\n¿Definirlas ahora?"));
        QCOMPARE(fake.preguntas[1],
                 QString::fromUtf8("Se van a copiar 6 archivo(s) a:\n%1\n\n¿Continuar?").arg(q(vault.string())));
        QCOMPARE(fake.boxes.back().titulo, QString::fromUtf8("Quelmora — Clasificación terminada"));
        QCOMPARE(fake.boxes.back().texto,
                 QString::fromUtf8("Bóveda: %1\n\n  • 5 clasificado(s)\n  • 1 en '_SIN CLASIFICAR' (escaneados o banco "
                                   "no reconocido)\n  • 0 omitido(s) por estar ya en la bóveda\n  • 0 con error\n\n"
                                   "Se registró el detalle en _bitacora.csv.")
                     .arg(q(vault.string())));
        QVERIFY(!find<QPushButton>(w, "classify")->isEnabled());
        for (const auto& p : lote.todos()) QVERIFY(fs::exists(p));
        const QStringList copied = tree(vault);
        QCOMPARE(copied.size(), 8);  // six statements, the catalogue and the log
        QVERIFY(copied.contains(QStringLiteral("_SIN CLASIFICAR/escaneo.pdf")));
        QVERIFY(copied.contains(QString::fromUtf8("ANA LOPEZ MARTINEZ/2026/06 Junio/BBVA/2026-06 BBVA 0333333333 - ANA "
                                                  "LOPEZ MARTINEZ.pdf")));
        QStringList rows = log_rows(vault);
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows[0], QStringLiteral("Fecha;Accion;Cliente;Banco;Periodo;Cuenta;Origen;Destino;Estado"));
        QVERIFY(rows[1].contains(QString::fromUtf8(";copiar;Ópticas del Norte;BBVA;2026-04;0111111111;%1;")
                                     .arg(native(lote.cuenta_a[0]))));
        QVERIFY(rows[6].endsWith(QStringLiteral(";%1;sin clasificar").arg(native(vault / "_SIN CLASIFICAR/escaneo.pdf"))));

        // Analysed again, every row is a duplicate and nothing would be filed.
        analyse(w);
        QCOMPARE(conversions(), converted + 6);
        for (int r = 0; r < 6; ++r) {
            QVERIFY2(cell(w, r, ESTADO).startsWith(QStringLiteral("duplicado")), qPrintable(cell(w, r, ESTADO)));
            QVERIFY(cell(w, r, ESTADO).endsWith(QString::fromUtf8(" — Ya está en la bóveda (idéntico)")));
        }
        QCOMPARE(colour(w, 0), QString(AMBAR));
        QCOMPARE(colour(w, 4), QString(AZUL));  // pending before duplicate
        QVERIFY(summary(w).startsWith(QString::fromUtf8("0 archivo(s) por clasificar · 6 ya estaban en la bóveda · 0 sin")));

        // Into another tree by move: the sources leave their folder.
        select(w, "scheme", QString::fromUtf8("Año / Mes / Cliente / Banco"));
        QCOMPARE(cell(w, 0, ESTADO), QStringLiteral("nuevo"));
        find<QCheckBox>(w, "move")->setChecked(true);
        fake.respuestas = {false, true};
        classify_and_wait(w);
        QCOMPARE(fake.preguntas.back(),
                 QString::fromUtf8("Se van a MOVER 5 archivo(s) a:\n%1\n\nLos PDF originales se eliminarán de su carpeta "
                                   "actual.\n\n¿Continuar?")
                     .arg(q(vault.string())));
        QVERIFY(fake.boxes.back().texto.contains(QString::fromUtf8("  • 5 clasificado(s)\n  • 0 en '_SIN CLASIFICAR'")));
        QVERIFY(fake.boxes.back().texto.contains(QString::fromUtf8("  • 1 omitido(s) por estar ya en la bóveda\n  • 0 con error")));
        for (const auto& p : lote.todos()) QCOMPARE(fs::exists(p), p == lote.escaneo);
        const QStringList moved = tree(vault);
        QCOMPARE(moved.size(), 13);
        QVERIFY(moved.contains(QString::fromUtf8("2026/04 Abril/Ópticas del Norte/BBVA/2026-04 BBVA 0111111111 - "
                                                 "Ópticas del Norte.pdf")));
        rows = log_rows(vault);
        QCOMPARE(rows.size(), 12);
        QCOMPARE(rows.filter(QStringLiteral(";mover;")).size(), 5);
        for (const QString& row : rows.filter(QStringLiteral(";mover;"))) {
            const QString destino = row.section(QLatin1Char(';'), 7, 7);
            const std::string utf8 = destino.toStdString();
            QVERIFY2(fs::exists(fs::path(std::u8string(utf8.begin(), utf8.end()))), qPrintable(destino));
            QVERIFY(destino.startsWith(native(vault / "2026") + QDir::separator()));
        }
    }

    // The run works on its own copy; options, analysis and prompts wait for it.
    void lockedWhileFiling() {
        TempDir dir;
        const auto lote = fixtures::write_vault_batch(dir.path("entrada"));
        const fs::path vault = dir.root() / "boveda";
        QWidget* w = ventana();
        find<QLineEdit>(w, "vaultRoot")->setText(q(vault.string()));
        add_paths(w, lote.todos());
        analyse(w);
        // A root typed after the plan was built waits for the next rebuild:
        // the confirmation, the run and the end box use the plan's.
        find<QLineEdit>(w, "vaultRoot")->setText(q((dir.root() / "otra").string()));
        fake.respuestas = {false, true};
        find<QPushButton>(w, "classify")->click();  // returns before the run's result is handed back
        QVERIFY(fake.preguntas.back().startsWith(QStringLiteral("Se van a copiar 6 archivo(s) a:\n%1\n").arg(q(vault.string()))));
        QCOMPARE(app->status_label()->text(), QStringLiteral("Clasificando..."));
        for (const char* name : {"analyze", "classify", "definePending", "chooseVault"})
            QVERIFY2(!find<QPushButton>(w, name)->isEnabled(), name);
        for (const char* name : {"scheme", "bank", "clientMode"}) QVERIFY2(!find<QComboBox>(w, name)->isEnabled(), name);
        QVERIFY(!find<QCheckBox>(w, "rename")->isEnabled());
        QVERIFY(!find<QCheckBox>(w, "move")->isEnabled());
        QVERIFY(!find<QLineEdit>(w, "vaultRoot")->isEnabled());
        QVERIFY(!find<QLineEdit>(w, "fixedClient")->isEnabled());
        plan(w)->setCurrentCell(0, 0);
        emit plan(w)->cellDoubleClicked(0, 0);
        QCOMPARE(fake.prompts.size(), std::size_t(0));
        // Clearing the window does not touch the run.
        find<QPushButton>(w, "clearFiles")->click();
        QCOMPARE(plan(w)->rowCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!fake.boxes.empty(), 60000);
        QVERIFY(fake.boxes.back().texto.contains(QString::fromUtf8("  • 5 clasificado(s)")));
        QCOMPARE(tree(vault).size(), 7);
        QVERIFY(!fs::exists(dir.root() / "otra"));
        QVERIFY(fake.boxes.back().texto.startsWith(QString::fromUtf8("Bóveda: %1\n").arg(q(vault.string()))));
        QCOMPARE(plan(w)->rowCount(), 0);
        QVERIFY(find<QPushButton>(w, "analyze")->isEnabled());
        QVERIFY(find<QComboBox>(w, "scheme")->isEnabled());
        QVERIFY(!find<QPushButton>(w, "classify")->isEnabled());
        QVERIFY(!find<QLineEdit>(w, "fixedClient")->isEnabled());
    }

    // Files that cannot be filed turn red with their reason and are counted as errors.
    void failedEntriesTurnRed() {
        TempDir dir;
        const auto lote = fixtures::write_vault_batch(dir.path("entrada"));
        const fs::path vault = dir.root() / "boveda";
        fs::create_directories(vault / "ACME");
        std::ofstream(vault / "ACME" / "2026") << "no es una carpeta";
        QWidget* w = ventana();
        find<QLineEdit>(w, "vaultRoot")->setText(q(vault.string()));
        select(w, "clientMode", QStringLiteral("Texto fijo para todo el lote"));
        find<QLineEdit>(w, "fixedClient")->setText(QStringLiteral(" ACME "));
        find<QCheckBox>(w, "move")->setChecked(true);
        add_paths(w, lote.todos());
        analyse(w);
        QCOMPARE(cell(w, 0, CLIENTE), QStringLiteral("ACME"));
        for (int r = 0; r < 5; ++r) QCOMPARE(colour(w, r), QString());
        fake.respuestas = {true};
        classify_and_wait(w);
        QCOMPARE(fake.preguntas.size(), std::size_t(1));  // no pending accounts in this criterion
        QVERIFY(fake.boxes.back().texto.contains(QString::fromUtf8("  • 0 clasificado(s)\n  • 1 en '_SIN CLASIFICAR'")));
        QVERIFY(fake.boxes.back().texto.contains(QString::fromUtf8("  • 5 con error\n")));
        for (int r = 0; r < 5; ++r) {
            QCOMPARE(colour(w, r), QString(ROJO));
            QVERIFY2(cell(w, r, ESTADO).startsWith(QString::fromUtf8("error — ")), qPrintable(cell(w, r, ESTADO)));
        }
        QCOMPARE(colour(w, 5), QString(AMBAR));
        // Moved only where the destination was written: the others stay.
        for (const auto& p : lote.todos()) QCOMPARE(fs::exists(p), p != lote.escaneo);
        QCOMPARE(log_rows(vault).size(), 2);
    }

    // A catalogue that cannot be written: the box names the file and the
    // reason, the definition reaches the plan, the file keeps its content.
    void unwritableCatalogue() {
#ifdef _WIN32
        QSKIP("made unwritable through POSIX permissions and a change of user");
#else
        TempDir dir;
        const auto lote = fixtures::write_vault_batch(dir.path("entrada"));
        const fs::path vault = dir.root() / "boveda";
        fs::create_directories(vault);
        const std::string before = "{\n  \"cuentas\": {\n    \"0333333333\": \"Cliente C\"\n  },\n  \"version\": 1\n}";
        std::ofstream(vault / "_clientes.json", std::ios::binary) << before;
        QWidget* w = ventana();
        find<QLineEdit>(w, "vaultRoot")->setText(q(vault.string()));
        add_paths(w, {lote.cuenta_a[0], lote.cuenta_b, lote.cuenta_c});
        analyse(w);
        QCOMPARE(cell(w, 2, CLIENTE), QStringLiteral("Cliente C"));

        // The vault folder and the catalogue made read-only; as the superuser,
        // who ignores permissions, the definition is made as an ordinary user.
        ::chmod((vault / "_clientes.json").c_str(), 0444);
        ::chmod(vault.c_str(), 0555);
        ::chmod(dir.root().c_str(), 0755);
        const bool superuser = ::geteuid() == 0;
        if (superuser) QVERIFY(::seteuid(65534) == 0);
        fake.textos = {QStringLiteral("Cliente A"), QStringLiteral("Cliente B")};
        QTest::mouseClick(find<QPushButton>(w, "definePending"), Qt::LeftButton);
        if (superuser) QVERIFY(::seteuid(0) == 0);
        ::chmod(vault.c_str(), 0755);

        // The first save fails: one box, and no further prompt.
        QCOMPARE(fake.prompts.size(), std::size_t(1));
        QCOMPARE(fake.boxes.size(), std::size_t(1));
        QCOMPARE(fake.boxes[0].kind, BoxKind::Error);
        QCOMPARE(fake.boxes[0].titulo, QString::fromUtf8("Quelmora — Catálogo de clientes"));
        const QString expected_head = QString::fromUtf8("No se pudo guardar el catálogo de clientes:\n%1\n\nMotivo: ")
                                          .arg(q((vault / "_clientes.json").string()));
        QVERIFY2(fake.boxes[0].texto.startsWith(expected_head), qPrintable(fake.boxes[0].texto));
        QVERIFY2(fake.boxes[0].texto.contains(QStringLiteral("permiso denegado")), qPrintable(fake.boxes[0].texto));
        QCOMPARE(read(vault / "_clientes.json"), before);
        QCOMPARE(tree(vault), QStringList{QStringLiteral("_clientes.json")});
        QCOMPARE(cell(w, 0, CLIENTE), QStringLiteral("Cliente A"));
        QCOMPARE(colour(w, 0), QString());
        QCOMPARE(colour(w, 1), QString(AZUL));

        // Once the folder can be written, the next definition saves both.
        fake.textos = {QStringLiteral("Cliente B")};
        QTest::mouseClick(find<QPushButton>(w, "definePending"), Qt::LeftButton);
        QCOMPARE(fake.boxes.size(), std::size_t(1));
        const std::string after = read(vault / "_clientes.json");
        QVERIFY(after.find("\"cliente\": \"Cliente A\"") != std::string::npos);
        QVERIFY(after.find("\"cliente\": \"Cliente B\"") != std::string::npos);
        QVERIFY(after.find("\"0333333333\": \"Cliente C\"") != std::string::npos);
#endif
    }
};

int run_clasificar_tests(int argc, char** argv) {
    ClasificarTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "clasificar_test.moc"
