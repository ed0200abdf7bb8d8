// Software updates in the desktop: start-up steps, manual check, update window
// and the boxes of the installer download.
#pragma once
#include <functional>

#include "update/check.h"

class QWidget;

namespace quelmora::gui {

// The manifest check the desktop runs: the real one unless a test set its own.
update::UpdateCheck run_update_check();
void set_update_checker(std::function<update::UpdateCheck()> checker);

// Starts the installer download and says so in a box owned by `master`; its
// end is shown in boxes owned by `master` (nothing when it is gone). True when
// the download started.
bool apply_update_from_manifest(QWidget* master, const update::UpdateManifest& manifest);
// The start-up check: offers an available version and downloads it on a yes.
// Always false: the program never closes itself after a download.
bool check_and_apply_updates_at_startup(QWidget* master);
// Before the main window is built, in the packaged Windows executable only:
// the installer's notice, the start-up check, and the box naming the version
// just installed. Failures show nothing.
void run_startup_update_steps(QWidget* root);

// The update window offering `manifest`'s version, owned by `owner`.
QWidget* open_update_window(QWidget* owner, const update::UpdateManifest& manifest, bool can_auto);

}  // namespace quelmora::gui
