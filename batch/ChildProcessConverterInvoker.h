#pragma once

#include "ConverterInvoker.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class WorkerProgressReader;

// How long a conversion may go without a sign of life before it is stopped.
struct ConversionTimeLimits {
    // From the start of the worker until its first page is finished: opening the document (a damaged
    // one may need its whole cross-reference rebuilt) and the first page.
    std::chrono::milliseconds start{std::chrono::minutes(5)};
    // After each finished page, until the next one is finished or the worker has ended (the last page
    // is followed only by the guide).
    std::chrono::milliseconds page{std::chrono::minutes(2)};
};

// Converts each PDF in a child process of its own, the conversion worker `corvaset-worker`, so that
// a crash, an abort or an endless loop of the PDF engine on one file ends only that file's
// conversion. This is the invoker the program uses.
//
// For each call the worker is started with posix_spawn, no shell, in a process group of its own,
// with default signal handling, the command line "corvaset-worker" alone and this process's
// environment. The whole argument vector, passwords included, reaches it on its standard input (see
// converter/interface/WorkerProtocol.h), so no password shows on a command line or in an environment
// that other users could read. Its standard output and error are this process's (the engine's
// messages); every other descriptor is closed in it except the progress pipe on descriptor 3, on
// which it reports its page range and each finished page; both go on to the progress set with
// setProgress, and a finished page counts as a sign of life.
//
// Ahead of time: while the run says another file follows (expectAnother), each call also starts the
// worker for the next call as soon as its own worker has its vector. That spare worker loads its
// libraries and sets up what every conversion needs, then waits for its vector; the next call hands
// the vector to it instead of starting a worker, so process start and set-up overlap the previous
// file. A spare that has ended by then is collected and replaced by a fresh worker. expectAnother(false)
// and the destructor end and collect the spare; its time limits start only when it gets its vector.
//
// The call waits for the worker. Its exit code is the result when it is one of the converter's codes
// (0, 1, 2, 3, 99) and the worker read the whole vector. When the worker shows no progress within
// the time limits, its process group is killed and the result is kInvokerTimedOut. A worker killed
// by a signal (a crash, an abort), ending with any other code, or ending before it read its vector
// gives kInvokerCrashed; a worker that cannot be started (missing, not executable, no process to be
// had) gives kInvokerCannotStart at once. Whatever the end, the worker has been reaped and its
// process group killed before the call returns, so nothing of it is left behind; and the worker
// itself ends when the thread that started it ends.
//
// The output folder's descriptor, when the call has one, goes to the worker with the first bytes of
// its vector (SCM_RIGHTS), so a worker started ahead gets it too. When the call's stop signal is
// raised, the worker's process group is killed at once and the result is kInvokerStopped.
//
// Calls from several threads may run at the same time, each with its own worker. The process must
// not ignore SIGCHLD (the worker would be reaped by the system and its result lost; the call then
// gives kInvokerCrashed), and nothing else in it may wait for children it did not start.
class ChildProcessConverterInvoker final : public ConverterInvoker {
  public:
    // The worker beside the running executable (DefaultWorkerPath) with the default time limits.
    ChildProcessConverterInvoker();
    // The worker at `workerPath` (used as it is, not looked up in PATH).
    explicit ChildProcessConverterInvoker(std::string workerPath, ConversionTimeLimits limits = {});
    ~ChildProcessConverterInvoker() override;
    ChildProcessConverterInvoker(const ChildProcessConverterInvoker&) = delete;
    ChildProcessConverterInvoker& operator=(const ChildProcessConverterInvoker&) = delete;

    using ConverterInvoker::convert;
    int convert(const std::vector<std::string>& args, const ConversionCall& call) override;
    void expectAnother(bool another) override;

    // ExecutableFolder() + "corvaset-worker": the build and an installation put the worker beside the
    // program. Empty when the executable's folder is unknown (the worker is never looked for in the
    // current folder); an empty path fails to start with kInvokerCannotStart.
    static std::string DefaultWorkerPath();

  private:
    // Hands the reports in the worker's progress `bytes` on; true when one of them is a finished page.
    static bool reportProgress(ConversionProgress* progress, WorkerProgressReader& reader,
                               std::string_view bytes);
    struct Worker;
    // A worker started from workerPath_, waiting for its vector; nullptr when none can be started.
    std::unique_ptr<Worker> startWorker() const;
    // The spare worker when it is still waiting, else nullptr (a spare that has ended is collected).
    std::unique_ptr<Worker> takeSpare();
    // Hands `message` to the worker and waits for its end or its time limit; then ends and collects
    // it and returns the result. `delivered`: whether the whole vector reached it.
    int watch(Worker& worker, const std::string& message, const ConversionCall& call, bool& delivered);

    std::string workerPath_;
    ConversionTimeLimits limits_;
    std::mutex spareMutex_; // guards the two below
    bool another_ = false;
    std::unique_ptr<Worker> spare_;
};
