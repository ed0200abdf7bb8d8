// The conversion window under load: 200 PDFs converted from the window while a
// zero-delay timer samples the event loop (longest gap between two turns), and
// the command line converting the same files into another folder, for the
// wall time of each. Usage: bench_desktop QUELMORA_BINARY [N]
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/dialogs.h"
#include "gui/shell.h"
#include "pipeline/worker.h"

namespace fs = std::filesystem;
using namespace quelmora;

namespace {

// Answers the window's dialogs at once, so no modal box waits for a user who is not there: the
// file picker returns the prepared list and questions get a yes.
struct AnswerFiles : gui::Dialogs {
    QStringList files;
    QStringList abrir_archivos(QWidget*, const QString&, const QString&) override { return files; }
    QString elegir_carpeta(QWidget*, const QString&, const QString&) override { return {}; }
    void mensaje(QWidget*, gui::BoxKind, const QString&, const QString&) override {}
    bool preguntar(QWidget*, const QString&, const QString&) override { return true; }
    std::optional<QString> pedir_texto(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    bool abrir_con_sistema(const QString&) override { return true; }
    bool abrir_direccion(const QString&) override { return true; }
};

// Converts the files in a child process and returns the elapsed milliseconds, process start
// included, since the timer begins before the fork.
double run_command_line(const std::string& binary, const std::vector<std::string>& pdfs, const fs::path& out) {
    std::vector<std::string> args{binary, "-d", out.string(), "--consolidado", (out / "CONSOLIDADO.xlsx").string()};
    args.insert(args.end(), pdfs.begin(), pdfs.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must not change from here until execv.
    // The null added below marks the end of the list for execv.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", 1);
        // The child's output and errors go to /dev/null, so they do not mix with the report.
        dup2(devnull, 1);
        dup2(devnull, 2);
        execv(binary.c_str(), argv.data());
        // Reached only when execv fails. _exit leaves without running the exit handlers and stream
        // flushes that the child copied from the parent.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return double(t.elapsed());
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the argument check and QApplication: a process started as a worker has to
    // serve the batch, not open a second window.
    if (is_worker_start(argc, argv)) return run_worker();
    if (argc < 2) {
        std::fprintf(stderr, "uso: bench_desktop QUELMORA_BINARY [N]\n");
        return 2;
    }
    const std::string binary = argv[1];
    const int n = argc > 2 ? std::atoi(argv[2]) : 200;
    // QApplication reads the platform when it is built, so this has to be set earlier. A value
    // already in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const fs::path dir = fs::temp_directory_path() / "quelmora-bench-desktop";
    // Leftovers of an interrupted run must go, because copy_file throws when its target exists.
    fs::remove_all(dir);
    fs::create_directories(dir / "in");
    const fs::path sample = fs::path(QUELMORA_SOURCE_DIR) / "examples" / "BBVA Maestra Pyme junio 2026.pdf";
    std::vector<std::string> pdfs;
    AnswerFiles answers;
    for (int i = 0; i < n; ++i) {
        fs::path p = dir / "in" / ("estado " + std::to_string(i) + ".pdf");
        fs::copy_file(sample, p);
        pdfs.push_back(p.string());
        answers.files << QString::fromStdString(p.string());
    }
    // Has to be in place before the click on addPdfs, which asks these dialogs for the files.
    gui::set_dialogs(&answers);

    QWidget root;
    gui::QuelmoraApp shell(&root);
    root.show();
    shell._abrir_modulo("procesar");
    QWidget* win = shell.ventana("procesar");
    QTest::mouseClick(win->findChild<QPushButton*>("addPdfs"), Qt::LeftButton);
    // The window writes to its own folder and the command line to another, so neither run meets
    // the other's results.
    win->findChild<QLineEdit*>("outDir")->setText(QString::fromStdString((dir / "ventana").string()));

    QElapsedTimer wall, since;
    qint64 longest = 0;
    std::vector<qint64> gaps;
    QTimer sampler;
    // With interval 0 the timer fires once per turn of the event loop, so the time between two
    // timeouts shows how long a turn held the window up.
    sampler.setInterval(0);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        // restart returns the whole milliseconds since the last turn and starts counting again in
        // one step; a turn shorter than 1 ms counts as 0.
        qint64 g = since.restart();
        longest = std::max(longest, g);
        gaps.push_back(g);
    });
    wall.start();
    since.start();
    sampler.start();
    QTest::mouseClick(win->findChild<QPushButton*>("convert"), Qt::LeftButton);
    while (!shell.status_label()->text().startsWith(QStringLiteral("Listo"))) QTest::qWait(1);
    const double window_ms = double(wall.elapsed());
    sampler.stop();
    std::sort(gaps.begin(), gaps.end());
    // After sorting, 200 gaps give index 200 * 99 / 100 = 198, the second largest. The index stays
    // below the size, and an empty list gives 0.
    const qint64 p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];

    // Runs only after the window has finished, so the two do not compete for the processor.
    const double cli_ms = run_command_line(binary, pdfs, dir / "cli");
    std::printf("%d PDF\n", n);
    std::printf("ventana: %.0f ms; pausa más larga del bucle de eventos %lld ms (p99 %lld ms, %zu vueltas)\n", window_ms,
                longest, p99, gaps.size());
    std::printf("línea de comandos: %.0f ms; ventana/línea de comandos = %.3f\n", cli_ms, window_ms / cli_ms);
    // The shell outlives this line but answers is destroyed after it, so the pointer is withdrawn
    // while both still exist.
    gui::set_dialogs(nullptr);
    fs::remove_all(dir);
    return 0;
}
