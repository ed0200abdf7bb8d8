// The real choosers and boxes (Qt's own dialogs, modal to their owner).
#include "gui/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "platform/process.h"
#include "update/download.h"
#include "vault/files.h"

namespace quelmora::gui {
namespace {

// Shows the program's file choosers, message boxes and prompts with Qt, and opens files, folders
// and addresses through the desktop. Callers reach it through dialogs(), which hands out a
// replacement if set_dialogs() has installed one and otherwise a single shared instance. The boxes
// block until answered, and a cancelled chooser or prompt is reported by its return value.
class QtDialogs : public Dialogs {
public:
    QStringList abrir_archivos(QWidget* owner, const QString& titulo, const QString& filtro) override {
        return QFileDialog::getOpenFileNames(owner, titulo, QString(), filtro);
    }
    QString elegir_carpeta(QWidget* owner, const QString& titulo, const QString& inicial) override {
        return QFileDialog::getExistingDirectory(owner, titulo, inicial);
    }
    // Box texts are always plain text: some carry what a server or a file
    // wrote (an update's version, a file name), which must never become a link.
    void mensaje(QWidget* owner, BoxKind kind, const QString& titulo, const QString& texto) override {
        // A kind other than Informacion or Aviso gets the critical icon.
        const QMessageBox::Icon icon = kind == BoxKind::Informacion ? QMessageBox::Information
                                       : kind == BoxKind::Aviso     ? QMessageBox::Warning
                                                                    : QMessageBox::Critical;
        QMessageBox box(icon, titulo, texto, QMessageBox::Ok, owner);
        box.setTextFormat(Qt::PlainText);
        // button() finds Ok because the constructor was given it; a button not in that set would
        // come back null.
        box.button(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
        box.exec();
    }
    bool preguntar(QWidget* owner, const QString& titulo, const QString& texto) override {
        QMessageBox box(QMessageBox::Question, titulo, texto, QMessageBox::Yes | QMessageBox::No, owner);
        box.setTextFormat(Qt::PlainText);
        box.button(QMessageBox::Yes)->setText(QString::fromUtf8("Sí"));
        box.button(QMessageBox::No)->setText(QStringLiteral("No"));
        // Enter answers yes, while Escape counts as No and returns false.
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }
    std::optional<QString> pedir_texto(QWidget* owner, const QString& titulo, const QString& texto,
                                       const QString& inicial) override {
        QInputDialog prompt(owner);
        prompt.setWindowTitle(titulo);
        prompt.setLabelText(texto);
        prompt.setTextValue(inicial);
        prompt.setOkButtonText(QStringLiteral("Aceptar"));
        prompt.setCancelButtonText(QStringLiteral("Cancelar"));
        // Cancelling gives nullopt, which differs from accepting an empty text.
        if (prompt.exec() != QDialog::Accepted) return std::nullopt;
        return prompt.textValue();
    }
    bool abrir_con_sistema(const QString& path) override {
        // fromLocalFile escapes characters such as # and %, which would otherwise be read as URL
        // syntax.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    bool abrir_direccion(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }
};

// Not owned: whoever installs the object must keep it alive while it is in use.
Dialogs* installed = nullptr;

}  // namespace

void Dialogs::mostrar_en_explorador(const std::filesystem::path& file) {
    const update::FileManagerCommand c = update::select_in_file_manager_command(file);
    // When the command to select the file does not succeed, its folder is opened instead.
    if (!platform::run_and_wait(c.program, c.argument))
        abrir_con_sistema(QString::fromStdString(vault::path_text(file.parent_path())));
}

Dialogs& dialogs() {
    // Built on the first call and kept until exit, even when a replacement is the one returned.
    static QtDialogs real;
    return installed ? *installed : real;
}

// Passing null brings back the Qt dialogs.
void set_dialogs(Dialogs* d) { installed = d; }

}  // namespace quelmora::gui
