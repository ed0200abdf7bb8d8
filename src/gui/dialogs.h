// Choosers, message boxes, prompts and the system's "open" behind one small
// interface, so that tests answer them without native dialogs.
#pragma once
#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <optional>

class QWidget;

namespace quelmora::gui {

enum class BoxKind { Informacion, Aviso, Error };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Several existing files; empty when cancelled. `filtro` as "PDF (*.pdf)".
    virtual QStringList abrir_archivos(QWidget* owner, const QString& titulo, const QString& filtro) = 0;
    // One folder; empty when cancelled.
    virtual QString elegir_carpeta(QWidget* owner, const QString& titulo, const QString& inicial) = 0;
    virtual void mensaje(QWidget* owner, BoxKind kind, const QString& titulo, const QString& texto) = 0;
    // Yes/no question; true for yes.
    virtual bool preguntar(QWidget* owner, const QString& titulo, const QString& texto) = 0;
    // One line of text; absent when cancelled.
    virtual std::optional<QString> pedir_texto(QWidget* owner, const QString& titulo, const QString& texto,
                                               const QString& inicial) = 0;
    // Opens a file or folder with the system's default program; false on failure.
    virtual bool abrir_con_sistema(const QString& path) = 0;
    // Shows a file selected in the file manager ("explorer.exe /select,..."),
    // or opens its folder with abrir_con_sistema where that cannot be done.
    virtual void mostrar_en_explorador(const std::filesystem::path& file);
    // Opens a web address in the default browser; false on failure.
    virtual bool abrir_direccion(const QString& url) = 0;
};

// The dialogs in use: the real ones unless a test installed its own.
Dialogs& dialogs();
// Installs `d` (nullptr: back to the real dialogs). The caller keeps it alive.
void set_dialogs(Dialogs* d);

}  // namespace quelmora::gui
