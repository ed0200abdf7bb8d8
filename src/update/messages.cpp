// Texts of the update's boxes and window.
#include "update/messages.h"

#include "core/paths.h"
#include "core/unicode.h"
#include "core/version.h"

namespace quelmora::update {

namespace {

// Builds the Spanish titles and texts of the update's boxes and window from a manifest, a check's
// outcome or a download failure, and returns them as plain values without displaying anything.
// Manifest texts pass through one_line before they are joined into a message, either directly or
// through Shown, which cleans several fields at once. Decisions, such as whether a download button
// appears, rest on the manifest itself and not on the cleaned copy. The functions share no
// changing state, so they can be called in any order.
std::string app() { return std::string(APP_NAME); }

// Puts an em dash with a blank on each side between the two: "Descarga en curso" becomes "Descarga
// en curso — Quelmora".
std::string titled(const std::string& topic) { return topic + " \u2014 " + app(); }

// A text the server wrote, as one line: line breaks and other control characters
// become blanks, so that it cannot add lines of its own to a box or the window.
std::string one_line(const std::string& text) {
    // The test runs on code points, not bytes: in UTF-8 the values 0x80 to 0x9F also occur as
    // inner bytes of ordinary letters, and U+2028 takes three bytes. Each control character is
    // replaced one for one, so CR LF becomes two blanks and "1.3\nX" becomes "1.3 X".
    std::u32string out;
    for (char32_t c : unicode::decode(text))
        out += (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) ? U' ' : c;
    return unicode::encode(out);
}

// The manifest's texts as boxes and the window show them.
struct Shown {
    // Copies for display only. Cleaning can change a text, so an address to be opened or a digest
    // to be compared has to come from the manifest, as does verifiable(), which this type does not
    // offer.
    std::string version, published_at, sha256, url;
    explicit Shown(const UpdateManifest& m)
        : version(one_line(m.version)), published_at(one_line(m.published_at)), sha256(one_line(m.sha256)),
          url(one_line(m.url)) {}
};

}  // namespace

UpdateBox update_applied_box(const std::string& version) {
    return {UpdateBox::Kind::information, titled("Actualización"),
            "La aplicación se actualizó correctamente a la versión " + version + "."};
}

// Only builds the question: the caller has to act on the answer. A pending forced reinstall adds a
// sentence but leaves the kind of box and the choice unchanged.
UpdateBox startup_offer_box(const UpdateManifest& manifest, bool forced_pending) {
    const Shown m(manifest);
    std::string text = "Hay una actualización disponible (versión " + m.version + ").";
    // Both branches end in a line feed and each later paragraph begins with one, so exactly one
    // empty line separates the paragraphs, with or without the publication time and the reinstall
    // sentence. Dropping either line feed would run paragraphs together.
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

UpdateBox download_started_box(const std::string& manifest_version) {
    const std::string version = one_line(manifest_version);
    return {UpdateBox::Kind::information, titled("Descarga en curso"),
            "La descarga del instalador versión " + version +
                " ha comenzado en segundo plano.\n\nPuede seguir usando el programa con normalidad.\n"
                "Se le avisará aquí mismo cuando el instalador esté listo para ejecutar."};
}

// The question is only about opening the folder. Running the installer stays with the user, which
// is why run_installer_box follows with its instructions.
UpdateBox download_ready_box(const std::string& manifest_version, const std::filesystem::path& installer) {
    const std::string version = one_line(manifest_version);
    const std::string path = path_text_as_written(installer);
    return {UpdateBox::Kind::question, titled("Actualización lista"),
            "El instalador de la versión " + version + " se descargó correctamente.\n\nUbicación:\n" + path +
                "\n\n¿Abrir la carpeta en el Explorador para ubicarlo?"};
}

UpdateBox run_installer_box() {
    return {UpdateBox::Kind::information, titled("Actualización"),
            "Cuando esté listo, cierre este programa y ejecute el instalador descargado para completar la "
            "actualización."};
}

// All reasons share the opening sentence and the error kind; the switch adds just the explanation
// and the advice that fits the reason.
UpdateBox download_failed_box(DownloadFailure why) {
    std::string text = "No se pudo descargar el instalador.\n\n";
    switch (why) {
        case DownloadFailure::digest_mismatch:
            text += "El archivo descargado no coincide con la huella SHA-256 que publica el servidor, así que se "
                    "descartó: no es el instalador anunciado o llegó dañado. Inténtelo de nuevo más tarde; si se "
                    "repite, contacte a soporte.";
            break;
        case DownloadFailure::too_large:
            text += "El servidor envió más datos de los que corresponden al instalador anunciado, así que la descarga "
                    "se descartó. Inténtelo de nuevo más tarde; si se repite, contacte a soporte.";
            break;
        // No retry is suggested here, unlike in the other cases: another attempt would meet the
        // same missing digest until the server publishes one.
        case DownloadFailure::unverifiable:
            text += "El servidor no publica la huella SHA-256 del instalador, así que la descarga no se puede "
                    "verificar. Si el problema continúa, contacte a soporte.";
            break;
        // Covers DownloadFailure::transfer, the declared default argument, and every reason
        // without a case of its own. A value added to the enum lands here without a compiler
        // warning and gets the connection advice, so give it a case if that advice would mislead.
        default: text += "Compruebe su conexión a Internet e inténtelo de nuevo más tarde."; break;
    }
    return {UpdateBox::Kind::error, titled("Actualización"), text};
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
            // The manifest may be absent from the check, so it is tested before its fields are
            // read. Without it the version line stays, with nothing after the colon, while the
            // publication line is left out altogether.
            std::string version = check.manifest ? one_line(check.manifest->version) : "";
            std::string published = check.manifest ? one_line(check.manifest->published_at) : "";
            std::string text = "Su aplicación está actualizada.\n\n• Versión instalada: " + std::string(APP_VERSION) +
                               "\n• Versión en manifiesto: " + version + "\n";
            if (!published.empty()) text += "• Publicación en servidor (UTC): " + published + "\n";
            return UpdateBox{UpdateBox::Kind::information, title, text};
        }
        // Information and not a warning, since the user has nothing to do but wait. The text names
        // the version, so that a user who heard of it knows why it is not offered yet.
        case UpdateStatus::rollout_pending: {
            std::string version = check.manifest ? one_line(check.manifest->version) : "";
            return UpdateBox{UpdateBox::Kind::information, title,
                              "Hay una versión nueva (" + version +
                                  ") publicada, pero todavía se está liberando por etapas.\n\n"
                                  "Su equipo la recibirá en los próximos días; no necesita hacer nada."};
        }
        case UpdateStatus::unverifiable: {
            std::string version = check.manifest ? one_line(check.manifest->version) : "";
            return UpdateBox{UpdateBox::Kind::warning, title,
                              "Hay una actualización publicada (versión " + version +
                                  "), pero no se puede verificar: el servidor no indica la huella SHA-256 del "
                                  "instalador.\n\nPor seguridad no se ofrecerá su descarga. Si el problema continúa, "
                                  "contacte a soporte."};
        }
        case UpdateStatus::available: return std::nullopt;
    }
    // The switch has no default, so a compiler that checks enum switches can point out a status
    // added later. This return serves a value that matches no case, and callers then see the same
    // empty result as for "available".
    return std::nullopt;
}

