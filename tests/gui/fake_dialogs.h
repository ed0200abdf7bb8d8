// Dialogs that answer from queues and record every box, so tests drive the
// windows without native choosers or blocking boxes.
#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <optional>
#include <vector>

#include "gui/dialogs.h"

namespace quelmora::testing {

struct FakeDialogs : gui::Dialogs {
    struct Box {
        gui::BoxKind kind;
        QString titulo, texto;
        QWidget* owner;
    };
    std::deque<QStringList> archivos;       // answers of the file chooser
    std::deque<QString> carpetas;           // answers of the folder chooser ("" = cancelled)
    std::deque<bool> respuestas;            // answers of yes/no questions (default yes)
    std::deque<std::optional<QString>> textos;  // answers of text prompts (absent = cancelled)
    std::vector<Box> boxes;
    std::vector<QString> preguntas;         // texts of the questions asked
    std::vector<QString> prompts;           // texts of the prompts shown
    std::vector<QString> iniciales;         // the text each prompt started with
    QStringList titulos;                    // titles of the choosers shown
    QStringList abiertos;                   // paths handed to the system
    QStringList direcciones;                // web addresses handed to the browser

    QStringList abrir_archivos(QWidget*, const QString& titulo, const QString&) override {
        titulos << titulo;
        if (archivos.empty()) return {};
        QStringList r = archivos.front();
        archivos.pop_front();
        return r;
    }
    QString elegir_carpeta(QWidget*, const QString& titulo, const QString&) override {
        titulos << titulo;
        if (carpetas.empty()) return {};
        QString r = carpetas.front();
        carpetas.pop_front();
        return r;
    }
    void mensaje(QWidget* owner, gui::BoxKind kind, const QString& titulo, const QString& texto) override {
        boxes.push_back({kind, titulo, texto, owner});
    }
    bool preguntar(QWidget*, const QString&, const QString& texto) override {
        preguntas.push_back(texto);
        if (respuestas.empty()) return true;
        bool r = respuestas.front();
        respuestas.pop_front();
        return r;
    }
    std::optional<QString> pedir_texto(QWidget*, const QString&, const QString& texto, const QString& inicial) override {
        prompts.push_back(texto);
        iniciales.push_back(inicial);
        if (textos.empty()) return std::nullopt;
        std::optional<QString> r;
        if (textos.front()) r = *textos.front();
        textos.pop_front();
        return r;
    }
    bool abrir_con_sistema(const QString& path) override {
        abiertos << path;
        return true;
    }
    bool abrir_direccion(const QString& url) override {
        direcciones << url;
        return true;
    }
};

}  // namespace quelmora::testing
