// The background jobs of the module windows and their log panel.
#include "gui/job.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <thread>

#include "gui/dialogs.h"
#include "gui/look.h"
#include "gui/widgets.h"

namespace quelmora::gui {
namespace {

// Runs a window's work on detached threads, counts them, and shows what they report in a log table
// with an optional progress bar. A job is meant to reach JobLog through Poster, so that rows, bar
// and boxes change on the event loop. Each row keeps its link in Qt::UserRole, where the
// double-click handler looks for it.
std::atomic<int> g_jobs{0};
std::string g_worker_executable;

}  // namespace

// Members are initialised in the order job.h declares them, so content_ must stay declared before
// layout_, which reads it. The cast expects module_content to give a widget with a vertical box
// layout.
ModuleWindow::ModuleWindow(QWidget* window, std::function<void(const QString&)> set_status)
    : QObject(window),
      window_(window),
      set_status_(std::move(set_status)),
      content_(module_content(window)),
      layout_(static_cast<QVBoxLayout*>(content_->layout())) {}

void run_in_background(std::function<void()> work) {
    // Counted before the thread exists, so jobs_running() already sees a job whose thread has not
    // begun.
    ++g_jobs;
    std::thread([work = std::move(work)] {
        struct Count {
            ~Count() { --g_jobs; }
        } count;
        // count is destroyed after this call returns. work has to catch its own exceptions: one
        // that left the thread would end the program through std::terminate.
        work();
    }).detach();
}

int jobs_running() { return g_jobs.load(); }
void set_worker_executable(const std::string& exe) { g_worker_executable = exe; }
const std::string& worker_executable() { return g_worker_executable; }

JobLog::JobLog(QWidget* panel, bool progress, int rows) {
    auto* layout = static_cast<QVBoxLayout*>(panel->layout());
    if (progress) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        bar_ = new QProgressBar(panel);
        bar_->setObjectName(QStringLiteral("progress"));
        bar_->setRange(0, 100);
        bar_->setValue(0);
        bar_->setTextVisible(false);
        bar_->setFixedHeight(14);
        row->addWidget(bar_, 1);
        label_ = new QLabel(panel);
        label_->setObjectName(QStringLiteral("progressLabel"));
        label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label_->setFixedWidth(QFontMetrics(F_BODY()).averageCharWidth() * 18 + 4);
        label_->setStyleSheet(QStringLiteral("color: %1; background: transparent; %2").arg(C_MUTED, css_font(9)));
        row->addWidget(label_);
        layout->addLayout(row);
        layout->addSpacing(8);
    }
    table_ = make_table(panel, QStringLiteral("Mensaje"), 680, rows);
    table_->setObjectName(QStringLiteral("logTable"));
    // All its rows when the window has room, never fewer than half; a larger
    // window gives the log the extra height.
    table_->setMinimumHeight(table_->maximumHeight() - rows / 2 * 22);
    // Lifted only after the minimum has been worked out from it: for 8 rows, the old maximum less
    // 4 * 22 = 88 pixels.
    table_->setMaximumHeight(QWIDGETSIZE_MAX);
    layout->addWidget(table_, 1);
    QObject::connect(table_, &QTableWidget::itemDoubleClicked, table_, [](QTableWidgetItem* item) {
        const QString path = item->data(Qt::UserRole).toString();
        if (!path.isEmpty()) dialogs().abrir_con_sistema(path);
    });
}

int JobLog::append(const QString& text, const QString& link) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    auto* item = new QTableWidgetItem(text);
    if (!link.isEmpty()) item->setData(Qt::UserRole, link);
    table_->setItem(row, 0, item);
    table_->scrollToBottom();
    last_row_ = row;
    return row;
}

void JobLog::set_link(int row, const QString& path) {
    if (auto* item = table_->item(row, 0)) item->setData(Qt::UserRole, path);
}

void JobLog::progress(int done, int total) {
    if (!bar_) return;
    // A range of 0 to 0 would turn the bar into Qt's busy animation, so a total of 0 becomes 1.
    bar_->setMaximum(std::max(total, 1));
    bar_->setValue(done);
    label_->setText(QStringLiteral("%1 de %2 archivos").arg(done).arg(total));
}

void aviso_de_archivos(QWidget* window, const QString& titulo, const QString& cabeza,
                       const std::vector<std::string>& nombres, const QString& cola) {
    QStringList lista;
    for (const auto& n : nombres) lista << QString::fromUtf8("  • %1").arg(qs(n));
    // One arg call with three strings replaces the markers in a single pass, so a file name
    // containing %3 is shown as it is.
    dialogs().mensaje(window, BoxKind::Aviso, titulo,
                      QStringLiteral("%1\n\n%2\n\n%3").arg(cabeza.arg(nombres.size()), lista.join(QLatin1Char('\n')), cola));
}

}  // namespace quelmora::gui
