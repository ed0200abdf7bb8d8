// The classification window ("Clasificar estados de cuenta"): the PDFs are
// converted on a background thread over worker processes, a filing plan is
// built and shown for review, clients are assigned to account numbers in the
// vault's catalogue, and the plan is carried out on a second background
// thread. Widgets, the window state and the catalogue live on the event loop.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gui/dialogs.h"
#include "gui/job.h"
#include "gui/look.h"
#include "gui/procesar.h"
#include "gui/shell.h"
#include "gui/widgets.h"
#include "parsers/base.h"
#include "pipeline/batch.h"
#include "vault/apply.h"
#include "vault/clientes.h"
#include "vault/continuity.h"
#include "vault/files.h"
#include "vault/plan.h"

namespace quelmora::gui {
namespace {

namespace fs = std::filesystem;
using vault::CatalogoClientes;
using vault::PlanEntry;

// Text colours of the plan rows by tag.
constexpr const char* TAG_ERROR = "#B91C1C";
constexpr const char* TAG_PENDIENTE = "#1D4ED8";
constexpr const char* TAG_AVISO = "#B45309";

// Has to match a label in vault::CLIENTE_MODOS letter for letter, because fijo() compares the
// combo's text with it. With a different label the fixed-name field would stay disabled.
const QString FIJO_LABEL = QStringLiteral("Texto fijo para todo el lote");

const QStringList PLAN_COLUMNS = {QStringLiteral("Archivo"), QStringLiteral("Cliente"),
                                  QStringLiteral("Banco"),   QStringLiteral("Cuenta"),
                                  QStringLiteral("Periodo"), QString::fromUtf8("Destino en la bóveda"),
                                  QStringLiteral("Estado")};
// One width per entry of PLAN_COLUMNS, in the same order.
const QList<int> PLAN_WIDTHS = {175, 150, 80, 95, 65, 270, 120};
// Positions in PLAN_COLUMNS; they have to move with it, and with the cell list in paint_plan.
constexpr int PERIODO_COL = 4, DESTINO_COL = 5, ESTADO_COL = 6;

QString vq(const fs::path& p) { return path_q(vault::path_text(p)); }
fs::path pq(const QString& s) { return vault::to_path(utf8(s)); }

// The text colour of a plan row, or none for a new file with a known client.
const char* tag_de(const PlanEntry& e) {
    // The order sets the priority: an error hides a pending client, and a pending client hides the
    // warnings. A renamed file whose client is pending is therefore painted as pending.
    if (e.estado == vault::ERROR_ESTADO) return TAG_ERROR;
    if (e.cliente_pendiente) return TAG_PENDIENTE;
    if (e.estado == vault::SIN_CLASIFICAR_ESTADO || e.estado == vault::DUPLICADO || e.estado == vault::RENOMBRADO)
        return TAG_AVISO;
    return nullptr;
}

// Parts are added in a fixed order: the state, then the pending mark, then the detail after a
// dash. Pending and detail can both appear on one row.
QString estado_texto(const PlanEntry& e) {
    QString s = qs(e.estado);
    if (e.cliente_pendiente) s += QString::fromUtf8(" · cliente por definir");
    if (!e.detalle.empty()) s += QString::fromUtf8(" — ") + qs(e.detalle);
    return s;
}

// The destination relative to `base` when it lies inside it, else the full path.
QString destino_texto(const PlanEntry& e, const fs::path& base) {
    if (!e.destino) return {};
    // Both paths are normalised first because the comparison goes element by element: /v/a/../b
    // under /v gives b. It works on the text alone, so the file need not exist yet and links are
    // not followed.
    const fs::path rel = e.destino->lexically_normal().lexically_relative(base.lexically_normal());
    // An empty result means the two have no common root, such as different drives; a leading ".."
    // means the destination lies outside: /x/f against /v gives ../x/f. Both cases show the full
    // path.
    if (rel.empty() || *rel.begin() == "..") return vq(*e.destino);
    return vq(rel);
}

// Draws each cell's text in its row's tag colour. The table style sheet gives
// every item the body text colour, which would hide an item's own colour.
class TagDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Works in two passes: the style draws the cell with its text removed, which keeps background
    // and selection as they are, and the text is then drawn on top in the chosen colour.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const QWidget* w = o.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        // Measured while the option still holds the text, since a style may place the text
        // rectangle by its content.
        const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &o, w);
        const QString text = o.text;
        o.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
        // paint_plan sets a foreground just on rows with a tag; the others carry none and fall
        // back to the body colour.
        const QVariant fg = index.data(Qt::ForegroundRole);
        const QColor colour = fg.canConvert<QBrush>() && fg.value<QBrush>().style() != Qt::NoBrush
                                  ? fg.value<QBrush>().color()
                                  : QColor(QString::fromLatin1(C_TEXT));
        // The view uses the same painter for the cells that follow, so the font and pen set here
        // must not leak out.
        painter->save();
        painter->setFont(o.font);
        painter->setPen(colour);
        // The style no longer shortens the text, as it was given none, so it is cut with an
        // ellipsis here.
        painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter,
                          o.fontMetrics.elidedText(text, Qt::ElideRight, text_rect.width()));
        painter->restore();
    }
};

// Width of `n` characters of the body font, counted as digits ("0").
int chars_wide(int n) { return QFontMetrics(F_BODY()).horizontalAdvance(QLatin1Char('0')) * n; }

