// What every module window's background work shares: the thread that runs it,
// the way back to the event loop, the "Registro" panel (progress bar and log
// lines) and the boxes that list files at the end of a job.
#pragma once
#include <QApplication>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QProgressBar;
class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace quelmora::gui {

// The object behind a module window: it lives as long as the window (its
// child), holds the shell's status callback, and is what the window's jobs
// post to. `content` is the window's C_BG content area, `layout` its box.
class ModuleWindow : public QObject {
protected:
    ModuleWindow(QWidget* window, std::function<void(const QString&)> set_status);

    QWidget* window_;
    std::function<void(const QString&)> set_status_;
    QWidget* content_;
    QVBoxLayout* layout_;
};

// Runs `work` on a background thread that does not keep the program alive;
// the thread is counted by jobs_running() while it lives.
void run_in_background(std::function<void()> work);

// Background jobs whose threads are still running.
int jobs_running();

// The worker executable every window job uses (tests point it at themselves;
// empty: this program).
void set_worker_executable(const std::string& exe);
const std::string& worker_executable();

// Hands work for a window to the event loop, from any thread: post(fn) runs
// fn(window) there, in posting order, unless the window is gone by then.
template <class W>
class Poster {
public:
    explicit Poster(W* window) : self_(window) {}

    void operator()(std::function<void(W&)> fn) const {
        // Posted to the application, which outlives every window, and checked
        // on the event loop: a window closed mid-job simply drops the rest.
        QMetaObject::invokeMethod(
            qApp, [self = self_, fn = std::move(fn)] { if (self) fn(*self); }, Qt::QueuedConnection);
    }

private:
    QPointer<W> self_;
};

// The log of a module window's jobs inside a panel: optionally a progress bar
// with its label ("3 de 7 archivos"), then a one-column "Mensaje" table `rows`
// rows high that fills the rest of the panel. A double click on a line that
// names a file or folder opens it.
class JobLog {
public:
    JobLog(QWidget* panel, bool progress, int rows);
    JobLog(const JobLog&) = delete;
    JobLog& operator=(const JobLog&) = delete;

    QTableWidget* table() const { return table_; }

    // Appends a line and scrolls to it; returns its row.
    int append(const QString& text, const QString& link = {});
    // What a double click on the row opens.
    void set_link(int row, const QString& path);
    // The row of the last line appended (-1 before any).
    int last_row() const { return last_row_; }

    // Progress of `done` files out of `total` (bar and label).
    void progress(int done, int total);

private:
    QTableWidget* table_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* label_ = nullptr;
    int last_row_ = -1;
};

// A warning box owned by `window` that lists file names, one a line
// ("  • name"): "{cabeza}", a blank line, the list, a blank line, "{cola}".
// "%1" in `cabeza` stands for the number of files.
void aviso_de_archivos(QWidget* window, const QString& titulo, const QString& cabeza,
                       const std::vector<std::string>& nombres, const QString& cola);

}  // namespace quelmora::gui
