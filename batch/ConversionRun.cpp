#include "ConversionRun.h"

#include "AfterActions.h"
#include "ChildProcessConverterInvoker.h"
#include "ConversionLog.h"
#include "FileSystem.h"
#include "IndexPage.h"
#include "LogFolder.h"
#include "SettingKeys.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace {

// The part of `path` up to and including its last "/"; empty when it has none.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file name of `path` without its folder and without the part from its last dot on.
std::string nameWithoutExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// Whether an output folder may not be made under `path`: a folder, a file or a link of that name
// exists. An empty path names the current folder, which always exists.
bool nameTaken(const std::string& path) {
    if (path.empty() || FolderExists(path)) return true;
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

RunOutcome OutcomeOfResult(int result) {
    switch (result) {
    case 0:
        return {RunText::kStatusSucceed, "Succeed"};
    case 1:
        return {RunText::kStatusFailed, "Failed: PDF file is damaged or Incorrect password."};
    case 2:
        return {RunText::kStatusFailed, "Failed: Some pages could not be converted."};
    case 3:
        return {RunText::kStatusFailed, "Failed: Copying of text from this document is not allowed."};
    case kInvokerCrashed:
        return {RunText::kStatusFailed, "Failed: The converter stopped unexpectedly."};
    case kInvokerTimedOut:
        return {RunText::kStatusFailed, "Failed: The conversion took too long and was stopped."};
    case kInvokerCannotStart:
        return {RunText::kStatusFailed, "Failed: The converter program could not be started."};
    default:
        return {RunText::kStatusFailed, "Failed: Other error."};
    }
}

ConversionRun::ConversionRun(JobList& jobList, JobListView& view, MainWindow& window)
    : jobList_(jobList), view_(view), mainWindow_(window),
      ownInvoker_(std::make_unique<ChildProcessConverterInvoker>()), invoker_(*ownInvoker_) {}

ConversionRun::ConversionRun(JobList& jobList, JobListView& view, MainWindow& window,
                             ConverterInvoker& invoker)
    : jobList_(jobList), view_(view), mainWindow_(window), invoker_(invoker) {}

ConversionRun::~ConversionRun() {
    if (running_ == 1) stopRequested_ = 1;
    waitForIdle();
}

void ConversionRun::setOptions(const ConvertOptions& options) {
    options_ = options;
}

void ConversionRun::setRunListener(RunListener* listener) {
    listener_ = listener;
}

void ConversionRun::setLogSettings(int logEnabled, const std::string& logFolder) {
    logEnabled_ = logEnabled;
    logFolder_ = logFolder;
}

void ConversionRun::waitForIdle() {
    if (worker_.joinable()) worker_.join();
}

void ConversionRun::OnConvert() {
    if (running_ == 1) {
        stopRequested_ = 1;
        return;
    }
    // A previous worker has already made its last call to the view and the main window when it
    // clears `running_`; collecting it here waits only for its thread to end.
    waitForIdle();

    RunPlan plan;
    plan.outMode = view_.isControlChecked(PageControl::DestinationRadio) ? 1 : 0;
    const int n = view_.rowCount();
    if (n == 0) {
        view_.messageBox(RunText::kEmptyList, RunText::kProductName, MessageIcon::Error, MessageButtons::Ok);
        return;
    }
    if (plan.outMode == 1) {
        // Blanks alone name no folder; "~/..." is the user's home folder, as in a shell.
        plan.destination = view_.controlText(PageControl::DestinationEdit);
        if (plan.destination.find_first_not_of(" \t") == std::string::npos) {
            view_.messageBox(RunText::kNoDestination, RunText::kProductName, MessageIcon::Error,
                             MessageButtons::Ok);
            return;
        }
        plan.destination = ExpandHomeFolder(plan.destination);
    }

    std::vector<JobEntry>& jobs = jobList_.jobs;
    int processed = 0;
    for (const JobEntry& job : jobs)
        if (job.converted == 1) ++processed;
    if (processed > 0 && processed < n)
        plan.continueRun =
            view_.messageBox(RunText::kAskContinue, RunText::kProductName, MessageIcon::Information,
                             MessageButtons::YesNo) == MessageResult::Yes;
    if (!plan.continueRun) {
        for (int row = 0; row < n; ++row)
            view_.setCellText(row, JobColumn::Status, RunText::kStatusNew);
        for (JobEntry& job : jobs)
            job.converted = 0;
    }
    plan.options = options_;
    plan.logEnabled = logEnabled_;
    plan.logFolder = logFolder_;
    plan.rows = jobs;

    stopRequested_ = 0;
    running_ = 1;
    view_.setControlIcon(PageControl::Convert, PageIcon::Stop);
    view_.setControlText(PageControl::Convert, RunText::kStopButton);
    EnableRunControls(false, plan.outMode);
    const int outMode = plan.outMode;
    try {
        worker_ = std::thread([this, plan = std::move(plan)]() mutable { ConvertAll(plan); });
    } catch (const std::system_error&) {
        // No thread could be started: the run ends before it began.
        finishRun(outMode);
    }
}

void ConversionRun::ConvertAll(RunPlan& plan) {
    const int n = static_cast<int>(plan.rows.size());
    AppendLogLine(plan.logText, kLogTimeLabel, FormatLogTime(CurrentLocalTime()));
    if (plan.outMode == 1) {
        plan.targetFolder = plan.destination;
        if (plan.targetFolder.empty() || plan.targetFolder.back() != '/') plan.targetFolder += '/';
        CreateFolderPath(plan.targetFolder);
    }

    int toConvert = 0;
    for (const JobEntry& job : plan.rows)
        if (!plan.continueRun || job.converted != 1) ++toConvert;
    if (listener_ != nullptr) listener_->runStarted(toConvert);
    invoker_.setProgress(listener_ != nullptr ? &relay_ : nullptr);
    int succeeded = 0;
    int failed = 0;

    // Whether a file after `row` is to be converted too (a continued run skips the processed ones).
    auto anotherAfter = [&plan, n](int row) {
        for (int next = row + 1; next < n; ++next)
            if (!plan.continueRun || plan.rows[next].converted == 0) return true;
        return false;
    };
    for (int row = 0; row < n && stopRequested_ == 0; ++row) {
        jobList_.SelectSingleRow(row);
        if (plan.continueRun && plan.rows[row].converted == 1) continue;
        view_.setCellText(row, JobColumn::Status, RunText::kStatusConverting);
        plan.rows[row].converted = 1;
        if (listener_ != nullptr) listener_->fileStarted(succeeded + failed, plan.rows[row].path);
        invoker_.expectAnother(anotherAfter(row));
        const bool ok = ConvertFile(plan, row);
        (ok ? succeeded : failed) += 1;
        if (listener_ != nullptr) listener_->fileFinished(ok);
    }
    invoker_.expectAnother(false);
    invoker_.setProgress(nullptr);

    // A log that cannot be written is told once, here, rather than lost unseen.
    const std::string logProblem = plan.logEnabled == 1 ? PrepareLogFolder(plan.logFolder) : std::string();
    FlushLog(plan.logText, plan.logEnabled, plan.logFolder);
    if (!logProblem.empty() && listener_ != nullptr) listener_->logNotWritten(plan.logFolder, logProblem);

    // The marks go back before the run reads as idle; the page has left the list alone meanwhile.
    std::vector<JobEntry>& jobs = jobList_.jobs;
    for (std::size_t row = 0; row < plan.rows.size() && row < jobs.size(); ++row)
        jobs[row].converted = plan.rows[row].converted;

    if (stopRequested_ == 0) {
        const int after = ReadKeyInt(SettingKeys::after);
        if (plan.outMode == 0) plan.targetFolder = n > 0 ? folderOf(plan.rows[0].path) : std::string();
        // Heard before the action, which may end the program or the session.
        if (listener_ != nullptr) listener_->runEnded(succeeded, failed, false);
        PerformAfterAction(after, plan.targetFolder);
    } else if (listener_ != nullptr) {
        listener_->runEnded(succeeded, failed, true);
    }
    finishRun(plan.outMode);
}

bool ConversionRun::ConvertFile(RunPlan& plan, int row) {
    const std::string& path = plan.rows[row].path;
    AppendLogLine(plan.logText, kLogInputLabel, path);

    const std::string name = nameWithoutExtension(path);
    const std::string base = (plan.outMode == 1 ? plan.targetFolder : folderOf(path)) + name;
    const std::string out = MakeOutputFolder(base);
    CreateFolderPath(out);
    AppendLogLine(plan.logText, kLogOutputLabel, out);

    const int result = invoker_.convert(ConverterArguments(path, out, plan.options));

    // The entry page opens the first page the converter wrote: it starts at page 1 when asked for
    // less. A file counts as converted only when its entry page is written whole as well.
    std::FILE* index = std::fopen((out + "index.html").c_str(), "wb");
    const bool indexWritten = writeIndexPage(index, name, FirstPageOfRange(plan.options));

    RunOutcome outcome = OutcomeOfResult(result);
    if (result == 0 && !indexWritten) outcome = {RunText::kStatusFailed, RunText::kStateIndexNotWritten};
    view_.setCellText(row, JobColumn::Status, outcome.status);
    AppendLogLine(plan.logText, kLogStateLabel, outcome.state);
    return result == 0 && indexWritten;
}

std::string ConversionRun::MakeOutputFolder(const std::string& base) {
    std::string folder = base;
    if (nameTaken(base)) {
        const std::string parent = folderOf(base);
        const std::string name = base.substr(parent.size());
        for (unsigned long long counter = 1;; ++counter) {
            char digits[32];
            std::snprintf(digits, sizeof digits, "%03llu", counter);
            folder = parent + name + digits;
            if (!nameTaken(folder)) break;
        }
    }
    return folder + "/";
}

void ConversionRun::EnableRunControls(bool enable, int outMode) {
    static constexpr int kAlways[] = {PageControl::Add,
                                      PageControl::AddFolder,
                                      PageControl::Remove,
                                      PageControl::Up,
                                      PageControl::Down,
                                      PageControl::Settings,
                                      PageControl::SameFolderRadio,
                                      PageControl::DestinationRadio};
    static constexpr int kDestination[] = {PageControl::DestinationEdit, PageControl::ChooseDestination,
                                           PageControl::OpenDestination};
    for (int id : kAlways)
        view_.setControlEnabled(id, enable);
    if (outMode == 1)
        for (int id : kDestination)
            view_.setControlEnabled(id, enable);
    mainWindow_.sendConvertState(enable ? 0 : 1);
}

int ConversionRun::FirstPageOfRange(const ConvertOptions& options) {
    return options.range == 1 ? std::max(options.from, 1) : 1;
}

std::vector<std::string> ConversionRun::ConverterArguments(const std::string& pdfPath,
                                                           const std::string& outputFolder,
                                                           const ConvertOptions& options) {
    std::vector<std::string> args{"corvaset", pdfPath, outputFolder};
    if (options.range == 1) {
        args.insert(args.end(), {"-f", std::to_string(options.from), "-l", std::to_string(options.to)});
    }
    args.insert(args.end(), {"-r", std::to_string(options.dpi)});
    if (!options.owner.empty()) args.insert(args.end(), {"-opw", options.owner});
    if (!options.user.empty()) args.insert(args.end(), {"-upw", options.user});
    return args;
}

void ConversionRun::finishRun(int outMode) {
    view_.setControlIcon(PageControl::Convert, PageIcon::Convert);
    view_.setControlText(PageControl::Convert, RunText::kConvertButton);
    EnableRunControls(true, outMode);
    // Cleared last: once `running_` reads 0 the worker makes no more calls, so a new run may start.
    stopRequested_ = 0;
    running_ = 0;
}
