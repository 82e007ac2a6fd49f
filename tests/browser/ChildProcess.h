#pragma once

#include <string>
#include <vector>

// Runs programs for the browser tests: each in a process group of its own, with standard input from
// /dev/null and its output in files, bounded by a deadline. Whatever the program leaves behind in its
// group (a browser's helper processes) is killed when the call returns, so nothing outlives a run.

struct ChildResult {
    bool started = false;  // false when the program could not be started at all
    bool timedOut = false; // the deadline passed; the process group was killed
    int exitCode = -1;     // the exit status when the program exited by itself, else -1
    std::string out;       // what it wrote to standard output
    std::string err;       // what it wrote to standard error
};

// Runs `argv` (argv[0] is the program, looked up in PATH when it has no "/") and waits for it at most
// `timeoutSeconds`. On expiry the whole process group gets SIGKILL and the result says timedOut.
ChildResult runChild(const std::vector<std::string>& argv, int timeoutSeconds);

// The full path of `program` found in PATH, or empty when it is not there.
std::string findProgram(const std::string& program);
