// Runs a program with its output captured in temporary files.
#include "support/run_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Runs a child process with its streams tied to temporary files, waits for it, then reads the
// files back. Files rather than pipes mean a child that prints a lot on both streams cannot stall
// on a full pipe while the parent waits.
extern char** environ;

namespace quelmora::testing {
namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

RunResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                      const std::optional<std::string>& input) {
    char in_tmpl[] = "/tmp/quelmora-in-XXXXXX";
    int in = ::mkstemp(in_tmpl);
    if (input) (void)!::write(in, input->data(), input->size());
    char out_tmpl[] = "/tmp/quelmora-out-XXXXXX";
    char err_tmpl[] = "/tmp/quelmora-err-XXXXXX";
    int out = ::mkstemp(out_tmpl);
    int err = ::mkstemp(err_tmpl);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Opened by path in the child, so reading starts at the beginning; the parent's own descriptor
    // stands at the end of what it wrote.
    posix_spawn_file_actions_addopen(&fa, 0, input ? in_tmpl : "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out, 1);
    posix_spawn_file_actions_adddup2(&fa, err, 2);
    std::vector<std::string> env;
    // A variable given in extra_env replaces the inherited one of that name.
    auto name_of = [](const std::string& kv) { return kv.substr(0, kv.find('=')); };
    for (char** e = environ; *e; ++e) {
        std::string kv(*e);
        bool replaced = false;
        for (const auto& x : extra_env) replaced = replaced || name_of(x) == name_of(kv);
        if (!replaced) env.push_back(kv);
    }
    for (const auto& e : extra_env) env.push_back(e);
    // These arrays point into the strings of `env` and `copy`, which must not change until the
    // spawn is done.
    std::vector<char*> envp, args;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = argv;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    RunResult r;
    pid_t pid;
    // The path is used as given, with no PATH search. If the spawn fails, status stays -1.
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data()) == 0) {
        int status = 0;
        // A wait interrupted by a signal is taken up again.
        while (::waitpid(pid, &status, 0) < 0) {
        }
        // A child killed by signal 9 gives 137.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    ::close(in);
    ::unlink(in_tmpl);
    ::close(out);
    ::close(err);
    r.out = slurp(out_tmpl);
    r.err = slurp(err_tmpl);
    ::unlink(out_tmpl);
    ::unlink(err_tmpl);
    return r;
}

}  // namespace quelmora::testing
