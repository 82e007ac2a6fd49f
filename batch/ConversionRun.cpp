#include "ConversionRun.h"

#include "AfterActions.h"
#include "ChildProcessConverterInvoker.h"
#include "ConversionLog.h"
#include "FileSystem.h"
#include "NavigationPages.h"
#include "SettingKeys.h"

#include <sys/stat.h>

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
    : mainWindow(window), jobs(jobList.jobs), jobList_(jobList), view_(view),
      ownInvoker_(std::make_unique<ChildProcessConverterInvoker>()), invoker_(*ownInvoker_) {}

ConversionRun::ConversionRun(JobList& jobList, JobListView& view, MainWindow& window,
                             ConverterInvoker& invoker)
    : mainWindow(window), jobs(jobList.jobs), jobList_(jobList), view_(view), invoker_(invoker) {}

ConversionRun::~ConversionRun() {
    if (running == 1) stopRequested = 1;
    waitForIdle();
}

void ConversionRun::waitForIdle() {
    if (worker_.joinable()) worker_.join();
}

void ConversionRun::OnConvert() {
    if (running == 1) {
        stopRequested = 1;
        return;
    }
    // A previous worker has already made its last call to the view and the main window when it
    // clears `running`; collecting it here waits only for its thread to end.
    waitForIdle();

    outMode = view_.isControlChecked(PageControl::DestinationRadio) ? 1 : 0;
    const int n = view_.rowCount();
    continueRun = false;
    if (n == 0) {
        view_.messageBox(RunText::kEmptyList, RunText::kProductName, MessageIcon::Error, MessageButtons::Ok);
        return;
    }
    if (outMode == 1 && view_.controlText(PageControl::DestinationEdit).empty()) {
        view_.messageBox(RunText::kNoDestination, RunText::kProductName, MessageIcon::Error,
                         MessageButtons::Ok);
        return;
    }

    int processed = 0;
    for (const JobEntry& job : jobs)
        if (job.converted == 1) ++processed;
    if (processed > 0 && processed < n)
        continueRun = view_.messageBox(RunText::kAskContinue, RunText::kProductName, MessageIcon::Information,
                                       MessageButtons::YesNo) == MessageResult::Yes;
    if (!continueRun) {
        for (int row = 0; row < n; ++row)
            view_.setCellText(row, JobColumn::Status, RunText::kStatusNew);
        for (JobEntry& job : jobs)
            job.converted = 0;
    }

    stopRequested = 0;
    running = 1;
    view_.setControlIcon(PageControl::Convert, PageIcon::Stop);
    view_.setControlText(PageControl::Convert, RunText::kStopButton);
    EnableRunControls(false);
    try {
        worker_ = std::thread([this] { ConvertAll(); });
    } catch (const std::system_error&) {
        // No thread could be started: the run ends before it began.
        finishRun();
    }
}

void ConversionRun::ConvertAll() {
    const int n = view_.rowCount();
    AppendLogLine(logText, kLogTimeLabel, FormatLogTime(CurrentLocalTime()));
    if (outMode == 1) {
        targetFolder = view_.controlText(PageControl::DestinationEdit);
        if (targetFolder.empty() || targetFolder.back() != '/') targetFolder += '/';
        CreateFolderPath(targetFolder);
    }

    for (int row = 0; row < n && stopRequested == 0; ++row) {
        jobList_.SelectSingleRow(row);
        if (static_cast<std::size_t>(row) >= jobs.size()) continue;
        if (continueRun && jobs[row].converted == 1) continue;
        view_.setCellText(row, JobColumn::Status, RunText::kStatusConverting);
        jobs[row].converted = 1;
        ConvertFile(row);
    }

    FlushLog(logText, logEnabled, logFolder);

    if (stopRequested == 0) {
        const int after = ReadKeyInt(SettingKeys::after);
        if (outMode == 0) targetFolder = n > 0 ? folderOf(view_.cellText(0, JobColumn::Path)) : std::string();
        PerformAfterAction(after, targetFolder);
    }
    finishRun();
}

void ConversionRun::ConvertFile(int row) {
    const std::string& path = jobs[row].path;
    AppendLogLine(logText, kLogInputLabel, path);

    const std::string name = nameWithoutExtension(path);
    const std::string base = (outMode == 1 ? targetFolder : folderOf(path)) + name;
    const std::string out = MakeOutputFolder(base);
    CreateFolderPath(out);
    AppendLogLine(logText, kLogOutputLabel, out);

    const int result = invoker_.convert(ConverterArguments(path, out, options));

    if (std::FILE* index = std::fopen((out + "index.html").c_str(), "wb"))
        writeIndexPage(index, name, options.range == 1 ? options.from : 1);

    const RunOutcome outcome = OutcomeOfResult(result);
    view_.setCellText(row, JobColumn::Status, outcome.status);
    AppendLogLine(logText, kLogStateLabel, outcome.state);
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

void ConversionRun::EnableRunControls(bool enable) {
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
    mainWindow.sendConvertState(enable ? 0 : 1);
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

void ConversionRun::finishRun() {
    view_.setControlIcon(PageControl::Convert, PageIcon::Convert);
    view_.setControlText(PageControl::Convert, RunText::kConvertButton);
    EnableRunControls(true);
    // Cleared last: once `running` reads 0 the worker makes no more calls, so a new run may start.
    stopRequested = 0;
    running = 0;
}
