// The desktop application's entry point, called by the launcher.
#pragma once

namespace quelmora::gui {
// Starts the windowed application; returns the process status when its event
// loop ends (1 when no display can be opened).
int main(int argc, char** argv);
}  // namespace quelmora::gui
