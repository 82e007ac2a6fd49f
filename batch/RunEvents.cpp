#include "RunEvents.h"

#include "ConversionRun.h"
#include "JobList.h"

void JobListRunEvents::rowReached(int row) {
    list_.SelectSingleRow(row);
}

void JobListRunEvents::fileStarted(int row, int, const std::string&) {
    list_.setStatus(row, RunText::kStatusConverting);
    list_.setConverted(row, 1);
}

void JobListRunEvents::fileFinished(int row, int, const RunOutcome& outcome) {
    list_.setStatus(row, outcome.status);
}
