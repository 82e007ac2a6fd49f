#include "ChildProcessConverterInvoker.h"

#include "FileSystem.h"
#include "ProductIdentity.h"
#include "SpawnAttributes.h"
#include "WorkerProtocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Descriptors handed to the worker are first moved to this number or above, so that putting them on
// 0 and 3 in the child never overwrites one with the other.
constexpr int kFirstSpareFd = 10;

// How often the wait looks at the worker while its progress pipe is open (its end also wakes the
// wait), and while it is closed (the worker is about to be reaped). Where the system gives a process
// descriptor for the worker, its end wakes the wait at once and these are only a safety net.
constexpr std::chrono::milliseconds kCheckOpen{200};
constexpr std::chrono::milliseconds kCheckClosed{10};
constexpr std::chrono::milliseconds kCheckWithProcessFd{1000};

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

// `fd` moved to a close-on-exec descriptor numbered kFirstSpareFd or above.
UniqueFd spareFd(UniqueFd fd) {
    if (!fd.valid()) return fd;
    return UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, kFirstSpareFd));
}

bool isConverterResult(int code) {
    return code == 0 || code == 1 || code == 2 || code == 3 || code == 99;
}

// Waits for the end of `pid` and collects it; its status, or -1 when it cannot be collected.
int reap(pid_t pid) {
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid) return status;
        if (errno != EINTR) return -1;
    }
}

// Whether `pid` has ended (it stays a zombie, not collected); sets `lost` when it is not this
// process's child any more (someone else collected it).
bool hasEnded(pid_t pid, bool& lost) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == pid;
        if (errno == EINTR) continue;
        lost = true;
        return true;
    }
}

// A descriptor that becomes readable once `pid` has ended (pidfd_open), or -1 where the system has none.
int processFd(pid_t pid) {
#ifdef SYS_pidfd_open
    // Close-on-exec from the start, as the system makes every such descriptor.
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) return static_cast<int>(fd);
#endif
    (void)pid;
    return -1;
}

// Ends what is left of the process group of `pid` and collects `pid`; its status, or -1.
int endAndReap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    return reap(pid);
}

} // namespace

bool ChildProcessConverterInvoker::reportProgress(ConversionProgress* progress, WorkerProgressReader& reader,
                                                  std::string_view bytes) {
    std::vector<WorkerReport> reports;
    reader.read(bytes, reports);
    bool pageDone = false;
    for (const WorkerReport& report : reports) {
        if (report.kind == WorkerReport::Kind::PageDone) {
            pageDone = true;
            if (progress != nullptr) progress->pageFinished();
        } else if (progress == nullptr) {
        } else if (report.kind == WorkerReport::Kind::OpenFailed) {
            progress->openFailed(report.openFailure);
        } else if (report.kind == WorkerReport::Kind::Title) {
            progress->titleKnown(report.title);
        } else {
            progress->pagesPlanned(report.pageCount, report.pages);
        }
    }
    return pageDone;
}

// A worker process started and not yet collected.
struct ChildProcessConverterInvoker::Worker {
    pid_t pid = -1;
    UniqueFd input;    // its standard input: the vector goes here
    UniqueFd progress; // its progress pipe
    UniqueFd exited;   // readable once it has ended; not valid where the system has no such descriptor

    ~Worker() {
        if (pid > 0) endAndReap(pid);
    }
};

ChildProcessConverterInvoker::ChildProcessConverterInvoker()
    : ChildProcessConverterInvoker(DefaultWorkerPath()) {}

ChildProcessConverterInvoker::ChildProcessConverterInvoker(std::string workerPath,
                                                           ConversionTimeLimits limits)
    : workerPath_(std::move(workerPath)), limits_(limits) {}

ChildProcessConverterInvoker::~ChildProcessConverterInvoker() = default;

std::string ChildProcessConverterInvoker::DefaultWorkerPath() {
    const std::string folder = ExecutableFolder();
    return folder.empty() ? std::string() : folder + Product::kWorkerProgram;
}

