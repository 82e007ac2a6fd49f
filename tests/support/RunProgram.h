#pragma once

#include <string>
#include <vector>

// Runs a program for tests and collects what it printed.
struct ProgramRun {
    int exitCode = -1; // -1 when the program could not be started or did not exit normally
    std::string out;   // everything written to standard output
    std::string err;   // everything written to standard error
};

// Starts `argv[0]` (looked up in PATH when it has no "/") with `argv` as its argument vector, no
// shell involved, and waits for it to end.
ProgramRun runProgram(const std::vector<std::string>& argv);
