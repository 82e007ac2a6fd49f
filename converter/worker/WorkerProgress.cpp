/*
 * Turns the converter's events into bytes on the progress descriptor: each installed handler
 * encodes its event as one report, and report() writes it out before the conversion goes on.
 */
#include "worker/WorkerProgress.h"

#include "ConverterMain.h"
#include "WorkerProtocol.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// Writes `bytes` whole. A parent that has gone away no longer needs them; the worker goes on.
void report(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // One write may take only part of a report, so the next resumes at `sent`.
        const ssize_t put = ::write(kWorkerProgressFd, bytes.data() + sent, bytes.size() - sent);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        sent += static_cast<std::size_t>(put);
    }
}

void reportPage(int) {
    report(std::string(1, kWorkerPageDone));
}

void reportRange(int pageCount, int firstPage, int lastPage) {
    report(EncodeWorkerRange(pageCount, firstPage, lastPage));
}

void reportOpenFailure(OpenFailure failure) {
    report(EncodeWorkerOpenFailure(failure));
}

void reportTitle(const char* title) {
    report(EncodeWorkerTitle(title));
}

} // namespace

void ReportWorkerProgress() {
    // F_GETFD changes nothing and fails on a descriptor that isn't open, which leaves the
    // converter without handlers.
    if (::fcntl(kWorkerProgressFd, F_GETFD) == -1) return;
    setPageRangeHandler(reportRange);
    setPageDoneHandler(reportPage);
    setOpenFailureHandler(reportOpenFailure);
    setDocumentTitleHandler(reportTitle);
}
