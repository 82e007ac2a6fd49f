/*
 * Feeds a run's events into a RunProgress and redraws the panel and the taskbar from it, with a
 * timer repeating the redraw between events. runStarted sets up the bus objects, the sleep lock
 * and fresh counts; the file and page events then find their file through fileOfRow_. runEnded
 * stops the timer, replaces the progress with a summary and gives the lock back.
 */
#include "RunFeedback.h"

#include "DesktopNotifier.h"
#include "ModalWindows.h"
#include "ProductIdentity.h"
#include "RunProgressPanel.h"
#include "SleepInhibitor.h"
#include "TaskbarProgress.h"
#include "TextBytes.h"

#include <QMessageBox>
#include <QWidget>

namespace {

constexpr int kClockIntervalMs = 1000;

RunProgress::Clock::time_point now() {
    return RunProgress::Clock::now();
}

} // namespace

RunFeedback::RunFeedback(RunProgressPanel& panel, QWidget& widget) : panel_(panel), window_(widget) {
    clock_.setInterval(kClockIntervalMs);
    connect(&clock_, &QTimer::timeout, this, &RunFeedback::refresh);
}

// Defined here because destroying the unique_ptr members needs their complete types, which the
// header only declares.
RunFeedback::~RunFeedback() = default;

void RunFeedback::useBuses(const QDBusConnection& systemBus, const QDBusConnection& sessionBus) {
    inhibitor_ = std::make_unique<SleepInhibitor>(systemBus);
    notifier_ = std::make_unique<DesktopNotifier>(sessionBus);
    taskbar_ = std::make_unique<TaskbarProgress>(sessionBus);
    // Keeps connectBuses from replacing these objects with ones on the default buses.
    busesChosen_ = true;
}

void RunFeedback::connectBuses() {
    if (!busesChosen_) useBuses(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
}

bool RunFeedback::isKeepingAwake() const {
    return inhibitor_ != nullptr && inhibitor_->isHeld();
}

void RunFeedback::runStarted(const std::vector<std::int64_t>& fileBytes) {
    connectBuses();
    inhibitor_->acquire(QString::fromUtf8(Product::kName), QLatin1String(kInhibitReason));
    progress_.start(fileBytes, now());
    // Row numbers of the previous run must not lead to its files.
    fileOfRow_.clear();
    stopping_ = RunProgressPanel::Stopping::No;
    clock_.start();
    refresh();
}

void RunFeedback::fileStarted(int row, int file, const std::string&) {
    // Later events name only the row, so its file number is remembered here.
    fileOfRow_[row] = file;
    progress_.startFile(file);
    refresh();
}

void RunFeedback::pagesPlanned(int row, int pageCount, int pages) {
    // An event for a row whose file has not started changes no counts.
    if (const auto file = fileOfRow_.find(row); file != fileOfRow_.end())
        progress_.planPages(file->second, pageCount, pages);
    refresh();
}

void RunFeedback::pageFinished(int row) {
    if (const auto file = fileOfRow_.find(row); file != fileOfRow_.end()) progress_.finishPage(file->second);
    refresh();
}

void RunFeedback::fileFinished(int row, int, const RunOutcome&) {
    if (const auto file = fileOfRow_.find(row); file != fileOfRow_.end()) progress_.finishFile(file->second);
    refresh();
}

void RunFeedback::logNotWritten(const std::string& folder, const std::string& reason) {
    // Both values go into one arg call, so a folder name that contains "%2" is not itself filled
    // in.
    const QString text =
        QLatin1String(kLogNotWritten).arg(fromBytes(folder), QString::fromLocal8Bit(reason.c_str()));
    ModalWindows::notify(&window_, QMessageBox::Warning, text, "logNotWrittenWarning");
}

void RunFeedback::stopRequested() {
    stopping_ = RunProgressPanel::Stopping::AfterCurrentFiles;
    refresh();
}

void RunFeedback::stopNowRequested() {
    stopping_ = RunProgressPanel::Stopping::Now;
    refresh();
}

void RunFeedback::clearSummary() {
    panel_.clearSummary();
}

void RunFeedback::runEnded(const RunSummary& summary) {
    // Stopped before the summary is shown, since a later tick would draw the progress again in its
    // place.
    clock_.stop();
    stopping_ = RunProgressPanel::Stopping::No;
    if (summary.refused)
        panel_.hide(); // the page says why in a message
    else
        panel_.showSummary(fromBytes(RunSummaryText(summary)),
                           summary.besideSources ? QString() : fromBytes(summary.targetFolder));
    // Creates the objects if runStarted did not, so the calls below have something to act on.
    connectBuses();
    inhibitor_->release();
    taskbar_->hide();
    if (!summary.refused && !window_.isActiveWindow())
        notifier_->notify(QString::fromUtf8(Product::kName), OutcomeSummary(summary.stopped),
                          OutcomeBody(summary.succeeded, summary.failed));
}

void RunFeedback::refresh() {
    // One time serves both the sample and the display, so the two agree. The taskbar is tested
    // because a refresh can come before the buses are chosen.
    const auto at = now();
    progress_.sample(at);
    panel_.showProgress(progress_, at, stopping_);
    if (taskbar_ != nullptr) taskbar_->show(progress_.fraction());
}

QString RunFeedback::OutcomeSummary(bool stopped) {
    return stopped ? QStringLiteral("Conversion stopped") : QStringLiteral("Conversion finished");
}

QString RunFeedback::OutcomeBody(int succeeded, int failed) {
    return QStringLiteral("%1 succeeded, %2 failed.").arg(succeeded).arg(failed);
}
