// The reconciliation window ("Conciliar con CFDI"): statements, the folder of
// CFDI files and the client's RFC gathered here; conversion, reading and
// matching run on a background thread and report into the window's log.
#include "gui/conciliar.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>

#include "cfdi/conciliacion.h"
#include "core/paths.h"
#include "export/conciliacion_workbook.h"
#include "gui/dialogs.h"
#include "gui/job.h"
#include "gui/look.h"
#include "gui/procesar.h"
#include "gui/widgets.h"
#include "pipeline/batch.h"

namespace quelmora::gui {
namespace {

namespace fs = std::filesystem;

// Turns bank statement PDFs and a folder of CFDI files into one reconciliation workbook, driven
// from a window. The window checks its fields, copies them into plain strings and starts
// `_conciliar` in the background. That job converts, matches and exports in order, and talks back
// through two callbacks, `log` and `on_done`, which the window wraps so that its widgets are
// touched only by closures posted to it. The summary line the job logs is also found again by its
// text, to attach the link to the workbook.
std::string file_name(const std::string& p) { return quelmora::path_text(to_path(p).filename()); }

}  // namespace

// Every way out calls `on_done`, so the window's status does not stay at "Conciliando...".
// Conversion and reconciliation have separate try blocks: an exception in the first ends the run
// before any CFDI is read.
void _conciliar(const std::vector<std::string>& pdf_paths, const std::string& carpeta_cfdi,
                const std::optional<std::string>& rfc, const std::string& out_dir, const LogFn& log,
                const std::function<void(const std::string& libro)>& on_done, const std::string& worker_executable) {
    std::vector<Statement> estados;
    try {
        BatchOptions bo;
        bo.always_workers = true;
        bo.worker_executable = worker_executable;
        // Reports one file at a time, for example "[2/5] ✔ enero.pdf: 3 cuenta(s)". The statement
        // is dereferenced only when ok() holds; a failure without a message falls back to "error
        // desconocido".
        bo.progress = [&](const ProcessedFile& r, int done, int total) {
            std::string head = "[" + std::to_string(done) + "/" + std::to_string(total) + "] ";
            if (r.ok()) log(head + "✔ " + file_name(r.pdf) + ": " + std::to_string(r.statement->cuentas.size()) + " cuenta(s)");
            else log(head + "✗ " + file_name(r.pdf) + ": " + r.error.value_or("error desconocido"));
        };
        // Failed files have been reported by the progress callback and are just skipped here. The
        // statement is moved out, so `r` must not be used for it afterwards.
        for (auto& r : process_batch(pdf_paths, bo))
            if (r.ok()) estados.push_back(std::move(*r.statement));
    } catch (const std::exception& e) {
        log(std::string("ERROR: la conversión se interrumpió: ") + e.what());
        on_done("");
        return;
    }
    // One converted statement out of five is enough to go on; only when none is left does the run
    // stop.
    if (estados.empty()) {
        log("Ningún estado de cuenta se convirtió: no hay movimientos que conciliar.");
        on_done("");
        return;
    }
    try {
        cfdi::OpcionesConciliacion opciones;
        // Without a value the RFC comes from the statements, as the hint beside the field says.
        // The one in use comes back in `c.rfc` and is logged below.
        opciones.rfc = rfc;
        cfdi::AvisosConciliacion avisos;
        avisos.avance = log;
        avisos.rechazado = [&](const cfdi::ArchivoRechazado& a) { log("  CFDI omitido " + a.archivo + ": " + a.motivo); };
        cfdi::Conciliacion c = cfdi::conciliar_con_cfdi(estados, to_path(carpeta_cfdi), opciones, avisos);
        std::error_code ec;
        // The error_code overload reports a failure in `ec` instead of throwing.
        fs::create_directories(to_path(out_dir), ec);
        // The file name is fixed, so a second run into the same folder targets the same path.
        const fs::path libro = to_path(out_dir) / kConciliacionFile;
        export_conciliacion(c, libro);
        // The window's done handler looks for a row starting with "Conciliación: ", so a change to
        // this prefix must be made there too. It is logged only after the export has returned.
        log("Conciliación: " + quelmora::path_text(libro) + "  (RFC " + c.rfc + ", " + std::to_string(c.cfdis.size()) +
            " CFDI leídos, " + std::to_string(c.rechazados.size()) + " omitidos)");
        log("  Conciliados: " + std::to_string(c.conciliados.size()) + " movimiento(s)");
        log("  Movimientos sin CFDI: " + std::to_string(c.movimientos_sin_cfdi.size()));
        // Adds two groups: 3 unmatched items and 2 pending PPD ones are shown as 5.
        log("  CFDI sin movimiento: " + std::to_string(c.partidas_sin_movimiento.size() + c.ppd_pendientes().size()));
        on_done(quelmora::path_text(libro));
    } catch (const std::exception& e) {
        log(std::string("ERROR: ") + e.what());
        on_done("");
    }
}

namespace {

class ConciliarModulo : public ModuleWindow {
public:
    // build() runs in the constructor body because it needs `content_` and `layout_`, which the
    // base class provides.
    ConciliarModulo(QWidget* window, SetStatus set_status) : ModuleWindow(window, std::move(set_status)) { build(); }

private:
    void build() {
        QWidget* content = content_;
        QVBoxLayout* v = layout_;

        QWidget* files = _panel(content, QStringLiteral("Estados de cuenta PDF"));
        files_ = std::make_unique<PdfList>(window_, files, QStringLiteral("fileTable"), 640, 5, 2);
        files_->button_row({files_->files_button(), files_->folder_button(QStringLiteral("Carpeta con PDFs (recursivo)")),
                            files_->clear_button()});

        QWidget* opts = _panel(content, QStringLiteral("CFDI y cliente"));
        // The cast is unchecked: it relies on `_panel` giving its widget a QVBoxLayout.
        auto* ol = static_cast<QVBoxLayout*>(opts->layout());
        auto* crow = new QHBoxLayout;
        crow->setSpacing(6);
        auto* clabel = body_label(opts, QStringLiteral("Carpeta de CFDI (XML):"));
        clabel->setFixedWidth(150);
        crow->addWidget(clabel);
        cfdi_dir_ = make_entry(opts);
        cfdi_dir_->setObjectName(QStringLiteral("cfdiDir"));
        crow->addWidget(cfdi_dir_, 1);
        // The lambda reads `cfdi_dir_` at the moment of the click, not when the button is made.
        auto* cb = folder_button(opts, [this] { choose(cfdi_dir_, QStringLiteral("Carpeta con los CFDI (XML)")); });
        cb->setObjectName(QStringLiteral("chooseCfdiDir"));
        crow->addWidget(cb);
        ol->addLayout(crow);
        ol->addSpacing(8);
        auto* orow = new QHBoxLayout;
        orow->setSpacing(6);
        auto* olabel = body_label(opts, QStringLiteral("Carpeta de salida:"));
        olabel->setFixedWidth(150);
        orow->addWidget(olabel);
        out_dir_ = make_entry(opts);
        out_dir_->setObjectName(QStringLiteral("outDir"));
        out_dir_->setText(QDir(QDir::homePath()).filePath(QStringLiteral("Documents")));
        orow->addWidget(out_dir_, 1);
        auto* ob = folder_button(opts, [this] { choose(out_dir_, QStringLiteral("Carpeta de salida")); });
        ob->setObjectName(QStringLiteral("chooseOutDir"));
        orow->addWidget(ob);
        ol->addLayout(orow);
        ol->addSpacing(8);
        auto* rrow = new QHBoxLayout;
        rrow->setSpacing(6);
        auto* rlabel = body_label(opts, QStringLiteral("RFC del cliente:"));
        rlabel->setFixedWidth(150);
        rrow->addWidget(rlabel);
        rfc_ = make_entry(opts, 3);
        rfc_->setObjectName(QStringLiteral("rfc"));
        // Room for 16 average characters plus 10 pixels: at 7 pixels per character, 122. An RFC
        // has 12 or 13 characters.
        rfc_->setFixedWidth(QFontMetrics(F_BODY()).averageCharWidth() * 16 + 10);
        rrow->addWidget(rfc_);
        rrow->addWidget(hint_label(opts, QStringLiteral("(vacío: el que imprimen los estados de cuenta)")));
        rrow->addStretch();
        ol->addLayout(rrow);

        auto* go = _primary_btn(content, QString::fromUtf8("Conciliar →"), [this] { start(); });
        go->setObjectName(QStringLiteral("reconcile"));
        // setStyleSheet replaces the whole sheet, so the padding is appended to the existing text
        // to keep the button's look.
        go->setStyleSheet(go->styleSheet() + QStringLiteral("QPushButton { padding-top: 9px; padding-bottom: 9px; }"));
        v->addWidget(go);
        v->addSpacing(12);

        QWidget* reg = _panel(content, QStringLiteral("Registro"));
        log_ = std::make_unique<JobLog>(reg, false, 8);
        // A stretch factor applies only to a widget the layout itself holds, hence the parent of
        // `reg` and not `reg`. It lets the log take the spare height.
        v->setStretchFactor(reg->parentWidget(), 1);
    }

