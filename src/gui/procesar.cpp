// The conversion window: files, output folder and options gathered here; the
// conversion itself runs on a background thread over worker processes, and
// every widget change it causes is posted back to the event loop.
#include "gui/procesar.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QCheckBox>
#include <QDir>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "core/paths.h"
#include "core/system_errors.h"
#include "export/exports.h"
#include "export/output_names.h"
#include "export/workbook.h"
#include "gui/dialogs.h"
#include "gui/job.h"
#include "gui/look.h"
#include "gui/widgets.h"
#include "parsers/base.h"
#include "pipeline/batch.h"
#include "pipeline/diagnose.h"

namespace quelmora::gui {
namespace {

namespace fs = std::filesystem;

// Turns the chosen PDFs into workbooks, CSV and OFX files and shows the run in the conversion
// window. ProcesarModulo::start reads the form on the event loop, copies the values into a
// background job and gives it callbacks that post back through Poster. _convert, on that thread,
// checks the folder, runs process_batch, then writes the outputs while holding the folder's lock,
// and calls on_done last. A job's posted calls arrive in the order they were made, which the
// module relies on to link log rows and to know at the end whether anything was written.
std::string file_name(const std::string& p) { return quelmora::path_text(to_path(p).filename()); }

// Two jobs may run at once; the one that writes into a folder holds that
// folder's lock, so no workbook is ever written by two jobs at the same time.
std::shared_ptr<std::mutex> folder_lock(const std::string& out_dir) {
    // guard covers only the map; the mutex handed out is locked by the caller after guard has been
    // released, so waiting for one folder does not hold up a job bound for another.
    static std::mutex guard;
    // Weak pointers let a folder's mutex go once no job holds it. The key stays in the map, and
    // the next caller puts a new mutex in its slot.
    static std::map<std::string, std::weak_ptr<std::mutex>> locks;
    std::error_code ec;
    // The resolved absolute path is the key, so that two spellings of one folder, such as /a/b and
    // /a/./b, meet at the same mutex. File system errors go to ec instead of being thrown, and an
    // empty result falls back to the text as given.
    std::string key = quelmora::path_text(fs::weakly_canonical(fs::absolute(to_path(out_dir), ec), ec));
    if (key.empty()) key = out_dir;
    std::lock_guard<std::mutex> g(guard);
    auto& slot = locks[key];
    auto m = slot.lock();
    if (!m) {
        m = std::make_shared<std::mutex>();
        slot = m;
    }
    return m;
}

// One log line per file, for example "[3/7] ✔ enero.pdf  (validación 100/100)". on_written later
// looks for the bracket, the name and the two spaces before "(validación", so a change of wording
// here must be made there too.
std::string progress_line(const ProcessedFile& r, int done, int total) {
    std::string head = "[" + std::to_string(done) + "/" + std::to_string(total) + "] ";
    std::string name = file_name(r.pdf);
    if (r.ok()) {
        // A result without validation is shown with ⚠ and a score of 0, like one that needs
        // checking.
        const bool alta = r.validation && r.validation->nivel == "alta";
        return head + (alta ? "✔ " : "⚠ ") + name + (r.statement->lectura_ocr ? " (OCR)" : "") + "  (validación " +
               std::to_string(r.validation ? r.validation->score : 0) + "/100)";
    }
    // Tested before the plain scanned case, which would otherwise say that OCR is required for a
    // file OCR has already tried.
    if (r.scanned && r.read_by_ocr) return head + "📷 " + name + ": " + r.error.value_or("");
    if (r.scanned) return head + "📷 " + name + ": PDF ESCANEADO sin capa de texto — requiere OCR";
    if (r.encrypted) return head + "🔒 " + name + ": " + r.error.value_or("");
    return head + "✗ " + name + ": " + r.error.value_or("");
}

}  // namespace

// Touches no widget itself and reports only through its callbacks, which lets start() run it on a
// background thread. log and on_done are called unchecked and must be set, whereas on_progress and
// the callbacks in extras may be empty. Each return comes after a call to on_done, with empty
// lists when the run stopped early.
void _convert(const std::vector<std::string>& pdf_paths, const std::string& out_dir, bool consolidado,
              bool individuales, const std::optional<std::string>& banco, const LogFn& log, const DoneFn& on_done,
              const std::optional<std::string>& password, const ProgressStepFn& on_progress,
              const ConvertExtras& extras) {
    auto report_error = [&](const std::string& text) {
        if (extras.on_error) extras.on_error(text);
    };
    auto written = [&](const std::string& pdf, const std::string& path) {
        if (extras.on_written) extras.on_written(pdf, path);
    };

    {
        std::error_code ec;
        fs::create_directories(to_path(out_dir), ec);
        // Checked before the batch starts, so a run that has nowhere to write stops at once. The
        // second test catches a path that exists as something other than a folder without
        // create_directories setting an error.
        if (ec || !fs::is_directory(to_path(out_dir))) {
            std::string reason = ec ? describe_system_error(ec) : "no es una carpeta";
            log("ERROR: no se pudo crear la carpeta de salida " + out_dir + ": " + reason);
            report_error("No se pudo crear la carpeta de salida:\n" + out_dir + "\n\n" + reason);
            on_done({}, {});
            return;
        }
    }

    if (banco) log("Banco seleccionado manualmente: " + *banco + " (se omite la detección automática)");

    std::vector<ProcessedFile> results;
    try {
        BatchOptions bo;
        bo.banco = banco;
        bo.password = password;
        bo.always_workers = true;
        bo.worker_executable = extras.worker_executable;
        bo.ocr = extras.ocr;
        // This callback and the next capture by reference, so neither may be called after _convert
        // returns. index has to be a position in pdf_paths. One-page files produce no line here.
        bo.page_progress = [&](std::size_t index, int page, int pages) {
            if (pages > 1)
                log("    📷 " + file_name(pdf_paths[index]) + ": leyendo por OCR la página " + std::to_string(page) +
                    " de " + std::to_string(pages) + "…");
        };
        bo.progress = [&](const ProcessedFile& r, int done, int total) {
            if (on_progress) on_progress(done, total);
            log(progress_line(r, done, total));
            // Why a statement does not balance, right under its line.
            if (r.ok() && r.validation && r.validation->nivel != "alta")
                for (const auto& line : diagnosis_lines(*r.statement)) log("    ↳ " + line);
        };
        results = process_batch(pdf_paths, bo);
    } catch (const std::exception& e) {
        // With no results to export, the run ends here: the error goes to the log and to the box,
        // and on_done still runs so that the window leaves "Procesando...".
        log(std::string("ERROR: la conversión se interrumpió: ") + e.what());
        report_error(std::string("La conversión se interrumpió:\n") + e.what());
        on_done({}, {});
        return;
    }

    // Points into results, which must not grow, shrink or be reassigned from here on.
    std::vector<const ProcessedFile*> converted;
    std::vector<ArchivoOmitido> omitidos;
    for (const auto& r : results) {
        // Each result lands in exactly one of the two lists; the omitted ones, with their reason,
        // are handed to the consolidated export.
        if (r.ok()) converted.push_back(&r);
        else omitidos.push_back({file_name(r.pdf), r.error.value_or("error desconocido")});
    }

    bool wrote_any = false;
    {
        // Taken only now, so two jobs bound for one folder can still convert side by side and just
        // write in turn. lock must be declared before hold: hold is then destroyed first and
        // releases the mutex while the shared pointer still keeps it alive.
        auto lock = folder_lock(out_dir);
        // A first attempt that does not block tells whether to log the wait before hold.lock()
        // stops this thread.
        std::unique_lock<std::mutex> hold(*lock, std::try_to_lock);
        if (!hold.owns_lock()) {
            log("Otra conversión está escribiendo en " + out_dir + "; se espera a que termine...");
            hold.lock();
        }

        std::vector<std::string> converted_paths;
        for (auto* r : converted) converted_paths.push_back(r->pdf);
        // Worked out once for all converted files, and looked up by clave_de_ruta for the
        // workbooks as well as the CSV and OFX files, which therefore share their base names.
        const auto targets = rutas_de_salida(converted_paths, to_path(out_dir));
        if (individuales) {
            for (auto* r : converted) {
                // One try per file: a workbook that cannot be written, or a path missing from
                // targets, costs that file alone and the loop goes on.
                try {
                    fs::path target = targets.at(clave_de_ruta(r->pdf));
                    export_statement(*r->statement, target, r->validation);
                    wrote_any = true;
                    written(r->pdf, quelmora::path_text(target));
                } catch (const std::exception& e) {
                    log("  ERROR exportando " + file_name(r->pdf) + ": " + e.what());
                }
            }
            log("Excel individuales: " + std::to_string(converted.size()) + " archivo(s) en " + out_dir);
        }

        // Files for other programs, named like the workbooks.
        for (const auto& [wanted, ext, label] : {std::tuple{extras.csv, ".csv", "CSV"}, std::tuple{extras.ofx, ".ofx", "OFX"}}) {
            if (!wanted) continue;
            int n = 0;
            for (auto* r : converted) {
                try {
                    // Works on a copy, so the map keeps the workbook's name for the next format: a
                    // target enero.xlsx gives enero.csv, then enero.ofx.
                    fs::path target = fs::path(targets.at(clave_de_ruta(r->pdf))).replace_extension(ext);
                    // ext is a const char*, and going through std::string compares the text rather
                    // than the addresses.
                    if (std::string(ext) == ".csv") export_csv(*r->statement, target);
                    else export_ofx(*r->statement, target);
                    ++n;
                    wrote_any = true;
                } catch (const std::exception& e) {
                    log("  ERROR exportando " + file_name(r->pdf) + " (" + label + "): " + e.what());
                }
            }
            log(std::string(label) + ": " + std::to_string(n) + " archivo(s) en " + out_dir);
        }

        // Skipped when nothing converted, even if there are omitted files to list.
        if (consolidado && !converted.empty()) {
            // The name is fixed, so each run into this folder writes the same path; the folder
            // lock keeps two jobs from doing it at once.
            const fs::path path = to_path(out_dir) / "CONSOLIDADO.xlsx";
            std::vector<EstadoValidado> items;
            std::size_t movs = 0;
            for (auto* r : converted) {
                items.emplace_back(*r->statement, r->validation);
                for (const auto& c : r->statement->cuentas) movs += c.movimientos.size();
            }
            try {
                export_consolidated(items, path, omitidos);
                wrote_any = true;
                log("Consolidado: " + quelmora::path_text(path) + "  (" + std::to_string(movs) + " movimientos)");
                // Must follow its log call directly: an empty pdf makes on_written link the row
                // appended last.
                written("", quelmora::path_text(path));
            } catch (const std::exception& e) {
                log("  ERROR exportando el consolidado " + quelmora::path_text(path) + ": " + e.what());
                // Unlike a failure in a single file's export, this one is also kept for the error
                // box at the end.
                report_error("No se pudo escribir el consolidado:\n" + quelmora::path_text(path) + "\n\n" + e.what() +
                             "\n\nSi el archivo está abierto en Excel u otro programa, ciérralo y vuelve a convertir.");
            }
        }
    }

    // Converted files with no validation or a level other than "alta", the same ones that
    // progress_line marks with ⚠.
    int review = 0;
    std::vector<std::string> escaneados, protegidos;
    for (auto* r : converted)
        if (!r->validation || r->validation->nivel != "alta") ++review;
    for (const auto& r : results) {
        if (r.scanned) escaneados.push_back(file_name(r.pdf));
        if (r.encrypted) protegidos.push_back(file_name(r.pdf));
    }
    if (!escaneados.empty())
        log("⚠ " + std::to_string(escaneados.size()) + " PDF(s) escaneados NO convertidos (ver aviso)");
    if (!protegidos.empty())
        log("🔒 " + std::to_string(protegidos.size()) +
            " PDF(s) protegidos con contraseña NO convertidos — escríbela en 'Contraseña del PDF' y vuelve a convertir");
    if (wrote_any) {
        log("Archivos guardados en: " + out_dir);
        // Links the folder to the line above. It is also what tells the window that something was
        // written when the run produced only CSV or OFX files.
        written("", out_dir);
    }
    // The summary is the log's last line.
    std::string summary = "Listo: " + std::to_string(converted.size()) + "/" + std::to_string(results.size()) + " OK";
    // With 7 files, 5 converted and 2 of those not "alta", the line reads "Listo: 5/7 OK — 2
    // requieren revisión (ver hoja Resumen)".
    if (review > 0) summary += " — " + std::to_string(review) + " requieren revisión (ver hoja Resumen)";
    log(summary);
    on_done(escaneados, protegidos);
}

namespace {

// Lives on the event loop's thread; jobs reach it only through Poster, which drops calls once the
// window is gone. The raw widget pointers belong to their Qt parents.
class ProcesarModulo : public ModuleWindow {
public:
    ProcesarModulo(QWidget* window, SetStatus set_status) : ModuleWindow(window, std::move(set_status)) { build(); }

private:
    void build() {
        QWidget* content = content_;
        QVBoxLayout* v = layout_;

        // Archivos PDF
        QWidget* files = _panel(content, QStringLiteral("Archivos PDF"));
        // Seven rows when the window has room; on a small screen the tables
        // give way so that every control and the log stay in view.
        files_ = std::make_unique<PdfList>(window_, files, QStringLiteral("fileTable"), 640, 7, 3);
        files_->button_row({files_->files_button(), files_->folder_button(QStringLiteral("Carpeta con PDFs (recursivo)")),
                            files_->clear_button()});

        // Carpeta de salida
        QWidget* out = _panel(content, QStringLiteral("Carpeta de salida"));
        auto* orow = new QHBoxLayout;
        orow->setSpacing(6);
        out_dir_ = make_entry(out);
        out_dir_->setObjectName(QStringLiteral("outDir"));
        out_dir_->setText(QDir(QDir::homePath()).filePath(QStringLiteral("Documents")));
        orow->addWidget(out_dir_, 1);
        auto* browse = folder_button(out, [this] { choose_out_dir(); });
        browse->setObjectName(QStringLiteral("chooseOutDir"));
        orow->addWidget(browse);
        auto* ol = static_cast<QVBoxLayout*>(out->layout());
        ol->addLayout(orow);
        ol->addSpacing(10);
        auto* crow = new QHBoxLayout;
        crow->setSpacing(16);
        individual_ = new QCheckBox(QStringLiteral("Excel individual por PDF"), out);
        individual_->setObjectName(QStringLiteral("individual"));
        individual_->setChecked(true);
        consolidated_ = new QCheckBox(QStringLiteral("Excel consolidado (todos los movimientos)"), out);
        consolidated_->setObjectName(QStringLiteral("consolidated"));
        consolidated_->setChecked(true);
        crow->addWidget(individual_);
        crow->addWidget(consolidated_);
        crow->addStretch();
        ol->addLayout(crow);
        ol->addSpacing(6);
        auto* frow = new QHBoxLayout;
        frow->setSpacing(16);
        csv_ = new QCheckBox(QStringLiteral("CSV por PDF"), out);
        csv_->setObjectName(QStringLiteral("csv"));
        ofx_ = new QCheckBox(QStringLiteral("OFX por PDF (programas contables)"), out);
        ofx_->setObjectName(QStringLiteral("ofx"));
        ocr_ = new QCheckBox(QStringLiteral("Leer PDF escaneados (OCR)"), out);
        ocr_->setObjectName(QStringLiteral("ocr"));
        ocr_->setChecked(true);
        frow->addWidget(csv_);
        frow->addWidget(ofx_);
        frow->addWidget(ocr_);
        frow->addStretch();
        ol->addLayout(frow);
        ol->addSpacing(10);
        auto* brow2 = new QHBoxLayout;
        brow2->setSpacing(0);
        brow2->addWidget(body_label(out, QStringLiteral("Reconocimiento del banco:")));
        brow2->addSpacing(8);
        bank_ = make_combo(out, 28);
        bank_->setObjectName(QStringLiteral("bank"));
        // Added first, so it is the entry selected at the start; start() recognises it by its
        // text.
        bank_->addItem(_AUTO);
        for (const auto& n : parser_names()) bank_->addItem(qs(n));
        brow2->addWidget(bank_);
        brow2->addSpacing(20);
        brow2->addWidget(body_label(out, QString::fromUtf8("Contraseña del PDF:")));
        brow2->addSpacing(8);
        password_ = make_entry(out, 3);
        password_->setObjectName(QStringLiteral("password"));
        password_->setEchoMode(QLineEdit::Password);
        password_->setFixedWidth(QFontMetrics(F_BODY()).averageCharWidth() * 18 + 10);
        brow2->addWidget(password_);
        brow2->addSpacing(6);
        auto* hint = hint_label(out, QStringLiteral("(solo si vienen protegidos)"));
        brow2->addWidget(hint);
        brow2->addStretch(1);
        ol->addLayout(brow2);

        // Action row
        auto* go = _primary_btn(content, QString::fromUtf8("Convertir a Excel →"), [this] { start(); });
        go->setObjectName(QStringLiteral("convert"));
        // Appended after the button's own rule, so it overrides only the vertical padding, 7px to
        // 9px, and the 14px at the sides stay.
        go->setStyleSheet(go->styleSheet() + QStringLiteral("QPushButton { padding-top: 9px; padding-bottom: 9px; }"));
        v->addWidget(go);
        v->addSpacing(12);

        // Registro
        QWidget* reg = _panel(content, QStringLiteral("Registro"));
        log_ = std::make_unique<JobLog>(reg, true, 8);
        // reg is the panel's body; the item in the layout is the frame around it. Its stretch of 1
        // sends spare height to the log.
        v->setStretchFactor(reg->parentWidget(), 1);
    }