// For reading only; a comparison needs the whole digest. A SHA-256 of 64 hexadecimal digits shows
// as 20 digits and an ellipsis, while a text of exactly 20 characters is returned whole.
std::string digest_for_display(const std::string& sha256) {
    if (sha256.empty()) return "\u2014";
    if (unicode::length(sha256) > 20) return unicode::left(sha256, 20) + "\u2026";
    return sha256;
}

// Lays out the window's body line by line: both versions, the optional publication time and
// reinstall request, the digest, the address, and last the reason when no download is offered. The
// three button labels keep the defaults of UpdateWindowText.
UpdateWindowText update_window_text(const UpdateManifest& manifest, bool forced_pending, bool can_auto) {
    const Shown m(manifest);
    UpdateWindowText w;
    w.title = titled("Actualización disponible");
    w.heading = "Hay una actualización publicada en el servidor";
    std::string body = "Versión publicada: " + m.version + "\nVersión en esta copia: " + std::string(APP_VERSION);
    if (!m.published_at.empty()) body += "\nPublicado (UTC): " + m.published_at;
    if (forced_pending) body += "\nEl servidor solicita reinstalar (opción «forzar» del panel web).";
    body += "\nSHA-256 (manifiesto): " + digest_for_display(m.sha256);
    body += "\nURL del instalador:\n" + m.url;
    // At most one reason is given, and the missing automatic download comes first: where it is
    // unavailable, a missing digest would make no difference to the buttons. With can_auto true
    // and a verifiable manifest neither paragraph is added.
    if (!can_auto)
        body +=
            "\n\nLa descarga automática solo está disponible en la versión de Windows instalada desde el .exe "
            "empaquetado. Puede abrir la URL en el navegador con el botón de abajo.";
    else if (!manifest.verifiable())
        body += "\n\nEsta actualización no se puede verificar: el servidor no indica la huella SHA-256 del instalador, "
                "así que no se ofrece su descarga.";
    w.body = body;
    // Combines the same two conditions as the paragraphs above, so the button is absent exactly
    // when the body says why. Change them together, or the window may offer a download its own
    // text rules out.
    w.download_button = can_auto && manifest.verifiable();
    return w;
}

UpdateBox confirm_download_box() {
    return {UpdateBox::Kind::question, "Confirmar actualización",
            "Se descargará el instalador en su carpeta Descargas. Cuando termine, cierre el programa y ejecute ese "
            "archivo para actualizar.\n\n¿Continuar?"};
}

}  // namespace quelmora::update
