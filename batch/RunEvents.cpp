/*
 * Carries a run's events over to the job list: a start clears what an earlier run left in the row,
 * and the finish fills it in again.
 */
#include "RunEvents.h"

#include "ConversionRun.h"
#include "JobList.h"

#include <string>

void JobListRunEvents::rowReached(int row) {
    list_.SelectSingleRow(row);
}

void JobListRunEvents::fileStarted(int row, int, const std::string&) {
    list_.setStatus(row, RunText::kStatusConverting);
    list_.setConverted(row, true);
    list_.setOutcome(row, {});
    list_.setResultFolder(row, {});
}

void JobListRunEvents::fileFinished(int row, int, const RunOutcome& outcome) {
    list_.setStatus(row, outcome.status);
    list_.setOutcome(row, outcome.reason.empty() ? outcome.state : outcome.reason);
    // Wrapping the status in std::string compares the text; two plain char pointers would be
    // compared by address.
    const bool succeeded = std::string(outcome.status) == RunText::kStatusSucceed;
    list_.setResultFolder(row, succeeded ? outcome.outputFolder : std::string());
    // A file ended by Stop Now was not converted: a continued run converts it.
    if (std::string(outcome.status) == RunText::kStatusStopped) list_.setConverted(row, false);
}