    void choose_out_dir() {
        QString folder = _dialogo(window_, [this] {
            return dialogs().elegir_carpeta(window_, QStringLiteral("Carpeta de salida"), out_dir_->text());
        });
        // Empty means cancelled, and the folder already in the field stays.
        if (!folder.isEmpty()) out_dir_->setText(folder);
    }

    // Takes a snapshot of the form, because the job's thread may not read widgets; later edits do
    // not affect a run already started.
    void start() {
        if (files_->paths().isEmpty()) {
            dialogs().mensaje(window_, BoxKind::Informacion, APP_NAME_Q,
                              QStringLiteral("Agrega al menos un PDF o una carpeta."));
            return;
        }
        const bool ind = individual_->isChecked(), con = consolidated_->isChecked();
        if (!ind && !con && !csv_->isChecked() && !ofx_->isChecked()) {
            dialogs().mensaje(window_, BoxKind::Informacion, APP_NAME_Q,
                              QStringLiteral("Selecciona al menos un tipo de salida."));
            return;
        }
        // The output folder is created by the job, off this thread: a slow or
        // unreachable network folder never freezes the window, and a failure
        // is reported like every other failure of the job.
        const std::string out_dir = path_text(out_dir_->text().trimmed());
        std::optional<std::string> banco;
        // banco stays absent for the automatic entry, and absent means detection.
        if (bank_->currentText() != _AUTO) banco = utf8(bank_->currentText());
        set_status_(QStringLiteral("Procesando..."));
        log_->progress(0, int(files_->paths().size()));

        std::vector<std::string> pdfs;
        for (const auto& p : files_->paths()) pdfs.push_back(path_text(p));
        std::optional<std::string> password;
        QString pw = password_->text().trimmed();
        if (!pw.isEmpty()) password = utf8(pw);

        // Whether this run wrote anything: known on the event loop, where
        // everything the job reports arrives in order.
        auto wrote = std::make_shared<bool>(false);
        const Poster<ProcesarModulo> post(this);
        LogFn log = [post](const std::string& text) {
            post([text](ProcesarModulo& m) { m.log_->append(qs(text)); });
        };
        ProgressStepFn progress = [post](int done, int total) {
            post([done, total](ProcesarModulo& m) { m.log_->progress(done, total); });
        };
        DoneFn done = [post, out_dir, wrote](const std::vector<std::string>& esc, const std::vector<std::string>& prot) {
            // *wrote is read inside the posted call, after the calls that set it have run; read on
            // the job's thread it could still be false.
            post([esc, prot, out_dir, wrote](ProcesarModulo& m) { m.on_done(esc, prot, *wrote ? out_dir : std::string()); });
        };
        ConvertExtras extras;
        extras.on_error = [post](const std::string& text) {
            post([text](ProcesarModulo& m) { m.errors_.append(qs(text)); });
        };
        extras.on_written = [post, wrote](const std::string& pdf, const std::string& path) {
            post([pdf, path, wrote](ProcesarModulo& m) {
                *wrote = true;
                m.on_written(pdf, path);
            });
        };
        extras.worker_executable = worker_executable();
        extras.csv = csv_->isChecked();
        extras.ofx = ofx_->isChecked();
        extras.ocr = ocr_->isChecked();
        ocr_run_ = extras.ocr;
        // Copies each value it uses and captures no this, so the job can outlive the window
        // without holding a pointer to it outside Poster.
        run_in_background([=] { _convert(pdfs, out_dir, con, ind, banco, log, done, password, progress, extras); });
    }

