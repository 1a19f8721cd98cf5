/*
 * Runs a child program to its end through fork and execv, gathering its output over a pipe and its
 * exit status and peak memory from wait4. The output is read to its end before the child is
 * reaped, so a child that prints a lot cannot block on a full pipe. OutputValue then picks numbers
 * out of the text, and SelfPath lets the program start itself again.
 */
#include "process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>

namespace gdm_bench {

ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& cwd) {
    ProcessRun run;
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return run;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null. The pointers borrow from argv, which must
    // stay unchanged until then.
    args.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipefd[0]);
        close(pipefd[1]);
        return run;
    }
    if (pid == 0) {
        dup2(pipefd[1], STDOUT_FILENO);
        close(pipefd[0]);
        close(pipefd[1]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(127);
        execv(args[0], args.data());
        // Reached when execv fails; the parent sees status 127 with started true.
        _exit(127);
    }
    // Without this close the parent would hold a write end itself and read would never report the
    // end.
    close(pipefd[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.started = true;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.maxrssKb = usage.ru_maxrss;
    return run;
}

long OutputValue(const std::string& output, const std::string& key) {
    const std::string needle = key + "=";
    // The last occurrence wins, so earlier output may repeat the key.
    const size_t at = output.rfind(needle);
    if (at == std::string::npos)
        return -1;
    return std::strtol(output.c_str() + at + needle.size(), nullptr, 10);
}

std::string SelfPath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    path[n] = 0;
    return path;
}

} // namespace gdm_bench
