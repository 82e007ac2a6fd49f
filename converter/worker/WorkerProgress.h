#pragma once

// The worker's side of the progress report (see WorkerProtocol.h). When kWorkerProgressFd is open,
// makes every finished page of the converter entry write one byte to it; otherwise (the worker
// started by hand) does nothing.
void ReportWorkerProgress();
