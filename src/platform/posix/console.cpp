// The console on POSIX: arguments as given, a terminal's echo.
#include "platform/console.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <iterator>

namespace quelmora::platform {

namespace {

// The terminal's settings while the password is typed without echo, put back
// by the handler of a signal that ends the program during the prompt.
termios g_saved{};
volatile std::sig_atomic_t g_echo_off = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restore_echo_and_end(int sig) {
    if (g_echo_off) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
        g_echo_off = 0;
        (void)!::write(STDERR_FILENO, "\n", 1);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // delivered when the handler returns: the program ends as it would have
}

// Echo off for its lifetime. TCSANOW keeps what was typed ahead of the prompt.
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &g_saved) != 0) return;
        struct sigaction sa {};
        sa.sa_handler = restore_echo_and_end;
        sigemptyset(&sa.sa_mask);
        for (std::size_t k = 0; k < std::size(kEndingSignals); ++k) {
            sigaction(kEndingSignals[k], nullptr, &previous_[k]);
            // A signal the program was started to ignore stays ignored.
            installed_[k] = previous_[k].sa_handler == SIG_DFL && sigaction(kEndingSignals[k], &sa, nullptr) == 0;
        }
        termios t = g_saved;
        t.c_lflag &= ~tcflag_t(ECHO);
        g_echo_off = 1;
        if (::tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) g_echo_off = 0;
    }
    ~EchoOff() {
        if (g_echo_off) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
        g_echo_off = 0;
        for (std::size_t k = 0; k < std::size(kEndingSignals); ++k)
            if (installed_[k]) sigaction(kEndingSignals[k], &previous_[k], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    struct sigaction previous_[std::size(kEndingSignals)] {};
    bool installed_[std::size(kEndingSignals)] = {};
};

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void prepare_console() {}

void leave_own_console() {}

bool input_is_terminal() { return ::isatty(STDIN_FILENO) != 0; }

std::optional<std::string> read_line_without_echo(std::string_view prompt) {
    std::string line;
    EchoOff quiet;
    std::cerr << prompt << std::flush;
    if (!std::getline(std::cin, line) && line.empty()) return std::nullopt;
    return line;
}

}  // namespace quelmora::platform
