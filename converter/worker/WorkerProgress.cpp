#include "worker/WorkerProgress.h"

#include "ConverterMain.h"
#include "WorkerProtocol.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

void reportPage(int) {
    const char mark = 'p';
    // A parent that has gone away no longer needs the mark; the worker goes on.
    while (::write(kWorkerProgressFd, &mark, 1) < 0 && errno == EINTR) {
    }
}

} // namespace

void ReportWorkerProgress() {
    if (::fcntl(kWorkerProgressFd, F_GETFD) != -1) setPageDoneHandler(reportPage);
}
