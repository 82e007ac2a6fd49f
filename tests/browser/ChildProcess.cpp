#include "ChildProcess.h"

#include "PngReader.h"
#include "TempDir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

bool isExecutable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string findProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return isExecutable(program) ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry is the current folder.
        std::string candidate = end > start ? dirs.substr(start, end - start) : std::string(".");
        candidate += '/';
        candidate += program;
        if (isExecutable(candidate)) return candidate;
        start = end + 1;
    }
    return std::string();
}

ChildResult runChild(const std::vector<std::string>& argv, int timeoutSeconds) {
    ChildResult result;
    if (argv.empty()) return result;
    const std::string program = findProgram(argv[0]);
    if (program.empty()) return result;

    TempDir capture;
    const std::string outPath = capture.file("out");
    const std::string errPath = capture.file("err");

    // Everything the child needs is prepared before fork: between fork and exec only
    // async-signal-safe calls are allowed, as the test process has other threads.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0 || err < 0) {
        for (int fd : {in, out, err})
            if (fd >= 0) close(fd);
        return result;
    }

    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(program.c_str(), args.data());
        _exit(127);
    }
    close(in);
    close(out);
    close(err);
    if (pid < 0) return result;
    result.started = true;
    // Also from the parent, so that the group exists before anything below signals it.
    setpgid(pid, pid);

    // The child is only inspected (WNOWAIT) until its group has been killed: while it is an unreaped
    // zombie its process id, and so the group id, cannot be handed to another process.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) break;
        if (info.si_pid == pid) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Also the helpers the program started in its group and left running.
    kill(-pid, SIGKILL);
    int status = 0;
    const bool reaped = waitpid(pid, &status, 0) == pid;

    if (!result.timedOut && reaped && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = readFileBytes(outPath);
    result.err = readFileBytes(errPath);
    return result;
}