// What became of one client prompt.
enum class Respuesta { No, Si, SinGuardar };

// Works as a small state machine over kept data. The analysis fills results_, and plan_ is derived
// from them together with the options, so changing an option rebuilds the plan without reading a
// PDF again. analysing_ and filing_ mark the two background runs and decide which buttons are
// enabled. The threads work on copies and post their outcome back, so the members are touched on
// the event loop alone.
class ClasificarModulo : public ModuleWindow {
public:
    ClasificarModulo(QWidget* window, SetStatus set_status) : ModuleWindow(window, std::move(set_status)) { build(); }

private:
    // ---- layout -------------------------------------------------------------

    void build() {
        QWidget* content = content_;
        QVBoxLayout* v = layout_;

        build_sources(content);
        build_options(content);
        build_actions(content, v);
        build_plan(content, v);

        // Runs last because it needs the mode combo and the fixed-name field. It just matches that
        // field to the initial mode; there are no results to plan from yet.
        criterio_cambiado(false);
    }

    void build_sources(QWidget* content) {
        QWidget* p = _panel(content, QStringLiteral("Estados de cuenta a clasificar"));
        // Five rows when the window has room; on a small screen the table
        // gives way so that the plan stays in view.
        sources_ = std::make_unique<PdfList>(window_, p, QStringLiteral("sourceTable"), 780, 5, 3);
        sources_->table()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        sources_->button_row({sources_->folder_button(QStringLiteral("Carpeta con estados de cuenta (recursivo)")),
                              sources_->files_button(), sources_->clear_button([this] {
                                  // The list can be cleared while a filing run is under way.
                                  // Raising the generation makes clasificacion_terminada see that
                                  // its entries are out of date, so they do not bring the cleared
                                  // plan back.
                                  results_.clear();
                                  plan_.clear();
                                  ++plan_gen_;
                                  clear_plan_table();
                              })});
    }

    void build_options(QWidget* content) {
        QWidget* p = _panel(content, QString::fromUtf8("Bóveda y criterio de clasificación"));
        // The cast is not checked: it relies on _panel giving the widget a QVBoxLayout.
        auto* pl = static_cast<QVBoxLayout*>(p->layout());

        auto* r1 = new QHBoxLayout;
        r1->setSpacing(0);
        r1->addWidget(body_label(p, QString::fromUtf8("Bóveda:")));
        r1->addSpacing(8);
        root_ = make_entry(p);
        root_->setObjectName(QStringLiteral("vaultRoot"));
        root_->setText(QDir::toNativeSeparators(vq(vault::VAULT_ROOT)));
        r1->addWidget(root_, 1);
        r1->addSpacing(6);
        choose_root_ = folder_button(p, [this] { choose_root(); });
        choose_root_->setObjectName(QStringLiteral("chooseVault"));
        r1->addWidget(choose_root_);
        pl->addLayout(r1);
        pl->addSpacing(10);

        auto* r2 = new QHBoxLayout;
        r2->setSpacing(0);
        r2->addWidget(body_label(p, QStringLiteral("Estructura de carpetas:")));
        r2->addSpacing(8);
        scheme_ = make_combo(p, 30);
        scheme_->setFixedWidth(chars_wide(30) + 28);
        scheme_->setObjectName(QStringLiteral("scheme"));
        // The visible name is also the key: rebuild_plan hands the combo's current text to
        // build_plan as it stands.
        for (const auto& [nombre, niveles] : vault::ESQUEMAS) scheme_->addItem(qs(nombre));
        scheme_->setCurrentText(qs(vault::ESQUEMA_DEFAULT));
        r2->addWidget(scheme_);
        r2->addSpacing(16);
        r2->addWidget(body_label(p, QStringLiteral("Reconocimiento del banco:")));
        r2->addSpacing(8);
        bank_ = make_combo(p, 24);
        bank_->setFixedWidth(chars_wide(24) + 28);
        bank_->setObjectName(QStringLiteral("bank"));
        // Added first, so it is the initial choice; analizar reads it as no bank given.
        bank_->addItem(_AUTO);
        for (const auto& n : parser_names()) bank_->addItem(qs(n));
        r2->addWidget(bank_);
        r2->addSpacing(20);
        ocr_ = new QCheckBox(QStringLiteral("Leer PDF escaneados (OCR)"), p);
        ocr_->setObjectName(QStringLiteral("ocr"));
        ocr_->setChecked(true);
        r2->addWidget(ocr_);
        r2->addStretch();
        pl->addLayout(r2);
        pl->addSpacing(10);

        auto* r3 = new QHBoxLayout;
        r3->setSpacing(0);
        rename_ = new QCheckBox(QString::fromUtf8("Renombrar con formato estándar (AAAA-MM BANCO CUENTA - CLIENTE)"), p);
        rename_->setObjectName(QStringLiteral("rename"));
        rename_->setChecked(true);
        move_ = new QCheckBox(QStringLiteral("Mover en vez de copiar"), p);
        move_->setObjectName(QStringLiteral("move"));
        r3->addWidget(rename_);
        r3->addSpacing(16);
        r3->addWidget(move_);
        r3->addStretch();
        pl->addLayout(r3);
        pl->addSpacing(10);

        auto* r4 = new QHBoxLayout;
        r4->setSpacing(0);
        r4->addWidget(body_label(p, QStringLiteral("Nombre del cliente:")));
        r4->addSpacing(8);
        mode_ = make_combo(p, 36);
        mode_->setFixedWidth(chars_wide(36) + 28);
        mode_->setObjectName(QStringLiteral("clientMode"));
        // Only the label goes into the combo; modo_codigo looks its code up again in the same
        // table.
        for (const auto& [label, code] : vault::CLIENTE_MODOS) mode_->addItem(qs(label));
        r4->addWidget(mode_);
        r4->addSpacing(12);
        fixed_ = make_entry(p);
        fixed_->setObjectName(QStringLiteral("fixedClient"));
        fixed_->setFixedWidth(chars_wide(28) + 10);
        r4->addWidget(fixed_);
        r4->addStretch();
        pl->addLayout(r4);
        pl->addSpacing(6);

        auto* note = new QLabel(
            QString::fromUtf8("El catálogo asocia cada número de cuenta con su cliente y se guarda en la bóveda: sólo se "
                              "pregunta la primera vez que aparece una cuenta. (El titular impreso en el PDF no siempre "
                              "sirve: hay estados con relleno o con el alias de la cuenta.)"),
            p);
        note->setObjectName(QStringLiteral("catalogNote"));
        note->setWordWrap(true);
        note->setMaximumWidth(880);
        note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        note->setStyleSheet(QStringLiteral("color: %1; background: transparent; %2").arg(C_MUTED, css_font(8)));
        pl->addWidget(note);

        // Connected after the combos are filled and fixed_ exists, because adding the first item
        // already changes the index and would call these handlers too early. Bank and OCR have no
        // connection since they matter to the analysis, and the move option is read when filing
        // starts.
        connect(mode_, &QComboBox::currentIndexChanged, this, [this] { criterio_cambiado(true); });
        connect(scheme_, &QComboBox::currentIndexChanged, this, [this] { rebuild_if_planned(); });
        connect(rename_, &QCheckBox::toggled, this, [this] { rebuild_if_planned(); });
    }

