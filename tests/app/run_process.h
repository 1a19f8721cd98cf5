// Runs a program as a child process and collects its exit status and output, for the
// tests of glassmap's command line.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace apptest {

struct ProcessResult {
    int status = -1; // exit status, or -1 when the process did not exit normally
    int signal = 0;  // the signal that ended the process, or 0
    std::string out;
    std::string err;
};

// How the child starts, beyond its arguments and folder.
struct ProcessSetup {
    std::vector<std::string> env;   // "NAME=value", added to this process's environment
    std::vector<std::string> unset; // names taken out of the environment
    std::optional<mode_t> umask;
    std::optional<rlim_t> fileSizeLimit;                              // RLIMIT_FSIZE in bytes
    std::optional<rlim_t> addressSpaceLimit;                          // RLIMIT_AS in bytes
    enum class Stdout { Pipe, Closed, Full } stdoutTo = Stdout::Pipe; // Full: /dev/full
    // The child starts as from a shell: no signal blocked, every signal's default action,
    // except these, which it starts ignoring (as nohup starts a program).
    std::vector<int> ignoredSignals;
    // Called on a thread of its own with the child's id once it runs, while this process
    // collects its output; the run ends when both the child and this call are done.
    std::function<void(pid_t)> whileRunning;
};

// Runs `argv` (argv[0] is the program's path) in `cwd`, with `env` ("NAME=value") added to
// this process's environment.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& env = {});
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const ProcessSetup& setup);

} // namespace apptest
