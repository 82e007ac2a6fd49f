// The desktop program's benchmark. See bench/README.md.
//
//   lumarch_ui_bench [--files N] [--starts N] [--run-files N]
//
// On the platform Qt is given (QT_QPA_PLATFORM, e.g. xcb under Xvfb, or offscreen), measures:
//   start  the time from a process's start to the main window's first paint, over --starts fresh
//          processes (default 5);
//   add    adding a folder of --files PDFs (default 10000) through the file list page: the whole
//          time, and the longest time the list went without painting meanwhile;
//   run    a conversion run over --run-files small PDFs (default 40) through corvaset-worker: the
//          longest stall of the interface thread, as the lateness of a 5 ms timer, and the time the
//          interface thread spent on the run's events (longest, and all of them).

#include "Application.h"
#include "FileListPage.h"
#include "MainWindow.h"
#include "PdfBuilder.h"
#include "SettingsStore.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifndef CORVASET_WORKER
#error "CORVASET_WORKER must name the corvaset-worker program"
#endif

namespace {

// Milliseconds since this process started, from the kernel's record of its start (10 ms steps).
double millisecondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(content.substr(content.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field; // field 22: start time in clock ticks after boot
    const double startSeconds = std::stod(field) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - startSeconds) * 1000.0;
}

// An event filter made of a function: it sees each event of the watched objects first and says
// whether it took it.
class EventWatcher final : public QObject {
  public:
    explicit EventWatcher(std::function<bool(QObject*, QEvent*)> onEvent) : onEvent_(std::move(onEvent)) {}
    bool eventFilter(QObject* watched, QEvent* event) override { return onEvent_(watched, event); }

  private:
    std::function<bool(QObject*, QEvent*)> onEvent_;
};

// Calls `onPaint` whenever the watched widget paints.
EventWatcher paintWatcher(std::function<void()> onPaint) {
    return EventWatcher([onPaint = std::move(onPaint)](QObject*, QEvent* event) {
        if (event->type() == QEvent::Paint) onPaint();
        return false;
    });
}

// The settings store of `scratch`'s settings file, which the windows opened on it keep.
const SettingsStore& scratchSettings(const QTemporaryDir& scratch) {
    static std::vector<std::unique_ptr<SettingsStore>> stores;
    stores.push_back(std::make_unique<SettingsStore>((scratch.path() + "/Settings.ini").toStdString()));
    return *stores.back();
}

std::unique_ptr<MainWindow> openMainWindow(const QTemporaryDir& scratch) {
    auto frame = std::make_unique<MainWindow>(scratchSettings(scratch), CORVASET_WORKER);
    frame->show();
    return frame;
}

// One start: the program's own start-up up to the first paint of its main window; prints the time.
int measureStart() {
    QTemporaryDir scratch;
    qputenv("HOME", scratch.path().toLocal8Bit());
    auto frame = std::make_unique<MainWindow>(scratchSettings(scratch), CORVASET_WORKER);
    EventWatcher watcher = paintWatcher([] {
        std::printf("%.1f\n", millisecondsSinceProcessStart());
        std::fflush(stdout);
        std::_Exit(0);
    });
    frame->installEventFilter(&watcher);
    frame->show();
    return QApplication::exec();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void benchStart(const char* self, int starts) {
    std::vector<double> times;
    for (int i = 0; i < starts; ++i) {
        QProcess child;
        child.start(QString::fromLocal8Bit(self), {QStringLiteral("--measure-start")});
        child.waitForFinished(30000);
        times.push_back(QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().toDouble());
    }
    std::printf("start: window painted %.0f ms after the process started (median of %d; %.0f to %.0f)\n",
                median(times), starts, *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()));
}

void benchAdd(int files) {
    QTemporaryDir scratch;
    qputenv("HOME", scratch.path().toLocal8Bit());
    const std::string folder = scratch.path().toStdString() + "/pdfs/";
    ::mkdir(folder.c_str(), 0755);
    for (int i = 0; i < files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "document-%05d.pdf", i);
        std::ofstream(folder + name) << "%PDF-1.4\n";
    }
    auto frame = openMainWindow(scratch);
    QApplication::processEvents();
    auto* list = frame->findChild<QTreeView*>(QStringLiteral("fileList"));

