#include "RunFeedback.h"

#include "DesktopNotifier.h"
#include "RunProgressPanel.h"
#include "SleepInhibitor.h"
#include "TaskbarProgress.h"

#include <QFile>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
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

RunFeedback::~RunFeedback() = default;

void RunFeedback::useBuses(const QDBusConnection& systemBus, const QDBusConnection& sessionBus) {
    inhibitor_ = std::make_unique<SleepInhibitor>(systemBus);
    notifier_ = std::make_unique<DesktopNotifier>(sessionBus);
    taskbar_ = std::make_unique<TaskbarProgress>(sessionBus);
    busesChosen_ = true;
}

void RunFeedback::connectBuses() {
    if (!busesChosen_) useBuses(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
}

bool RunFeedback::isKeepingAwake() const {
    return inhibitor_ != nullptr && inhibitor_->isHeld();
}

template <class Work> void RunFeedback::onUiThread(Work work) {
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

void RunFeedback::runStarted(int files) {
    onUiThread([this, files] {
        connectBuses();
        inhibitor_->acquire(QLatin1String(kApplicationName), QLatin1String(kInhibitReason));
        progress_.start(files, now());
        panel_.show();
        clock_.start();
        refresh();
    });
}

void RunFeedback::fileStarted(int file, const std::string&) {
    onUiThread([this, file] {
        progress_.startFile(file);
        refresh();
    });
}

void RunFeedback::pagesPlanned(int pageCount, int pages) {
    onUiThread([this, pageCount, pages] {
        progress_.planPages(pageCount, pages);
        refresh();
    });
}

void RunFeedback::pageFinished() {
    onUiThread([this] {
        progress_.finishPage();
        refresh();
    });
}

void RunFeedback::fileFinished(bool) {
    onUiThread([this] {
        progress_.finishFile();
        refresh();
    });
}

void RunFeedback::runEnded(int succeeded, int failed, bool stopped) {
    onUiThread([this, succeeded, failed, stopped] {
        clock_.stop();
        panel_.hide();
        connectBuses();
        inhibitor_->release();
        taskbar_->hide();
        if (!window_.isActiveWindow())
            notifier_->notify(QLatin1String(kApplicationName), OutcomeSummary(stopped),
                              OutcomeBody(succeeded, failed));
    });
}

void RunFeedback::logNotWritten(const std::string& folder, const std::string& reason) {
    onUiThread([this, folder, reason] {
        const QString text = QLatin1String(kLogNotWritten)
                                 .arg(QFile::decodeName(QByteArray::fromStdString(folder)),
                                      QString::fromLocal8Bit(reason.c_str()));
        auto* box = new QMessageBox(QMessageBox::Warning, QLatin1String(kApplicationName), text,
                                    QMessageBox::Ok, &window_);
        box->setObjectName(QStringLiteral("logNotWrittenWarning"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
}

void RunFeedback::refresh() {
    const auto at = now();
    panel_.showProgress(progress_, at);
    if (taskbar_ != nullptr) taskbar_->show(progress_.fraction());
}

QString RunFeedback::OutcomeSummary(bool stopped) {
    return stopped ? QStringLiteral("Conversion stopped") : QStringLiteral("Conversion finished");
}

QString RunFeedback::OutcomeBody(int succeeded, int failed) {
    return QStringLiteral("%1 succeeded, %2 failed.").arg(succeeded).arg(failed);
}