void ChildProcessConverterInvoker::expectAnother(bool another) {
    std::unique_ptr<Worker> released;
    std::lock_guard lock(spareMutex_);
    another_ = another;
    if (!another) released = std::move(spare_); // ended and collected once the lock is let go
}

std::unique_ptr<ChildProcessConverterInvoker::Worker> ChildProcessConverterInvoker::startWorker() const {
    if (workerPath_.empty()) return nullptr;
    // The vector goes through a socket rather than a pipe: a worker that ends before reading it then
    // gives this process an error instead of SIGPIPE.
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return nullptr;
    UniqueFd input(sockets[0]);
    UniqueFd childInput = spareFd(UniqueFd(sockets[1]));
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return nullptr;
    UniqueFd progress(pipeEnds[0]);
    UniqueFd childProgress = spareFd(UniqueFd(pipeEnds[1]));
    if (!childInput.valid() || !childProgress.valid()) return nullptr;
    if (::fcntl(input.get(), F_SETFL, O_NONBLOCK) != 0 || ::fcntl(progress.get(), F_SETFL, O_NONBLOCK) != 0)
        return nullptr;

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return nullptr;
    posix_spawn_file_actions_adddup2(&actions, childInput.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childProgress.get(), kWorkerProgressFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kWorkerProgressFd + 1);

    const SpawnAttributes attributes(/*ownProcessGroup=*/true);
    if (!attributes.ok()) {
        posix_spawn_file_actions_destroy(&actions);
        return nullptr;
    }

    std::string programName = Product::kWorkerProgram;
    char* argv[] = {programName.data(), nullptr};
    pid_t pid = -1;
    const int spawnError = posix_spawn(&pid, workerPath_.c_str(), &actions, attributes.get(), argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0) return nullptr;

    auto worker = std::make_unique<Worker>();
    worker->pid = pid;
    worker->input = std::move(input);
    worker->progress = std::move(progress);
    worker->exited = UniqueFd(processFd(pid));
    return worker;
}

std::unique_ptr<ChildProcessConverterInvoker::Worker> ChildProcessConverterInvoker::takeSpare() {
    std::unique_ptr<Worker> spare;
    {
        std::lock_guard lock(spareMutex_);
        spare = std::move(spare_);
    }
    bool lost = false;
    if (spare != nullptr && hasEnded(spare->pid, lost)) {
        // It died waiting (killed from outside, or its starting thread is gone): a fresh one instead.
        if (lost) spare->pid = -1; // someone else collected it
        spare.reset();
    }
    return spare;
}

int ChildProcessConverterInvoker::convert(const std::vector<std::string>& args, const ConversionCall& call) {
    if (workerPath_.empty()) return kInvokerCannotStart;
    if (call.stop != nullptr && call.stop->raised()) return kInvokerStopped;
    const std::string message = EncodeWorkerArguments(args);

    std::unique_ptr<Worker> worker = takeSpare();
    const bool spare = worker != nullptr;
    if (worker == nullptr) worker = startWorker();
    if (worker == nullptr) return kInvokerCannotStart;
    bool delivered = false;
    const int result = watch(*worker, message, call, delivered);
    // A waiting worker that died just before it got its vector did not convert anything: a fresh one.
    if (!spare || delivered || result != kInvokerCrashed) return result;
    worker = startWorker();
    if (worker == nullptr) return kInvokerCannotStart;
    return watch(*worker, message, call, delivered);
}

