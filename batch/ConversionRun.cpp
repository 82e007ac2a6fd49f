#include "ConversionRun.h"

#include "AfterActions.h"
#include "ConversionLog.h"
#include "FileSystem.h"
#include "IndexPage.h"
#include "LogFolder.h"
#include "OptionTable.h"
#include "ProductIdentity.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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

std::string FillText(const std::string& pattern, const std::string& first, const std::string& second) {
    std::string text = pattern;
    const std::size_t one = text.find("%1");
    if (one != std::string::npos) text.replace(one, 2, first);
    const std::size_t two = text.find("%2", one == std::string::npos ? 0 : one + first.size());
    if (two != std::string::npos) text.replace(two, 2, second);
    return text;
}

RunOutcome OutcomeOfResult(int result) {
    switch (result) {
    case 0:
        return {RunText::kStatusSucceed, "Succeed", {}};
    case 1:
        return {RunText::kStatusFailed, "Failed: PDF file is damaged or Incorrect password.", {}};
    case 2:
        return {RunText::kStatusFailed, "Failed: Some pages could not be converted.", {}};
    case 3:
        return {RunText::kStatusFailed, "Failed: Copying of text from this document is not allowed.", {}};
    case kInvokerCrashed:
        return {RunText::kStatusFailed, "Failed: The converter stopped unexpectedly.", {}};
    case kInvokerTimedOut:
        return {RunText::kStatusFailed, "Failed: The conversion took too long and was stopped.", {}};
    case kInvokerCannotStart:
        return {RunText::kStatusFailed, "Failed: The converter program could not be started.", {}};
    default:
        return {RunText::kStatusFailed, "Failed: Other error.", {}};
    }
}

std::optional<RunRequest> PrepareRun(RunRequest request, JobList& list, RunDialogue& dialogue) {
    const int n = list.rowCount();
    if (n == 0) {
        dialogue.refuse(RunText::kEmptyList);
        return std::nullopt;
    }
    if (request.outMode == 1) {
        // Blanks alone name no folder; "~/..." is the user's home folder, as in a shell.
        if (request.destination.find_first_not_of(" \t") == std::string::npos) {
            dialogue.refuse(RunText::kNoDestination);
            return std::nullopt;
        }
        request.destination = ExpandHomeFolder(request.destination);
        // Tried (and made when missing) before the list changes: a refused run keeps the last results.
        std::string folder = request.destination;
        if (folder.back() != '/') folder += '/';
        if (const std::string problem = FolderWriteProblem(folder); !problem.empty()) {
            dialogue.refuse(FillText(RunText::kDestinationNotWritten, folder, problem));
            return std::nullopt;
        }
    }

    int processed = 0;
    for (const JobEntry& job : list.jobs())
        if (job.converted == 1) ++processed;
    if (processed > 0 && processed < n) {
        const ContinueAnswer answer = dialogue.askContinue(RunText::kAskContinue);
        if (answer == ContinueAnswer::Cancel) return std::nullopt;
        request.continueRun = answer == ContinueAnswer::Continue;
    }
    if (!request.continueRun) {
        for (int row = 0; row < n; ++row) {
            list.setStatus(row, RunText::kStatusNew);
            list.setOutcome(row, {});
            list.setConverted(row, 0);
        }
    }
    request.rows = list.jobs();
    return request;
}

ConversionRun::~ConversionRun() {
    requestStop();
    waitForIdle();
}

void ConversionRun::waitForIdle() {
    if (worker_.joinable()) worker_.join();
}

void ConversionRun::start(RunRequest request, RunEvents& events) {
    // The previous worker has reported its end; what it may still do (the after-conversion action)
    // takes no time worth waiting for.
    waitForIdle();
    stopRequested_ = false;
    running_ = true;
    try {
        worker_ = std::thread([this, request = std::move(request), &events]() mutable {
            ConvertAll(request, events);
            running_ = false;
        });
    } catch (const std::system_error&) {
        // No thread could be started: the run ends before it began.
        running_ = false;
        RunSummary none;
        none.stopped = true;
        events.runEnded(none);
    }
}

