#pragma once

// The worker's side of the progress report (see WorkerProtocol.h). When kWorkerProgressFd is open,
// makes the converter entry report its page range and every finished page on it, or why the document
// cannot be opened; otherwise (the
// worker started by hand) does nothing.
void ReportWorkerProgress();
