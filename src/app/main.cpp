// The launcher: a batch worker, the command line (any argument) or the desktop (none).
#include <string>
#include <vector>

#include "cli/cli.h"
#include "pipeline/worker.h"
#include "platform/console.h"

#ifdef QUELMORA_HAS_GUI
#include "gui/app.h"
#endif

int main(int argc, char** argv) {
    quelmora::forbid_core_dumps();  // the program holds PDF passwords
    if (quelmora::is_worker_start(argc, argv)) return quelmora::run_worker();
    if (argc > 1) {
        quelmora::platform::prepare_console();
        return quelmora::cli::main(quelmora::platform::arguments(argc, argv));
    }
#ifdef QUELMORA_HAS_GUI
    quelmora::platform::leave_own_console();
    return quelmora::gui::main(argc, argv);
#else
    return quelmora::cli::no_desktop();
#endif
}
