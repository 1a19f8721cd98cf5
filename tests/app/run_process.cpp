/*
 * Forks a child, shapes its streams, environment, signals and limits as the setup asks, then
 * replaces it with the program, while the parent gathers both outputs and how the child ended. The
 * parent drains the pipes before it waits, because a child blocked on a full pipe would never
 * exit. If the pipes or the fork fail, the caller gets the default result, status -1 and signal 0.
 */
#include "run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace apptest {
namespace {

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void StartChild(const std::vector<std::string>& argv, const std::string& cwd,
                             const ProcessSetup& setup, int outPipe[2], int errPipe[2]) {
    switch (setup.stdoutTo) {
    case ProcessSetup::Stdout::Pipe:
        dup2(outPipe[1], STDOUT_FILENO);
        break;
    case ProcessSetup::Stdout::Closed:
        close(STDOUT_FILENO);
        break;
    case ProcessSetup::Stdout::Full:
        // Writes to /dev/full fail with ENOSPC, as on a disk with no room left.
        if (int full = open("/dev/full", O_WRONLY); full >= 0 && full != STDOUT_FILENO) {
            dup2(full, STDOUT_FILENO);
            close(full);
        }
        break;
    }
    dup2(errPipe[1], STDERR_FILENO);
    // The dup2 copies stay open for the program. With stdout closed or full, no write end of the
    // out pipe survives here, so the parent soon reads end of file and result.out stays empty.
    close(outPipe[0]);
    close(outPipe[1]);
    close(errPipe[0]);
    close(errPipe[1]);
    if (chdir(cwd.c_str()) != 0)
        _exit(127);
    for (const std::string& name : setup.unset)
        unsetenv(name.c_str());
    for (const std::string& setting : setup.env)
        putenv(strdup(setting.c_str()));
    // A blocked mask and ignored signals survive exec, so both are reset here, before the
    // requested signals are ignored.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal = 1; signal <= SIGRTMAX; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            std::signal(signal, SIG_DFL);
    for (int signal : setup.ignoredSignals)
        std::signal(signal, SIG_IGN);
    if (setup.umask)
        umask(*setup.umask);
    if (setup.fileSizeLimit) {
        rlimit limit = {*setup.fileSizeLimit, *setup.fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // A run that a signal ends with a core dump (SIGQUIT, SIGABRT) leaves no core file in
    // the folder the test lists.
    rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (setup.addressSpaceLimit) {
        rlimit limit = {*setup.addressSpaceLimit, *setup.addressSpaceLimit};
        setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached when execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // parent.
    _exit(127);
}

} // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& env) {
    ProcessSetup setup;
    setup.env = env;
    return RunProcess(argv, cwd, setup);
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const ProcessSetup& setup) {
    ProcessResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return result;

    pid_t pid = fork();
    if (pid == 0)
        StartChild(argv, cwd, setup, outPipe, errPipe);
    // While the parent held a write end, read would never report end of file and the loop below
    // would not finish.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    std::thread watcher;
    if (setup.whileRunning)
        watcher = std::thread(setup.whileRunning, pid);

    // Read both pipes until both are closed, so that neither can fill up and stall the child.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                // Zero bytes means every writer is gone. poll skips a negative descriptor, so the
                // other pipe is still served.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Joined before waitpid: an unreaped child's id cannot be reused, so the callback's pid stays
    // its own.
    if (watcher.joinable())
        watcher.join();
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit with 3 gives status 3 and signal 0; a SIGKILL gives -1 and 9.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

} // namespace apptest
