#include "ConversionRun.h"

#include "AfterActions.h"
#include "ConversionLog.h"
#include "FileSystem.h"
#include "HtmlText.h"
#include "IndexPage.h"
#include "LogFolder.h"
#include "OptionTable.h"
#include "OutputFolder.h"
#include "ProductIdentity.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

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
    case kInvokerStopped:
        return {RunText::kStatusStopped, RunText::kStateStopped, {}};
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
    if (request.outputPlace == OutputPlace::Destination) {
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
        if (job.converted) ++processed;
    if (processed > 0 && processed < n) {
        const ContinueAnswer answer = dialogue.askContinue(RunText::kAskContinue);
        if (answer == ContinueAnswer::Cancel) return std::nullopt;
        request.continueRun = answer == ContinueAnswer::Continue;
    }
    if (!request.continueRun) {
        for (int row = 0; row < n; ++row) {
            list.setStatus(row, RunText::kStatusNew);
            list.setOutcome(row, {});
            list.setConverted(row, false);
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

void ConversionRun::requestStopNow() {
    stopRequested_ = true;
    stopNowRequested_ = true;
    if (stopNow_ != nullptr) stopNow_->raise();
}

void ConversionRun::start(RunRequest request, RunEvents& events) {
    // The previous run has reported its end; what it may still do (the after-conversion action)
    // takes no time worth waiting for.
    waitForIdle();
    stopRequested_ = false;
    stopNowRequested_ = false;
    stopNow_ = std::make_unique<StopSignal>();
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

// Hands the invoker's page reports of one file to the run's events, as those of its row.
class PageReports final : public ConversionProgress {
  public:
    PageReports(RunEvents& events, int row) : events_(events), row_(row) {}
    void pagesPlanned(int pageCount, int pages) override {
        plannedPageCount = pageCount;
        plannedPages = pages;
        events_.pagesPlanned(row_, pageCount, pages);
    }
    void pageFinished() override { events_.pageFinished(row_); }
    void openFailed(OpenFailure failure) override { openFailure = failure; }
    void titleKnown(const std::string& title) override { documentTitle = title; }

    // What the converter told of the file: its page count and how many of its pages are in the range
    // (-1 until told), and why it could not open it.
    int plannedPageCount = -1;
    int plannedPages = -1;
    std::optional<OpenFailure> openFailure;
    std::string documentTitle; // the PDF's own title, when the converter told it (faithful pages)

  private:
    RunEvents& events_;
    const int row_;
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

// A descriptor closed with its holder.
struct HeldFd {
    int fd = -1;
    HeldFd() = default;
    explicit HeldFd(int held) : fd(held) {}
    HeldFd(HeldFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    HeldFd& operator=(HeldFd&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    HeldFd(const HeldFd&) = delete;
    HeldFd& operator=(const HeldFd&) = delete;
    ~HeldFd() {
        if (fd >= 0) ::close(fd);
    }
};

// How one file went: the converter's result code and the file's outcome. A file succeeds when the
// converter gave 0 and its index.html was written whole.
struct FileDone {
    int result;
    RunOutcome outcome;
    bool succeeded;
};

// A number from the environment variable `name` within 1..`most`; 0 when unset or not such a number.
int settingIn(const char* name, int most) {
    const char* setting = std::getenv(name);
    if (setting == nullptr || setting[0] == '\0') return 0;
    char* end = nullptr;
    const long value = std::strtol(setting, &end, 10);
    if (*end != '\0' || value < 1 || value > most) return 0;
    return static_cast<int>(value);
}

} // namespace

// What the run's threads share, guarded by `mutex` unless said otherwise.
struct ConversionRun::Batch {
    Batch(RunRequest& runRequest, RunEvents& runEvents) : request(runRequest), events(runEvents) {}

    RunRequest& request; // read only while the files are converted
    RunEvents& events;
    std::string targetFolder; // destination mode: the destination, ending in "/"
    HeldFd targetFd;          // destination mode: the destination, open
    std::tm started{};        // the run's start, for its time line

    std::mutex mutex;
    int nextRow = 0;      // the next row to reach
    int filesStarted = 0; // files started so far
    int inFlight = 0;     // files started and not yet ended
    // Told when the last file in flight has ended. A thread with no file left waits for it before it
    // ends: a worker process ends with the thread that started it, and a thread may have started the
    // waiting worker that another thread's file now uses.
    std::condition_variable allEnded;
    RunSummary summary; // succeeded and failed so far
    // The log records of the files started, in the order they started (list order); a record is
    // complete once its file has ended. Those before `recordsWritten` are written.
    std::vector<std::optional<std::string>> records;
    std::size_t recordsWritten = 0;
    std::string timeLineIn;      // the log file that has this run's time line; empty for none yet
    std::string logProblem;      // why the log folder cannot be written, found at its first write
    bool logFolderTried = false; // the log folder was made and tried

    // Whether row `row` is converted (a continued run skips the processed ones).
    bool converts(int row) const {
        return !request.continueRun || !request.rows[static_cast<std::size_t>(row)].converted;
    }
    // Whether a file after `row` is to be converted too.
    bool anotherAfter(int row) const {
        for (int next = row + 1; next < static_cast<int>(request.rows.size()); ++next)
            if (converts(next)) return true;
        return false;
    }
};

// A file as it starts: its log record so far and, unless it ended already, its output folder.
struct ConversionRun::Prepared {
    int row = -1;
    std::size_t record = 0;       // its place among the records
    std::string log;              // its Input and Output lines, later its State line
    std::optional<FileDone> done; // set when it ended without the converter
    HeldFd parentFd;              // the folder that holds its output folder
    HeldFd folderFd;              // its output folder, made by this run
    std::string folderName;       // the output folder's name in its parent
    std::string out;              // the output folder's path, ending in "/"
};

void ConversionRun::WriteFinishedRecords(Batch& batch, const std::function<std::tm()>& clock) {
    while (batch.recordsWritten < batch.records.size() && batch.records[batch.recordsWritten]) {
        std::string text = *batch.records[batch.recordsWritten];
        batch.records[batch.recordsWritten].reset();
        ++batch.recordsWritten;
        if (!batch.request.logEnabled) continue;
        if (!batch.logFolderTried) {
            batch.logFolderTried = true;
            batch.logProblem = PrepareLogFolder(batch.request.logFolder);
        }
        const std::tm now = clock();
        const std::string file = LogFileName(now);
        if (file != batch.timeLineIn) {
            std::string timeLine;
            AppendLogLine(timeLine, kLogTimeLabel, FormatLogTime(batch.started));
            text = timeLine + text;
            batch.timeLineIn = file;
        }
        FlushLog(text, batch.request.logEnabled, batch.request.logFolder, now);
    }
}

void ConversionRun::ConvertAll(RunRequest& request, RunEvents& events) {
    const std::function<std::tm()> clock = clock_ ? clock_ : [] { return CurrentLocalTime(); };
    Batch batch(request, events);
    batch.started = clock();
    const int n = static_cast<int>(request.rows.size());
    std::string& targetFolder = batch.targetFolder;
    if (request.outputPlace == OutputPlace::Destination) {
        targetFolder = request.destination;
        if (targetFolder.empty() || targetFolder.back() != '/') targetFolder += '/';
        // A destination no file can be written to would fail every file one after the other: the
        // run ends before the first instead, and says why once.
        std::string problem = FolderWriteProblem(targetFolder);
        if (problem.empty()) {
            batch.targetFd = HeldFd(OpenFolderNoFollow(targetFolder));
            if (batch.targetFd.fd < 0) problem = SystemErrorText(errno);
        }
        if (!problem.empty()) {
            events.destinationNotWritten(targetFolder, problem);
            RunSummary refused;
            refused.refused = true;
            refused.targetFolder = targetFolder;
            events.runEnded(refused);
            return;
        }
    }

    std::vector<std::int64_t> fileBytes;
    for (int row = 0; row < n; ++row) {
        struct stat info {};
        const std::string& path = request.rows[static_cast<std::size_t>(row)].path;
        if (batch.converts(row)) fileBytes.push_back(::stat(path.c_str(), &info) == 0 ? info.st_size : 0);
    }
    events.runStarted(fileBytes);

    // This thread converts too; the others join it for as many files as go at once.
    const int atOnce = std::min<int>(filesAtOnce_ > 0 ? filesAtOnce_ : FilesAtOnce(request.options.dpi),
                                     std::max<int>(1, static_cast<int>(fileBytes.size())));
    std::vector<std::thread> helpers;
    for (int i = 1; i < atOnce; ++i) {
        try {
            helpers.emplace_back([this, &batch] { ConvertFiles(batch); });
        } catch (const std::system_error&) {
            break; // fewer at once
        }
    }
    ConvertFiles(batch);
    for (std::thread& helper : helpers)
        helper.join();
    invoker_.expectAnother(false);

    RunSummary& summary = batch.summary;
    {
        std::lock_guard lock(batch.mutex);
        // A run that converted nothing still leaves its time line.
        if (batch.timeLineIn.empty() && request.logEnabled) {
            batch.logProblem = PrepareLogFolder(request.logFolder);
            std::string timeLine;
            AppendLogLine(timeLine, kLogTimeLabel, FormatLogTime(batch.started));
            FlushLog(timeLine, request.logEnabled, request.logFolder, clock());
        }
    }
    // A log that cannot be written is told once, here, rather than lost unseen.
    if (request.logEnabled && !batch.logProblem.empty())
        events.logNotWritten(request.logFolder, batch.logProblem);

    summary.stopped = stopRequested_;
    summary.files = static_cast<int>(fileBytes.size());
    summary.besideSources = request.outputPlace == OutputPlace::BesideSources;
    if (request.outputPlace == OutputPlace::BesideSources)
        targetFolder = n > 0 ? folderOf(request.rows[0].path) : std::string();
    summary.targetFolder = targetFolder;
    // Told before the action, which may end the program or the session.
    events.runEnded(summary);
    if (!summary.stopped) PerformAfterAction(request.afterAction, targetFolder);
}

void ConversionRun::ConvertFiles(Batch& batch) {
    const int n = static_cast<int>(batch.request.rows.size());
    const std::function<std::tm()> clock = clock_ ? clock_ : [] { return CurrentLocalTime(); };
    for (;;) {
        std::unique_lock lock(batch.mutex);
        int row = -1;
        while (!stopRequested_ && batch.nextRow < n) {
            const int reached = batch.nextRow++;
            batch.events.rowReached(reached);
            if (batch.converts(reached)) {
                row = reached;
                break;
            }
        }
        if (row < 0) {
            batch.allEnded.wait(lock, [&batch] { return batch.inFlight == 0; });
            return;
        }
        ++batch.inFlight;
        batch.events.fileStarted(row, batch.filesStarted++,
                                 batch.request.rows[static_cast<std::size_t>(row)].path);
        invoker_.expectAnother(batch.anotherAfter(row));
        Prepared file = Prepare(batch, row);
        lock.unlock();

        if (!file.done) ConvertPrepared(batch, file);

        lock.lock();
        const FileDone& done = *file.done;
        if (done.outcome.status == std::string_view(RunText::kStatusStopped)) {
            // Neither converted nor failed.
        } else {
            (done.succeeded ? batch.summary.succeeded : batch.summary.failed) += 1;
        }
        batch.events.fileFinished(row, done.result, done.outcome);
        batch.records[file.record] = std::move(file.log);
        WriteFinishedRecords(batch, clock);
        if (--batch.inFlight == 0) batch.allEnded.notify_all();
    }
}

ConversionRun::Prepared ConversionRun::Prepare(Batch& batch, int row) {
    Prepared file;
    file.row = row;
    file.record = batch.records.size();
    batch.records.emplace_back();
    const RunRequest& request = batch.request;
    const std::string& path = request.rows[static_cast<std::size_t>(row)].path;
    AppendLogLine(file.log, kLogInputLabel, path);
    // A file the converter is not given: its Input line and its State line say why.
    const auto notConverted = [&file](int result, const std::string& state) {
        AppendLogLine(file.log, kLogStateLabel, state);
        file.done = FileDone{result, {RunText::kStatusFailed, state, {}}, false};
        return std::move(file);
    };

    // Checked here, so that a PDF deleted after it was added does not read as a damaged one.
    struct stat source {};
    if (::stat(path.c_str(), &source) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return notConverted(kRunPdfNotFound, FillText(RunText::kStatePdfNotFound, path));

    const std::string name = nameWithoutExtension(path);
    const std::string parent =
        request.outputPlace == OutputPlace::Destination ? batch.targetFolder : folderOf(path);
    if (request.outputPlace == OutputPlace::BesideSources) {
        const std::string problem = FolderWriteProblem(parent.empty() ? std::string("./") : parent);
        if (!problem.empty())
            return notConverted(kRunFolderNotWritten,
                                FillText(RunText::kStateFolderNotWritten, parent, problem));
        file.parentFd = HeldFd(OpenFolderNoFollow(parent.empty() ? std::string("./") : parent));
        if (file.parentFd.fd < 0)
            return notConverted(kRunFolderNotWritten,
                                FillText(RunText::kStateFolderNotWritten, parent, SystemErrorText(errno)));
    } else {
        file.parentFd = HeldFd(::fcntl(batch.targetFd.fd, F_DUPFD_CLOEXEC, 0));
    }
    // One exclusive mkdir per name: a name that exists, whatever it is, is passed over, and nothing
    // that exists is ever taken as the folder made.
    file.folderFd = HeldFd(MakeFreshFolder(file.parentFd.fd, name, file.folderName));
    if (file.folderFd.fd < 0) {
        // The folder above took a test file, yet the output folder cannot be made in it (a name too
        // long, a full disk), or another user swapped it: the reason is that of making it.
        return notConverted(kRunFolderNotWritten, FillText(RunText::kStateFolderNotWritten,
                                                           parent + name + "/", SystemErrorText(errno)));
    }
    file.out = parent + file.folderName + "/";
    AppendLogLine(file.log, kLogOutputLabel, file.out);
    return file;
}

void ConversionRun::ConvertPrepared(Batch& batch, Prepared& file) {
    const RunRequest& request = batch.request;
    const std::string& path = request.rows[static_cast<std::size_t>(file.row)].path;
    PageReports pages(batch.events, file.row);
    ConversionCall call;
    call.progress = &pages;
    call.outputFolderFd = file.folderFd.fd;
    call.stop = stopNow_.get();
    const int result = invoker_.convert(ConverterArguments(path, file.out, request.options), call);

    FileDone done{result, OutcomeOfResult(result), false};
    if (result == kInvokerStopped) {
        // Stop Now: what was written of it goes, from the folder this run made, and from no other.
        if (!RemoveMadeFolder(file.parentFd.fd, file.folderName, file.folderFd.fd))
            done.outcome.state = RunText::kStateStoppedFolderKept;
    } else {
        // The entry page opens the first page the converter wrote: it starts at page 1 when asked for
        // less. A file counts as converted only when its entry page is written whole as well.
        const OutputFolder folder(::fcntl(file.folderFd.fd, F_DUPFD_CLOEXEC, 0), file.out);
        // Faithful pages name the entry page by the PDF's own title when it has one.
        const std::string title =
            pages.documentTitle.empty() ? nameWithoutExtension(path) : escapeHtml(pages.documentTitle);
        const bool indexWritten = writeIndexPage(
            folder.createFile("index.html"), title, FirstPageOfRange(request.options),
            request.options.isOn(OptionTable::faithfulPages.key.name) ? kFaithfulGuideWidth : 100);
        done.succeeded = result == 0 && indexWritten;
        if (result == 0 && pages.plannedPages == 0) {
            // The chosen range holds none of the PDF's pages: nothing was converted.
            done = {kRunNoPageInRange,
                    {RunText::kStatusFailed, NoPageInRangeState(pages.plannedPageCount, request.options), {}},
                    false};
        } else if (result == 0 && !indexWritten) {
            done.outcome = {RunText::kStatusFailed, RunText::kStateIndexNotWritten, {}};
        } else if (result == kConverterOpenFailed && pages.openFailure) {
            done.outcome.reason = OpenFailureReason(*pages.openFailure);
        }
        done.outcome.outputFolder = file.out;
    }
    AppendLogLine(file.log, kLogStateLabel, done.outcome.state);
    file.done = std::move(done);
}

int ConversionRun::FilesAtOnce(int dpi) {
    if (const int chosen = settingIn("LUMARCH_FILES_AT_ONCE", 64)) return chosen;
    cpu_set_t cores;
    CPU_ZERO(&cores);
    int count = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
    if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
    count = std::clamp(count, 1, 64);
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        const std::int64_t half = static_cast<std::int64_t>(pages) * pageSize / 2;
        count = static_cast<int>(
            std::min<std::int64_t>(count, std::max<std::int64_t>(1, half / MemoryPerFile(dpi))));
    }
    return count;
}

std::int64_t ConversionRun::MemoryPerFile(int dpi) {
    constexpr std::int64_t kMiB = 1024 * 1024;
    constexpr std::int64_t kMaxPixels = 64'000'000; // the page image limit
    const double side = std::max(dpi, 1);
    const std::int64_t pixels =
        std::min<std::int64_t>(kMaxPixels, static_cast<std::int64_t>(8.5 * side * 11 * side));
    // The engine's bitmap (4 bytes a pixel) and a page's image waiting to be written (3).
    return 128 * kMiB + 128 * kMiB + pixels * (4 + 3) + 64 * kMiB;
}

std::string ConversionRun::OutputFolderName(const std::string& name, unsigned long long taken) {
    if (taken == 0) return name;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%03llu", taken);
    return name + digits;
}

int ConversionRun::FirstPageOfRange(const ConvertOptions& options) {
    return options.convertsPageRange() ? std::max(options.from, 1) : 1;
}

std::vector<std::string> ConversionRun::ConverterArguments(const std::string& pdfPath,
                                                           const std::string& outputFolder,
                                                           const ConvertOptions& options) {
    std::vector<std::string> args{Product::kProgram, pdfPath, outputFolder};
    if (options.convertsPageRange()) {
        args.insert(args.end(), {"-f", std::to_string(options.from), "-l", std::to_string(options.to)});
    }
    args.insert(args.end(), {"-r", std::to_string(options.dpi)});
    if (!options.owner.empty()) args.insert(args.end(), {"-opw", options.owner});
    if (!options.user.empty()) args.insert(args.end(), {"-upw", options.user});
    for (const SwitchOption& option : OptionTable::switches)
        if (options.isOn(option.key.name)) args.emplace_back(option.converterSwitch);
    return args;
}