    void build_actions(QWidget* content, QVBoxLayout* v) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        // 3 px more inner height; a disabled button keeps its colour and greys its text.
        const QString taller = QStringLiteral("QPushButton { padding-top: %1px; padding-bottom: %2px; }"
                                              "QPushButton:disabled { color: #A3A3A3; }");
        analyze_ = _secondary_btn(content, QStringLiteral("1. Analizar (vista previa)"), [this] { analizar(); });
        analyze_->setObjectName(QStringLiteral("analyze"));
        define_ = _secondary_btn(content, QStringLiteral("Definir clientes pendientes..."), [this] {
            definir_pendientes();
        });
        define_->setObjectName(QStringLiteral("definePending"));
        classify_ = _primary_btn(content, QString::fromUtf8("2. Clasificar en la bóveda →"), [this] { clasificar(); });
        classify_->setObjectName(QStringLiteral("classify"));
        open_ = _secondary_btn(content, QString::fromUtf8("Abrir bóveda"), [this] {
            _abrir_carpeta(root_->text().trimmed(), window_);
        });
        open_->setObjectName(QStringLiteral("openVault"));
        // The rules are appended because setStyleSheet replaces the whole sheet; coming later,
        // they win over the button's earlier padding. Here %1 becomes 6 and %2 becomes 7.
        for (QPushButton* b : {analyze_, define_, open_}) b->setStyleSheet(b->styleSheet() + taller.arg(6).arg(7));
        classify_->setStyleSheet(classify_->styleSheet() + taller.arg(8).arg(9));
        // Both stay off until paint_plan finds something for them to act on.
        define_->setEnabled(false);
        classify_->setEnabled(false);
        row->addWidget(analyze_);
        row->addSpacing(8);
        row->addWidget(define_);
        row->addSpacing(8);
        row->addWidget(classify_);
        row->addStretch();
        row->addWidget(open_);
        v->addLayout(row);
        v->addSpacing(12);
    }

    void build_plan(QWidget* content, QVBoxLayout* v) {
        QWidget* p = _panel(content, QString::fromUtf8("Plan de clasificación"));
        auto* pl = static_cast<QVBoxLayout*>(p->layout());
        plan_table_ = make_table(p, PLAN_COLUMNS, PLAN_WIDTHS, 10);
        plan_table_->setObjectName(QStringLiteral("planTable"));
        // The table does not take ownership of a delegate, so it is also made the parent, which
        // deletes it.
        plan_table_->setItemDelegate(new TagDelegate(plan_table_));
        // Ten rows when the window has room; never fewer than five.
        plan_table_->setMinimumHeight(plan_table_->maximumHeight() - 5 * 22);
        // The cap is lifted after the line above has derived the minimum from it. In the other
        // order the minimum would be computed from QWIDGETSIZE_MAX, and the table would demand an
        // enormous height.
        plan_table_->setMaximumHeight(QWIDGETSIZE_MAX);
        pl->addWidget(plan_table_, 1);
        pl->addSpacing(8);
        summary_ = new QLabel(p);
        summary_->setObjectName(QStringLiteral("planSummary"));
        summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        summary_->setStyleSheet(QStringLiteral("color: %1; background: transparent; %2").arg(C_MUTED, css_font(9)));
        pl->addWidget(summary_);
        auto* hint = hint_label(p, QStringLiteral("Doble clic en una fila para definir el cliente de esa cuenta."));
        hint->setObjectName(QStringLiteral("planHint"));
        pl->addWidget(hint);
        // The stretch is set on the panel's parent, because setStretchFactor finds just widgets
        // placed directly in this layout.
        v->setStretchFactor(p->parentWidget(), 1);
        // The clicked cell is ignored: a double click has already made its row current, and
        // editar_fila reads the current row.
        connect(plan_table_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { editar_fila(); });
    }

    // ---- source list ----------------------------------------------------------

    void choose_root() {
        const QString folder = _dialogo(window_, [this] {
            return dialogs().elegir_carpeta(window_, QString::fromUtf8("Carpeta de la bóveda"), root_->text());
        });
        // A cancelled dialog gives an empty string and leaves the field alone. Setting the text
        // does not rebuild the plan; the new root counts from the next rebuild.
        if (!folder.isEmpty()) root_->setText(QDir::toNativeSeparators(folder));
    }

    // ---- options --------------------------------------------------------------

    bool fijo() const { return mode_->currentText() == FIJO_LABEL; }

    std::string modo_codigo() const {
        const std::string label = utf8(mode_->currentText());
        for (const auto& [l, code] : vault::CLIENTE_MODOS)
            if (l == label) return code;
        // Reached when the combo's text matches no label, so build_plan still receives a code.
        return "catalogo";
    }

    // The single place that ties the fixed-name field to the mode; the field is open just in fixed
    // mode and outside a filing run.
    void criterio_cambiado(bool rebuild) {
        fixed_->setEnabled(fijo() && !filing_);
        if (rebuild) rebuild_if_planned();
    }

    void rebuild_if_planned() {
        if (!results_.empty()) rebuild_plan();
    }

    // Locked while a filing run is under way: the options, the analysis and
    // the client prompts (the run works on its own copy of the entries anyway).
    void set_filing(bool on) {
        filing_ = on;
        for (QWidget* w : std::initializer_list<QWidget*>{root_, choose_root_, scheme_, bank_, rename_, move_, mode_})
            w->setEnabled(!on);
        // Handled apart from the list above, since ending the run must not open the field in a
        // mode that does not use it.
        fixed_->setEnabled(fijo() && !on);
        analyze_->setEnabled(!on && !analysing_);
        define_->setEnabled(!on && !plan_.empty() && !vault::cuentas_pendientes(plan_).empty());
        // Switching off does not turn the button on again: paint_plan decides that from the plan
        // and the two run flags.
        if (on) classify_->setEnabled(false);
    }

    // ---- analysis ---------------------------------------------------------------

    void analizar() {
        // The flags are tested as well as the buttons being disabled, so two runs cannot overlap
        // however this is called.
        if (filing_ || analysing_) return;
        if (sources_->paths().isEmpty()) {
            dialogs().mensaje(window_, BoxKind::Informacion, APP_NAME_Q,
                              QStringLiteral("Agrega una carpeta o PDFs para clasificar."));
            return;
        }
        std::optional<std::string> banco;
        if (bank_->currentText() != _AUTO) banco = utf8(bank_->currentText());
        // Tested before the run, so a long analysis does not end in a plan that lacks its client
        // name.
        if (fijo() && fixed_->text().trimmed().isEmpty()) {
            dialogs().mensaje(window_, BoxKind::Informacion, APP_NAME_Q,
                              QStringLiteral("Escribe el nombre del cliente o cambia el criterio."));
            return;
        }
        // A blank root would file into whatever folder the program runs in.
        if (root_->text().trimmed().isEmpty()) {
            dialogs().mensaje(window_, BoxKind::Informacion, APP_NAME_Q,
                              QString::fromUtf8("Escribe la carpeta de la bóveda."));
            return;
        }
        set_status_(QStringLiteral("Analizando estados de cuenta..."));
        // Set together with disabling both buttons: the plan on screen must not be filed while a
        // new one is on its way.
        analysing_ = true;
        analyze_->setEnabled(false);
        classify_->setEnabled(false);

        // Whatever the thread needs is read from the widgets here, because widgets may be used on
        // the event loop only.
        std::vector<std::string> pdfs;
        for (const auto& p : sources_->paths()) pdfs.push_back(path_text(p));
        BatchOptions bo;
        bo.banco = banco;
        bo.always_workers = true;
        bo.worker_executable = worker_executable();
        bo.ocr = ocr_->isChecked();

        const Poster<ClasificarModulo> post(this);
        // The closure holds the poster and its own data, not `this`; the module is reached again
        // just through the argument of the posted function.
        run_in_background([post, pdfs = std::move(pdfs), bo = std::move(bo)] {
            std::vector<ProcessedFile> results;
            std::optional<std::string> failure;
            // Both kinds of failure are turned into a text, so one of the two handlers gets
            // called. Without that, analysing_ would stay set and no further analysis could start.
            try {
                results = process_batch(pdfs, bo);
            } catch (const std::exception& e) {
                failure = e.what();
            } catch (...) {
                failure = "error desconocido";
            }
            // Held by a shared pointer so that the posted function can be copied without copying
            // the results; the handler then moves them out once.
            auto shared = std::make_shared<std::vector<ProcessedFile>>(std::move(results));
            post([shared, failure](ClasificarModulo& m) {
                if (failure) m.analisis_fallido(*failure);
                else m.analisis_listo(std::move(*shared));
            });
        });
    }

    // The earlier results and plan are left as they were. The message comes last, when the flag,
    // the button and the status line are already settled.
    void analisis_fallido(const std::string& e) {
        analysing_ = false;
        analyze_->setEnabled(!filing_);
        set_status_(QStringLiteral("Listo"));
        dialogs().mensaje(window_, BoxKind::Error, APP_NAME_Q, QStringLiteral("No se pudo analizar:\n%1").arg(qs(e)));
    }

    void analisis_listo(std::vector<ProcessedFile> results) {
        // Must be cleared before rebuild_plan, because paint_plan keeps the classify button off
        // while an analysis is running.
        analysing_ = false;
        results_ = std::move(results);
        catalogo_.reset();  // read the file again, with any hand edits
        rebuild_plan();
        analyze_->setEnabled(!filing_);
        set_status_(QString::fromUtf8("Análisis listo"));
    }

    // ---- plan -------------------------------------------------------------------

    fs::path root_text() const { return pq(root_->text().trimmed()); }

    // Loads the catalogue on first use and again when the root differs, otherwise it returns the
    // one in memory, including definitions not yet saved. The plan's root goes before the text
    // field, so a client is stored in the vault the plan was built for. A reload or reset replaces
    // the object, so the reference should not be kept across one.
    CatalogoClientes& catalogo() {
        const fs::path root = plan_root_ ? *plan_root_ : root_text();
        if (!catalogo_ || catalogo_->root() != root) catalogo_ = CatalogoClientes::cargar(root);
        return *catalogo_;
    }

    void rebuild_plan() {
        if (results_.empty()) return;
        // A root erased after the analysis leaves the plan where it was.
        if (!root_->text().trimmed().isEmpty() || !plan_root_) plan_root_ = root_text();
        // Comes after plan_root_ is set, since catalogo() picks its folder by it; earlier, the
        // plan could be built with the clients of another vault.
        const CatalogoClientes& cat = catalogo();
        std::optional<std::string> forzado;
        const QString fixed = fixed_->text().trimmed();
        // The field's text is passed in any mode when it is not empty; the mode code beside it
        // tells build_plan which criterion was chosen.
        if (!fixed.isEmpty()) forzado = utf8(fixed);
        plan_ = vault::build_plan(results_, *plan_root_, utf8(scheme_->currentText()), rename_->isChecked(),
                                  modo_codigo(), forzado, cat.como_mapa());
        // Marks the plan as a new one. A filing run remembers the number it started with, so its
        // late outcome cannot overwrite this plan.
        ++plan_gen_;
        paint_plan();
    }

    // Empties the widgets and leaves plan_ alone; paint_plan relies on this, as it clears the
    // table before filling it from plan_.
    void clear_plan_table() {
        plan_table_->setRowCount(0);
        summary_->clear();
        classify_->setEnabled(false);
        define_->setEnabled(false);
    }

    void paint_plan() {
        const fs::path base = plan_root_ ? *plan_root_ : root_text();
        clear_plan_table();
        // Row i shows plan_[i]. editar_fila and the continuity marks below index by row, so the
        // table must not be sorted or filtered apart from the plan.
        plan_table_->setRowCount(int(plan_.size()));
        std::size_t n_ok = 0, n_dup = 0, n_sin = 0;
        for (std::size_t i = 0; i < plan_.size(); ++i) {
            const PlanEntry& e = plan_[i];
            // Same order as PLAN_COLUMNS.
            const QStringList cells = {vq(e.origen.filename()), qs(e.cliente), qs(e.banco), qs(e.cuenta),
                                       qs(e.periodo),           destino_texto(e, base), estado_texto(e)};
            const char* tag = tag_de(e);
            for (int c = 0; c < cells.size(); ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                // These two columns hold the longest texts, which the delegate may cut short; the
                // tooltip keeps them readable.
                if (c == DESTINO_COL || c == ESTADO_COL) item->setToolTip(cells[c]);
                if (tag) item->setForeground(QColor(QString::fromLatin1(tag)));
                plan_table_->setItem(int(i), c, item);
            }
            // New and renamed files count together, and files in error enter none of the three
            // totals. One new, one renamed, one duplicate and one failed file give 2, 1 and 0.
            if (e.estado == vault::NUEVO || e.estado == vault::RENOMBRADO) ++n_ok;
            else if (e.estado == vault::DUPLICADO) ++n_dup;
            else if (e.estado == vault::SIN_CLASIFICAR_ESTADO) ++n_sin;
        }
        QString summary = QString::fromUtf8("%1 archivo(s) por clasificar · %2 ya estaban en la bóveda · %3 sin "
                                            "clasificar (van a '%4')")
                              .arg(n_ok)
                              .arg(n_dup)
                              .arg(n_sin)
                              .arg(QString::fromUtf8(vault::SIN_CLASIFICAR));
        const auto pendientes = vault::cuentas_pendientes(plan_);
        if (!pendientes.empty())
            summary += QString::fromUtf8("\n⚠ %1 cuenta(s) sin cliente en el catálogo").arg(pendientes.size());
        // Continuity of the accounts analysed: missing months, openings that do
        // not follow the previous closing, months given twice.
        const Continuidad cont = vault::continuidad_de_plan(plan_, results_);
        if (!cont.hallazgos.empty()) {
            summary += QString::fromUtf8("\n⚠ Continuidad: %1 hallazgo(s) — %2")
                           .arg(cont.hallazgos.size())
                           .arg(qs(cont.hallazgos.front().texto));
            // The summary quotes just the first finding; its tooltip carries the full report.
            QStringList all;
            for (const auto& line : continuity_lines(cont)) all << qs(line);
            summary_->setToolTip(all.join(QLatin1Char('\n')));
            // Lets "1234 5678" and "12345678" compare equal. The parameter is an unsigned char
            // because isspace is undefined for negative values, which bytes of non-ASCII text can
            // have.
            auto sin_blancos = [](std::string t) {
                std::erase_if(t, [](unsigned char c) { return std::isspace(c); });
                return t;
            };
            for (std::size_t i = 0; i < plan_.size(); ++i) {
                const PlanEntry& e = plan_[i];
                for (const Hallazgo& h : cont.hallazgos) {
                    // rfind with position 0 is a prefix test: a finding for account "1234 5678"
                    // matches a row showing "1234", provided that bank and period agree as well.
                    if (h.banco != e.banco || h.periodo != e.periodo || sin_blancos(h.cuenta).rfind(sin_blancos(e.cuenta), 0) != 0)
                        continue;
                    // The month is marked; its tooltip says what is wrong.
                    if (auto* item = plan_table_->item(int(i), PERIODO_COL)) {
                        item->setText(item->text() + QString::fromUtf8(" ⚠"));
                        item->setToolTip(qs(h.texto));
                    }
                    // One mark per row: the first matching finding gives the tooltip, and further
                    // ones would add a second sign to the same month.
                    break;
                }
            }
        } else {
            // Clearing the label's text leaves its tooltip, so the findings of an earlier plan
            // have to be removed here.
            summary_->setToolTip(QString());
        }
        summary_->setText(summary);
        // Both flags are tested because a plan can also be repainted by an option changed during
        // an analysis, when it must not become fileable.
        classify_->setEnabled(!plan_.empty() && !analysing_ && !filing_);
        define_->setEnabled(!pendientes.empty() && !filing_);
    }

    // ---- clients ------------------------------------------------------------------

    // The catalogue knows an account by its number alone: when two banks print the
    // same number, one answer serves both, and the question says so.
    Respuesta pedir_cliente(const std::string& cuenta, const std::string& banco, const std::string& sugerido,
                            std::size_t archivos, const std::vector<std::string>& otros_bancos = {}) {
        // Builds a readable list with "y" before the last name: bank A with others B and C becomes
        // "A, B y C". A bank without a name is spelled out as not identified.
        QString bancos = banco.empty() ? QStringLiteral("banco no identificado") : qs(banco);
        for (std::size_t i = 0; i < otros_bancos.size(); ++i)
            bancos += (i + 1 == otros_bancos.size() ? QStringLiteral(" y ") : QStringLiteral(", ")) +
                      (otros_bancos[i].empty() ? QStringLiteral("banco no identificado") : qs(otros_bancos[i]));
        QString texto = QString::fromUtf8("Cuenta %1 (%2)\n%3 archivo(s) de esta cuenta en el lote.\n\n")
                            .arg(qs(cuenta), bancos)
                            .arg(archivos);
        if (!otros_bancos.empty())
            texto += QString::fromUtf8("El catálogo guarda un cliente por número de cuenta: este nombre servirá para "
                                       "los %1 bancos.\n\n")
                         .arg(otros_bancos.size() + 1);
        texto += QStringLiteral("Nombre del cliente:");
        // The placeholder for a missing client is not offered as initial text; otherwise merely
        // confirming would store it as a real name.
        const QString inicial = sugerido == vault::SIN_CLIENTE ? QString() : qs(sugerido);
        const auto nombre = dialogs().pedir_texto(window_, QStringLiteral("Cliente de la cuenta"), texto, inicial);
        // Cancelling leaves the catalogue untouched, and so counts as no answer.
        if (!nombre) return Respuesta::No;
        CatalogoClientes& cat = catalogo();
        // A name the catalogue refuses is treated like a cancelled prompt: nothing is saved and
        // the callers see No. An unidentified bank is passed as absent rather than as an empty
        // name.
        if (!cat.definir(cuenta, utf8(*nombre), banco.empty() ? std::nullopt : std::optional<std::string>(banco)))
            return Respuesta::No;
        try {
            cat.guardar();
        } catch (const std::exception& e) {
            // The definition stays in the loaded catalogue and reaches the plan;
            // the file keeps its previous content.
            const fs::path file = cat.root() / CatalogoClientes::ARCHIVO;
            dialogs().mensaje(
                window_, BoxKind::Error, QString::fromUtf8("%1 — Catálogo de clientes").arg(APP_NAME_Q),
                QString::fromUtf8("No se pudo guardar el catálogo de clientes:\n%1\n\nMotivo: %2\n\n"
                                  "El cliente se aplicó al plan de esta ventana, pero el archivo conserva su contenido "
                                  "anterior. Revisa que la carpeta de la bóveda se pueda escribir: el catálogo se "
                                  "guardará con la próxima definición.")
                    .arg(vq(file), qs(e.what())));
            // Kept apart from Si because the callers differ: editar_fila rebuilds the plan with
            // the new name, while definir_pendientes also stops asking.
            return Respuesta::SinGuardar;
        }
        return Respuesta::Si;
    }

    void editar_fila() {
        if (filing_ || plan_.empty()) return;
        const int row = plan_table_->currentRow();
        // With no current row Qt gives -1, which must not reach the index below.
        if (row < 0 || row >= int(plan_.size())) return;
        // A copy, so the entry keeps its values even if plan_ is replaced while the prompt is
        // open.
        const PlanEntry e = plan_[std::size_t(row)];
        // The account number is the catalogue's key, so a file without one has nothing its client
        // could be stored under.
        if (e.cuenta.empty()) {
            dialogs().mensaje(window_, BoxKind::Informacion, APP_NAME_Q,
                              QString::fromUtf8("'%1' no trae número de cuenta legible, así que no se puede catalogar. "
                                                "Usa el criterio 'Texto fijo' o 'Nombre de la carpeta' para estos "
                                                "archivos.")
                                  .arg(vq(e.origen.filename())));
            return;
        }
        // Numbers are compared in normalised form across all banks, as the catalogue does not
        // separate them. With two files at bank A and one at bank B under one number, a click on
        // an A row gives n = 3 and B as the one other bank.
        const std::string clave = vault::normalizar_cuenta(e.cuenta);
        std::size_t n = 0;
        std::vector<std::string> otros;
        for (const auto& other : plan_) {
            if (vault::normalizar_cuenta(other.cuenta) != clave) continue;
            ++n;
            if (other.banco != e.banco && std::find(otros.begin(), otros.end(), other.banco) == otros.end())
                otros.push_back(other.banco);
        }
        // A definition that could not be saved also rebuilds, because it already sits in the
        // loaded catalogue.
        if (pedir_cliente(e.cuenta, e.banco, e.cliente, n, otros) != Respuesta::No) rebuild_plan();
    }

    void definir_pendientes() {
        if (filing_) return;
        // Taken once before the prompts; the plan is rebuilt after the loop, so the answers do not
        // change the list while it is being walked.
        const auto pendientes = vault::cuentas_pendientes(plan_);
        std::set<std::string> preguntadas;
        for (const auto& p : pendientes) {
            // The same number at another bank was asked for with this one.
            const std::string clave = vault::normalizar_cuenta(p.cuenta);
            // insert reports whether the number is new; a repeated one is skipped, so the same
            // question is not put twice.
            if (!preguntadas.insert(clave).second) continue;
            // Adds up the files over the entries with this number: 2 at one bank and 3 at another
            // are announced as 5.
            std::size_t archivos = 0;
            for (const auto& q : pendientes)
                if (vault::normalizar_cuenta(q.cuenta) == clave) archivos += q.archivos;
            // Stops on a cancelled prompt, and on a failed save too, so a folder that cannot be
            // written gives one error message instead of one per account.
            if (pedir_cliente(p.cuenta, p.banco, p.cliente, archivos, p.otros_bancos) != Respuesta::Si) break;
        }
        // Also reached after an early stop, so the clients already given still enter the plan.
        rebuild_plan();
    }

    // ---- filing -------------------------------------------------------------------

    void clasificar() {
        if (plan_.empty() || filing_ || analysing_) return;
        // The folder the plan was built for, not the text now in the field, since the destinations
        // in the entries were made from it.
        const fs::path base = plan_root_ ? *plan_root_ : root_text();
        const bool mover = move_->isChecked();
        const auto pendientes = vault::cuentas_pendientes(plan_);
        if (!pendientes.empty()) {
            const bool ahora = dialogs().preguntar(
                window_, QString::fromUtf8("%1 — Clientes sin definir").arg(APP_NAME_Q),
                QString::fromUtf8("%1 cuenta(s) no están en el catálogo de clientes.\n\nSi sigues sin definirlas, esos "
                                  "archivos se archivarán con el nombre sugerido (o en 'SIN CLIENTE') y habrá que "
                                  "reacomodarlos después.\n\n¿Definirlas ahora?")
                    .arg(pendientes.size()));
            if (ahora) {
                // Filing does not go on by itself after this: the rebuilt plan has new names and
                // destinations, and the user starts again after seeing them.
                definir_pendientes();
                return;
            }
        }
        std::size_t n = 0;
        // Duplicates and failed files are left out of the announced number, while unclassified
        // ones are counted because they are filed as well.
        for (const auto& e : plan_)
            if (e.estado != vault::DUPLICADO && e.estado != vault::ERROR_ESTADO) ++n;
        QString texto = QString::fromUtf8("Se van a %1 %2 archivo(s) a:\n%3\n\n")
                            .arg(mover ? QStringLiteral("MOVER") : QStringLiteral("copiar"))
                            .arg(n)
                            .arg(vq(base));
        if (mover) texto += QStringLiteral("Los PDF originales se eliminarán de su carpeta actual.\n\n");
        texto += QString::fromUtf8("¿Continuar?");
        if (!dialogs().preguntar(window_, QString::fromUtf8("%1 — Clasificar").arg(APP_NAME_Q), texto)) return;

        set_status_(QStringLiteral("Clasificando..."));
        set_filing(true);
        // Compared with plan_gen_ when the run ends, to tell whether the plan on screen is still
        // the one that was filed.
        const int gen = plan_gen_;
        const Poster<ClasificarModulo> post(this);
        // The entries are a copy of the plan, so it may be rebuilt or cleared meanwhile. The
        // lambda is mutable because apply_plan works on that copy and it is then moved out.
        run_in_background([post, entries = plan_, base, mover, gen]() mutable {
            vault::Resumen resumen;
            vault::EstadoBitacora bitacora;
            try {
                resumen = vault::apply_plan(entries, base, mover, {}, true, &bitacora);
            } catch (const std::exception& e) {
                // apply_plan reports per entry; anything else leaves the plan unchanged.
                resumen = {{"clasificados", 0}, {"duplicados", 0}, {"sin_clasificar", 0}, {"errores", entries.size()}};
            }
            // Shared for the same reason as in analizar: the posted function stays cheap to copy
            // and the entries are moved out once.
            auto shared = std::make_shared<std::vector<PlanEntry>>(std::move(entries));
            post([shared, resumen, bitacora, base, gen](ClasificarModulo& m) {
                m.clasificacion_terminada(std::move(*shared), resumen, bitacora, base, gen);
            });
        });
    }

    void clasificacion_terminada(std::vector<PlanEntry> entries, const vault::Resumen& r,
                                 const vault::EstadoBitacora& bitacora, const fs::path& base, int gen) {
        // The run's outcome replaces the plan it was given; a plan rebuilt
        // meanwhile is painted as it is.
        if (gen == plan_gen_) plan_ = std::move(entries);
        // Before paint_plan, which reads filing_ to decide whether clients may be defined again.
        set_filing(false);
        // With neither plan nor results the list was cleared during the run, and the table stays
        // empty.
        if (!plan_.empty() || !results_.empty()) paint_plan();
        // paint_plan may just have enabled the button. It is turned off again so that the same
        // plan is not filed twice; the next rebuild makes it available.
        classify_->setEnabled(false);
        set_status_(QStringLiteral("Listo"));
        // A key the summary does not hold counts as zero.
        auto count = [&r](const char* key) {
            auto it = r.find(key);
            return it == r.end() ? std::size_t(0) : it->second;
        };
        dialogs().mensaje(window_, BoxKind::Informacion,
                          QString::fromUtf8("%1 — Clasificación terminada").arg(APP_NAME_Q),
                          QString::fromUtf8("Bóveda: %1\n\n"
                                            "  • %2 clasificado(s)\n"
                                            "  • %3 en '_SIN CLASIFICAR' (escaneados o banco no reconocido)\n"
                                            "  • %4 omitido(s) por estar ya en la bóveda\n"
                                            "  • %5 con error%6")
                              .arg(vq(base))
                              .arg(count("clasificados"))
                              .arg(count("sin_clasificar"))
                              .arg(count("duplicados"))
                              .arg(count("errores"))
                              .arg(nota_de_bitacora(bitacora)));
    }

    // The log's line of the closing box: only rows actually written are announced.
    static QString nota_de_bitacora(const vault::EstadoBitacora& b) {
        // A logging error is reported ahead of the row count. With neither an error nor a row
        // written, the box has no line about the log.
        if (!b.error.empty())
            return QString::fromUtf8("\n\nNo se pudo registrar el detalle en _bitacora.csv: %1").arg(qs(b.error));
        if (b.filas > 0) return QString::fromUtf8("\n\nSe registró el detalle en _bitacora.csv.");
        return {};
    }


    // Kept after planning, because each rebuild starts from these results; emptying them is what
    // stops option changes from building a plan.
    std::vector<ProcessedFile> results_;
    std::vector<PlanEntry> plan_;
    // The vault folder plan_ was built for. It can differ from the text field, which may be edited
    // after the plan was made.
    std::optional<fs::path> plan_root_;
    // Belongs to one root and is emptied after an analysis; reach it through catalogo(), which
    // loads or replaces it as needed.
    std::optional<CatalogoClientes> catalogo_;
    // Goes up whenever the plan is rebuilt or cleared, but not when a run's outcome replaces it.
    int plan_gen_ = 0;
    bool analysing_ = false;
    bool filing_ = false;

    // Owned here, unlike the widgets below, which are deleted by their Qt parents.
    std::unique_ptr<PdfList> sources_;
    QLineEdit* root_ = nullptr;
    QPushButton* choose_root_ = nullptr;
    QComboBox* scheme_ = nullptr;
    QComboBox* bank_ = nullptr;
    QCheckBox* rename_ = nullptr;
    QCheckBox* move_ = nullptr;
    QCheckBox* ocr_ = nullptr;
    QComboBox* mode_ = nullptr;
    QLineEdit* fixed_ = nullptr;
    QPushButton* analyze_ = nullptr;
    QPushButton* define_ = nullptr;
    QPushButton* classify_ = nullptr;
    QPushButton* open_ = nullptr;
    QTableWidget* plan_table_ = nullptr;
    QLabel* summary_ = nullptr;
};

}  // namespace

// The constructor builds the whole window. The pointer is not kept here, so the module's lifetime
// is left to its base class.
void _build_clasificar_modulo(QWidget* parent, SetStatus set_status) {
    new ClasificarModulo(parent, std::move(set_status));
}

}  // namespace quelmora::gui