int ChildProcessConverterInvoker::watch(Worker& worker, const std::string& message,
                                        const ConversionCall& call, bool& delivered) {
    const pid_t pid = worker.pid;
    UniqueFd& input = worker.input;
    UniqueFd& progress = worker.progress;

    // Hand over the vector and watch for progress until the worker ends or its time is up.
    std::size_t sent = 0;
    delivered = false;
    bool timedOut = false;
    bool stopped = false;
    bool lost = false;
    const int stopFd = call.stop != nullptr ? call.stop->fd() : -1;
    WorkerProgressReader reader;
    bool spareStarted = false;
    Clock::time_point deadline = Clock::now() + limits_.start;
    while (!hasEnded(pid, lost)) {
        // The next file's worker starts once this one has its vector, so that it does not delay it.
        if (delivered && !spareStarted) {
            spareStarted = true;
            std::unique_lock lock(spareMutex_);
            if (another_ && spare_ == nullptr) {
                lock.unlock();
                std::unique_ptr<Worker> spare = startWorker();
                lock.lock();
                if (another_ && spare_ == nullptr) spare_ = std::move(spare);
            }
        }
        if (call.stop != nullptr && call.stop->raised()) {
            stopped = true;
            break;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            timedOut = true;
            break;
        }
        pollfd watched[4];
        nfds_t count = 0;
        if (stopFd >= 0) watched[count++] = {stopFd, POLLIN, 0};
        if (progress.valid()) watched[count++] = {progress.get(), POLLIN, 0};
        if (input.valid()) watched[count++] = {input.get(), POLLOUT, 0};
        if (worker.exited.valid()) watched[count++] = {worker.exited.get(), POLLIN, 0};
        const auto check = call.stop != nullptr && stopFd < 0 ? kCheckClosed
                           : worker.exited.valid()            ? kCheckWithProcessFd
                           : progress.valid()                 ? kCheckOpen
                                                              : kCheckClosed;
        const auto wait = std::min<Clock::duration>(deadline - now, check);
        const int waitMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
        if (::poll(watched, count, waitMs) <= 0) continue;

        for (nfds_t i = 0; i < count; ++i) {
            if (watched[i].revents == 0) continue;
            if (watched[i].fd == progress.get()) {
                char marks[256];
                const ssize_t got = ::read(progress.get(), marks, sizeof marks);
                if (got > 0) {
                    if (reportProgress(call.progress, reader,
                                       std::string_view(marks, static_cast<std::size_t>(got))))
                        deadline = Clock::now() + limits_.page;
                } else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                    progress.reset();
            } else if (watched[i].fd == input.get()) {
                // The output folder goes along with the first bytes.
                const ssize_t put =
                    sent == 0 && call.outputFolderFd >= 0
                        ? SendWorkerFolder(input.get(), message.data(), message.size(), call.outputFolderFd)
                        : ::send(input.get(), message.data() + sent, message.size() - sent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
                if (put > 0) sent += static_cast<std::size_t>(put);
                if (sent == message.size()) {
                    delivered = true;
                    input.reset();
                } else if (put < 0 && errno != EINTR && errno != EAGAIN) {
                    input.reset(); // the worker has closed its input; the vector did not reach it
                }
            }
        }
    }
    if (lost) {
        worker.pid = -1; // collected by someone else: nothing to end or collect
        return kInvokerCrashed;
    }

    // The worker is a zombie now (its pid and group stay taken) or still running after its time:
    // end whatever is left of its group, then collect it.
    worker.pid = -1;
    const int status = endAndReap(pid);
    // A worker that ends right after its last pages can be seen to end before their reports are read:
    // what it wrote is still in the pipe, so it is read now (no writer is left to keep it going).
    if (!timedOut && !stopped && progress.valid()) {
        char marks[256];
        for (;;) {
            const ssize_t got = ::read(progress.get(), marks, sizeof marks);
            if (got > 0)
                reportProgress(call.progress, reader, std::string_view(marks, static_cast<std::size_t>(got)));
            else if (got == 0 || errno != EINTR)
                break;
        }
    }
    if (stopped) return kInvokerStopped;
    if (timedOut) return kInvokerTimedOut;
    if (status == -1 || !WIFEXITED(status) || !delivered) return kInvokerCrashed;
    const int code = WEXITSTATUS(status);
    return isConverterResult(code) ? code : kInvokerCrashed;
}
