#include "ChildProcessConverterInvoker.h"

#include "FileSystem.h"
#include "SpawnAttributes.h"
#include "WorkerProtocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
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
// wait), and while it is closed (the worker is about to be reaped).
constexpr std::chrono::milliseconds kCheckOpen{200};
constexpr std::chrono::milliseconds kCheckClosed{10};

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

} // namespace

bool ChildProcessConverterInvoker::reportProgress(WorkerProgressReader& reader, std::string_view bytes) {
    std::vector<WorkerReport> reports;
    reader.read(bytes, reports);
    bool pageDone = false;
    for (const WorkerReport& report : reports) {
        if (report.kind == WorkerReport::Kind::PageDone) {
            pageDone = true;
            if (progress() != nullptr) progress()->pageFinished();
        } else if (progress() != nullptr) {
            progress()->pagesPlanned(report.pageCount, report.pages);
        }
    }
    return pageDone;
}

ChildProcessConverterInvoker::ChildProcessConverterInvoker()
    : ChildProcessConverterInvoker(DefaultWorkerPath()) {}

ChildProcessConverterInvoker::ChildProcessConverterInvoker(std::string workerPath,
                                                           ConversionTimeLimits limits)
    : workerPath_(std::move(workerPath)), limits_(limits) {}

std::string ChildProcessConverterInvoker::DefaultWorkerPath() {
    const std::string folder = ExecutableFolder();
    return folder.empty() ? std::string() : folder + "corvaset-worker";
}

int ChildProcessConverterInvoker::convert(const std::vector<std::string>& args) {
    if (workerPath_.empty()) return kInvokerCannotStart;
    const std::string message = EncodeWorkerArguments(args);

    // The vector goes through a socket rather than a pipe: a worker that ends before reading it then
    // gives this process an error instead of SIGPIPE.
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return kInvokerCannotStart;
    UniqueFd input(sockets[0]);
    UniqueFd childInput = spareFd(UniqueFd(sockets[1]));
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return kInvokerCannotStart;
    UniqueFd progress(pipeEnds[0]);
    UniqueFd childProgress = spareFd(UniqueFd(pipeEnds[1]));
    if (!childInput.valid() || !childProgress.valid()) return kInvokerCannotStart;
    if (::fcntl(input.get(), F_SETFL, O_NONBLOCK) != 0 || ::fcntl(progress.get(), F_SETFL, O_NONBLOCK) != 0)
        return kInvokerCannotStart;

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return kInvokerCannotStart;
    posix_spawn_file_actions_adddup2(&actions, childInput.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childProgress.get(), kWorkerProgressFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kWorkerProgressFd + 1);

    const SpawnAttributes attributes(/*ownProcessGroup=*/true);
    if (!attributes.ok()) {
        posix_spawn_file_actions_destroy(&actions);
        return kInvokerCannotStart;
    }

    char programName[] = "corvaset-worker";
    char* argv[] = {programName, nullptr};
    pid_t pid = -1;
    const int spawnError = posix_spawn(&pid, workerPath_.c_str(), &actions, attributes.get(), argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0) return kInvokerCannotStart;
    childInput.reset();
    childProgress.reset();

    // Hand over the vector and watch for progress until the worker ends or its time is up.
    std::size_t sent = 0;
    bool delivered = false;
    bool timedOut = false;
    bool lost = false;
    WorkerProgressReader reader;
    Clock::time_point deadline = Clock::now() + limits_.start;
    while (!hasEnded(pid, lost)) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            timedOut = true;
            break;
        }
        pollfd watched[2];
        nfds_t count = 0;
        if (progress.valid()) watched[count++] = {progress.get(), POLLIN, 0};
        if (input.valid()) watched[count++] = {input.get(), POLLOUT, 0};
        const auto check = progress.valid() ? kCheckOpen : kCheckClosed;
        const auto wait = std::min<Clock::duration>(deadline - now, check);
        const int waitMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
        if (::poll(watched, count, waitMs) <= 0) continue;

        for (nfds_t i = 0; i < count; ++i) {
            if (watched[i].revents == 0) continue;
            if (watched[i].fd == progress.get()) {
                char marks[256];
                const ssize_t got = ::read(progress.get(), marks, sizeof marks);
                if (got > 0) {
                    if (reportProgress(reader, std::string_view(marks, static_cast<std::size_t>(got))))
                        deadline = Clock::now() + limits_.page;
                } else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                    progress.reset();
            } else {
                const ssize_t put = ::send(input.get(), message.data() + sent, message.size() - sent,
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
    if (lost) return kInvokerCrashed;

    // The worker is a zombie now (its pid and group stay taken) or still running after its time:
    // end whatever is left of its group, then collect it.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    const int status = reap(pid);
    if (timedOut) return kInvokerTimedOut;
    if (status == -1 || !WIFEXITED(status) || !delivered) return kInvokerCrashed;
    const int code = WEXITSTATUS(status);
    return isConverterResult(code) ? code : kInvokerCrashed;
}
