// Runs a program as a child process and collects its exit status and output, for the
// tests of glassmap's command line.
#pragma once

#include <string>
#include <vector>

namespace apptest {

struct ProcessResult {
    int status = -1; // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs `argv` (argv[0] is the program's path) in `cwd`, with `env` ("NAME=value") added to
// this process's environment.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& env = {});

} // namespace apptest
