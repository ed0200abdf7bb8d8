// Child processes with one two-way channel to their parent (the child's
// standard input and output): the parent's side starts, feeds, watches and
// ends them; the child's side reads and writes its parent and ends with it.
#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelmora::platform {

struct ChildSpec {
    std::filesystem::path executable;
    std::vector<std::string> arguments;  // after the program's name
    // Variables set in the child's environment (over the parent's, which it
    // inherits otherwise).
    std::vector<std::pair<std::string, std::string>> environment;
    // Standard error goes to the parent's when true, nowhere otherwise.
    bool keep_error_output = false;
    // Memory the child may take, in MiB (0: no limit). Windows enforces it on
    // the child from outside (a job object); on POSIX the child limits its own
    // address space with limit_own_memory().
    std::size_t memory_limit_mib = 0;
};

// How a child ended, in Spanish words ("código de salida 3", "señal 9 (Killed)",
// "excepción 0xC0000005, acceso a memoria no válido"), and whether its memory
// reached its limit (half of it, on POSIX, where the peak is resident memory).
struct ChildEnding {
    std::string how;
    bool memory_limit_reached = false;
};

class Child {
public:
    // Starts the child; nothing when it cannot be started. A child ends when
    // its parent dies, however it dies.
    static std::unique_ptr<Child> start(const ChildSpec& spec);
    // Ends the child if it still runs (forcibly) and collects it.
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Writes all of `bytes` to the child's input; false when the child is gone.
    bool send(std::string_view bytes);
    // Closes the channel and collects the child: a moment for it to end by
    // itself (none when `forced`), then it is ended by force.
    ChildEnding finish(bool forced);

    struct State;
    explicit Child(std::unique_ptr<State> state);
    State& state() { return *state_; }

private:
    std::unique_ptr<State> state_;
};

// What one child wrote since the last look, or that its output ended.
struct ChildOutput {
    std::size_t index;  // in the list given to wait_for_output
    std::string bytes;
    bool ended = false;  // nothing more will come: the child died or closed it
};

// Waits up to `timeout` for output of any of the children and gives what there is.
std::vector<ChildOutput> wait_for_output(const std::vector<Child*>& children, std::chrono::milliseconds timeout);

// Runs `program` with the one argument `argument` (in the system's own text),
// without a console window and with nothing inherited, and waits for it to end.
// False when it could not be started; its own result is not looked at.
bool run_and_wait(const std::filesystem::path& program, const std::filesystem::path::string_type& argument);

// The child's side. Its channel to the parent: messages in on standard input,
// out on what was standard output; standard output itself then goes to
// standard error, so nothing else the process prints can mix with them.
class ParentChannel {
public:
    ParentChannel();
    ~ParentChannel();
    ParentChannel(const ParentChannel&) = delete;
    ParentChannel& operator=(const ParentChannel&) = delete;
    bool ok() const;
    // Reads exactly n bytes; false at the end of input or on failure.
    bool read_exact(char* p, std::size_t n);
    // Writes all of n bytes; false when the parent is gone. Allocates nothing,
    // so it serves while memory is exhausted.
    bool write_all(const char* p, std::size_t n);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Ends this process when the process `parent` (its parent) dies, or when its
// input is closed by the parent.
void end_with_parent(unsigned long parent);

// Limits this process's own address space to `mib` MiB where the system lets a
// process do so itself (POSIX); Windows limits a child from outside.
void limit_own_memory(std::size_t mib);

// No core file and no crash dialog: the program holds PDF passwords, and its
// worker processes are expected to crash on damaged PDFs. On Linux the process
// is also made undumpable, which keeps other processes of the same user from
// reading its memory.
void forbid_core_dumps();

}  // namespace quelmora::platform
