// A stand-in for corvaset-worker in the tests of the isolated conversion. It reads its vector and
// reports pages like the real worker and converts for real, unless the PDF's file name asks it to
// misbehave (the first word found wins):
//   "crash"   dies of SIGSEGV before converting;
//   "abort"   aborts;
//   "exit42"  exits with 42, a code the converter never gives;
//   "loop"    starts a child, writes "<worker pid> <child pid>" to "<folder>/pids", and both wait
//             forever without reporting a page;
//   "stall"   reports one page, then does what "loop" does;
//   "slow"    waits 1.5 s, then reports five pages 0.3 s apart and exits with 0 (converts nothing);
//   "burst"   reports a range of 600 pages and the 600 pages in one write, then exits with 0 at once
//             (converts nothing);
//   "echo"    writes what it can see of itself into the folder and exits with 0: "vector" (the
//             vector it received, each argument followed by a zero byte), "cmdline" and "environ"
//             (its /proc files), "fds" (its open descriptors, blank-separated, ascending);
//   "hold"    writes "<folder>/started", waits until "<folder>/release" exists, then converts.

#include "ConverterMain.h"
#include "WorkerProtocol.h"
#include "worker/WorkerProgress.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

bool has(const std::string& path, const char* word) {
    const std::size_t slash = path.rfind('/');
    return path.find(word, slash == std::string::npos ? 0 : slash) != std::string::npos;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

std::string openDescriptors() {
    std::vector<int> fds;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return "?";
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != ::dirfd(folder)) fds.push_back(fd);
    }
    ::closedir(folder);
    std::sort(fds.begin(), fds.end());
    std::string text;
    for (int fd : fds)
        text += (text.empty() ? "" : " ") + std::to_string(fd);
    return text;
}

int convert(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return converterMain(static_cast<int>(args.size()), argv.data());
}

} // namespace

int main() {
    std::vector<std::string> args;
    if (!ReadWorkerArguments(args)) return kConverterBadArguments;
    ReportWorkerProgress();
    if (args.size() < 3) return convert(args);
    const std::string& pdf = args[1];
    const std::string folder = args[2];
    using namespace std::chrono_literals;

    if (has(pdf, "crash")) {
        // The sanitizers catch SIGSEGV themselves; the stand-in dies of it as an unsanitized one would.
        ::signal(SIGSEGV, SIG_DFL);
        ::raise(SIGSEGV);
    }
    if (has(pdf, "abort")) {
        ::signal(SIGABRT, SIG_DFL);
        std::abort();
    }
    if (has(pdf, "exit42")) return 42;
    if (has(pdf, "stall")) {
        const char mark = 'p';
        if (::write(kWorkerProgressFd, &mark, 1) != 1) return 98;
    }
    if (has(pdf, "loop") || has(pdf, "stall")) {
        const pid_t child = ::fork();
        if (child == 0)
            for (;;)
                ::pause();
        writeFile(folder + "pids", std::to_string(::getpid()) + " " + std::to_string(child));
        for (;;)
            ::pause();
    }
    if (has(pdf, "slow")) {
        std::this_thread::sleep_for(1500ms);
        for (int page = 1; page <= 5; ++page) {
            const char mark = 'p';
            if (::write(kWorkerProgressFd, &mark, 1) != 1) return 98;
            std::this_thread::sleep_for(300ms);
        }
        return 0;
    }
    if (has(pdf, "burst")) {
        std::string reports = EncodeWorkerRange(600, 1, 600) + std::string(600, kWorkerPageDone);
        return ::write(kWorkerProgressFd, reports.data(), reports.size()) ==
                       static_cast<ssize_t>(reports.size())
                   ? 0
                   : 98;
    }
    if (has(pdf, "echo")) {
        std::string vector;
        for (const std::string& arg : args)
            vector += arg + '\0';
        writeFile(folder + "vector", vector);
        writeFile(folder + "cmdline", readFile("/proc/self/cmdline"));
        writeFile(folder + "environ", readFile("/proc/self/environ"));
        writeFile(folder + "fds", openDescriptors());
        return 0;
    }
    if (has(pdf, "hold")) {
        writeFile(folder + "started", "");
        for (int waited = 0; !exists(folder + "release") && waited < 6000; ++waited)
            std::this_thread::sleep_for(10ms);
    }
    return convert(args);
}
