// Texts of the update's boxes and window.
#include "update/messages.h"

#include "core/unicode.h"
#include "core/version.h"

namespace quelmora::update {

namespace {

std::string app() { return std::string(APP_NAME); }

std::string titled(const std::string& topic) { return topic + " \u2014 " + app(); }

}  // namespace

UpdateBox update_applied_box(const std::string& version) {
    return {UpdateBox::Kind::information, titled("Actualización"),
            "La aplicación se actualizó correctamente a la versión " + version + "."};
}

UpdateBox startup_offer_box(const UpdateManifest& m, bool forced_pending) {
    std::string text = "Hay una actualización disponible (versión " + m.version + ").";
    if (!m.published_at.empty())
        text += "\nPublicación en el servidor (UTC): " + m.published_at + "\n";
    else
        text += "\n";
    if (forced_pending) text += "\nEl servidor solicita reinstalar esta versión en su equipo.\n";
    text +=
        "\nSi acepta, se descargará el instalador en Descargas; luego podrá cerrar el programa y ejecutar ese archivo "
        "para actualizar manualmente.\n\n¿Descargar ahora?";
    return {UpdateBox::Kind::question, titled("Actualización"), text};
}

UpdateBox download_started_box(const std::string& version) {
    return {UpdateBox::Kind::information, titled("Descarga en curso"),
            "La descarga del instalador versión " + version +
                " ha comenzado en segundo plano.\n\nPuede seguir usando el programa con normalidad.\n"
                "Se le avisará aquí mismo cuando el instalador esté listo para ejecutar."};
}

UpdateBox download_ready_box(const std::string& version, const std::filesystem::path& installer) {
    auto u = installer.u8string();
    std::string path(reinterpret_cast<const char*>(u.data()), u.size());
    return {UpdateBox::Kind::question, titled("Actualización lista"),
            "El instalador de la versión " + version + " se descargó correctamente.\n\nUbicación:\n" + path +
                "\n\n¿Abrir la carpeta en el Explorador para ubicarlo?"};
}

UpdateBox run_installer_box() {
    return {UpdateBox::Kind::information, titled("Actualización"),
            "Cuando esté listo, cierre este programa y ejecute el instalador descargado para completar la "
            "actualización."};
}

UpdateBox download_failed_box() {
    return {UpdateBox::Kind::error, titled("Actualización"),
            "No se pudo descargar el instalador.\n\nCompruebe su conexión a Internet e inténtelo de nuevo más tarde."};
}

std::optional<UpdateBox> manual_check_box(const UpdateCheck& check) {
    const std::string title = MANUAL_CHECK_TITLE;
    switch (check.status) {
        case UpdateStatus::fetch_error:
            return UpdateBox{UpdateBox::Kind::error, title,
                              "No se pudo conectar con el servidor o leer la información de actualización.\n\n"
                              "Compruebe su conexión a internet e intente de nuevo."};
        case UpdateStatus::invalid_manifest:
            return UpdateBox{UpdateBox::Kind::warning, title,
                              "El servidor devolvió datos de actualización incompletos.\n"
                              "Si el problema continúa, contacte a soporte."};
        case UpdateStatus::current: {
            std::string version = check.manifest ? check.manifest->version : "";
            std::string published = check.manifest ? check.manifest->published_at : "";
            std::string text = "Su aplicación está actualizada.\n\n• Versión instalada: " + std::string(APP_VERSION) +
                               "\n• Versión en manifiesto: " + version + "\n";
            if (!published.empty()) text += "• Publicación en servidor (UTC): " + published + "\n";
            return UpdateBox{UpdateBox::Kind::information, title, text};
        }
        case UpdateStatus::rollout_pending: {
            std::string version = check.manifest ? check.manifest->version : "";
            return UpdateBox{UpdateBox::Kind::information, title,
                              "Hay una versión nueva (" + version +
                                  ") publicada, pero todavía se está liberando por etapas.\n\n"
                                  "Su equipo la recibirá en los próximos días; no necesita hacer nada."};
        }
        case UpdateStatus::available: return std::nullopt;
    }
    return std::nullopt;
}

std::string digest_for_display(const std::string& sha256) {
    if (sha256.empty()) return "\u2014";
    if (unicode::length(sha256) > 20) return unicode::left(sha256, 20) + "\u2026";
    return sha256;
}

UpdateWindowText update_window_text(const UpdateManifest& m, bool forced_pending, bool can_auto) {
    UpdateWindowText w;
    w.title = titled("Actualización disponible");
    w.heading = "Hay una actualización publicada en el servidor";
    std::string body = "Versión publicada: " + m.version + "\nVersión en esta copia: " + std::string(APP_VERSION);
    if (!m.published_at.empty()) body += "\nPublicado (UTC): " + m.published_at;
    if (forced_pending) body += "\nEl servidor solicita reinstalar (opción «forzar» del panel web).";
    body += "\nSHA-256 (manifiesto): " + digest_for_display(m.sha256);
    body += "\nURL del instalador:\n" + m.url;
    if (!can_auto)
        body +=
            "\n\nLa descarga automática solo está disponible en la versión de Windows instalada desde el .exe "
            "empaquetado. Puede abrir la URL en el navegador con el botón de abajo.";
    w.body = body;
    w.download_button = can_auto;
    return w;
}

UpdateBox confirm_download_box() {
    return {UpdateBox::Kind::question, "Confirmar actualización",
            "Se descargará el instalador en su carpeta Descargas. Cuando termine, cierre el programa y ejecute ese "
            "archivo para actualizar.\n\n¿Continuar?"};
}

}  // namespace quelmora::update