    // The chooser opens at the folder already in the field. Cancelling returns an empty string and
    // leaves the field as it was.
    void choose(QLineEdit* field, const QString& title) {
        QString folder = _dialogo(window_, [&] { return dialogs().elegir_carpeta(window_, title, field->text()); });
        if (!folder.isEmpty()) field->setText(folder);
    }

    void start() {
        if (files_->paths().isEmpty()) {
            dialogs().mensaje(window_, BoxKind::Informacion, APP_NAME_Q,
                              QStringLiteral("Agrega al menos un PDF o una carpeta."));
            return;
        }
        const QString cfdi = cfdi_dir_->text().trimmed();
        std::error_code ec;
        // The empty test comes first, so no path is built from a blank field. With `ec`, a folder
        // that cannot be examined counts as not a directory instead of throwing.
        if (cfdi.isEmpty() || !fs::is_directory(to_path(path_text(cfdi)), ec)) {
            dialogs().mensaje(window_, BoxKind::Informacion, APP_NAME_Q,
                              QStringLiteral("Elige la carpeta con los CFDI (XML) del cliente."));
            return;
        }
        // A blank or all-spaces field stays nullopt rather than becoming an empty RFC.
        std::optional<std::string> rfc;
        if (!rfc_->text().trimmed().isEmpty()) rfc = utf8(rfc_->text().trimmed());
        std::vector<std::string> pdfs;
        for (const auto& p : files_->paths()) pdfs.push_back(path_text(p));
        const std::string out = path_text(out_dir_->text().trimmed());
        set_status_(QStringLiteral("Conciliando..."));

        const Poster<ConciliarModulo> post(this);
        // Called from the background job, so it only posts. `text` is captured by value because
        // the closure can run after the caller's string is gone.
        LogFn log = [post](const std::string& text) { post([text](ConciliarModulo& m) { m.log_->append(qs(text)); }); };
        auto done = [post](const std::string& libro) {
            post([libro](ConciliarModulo& m) {
                if (!libro.empty()) {
                    // The summary line names the workbook: a double click opens it.
                    QTableWidget* t = m.log_->table();
                    // Searches from the bottom so that the newest summary wins over one left by an
                    // earlier run. With 12 rows and one row per message, rows 11, 10 and 9 hold
                    // the indented counts and row 8 matches.
                    for (int row = t->rowCount() - 1; row >= 0; --row)
                        if (t->item(row, 0)->text().startsWith(QString::fromUtf8("Conciliación: "))) {
                            m.log_->set_link(row, path_q(libro));
                            break;
                        }
                    m.set_status_(QString::fromUtf8("Listo — Conciliación en %1").arg(path_q(libro)));
                } else {
                    m.set_status_(QStringLiteral("Listo"));
                }
            });
        };
        const std::string worker = worker_executable();
        const std::string carpeta = path_text(cfdi);
        // Captures copies, since start() returns while the job is still running. No member is used
        // inside, so the job holds no direct pointer to the window.
        run_in_background([=] { _conciliar(pdfs, carpeta, rfc, out, log, done, worker); });
    }

    // The two helpers are owned here. The line edits are plain pointers, null until build() sets
    // them.
    std::unique_ptr<PdfList> files_;
    std::unique_ptr<JobLog> log_;
    QLineEdit* cfdi_dir_ = nullptr;
    QLineEdit* out_dir_ = nullptr;
    QLineEdit* rfc_ = nullptr;
};

}  // namespace

void _build_conciliar_modulo(QWidget* parent, SetStatus set_status) { new ConciliarModulo(parent, std::move(set_status)); }

}  // namespace quelmora::gui
