// The texts of the update boxes and window.
#include "update/messages.h"

#include <gtest/gtest.h>

namespace quelmora::update {
namespace {

// Pins the exact Spanish wording the user sees at each stage of an update: the offer, the manual
// check, the details window and the download boxes. A small helper builds manifests of version
// 1.3.0 whose publication date and digest may be empty, and the tests hand these to the text
// functions with a status or flags. Whole strings are compared, so blank lines and the order of
// the optional lines count too. The installed version, 1.2.1, appears in several expected texts
// and has to change here along with the program's own.
UpdateManifest manifest(const std::string& published, const std::string& sha = "") {
    return UpdateManifest::from_json({{"version", "1.3.0"},
                                      {"url", "https://d.example/Quelmora_Setup_1.3.0.exe"},
                                      {"published_at", published},
                                      {"sha256", sha}});
}

TEST(UpdateTexts, StartupOfferWithAndWithoutPublicationAndReinstall) {
    // Starts with its own line break. After the first sentence's break this leaves one blank line,
    // whether or not the optional lines stand between them.
    const std::string tail =
        "\nSi acepta, se descargará el instalador en Descargas; luego podrá cerrar el programa y ejecutar ese archivo "
        "para actualizar manualmente.\n\n¿Descargar ahora?";
    auto plain = startup_offer_box(manifest(""), false);
    EXPECT_EQ(plain.title, "Actualización — Quelmora");
    EXPECT_EQ(plain.kind, UpdateBox::Kind::question);
    EXPECT_EQ(plain.text, "Hay una actualización disponible (versión 1.3.0).\n" + tail);
    // The second argument asks for the reinstall note. The date follows the first sentence
    // directly, while the note brings a blank line of its own.
    auto full = startup_offer_box(manifest("2026-01-02T03:04:05Z"), true);
    EXPECT_EQ(full.text,
              "Hay una actualización disponible (versión 1.3.0).\nPublicación en el servidor (UTC): 2026-01-02T03:04:05Z\n"
              "\nEl servidor solicita reinstalar esta versión en su equipo.\n" +
                  tail);
}

// The status decides the text and is not worked out again from the versions: the manifest says
// 1.3.0 and the program is 1.2.1, yet the status current still yields the up-to-date box.
TEST(UpdateTexts, ManualCheckBoxForEveryStatus) {
    // The manifest is optional because a failed fetch or an invalid reply has none to show; those
    // two texts must do without a version.
    auto box = [](UpdateStatus s, std::optional<UpdateManifest> m = std::nullopt) {
        return manual_check_box(UpdateCheck{s, std::move(m)});
    };
    auto fetch = box(UpdateStatus::fetch_error);
    ASSERT_TRUE(fetch);
    EXPECT_EQ(fetch->kind, UpdateBox::Kind::error);
    EXPECT_EQ(fetch->title, "Buscar actualizaciones");
    EXPECT_EQ(fetch->text,
              "No se pudo conectar con el servidor o leer la información de actualización.\n\n"
              "Compruebe su conexión a internet e intente de nuevo.");
    auto invalid = box(UpdateStatus::invalid_manifest);
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->kind, UpdateBox::Kind::warning);
    EXPECT_EQ(invalid->text,
              "El servidor devolvió datos de actualización incompletos.\nSi el problema continúa, contacte a soporte.");
    auto current = box(UpdateStatus::current, manifest(""));
    ASSERT_TRUE(current);
    EXPECT_EQ(current->text,
              "Su aplicación está actualizada.\n\n• Versión instalada: 1.2.1\n• Versión en manifiesto: 1.3.0\n");
    auto dated = box(UpdateStatus::current, manifest("2026-01-02T03:04:05Z"));
    EXPECT_EQ(dated->text,
              "Su aplicación está actualizada.\n\n• Versión instalada: 1.2.1\n• Versión en manifiesto: 1.3.0\n"
              "• Publicación en servidor (UTC): 2026-01-02T03:04:05Z\n");
    auto staged = box(UpdateStatus::rollout_pending, manifest(""));
    ASSERT_TRUE(staged);
    EXPECT_EQ(staged->text,
              "Hay una versión nueva (1.3.0) publicada, pero todavía se está liberando por etapas.\n\n"
              "Su equipo la recibirá en los próximos días; no necesita hacer nada.");
    // No box for an available update: the empty result leaves it to the caller to show something
    // else.
    EXPECT_FALSE(box(UpdateStatus::available, manifest("")));
    auto unverifiable = box(UpdateStatus::unverifiable, manifest(""));
    ASSERT_TRUE(unverifiable);
    EXPECT_EQ(unverifiable->kind, UpdateBox::Kind::warning);
    EXPECT_EQ(unverifiable->text,
              "Hay una actualización publicada (versión 1.3.0), pero no se puede verificar: el servidor no indica la "
              "huella SHA-256 del instalador.\n\nPor seguridad no se ofrecerá su descarga. Si el problema continúa, "
              "contacte a soporte.");
}

// Each control character becomes one space: the line feed after 1.3.0 gives one, the carriage
// return and line feed after the colon give two, and the escape before [2J gives one.
TEST(UpdateTexts, TheServersTextsCannotAddLines) {
    // A version that tries to show an installer address of its own stays one line.
    auto m = UpdateManifest::from_json({{"version", "1.3.0\nURL del instalador:\r\nhttps://falso.example/x.exe"},
                                        {"url", "https://d.example/s.exe"},
                                        {"published_at", "hoy\x1b[2J"},
                                        {"sha256", std::string(64, 'a')}});
    auto window = update_window_text(m, false, true);
    EXPECT_EQ(window.body,
              "Versión publicada: 1.3.0 URL del instalador:  https://falso.example/x.exe\nVersión en esta copia: 1.2.1\n"
              "Publicado (UTC): hoy [2J\nSHA-256 (manifiesto): aaaaaaaaaaaaaaaaaaaa…\nURL del instalador:\n"
              "https://d.example/s.exe");
    // These boxes have no address line of their own, so finding the label at the start of a line
    // would mean the version had broken out of its sentence. The window does have a genuine one,
    // hence the full comparison above.
    EXPECT_EQ(startup_offer_box(m, false).text.find("\nURL del instalador"), std::string::npos);
    EXPECT_EQ(download_started_box(m.version).text.find("\nURL"), std::string::npos);
    EXPECT_EQ(manual_check_box(UpdateCheck{UpdateStatus::rollout_pending, m})->text.find("\nURL"), std::string::npos);
}

// The cut comes after 20 characters: 64 become 20 and an ellipsis, exactly 20 stay as they are,
// and an empty digest is shown as a dash, not as a blank.
TEST(UpdateTexts, DigestShownShortened) {
    EXPECT_EQ(digest_for_display(std::string(64, 'a')), std::string(20, 'a') + "…");
    EXPECT_EQ(digest_for_display(std::string(20, 'b')), std::string(20, 'b'));
    EXPECT_EQ(digest_for_display(""), "—");
}

TEST(UpdateTexts, UpdateWindowLines) {
    // The second argument is the reinstall request and the third says whether this is the packaged
    // executable. The download button needs the packaged executable and a digest.
    auto packaged = update_window_text(manifest("2026-01-02T03:04:05Z", std::string(64, 'c')), true, true);
    EXPECT_EQ(packaged.title, "Actualización disponible — Quelmora");
    EXPECT_TRUE(packaged.download_button);
    EXPECT_EQ(packaged.body,
              "Versión publicada: 1.3.0\nVersión en esta copia: 1.2.1\nPublicado (UTC): 2026-01-02T03:04:05Z\n"
              "El servidor solicita reinstalar (opción «forzar» del panel web).\nSHA-256 (manifiesto): "
              "cccccccccccccccccccc…\nURL del instalador:\nhttps://d.example/Quelmora_Setup_1.3.0.exe");
    // In the packaged executable too, no digest means no download button.
    auto unverifiable = update_window_text(manifest(""), false, true);
    EXPECT_FALSE(unverifiable.download_button);
    EXPECT_EQ(unverifiable.body,
              "Versión publicada: 1.3.0\nVersión en esta copia: 1.2.1\nSHA-256 (manifiesto): —\nURL del instalador:\n"
              "https://d.example/Quelmora_Setup_1.3.0.exe\n\nEsta actualización no se puede verificar: el servidor no "
              "indica la huella SHA-256 del instalador, así que no se ofrece su descarga.");
    // The digest is missing here too, but outside the packaged executable only the platform note
    // appears: the two explanations do not add up, and this one comes first.
    auto elsewhere = update_window_text(manifest(""), false, false);
    EXPECT_FALSE(elsewhere.download_button);
    EXPECT_EQ(elsewhere.body,
              "Versión publicada: 1.3.0\nVersión en esta copia: 1.2.1\nSHA-256 (manifiesto): —\nURL del instalador:\n"
              "https://d.example/Quelmora_Setup_1.3.0.exe\n\nLa descarga automática solo está disponible en la versión "
              "de Windows instalada desde el .exe empaquetado. Puede abrir la URL en el navegador con el botón de "
              "abajo.");
}

TEST(UpdateTexts, DownloadBoxes) {
    EXPECT_EQ(download_started_box("1.3.0").title, "Descarga en curso — Quelmora");
    EXPECT_EQ(download_started_box("1.3.0").text,
              "La descarga del instalador versión 1.3.0 ha comenzado en segundo plano.\n\n"
              "Puede seguir usando el programa con normalidad.\n"
              "Se le avisará aquí mismo cuando el instalador esté listo para ejecutar.");
    // The path is shown as given, on a line of its own, and the question that follows offers to
    // open the folder, not to run the installer.
    auto ready = download_ready_box("1.3.0", "/home/ana/Downloads/Quelmora_Setup_1.3.0.exe");
    EXPECT_EQ(ready.title, "Actualización lista — Quelmora");
    EXPECT_EQ(ready.text,
              "El instalador de la versión 1.3.0 se descargó correctamente.\n\nUbicación:\n"
              "/home/ana/Downloads/Quelmora_Setup_1.3.0.exe\n\n¿Abrir la carpeta en el Explorador para ubicarlo?");
    // Called without a reason, it still gives an error box.
    EXPECT_EQ(download_failed_box().kind, UpdateBox::Kind::error);
    EXPECT_EQ(download_failed_box(DownloadFailure::transfer).text,
              "No se pudo descargar el instalador.\n\nCompruebe su conexión a Internet e inténtelo de nuevo más tarde.");
    // A download that is not the installer the manifest describes is not blamed on the connection.
    EXPECT_EQ(download_failed_box(DownloadFailure::digest_mismatch).text,
              "No se pudo descargar el instalador.\n\nEl archivo descargado no coincide con la huella SHA-256 que "
              "publica el servidor, así que se descartó: no es el instalador anunciado o llegó dañado. Inténtelo de "
              "nuevo más tarde; si se repite, contacte a soporte.");
    // Neither of these is a network problem, so the advice to check the connection must not
    // appear. Only the absence of that word is checked, which leaves the rest of the wording free
    // to change.
    for (auto why : {DownloadFailure::too_large, DownloadFailure::unverifiable})
        EXPECT_EQ(download_failed_box(why).text.find("conexión"), std::string::npos);
    EXPECT_EQ(update_applied_box("1.3.0").text, "La aplicación se actualizó correctamente a la versión 1.3.0.");
}

}  // namespace
}  // namespace quelmora::update
