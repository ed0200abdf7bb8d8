// The Spanish texts of the update's message boxes and update window, built from a check's
// outcome, so that the desktop only shows them.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "update/check.h"
#include "update/download.h"

namespace quelmora::update {

struct UpdateBox {
    enum class Kind { information, warning, error, question };
    Kind kind = Kind::information;
    std::string title;
    std::string text;
};

// Start-up.
UpdateBox update_applied_box(const std::string& version);  // after a consumed notice
UpdateBox startup_offer_box(const UpdateManifest& manifest, bool forced_pending);

// The download.
UpdateBox download_started_box(const std::string& version);
UpdateBox download_ready_box(const std::string& version, const std::filesystem::path& installer);
UpdateBox run_installer_box();  // after the ready box, whatever the answer
// The failure box: a download that did not match the manifest (digest or size) says
// so; any other failure asks to check the connection.
UpdateBox download_failed_box(DownloadFailure why = DownloadFailure::transfer);

// The manual check: the box of each status but "available" (which opens the update
// window instead); nothing for "available".
std::optional<UpdateBox> manual_check_box(const UpdateCheck& check);
inline constexpr const char* MANUAL_CHECK_TITLE = "Buscar actualizaciones";
inline constexpr const char* CHECKING_STATUS = "Consultando actualizaciones...";
inline constexpr const char* UPDATE_BUTTON_TEXT = "\u2B6E  Buscar actualizaciones";

// The update window.
struct UpdateWindowText {
    std::string title;    // "Actualización disponible — Quelmora"
    std::string heading;  // "Hay una actualización publicada en el servidor"
    std::string body;     // the lines joined by line feeds
    bool download_button = false;
    std::string download_label = "Descargar instalador";
    std::string browser_label = "Abrir en el navegador";
    std::string later_label = "Más tarde";
};
UpdateWindowText update_window_text(const UpdateManifest& manifest, bool forced_pending, bool can_auto);
UpdateBox confirm_download_box();

// The digest as the update window shows it: its first 20 characters and "…" when longer,
// "—" when empty.
std::string digest_for_display(const std::string& sha256);

}  // namespace quelmora::update
