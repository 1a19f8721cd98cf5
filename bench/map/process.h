// Whole processes as benchmarks: start a program, wait for it, and keep its wall time, its
// exit status, its peak resident set and what it printed.
#pragma once

#include <string>
#include <vector>

namespace gdm_bench {

struct ProcessRun {
    bool started = false;
    int status = -1;      // exit status, or -1 when it did not exit normally
    double seconds = 0.0; // wall time from fork to reaping
    long maxrssKb = 0;    // the kernel's peak resident set of the child (wait4)
    std::string output;   // its standard output
};

// Runs `argv` (argv[0] a path) in folder `cwd` (empty: the current folder), its standard
// error passed through and its standard output captured.
ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& cwd);

// The value of "key=N" in a child's output, or -1.
long OutputValue(const std::string& output, const std::string& key);

// The path of the running program.
std::string SelfPath();

} // namespace gdm_bench