namespace {

// Hands the invoker's page reports to the run's events, as those of the row being converted.
class PageReports final : public ConversionProgress {
  public:
    PageReports(RunEvents& events, int& plannedPageCount, int& plannedPages,
                std::optional<OpenFailure>& openFailure)
        : events_(events), plannedPageCount_(plannedPageCount), plannedPages_(plannedPages),
          openFailure_(openFailure) {}
    int row = -1;
    void pagesPlanned(int pageCount, int pages) override {
        plannedPageCount_ = pageCount;
        plannedPages_ = pages;
        events_.pagesPlanned(row, pageCount, pages);
    }
    void pageFinished() override { events_.pageFinished(row); }
    void openFailed(OpenFailure failure) override { openFailure_ = failure; }

  private:
    RunEvents& events_;
    int& plannedPageCount_;
    int& plannedPages_;
    std::optional<OpenFailure>& openFailure_;
};

// What the row says of a PDF the converter could not open, for `failure`.
std::string OpenFailureReason(OpenFailure failure) {
    switch (failure) {
    case OpenFailure::NeedsPassword:
        return "Failed: needs a password \u2014 enter it in Settings.";
    case OpenFailure::WrongPassword:
        return "Failed: the password is wrong.";
    case OpenFailure::Damaged:
        break;
    }
    return "Failed: the file is damaged.";
}

// The State text of a PDF of `pageCount` pages none of which lies in the range `options` chose.
std::string NoPageInRangeState(int pageCount, const ConvertOptions& options) {
    std::string state =
        "Failed: The PDF has " + std::to_string(pageCount) + (pageCount == 1 ? " page; " : " pages; ");
    if (options.to >= 1)
        state +=
            "pages " + std::to_string(options.from) + " to " + std::to_string(options.to) + " hold none.";
    else
        state += "there is no page " + std::to_string(options.from) + ".";
    return state;
}

} // namespace

void ConversionRun::ConvertAll(RunRequest& request, RunEvents& events) {
    const int n = static_cast<int>(request.rows.size());
    std::string logText;
    AppendLogLine(logText, kLogTimeLabel, FormatLogTime(CurrentLocalTime()));
    std::string targetFolder;
    if (request.outMode == 1) {
        targetFolder = request.destination;
        if (targetFolder.empty() || targetFolder.back() != '/') targetFolder += '/';
        // A destination no file can be written to would fail every file one after the other: the
        // run ends before the first instead, and says why once.
        const std::string problem = FolderWriteProblem(targetFolder);
        if (!problem.empty()) {
            events.destinationNotWritten(targetFolder, problem);
            RunSummary refused;
            refused.refused = true;
            refused.targetFolder = targetFolder;
            events.runEnded(refused);
            return;
        }
    }

    // Whether row `row` is converted (a continued run skips the processed ones).
    const auto converts = [&request](int row) {
        return !request.continueRun || request.rows[static_cast<std::size_t>(row)].converted != 1;
    };
    std::vector<std::int64_t> fileBytes;
    for (int row = 0; row < n; ++row) {
        struct stat info {};
        const std::string& path = request.rows[static_cast<std::size_t>(row)].path;
        if (converts(row)) fileBytes.push_back(::stat(path.c_str(), &info) == 0 ? info.st_size : 0);
    }
    events.runStarted(fileBytes);

    PageReports pages(events, plannedPageCount_, plannedPages_, openFailure_);
    invoker_.setProgress(&pages);
    RunSummary summary;
    // Whether a file after `row` is to be converted too.
    const auto anotherAfter = [&](int row) {
        for (int next = row + 1; next < n; ++next)
            if (converts(next)) return true;
        return false;
    };
    for (int row = 0; row < n && !stopRequested_; ++row) {
        events.rowReached(row);
        if (!converts(row)) continue;
        events.fileStarted(row, summary.succeeded + summary.failed,
                           request.rows[static_cast<std::size_t>(row)].path);
        pages.row = row;
        invoker_.expectAnother(anotherAfter(row));
        const FileDone done = ConvertFile(request, row, targetFolder, logText);
        (done.succeeded ? summary.succeeded : summary.failed) += 1;
        events.fileFinished(row, done.result, done.outcome);
    }
    invoker_.expectAnother(false);
    invoker_.setProgress(nullptr);

    // A log that cannot be written is told once, here, rather than lost unseen.
    const std::string logProblem =
        request.logEnabled == 1 ? PrepareLogFolder(request.logFolder) : std::string();
    FlushLog(logText, request.logEnabled, request.logFolder);
    if (!logProblem.empty()) events.logNotWritten(request.logFolder, logProblem);

    summary.stopped = stopRequested_;
    summary.files = static_cast<int>(fileBytes.size());
    summary.besideSources = request.outMode == 0;
    if (request.outMode == 0) targetFolder = n > 0 ? folderOf(request.rows[0].path) : std::string();
    summary.targetFolder = targetFolder;
    // Told before the action, which may end the program or the session.
    events.runEnded(summary);
    if (!summary.stopped) PerformAfterAction(request.afterAction, targetFolder);
}

