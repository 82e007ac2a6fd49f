// corvaset-worker: converts one PDF in a process of its own, so that a crash or an endless loop in
// the PDF engine cannot take the program that started it down. It reads the converter's argument
// vector from standard input (see WorkerProtocol.h), reports its page range and each finished page on
// descriptor 3 and exits with the converter entry's result code (0, 1, 2, 3 or 99; 99 also for a vector it
// cannot read). The engine's messages go to standard error. Its own command line carries nothing.

#include "ConverterMain.h"
#include "WorkerProtocol.h"
#include "worker/WorkerProgress.h"

#include <signal.h>
#include <sys/prctl.h>

#include <string>
#include <vector>

int main() {
    // Ends with the thread that started it, so that a program that dies leaves no worker behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);

    // The program may start the worker ahead of its file: what every conversion needs is done while
    // the vector has not come yet.
    prepareConverter();

    // The program sends the output folder it made and opened along with the vector: the files are
    // created in that folder, whatever its path names by now.
    std::vector<std::string> args;
    int folderFd = -1;
    if (!ReadWorkerArguments(args, &folderFd) || args.empty()) return kConverterBadArguments;
    ReportWorkerProgress();

    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return converterMain(static_cast<int>(args.size()), argv.data(), folderFd);
}