    QElapsedTimer clock;
    qint64 lastPaint = 0, longestGap = 0;
    int paints = 0;
    EventWatcher watcher = paintWatcher([&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastPaint);
        lastPaint = now;
        ++paints;
    });
    list->viewport()->installEventFilter(&watcher);
    clock.start();
    frame->fileListPage()->addFolder(folder, false);
    const qint64 total = clock.elapsed();
    longestGap = std::max(longestGap, total - lastPaint);
    std::printf(
        "add: %d PDFs of a folder in %lld ms; the list painted %d times, at most %lld ms apart; %d rows\n",
        files, static_cast<long long>(total), paints, static_cast<long long>(longestGap),
        list->model()->rowCount());

    // Ctrl+A; Up; Ctrl+A and Remove, its question answered with OK.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
                box->button(QMessageBox::Ok)->click();
    });
    answer.start(5);
    clock.restart();
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(list, &selectAll);
    QCoreApplication::sendPostedEvents();
    const qint64 selected = clock.elapsed();
    // Every row but the first moves up (a Ctrl+click takes the first row out of the selection).
    list->selectionModel()->select(list->model()->index(0, 0),
                                   QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    clock.restart();
    frame->findChild<QAbstractButton*>(QStringLiteral("upButton"))->click();
    QCoreApplication::sendPostedEvents();
    const qint64 movedUp = clock.elapsed();
    QCoreApplication::sendEvent(list, &selectAll);
    clock.restart();
    frame->findChild<QAbstractButton*>(QStringLiteral("removeButton"))->click();
    QCoreApplication::sendPostedEvents();
    std::printf(
        "edit: Ctrl+A on %d rows in %lld ms, Up on all but the first in %lld ms, Remove of all in %lld ms "
        "(the question included); %d rows left\n",
        files, static_cast<long long>(selected), static_cast<long long>(movedUp),
        static_cast<long long>(clock.elapsed()), list->model()->rowCount());
}

void benchRun(int files) {
    QTemporaryDir scratch;
    qputenv("HOME", scratch.path().toLocal8Bit());
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) {
        PdfBuilder pdf;
        for (int page = 1; page <= 3; ++page) {
            pdf.beginPage(300, 200);
            pdf.text(20, 150, "Page " + std::to_string(page) + " of document " + std::to_string(i));
        }
        paths.push_back(scratch.path().toStdString() + "/doc" + std::to_string(i) + ".pdf");
        pdf.save(paths.back());
    }
    auto frame = openMainWindow(scratch);
    frame->fileListPage()->addDroppedFiles(paths);
    auto* convert = frame->findChild<QAbstractButton*>(QStringLiteral("convertButton"));

    // The run's events reach the interface thread as queued meta-call events on the application; each
    // is delivered here by hand to time how long it keeps the interface thread.
    qint64 longestCallUs = 0, allCallsUs = 0;
    int calls = 0;
    EventWatcher callTimer([&](QObject* watched, QEvent* event) {
        if (event->type() != QEvent::MetaCall || watched != QCoreApplication::instance()) return false;
        QElapsedTimer call;
        call.start();
        watched->event(event); // delivered here, so not again
        const qint64 us = call.nsecsElapsed() / 1000;
        longestCallUs = std::max(longestCallUs, us);
        allCallsUs += us;
        ++calls;
        return true;
    });
    QCoreApplication::instance()->installEventFilter(&callTimer);

    // The interface thread's stalls: how late a 5 ms timer fires.
    QElapsedTimer clock;
    qint64 lastTick = 0, longestStall = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = std::max(longestStall, now - lastTick - 5);
        lastTick = now;
        // exit, not quit: quit would try to close the main window, which refuses while a run is active.
        if (!frame->isRunActive() && convert->text() == QLatin1String("Convert")) QApplication::exit(0);
    });

    clock.start();
    ticker.start();
    convert->click();
    QApplication::exec();
    const qint64 total = clock.elapsed();
    QCoreApplication::instance()->removeEventFilter(&callTimer);
    std::printf("run: %d PDFs of 3 pages in %lld ms; the interface thread was at most %lld ms late and spent "
                "%d run events, %.1f ms in all, the longest %.2f ms\n",
                files, static_cast<long long>(total), static_cast<long long>(longestStall), calls,
                static_cast<double>(allCallsUs) / 1000.0, static_cast<double>(longestCallUs) / 1000.0);
}

} // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    Application::applyLook();
    int files = 10000, starts = 5, runFiles = 40;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--measure-start") return measureStart();
        if (i + 1 < argc && argument == "--files") files = std::atoi(argv[++i]);
        if (i + 1 < argc && argument == "--starts") starts = std::atoi(argv[++i]);
        if (i + 1 < argc && argument == "--run-files") runFiles = std::atoi(argv[++i]);
    }
    benchStart(argv[0], starts);
    benchAdd(files);
    benchRun(runFiles);
    return 0;
}