ConversionRun::FileDone ConversionRun::ConvertFile(const RunRequest& request, int row,
                                                   const std::string& targetFolder, std::string& logText) {
    const std::string& path = request.rows[static_cast<std::size_t>(row)].path;
    AppendLogLine(logText, kLogInputLabel, path);
    // A file the converter is not given: its Input line and its State line say why.
    const auto notConverted = [&logText](int result, const std::string& state) {
        AppendLogLine(logText, kLogStateLabel, state);
        return FileDone{result, {RunText::kStatusFailed, state, {}}, false};
    };

    // Checked here, so that a PDF deleted after it was added does not read as a damaged one.
    struct stat source {};
    if (::stat(path.c_str(), &source) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return notConverted(kRunPdfNotFound, FillText(RunText::kStatePdfNotFound, path));

    const std::string name = nameWithoutExtension(path);
    const std::string parent = request.outMode == 1 ? targetFolder : folderOf(path);
    if (request.outMode == 0 && !parent.empty()) {
        const std::string problem = FolderWriteProblem(parent);
        if (!problem.empty())
            return notConverted(kRunFolderNotWritten,
                                FillText(RunText::kStateFolderNotWritten, parent, problem));
    }
    const std::string out = MakeOutputFolder(parent + name);
    CreateFolderPath(out);
    if (!FolderExists(out) && ::mkdir(out.c_str(), 0777) != 0) {
        // The folder above took a test file, yet the output folder cannot be made in it (a name too
        // long, a full disk): the reason is that of making it.
        const int error = errno == EEXIST ? ENOTDIR : errno;
        return notConverted(kRunFolderNotWritten,
                            FillText(RunText::kStateFolderNotWritten, out, SystemErrorText(error)));
    }
    AppendLogLine(logText, kLogOutputLabel, out);

    plannedPageCount_ = -1;
    plannedPages_ = -1;
    openFailure_.reset();
    const int result = invoker_.convert(ConverterArguments(path, out, request.options));

    // The entry page opens the first page the converter wrote: it starts at page 1 when asked for
    // less. A file counts as converted only when its entry page is written whole as well.
    std::FILE* index = std::fopen((out + "index.html").c_str(), "wb");
    const bool indexWritten = writeIndexPage(index, name, FirstPageOfRange(request.options));

    FileDone done{result, OutcomeOfResult(result), result == 0 && indexWritten};
    if (result == 0 && plannedPages_ == 0)
        done = {kRunNoPageInRange,
                {RunText::kStatusFailed, NoPageInRangeState(plannedPageCount_, request.options), {}},
                false};
    else if (result == 0 && !indexWritten)
        done.outcome = {RunText::kStatusFailed, RunText::kStateIndexNotWritten, {}};
    else if (result == kConverterOpenFailed && openFailure_)
        done.outcome.reason = OpenFailureReason(*openFailure_);
    done.outcome.outputFolder = out;
    AppendLogLine(logText, kLogStateLabel, done.outcome.state);
    return done;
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

int ConversionRun::FirstPageOfRange(const ConvertOptions& options) {
    return options.range == 1 ? std::max(options.from, 1) : 1;
}

std::vector<std::string> ConversionRun::ConverterArguments(const std::string& pdfPath,
                                                           const std::string& outputFolder,
                                                           const ConvertOptions& options) {
    std::vector<std::string> args{Product::kProgram, pdfPath, outputFolder};
    if (options.range == 1) {
        args.insert(args.end(), {"-f", std::to_string(options.from), "-l", std::to_string(options.to)});
    }
    args.insert(args.end(), {"-r", std::to_string(options.dpi)});
    if (!options.owner.empty()) args.insert(args.end(), {"-opw", options.owner});
    if (!options.user.empty()) args.insert(args.end(), {"-upw", options.user});
    for (const SwitchOption& option : OptionTable::switches)
        if (options.isOn(option.key.name)) args.emplace_back(option.converterSwitch);
    return args;
}