    void on_written(const std::string& pdf, const std::string& path) {
        const QString target = path_q(path);
        QTableWidget* t = log_->table();
        if (pdf.empty()) {
            // The line just logged names it (the consolidated workbook or the folder).
            if (log_->last_row() >= 0) log_->set_link(log_->last_row(), target);
            return;
        }
        // The progress line of that PDF: the latest one naming its file.
        const QString name = path_q(quelmora::path_text(to_path(pdf).filename()));
        for (int row = t->rowCount() - 1; row >= 0; --row) {
            auto* item = t->item(row, 0);
            if (!item || !item->data(Qt::UserRole).toString().isEmpty()) continue;
            const QString text = item->text();
            // The leading bracket rules out the export errors and diagnosis lines, which start
            // with spaces.
            if (text.startsWith(QLatin1Char('[')) && text.contains(QStringLiteral(" %1  (validación").arg(name))) {
                item->setData(Qt::UserRole, target);
                break;
            }
        }
    }

    // `guardados`: the output folder when the run wrote something into it, else empty.
    void on_done(const std::vector<std::string>& esc, const std::vector<std::string>& prot, const std::string& guardados) {
        set_status_(guardados.empty() ? QStringLiteral("Listo")
                                      : QString::fromUtf8("Listo — Archivos guardados en %1").arg(path_q(guardados)));
        // ocr_run_ picks the advice: after a run with OCR the user is told to check the scan
        // itself, otherwise that the file needs OCR first.
        if (!esc.empty() && ocr_run_)
            aviso_de_archivos(window_, QString::fromUtf8("%1 — PDFs escaneados").arg(APP_NAME_Q),
                              QStringLiteral("%1 PDF(s) son ESCANEOS y NO se pudieron convertir leyéndolos por OCR:"), esc,
                              QString::fromUtf8("Revisa que el escaneo sea legible (al menos 200 dpi, la hoja derecha) o "
                                                "captura esos estados a mano. El resto se procesó normalmente y los "
                                                "omitidos quedaron listados en la hoja 'Resumen' del consolidado."));
        else if (!esc.empty())
            aviso_de_archivos(window_, QString::fromUtf8("%1 — PDFs escaneados").arg(APP_NAME_Q),
                              QStringLiteral("%1 PDF(s) son ESCANEOS sin capa de texto y NO se convirtieron:"), esc,
                              QString::fromUtf8("Estos archivos requieren OCR previo. El resto se procesó normalmente y "
                                                "los omitidos quedaron listados en la hoja 'Resumen' del consolidado."));
        if (!prot.empty())
            aviso_de_archivos(window_, QString::fromUtf8("%1 — PDFs protegidos").arg(APP_NAME_Q),
                              QString::fromUtf8("%1 PDF(s) están protegidos con contraseña y NO se convirtieron:"), prot,
                              QString::fromUtf8("Escribe la contraseña en el campo 'Contraseña del PDF' y vuelve a "
                                                "convertir. Suele ser el RFC o el número de cliente, según el banco."));
        if (!errors_.isEmpty()) {
            // Taken and cleared before the box opens: an open box can let the event loop deliver
            // another job's calls, and those must not show the same errors again.
            QStringList errors = errors_;
            errors_.clear();
            dialogs().mensaje(window_, BoxKind::Error, QString::fromUtf8("%1 — Error").arg(APP_NAME_Q),
                              errors.join(QStringLiteral("\n\n")));
        }
    }

    std::unique_ptr<PdfList> files_;
    std::unique_ptr<JobLog> log_;
    QLineEdit* out_dir_ = nullptr;
    QLineEdit* password_ = nullptr;
    QCheckBox* individual_ = nullptr;
    QCheckBox* consolidated_ = nullptr;
    QCheckBox* csv_ = nullptr;
    QCheckBox* ofx_ = nullptr;
    QCheckBox* ocr_ = nullptr;
    bool ocr_run_ = false;  // the running (or last) conversion reads scans by OCR
    QComboBox* bank_ = nullptr;
    QStringList errors_;
};

}  // namespace

void _build_procesar_modulo(QWidget* parent, SetStatus set_status) {
    // No delete is needed: ModuleWindow makes the object a child of parent, which destroys it.
    new ProcesarModulo(parent, std::move(set_status));
}

}  // namespace quelmora::gui
