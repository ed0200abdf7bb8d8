// The real choosers and boxes (Qt's own dialogs, modal to their owner).
#include "gui/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace quelmora::gui {
namespace {

class QtDialogs : public Dialogs {
public:
    QStringList abrir_archivos(QWidget* owner, const QString& titulo, const QString& filtro) override {
        return QFileDialog::getOpenFileNames(owner, titulo, QString(), filtro);
    }
    QString elegir_carpeta(QWidget* owner, const QString& titulo, const QString& inicial) override {
        return QFileDialog::getExistingDirectory(owner, titulo, inicial);
    }
    void mensaje(QWidget* owner, BoxKind kind, const QString& titulo, const QString& texto) override {
        switch (kind) {
            case BoxKind::Informacion: QMessageBox::information(owner, titulo, texto); break;
            case BoxKind::Aviso: QMessageBox::warning(owner, titulo, texto); break;
            case BoxKind::Error: QMessageBox::critical(owner, titulo, texto); break;
        }
    }
    bool preguntar(QWidget* owner, const QString& titulo, const QString& texto) override {
        return QMessageBox::question(owner, titulo, texto, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    std::optional<QString> pedir_texto(QWidget* owner, const QString& titulo, const QString& texto,
                                       const QString& inicial) override {
        bool ok = false;
        QString s = QInputDialog::getText(owner, titulo, texto, QLineEdit::Normal, inicial, &ok);
        if (!ok) return std::nullopt;
        return s;
    }
    bool abrir_con_sistema(const QString& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    bool abrir_direccion(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }
};

Dialogs* installed = nullptr;

}  // namespace

Dialogs& dialogs() {
    static QtDialogs real;
    return installed ? *installed : real;
}

void set_dialogs(Dialogs* d) { installed = d; }

}  // namespace quelmora::gui
