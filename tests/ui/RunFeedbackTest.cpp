// What the desktop program does around a run besides its list: the progress above Convert, the
// logind lock that keeps the machine awake, the notification at the end and the taskbar progress.
// The desktop's services are fakes on a private D-Bus bus that the test starts with dbus-daemon.

#include "RunFeedback.h"
#include "FileListPage.h"
#include "MainWindow.h"
#include "SleepInhibitor.h"
#include "UiTestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusUnixFileDescriptor>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <utility>

#ifndef CORVASET_WORKER
#error "CORVASET_WORKER must name the corvaset-worker program"
#endif
#ifndef FAKE_CORVASET_WORKER
#error "FAKE_CORVASET_WORKER must name the test stand-in worker"
#endif

namespace {

constexpr int kRunTimeoutMs = 120000;

// logind's manager as far as the program uses it: Inhibit hands out the write end of a pipe and
// keeps the read end, as logind does; the lock is over once every copy of the write end is closed.
class FakeLogind final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

  public:
    struct Lock {
        QStringList request; // what, who, why, mode
        int readEnd = -1;
    };
    ~FakeLogind() override {
        for (const Lock& lock : locks_)
            ::close(lock.readEnd);
    }
    const QList<Lock>& locks() const { return locks_; }
    // Whether lock `index` has been given up: its pipe has no writer left.
    bool released(int index) const {
        pollfd watched{locks_.at(index).readEnd, POLLIN, 0};
        return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP) != 0;
    }
    bool allReleased() const {
        for (int i = 0; i < locks_.size(); ++i)
            if (!released(i)) return false;
        return true;
    }

  public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return {};
        locks_.append({{what, who, why, mode}, ends[0]});
        QDBusUnixFileDescriptor handed(ends[1]); // a copy of its own
        ::close(ends[1]);
        return handed;
    }

  private:
    QList<Lock> locks_;
};

// The freedesktop notification service: keeps every notification.
class FakeNotifications final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    struct Shown {
        QString app, summary, body;
        QVariantMap hints;
    };
    QList<Shown> shown;

  public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int) {
        shown.append({app, summary, body, hints});
        return static_cast<uint>(shown.size());
    }
};

// Listens for the taskbar's LauncherEntry signals.
class TaskbarListener final : public QObject {
    Q_OBJECT
  public:
    struct Update {
        QString app;
        double progress = 0;
        bool visible = false;
    };
    QList<Update> updates;

  public slots:
    void update(const QString& app, const QVariantMap& properties) {
        updates.append({app, properties.value(QStringLiteral("progress")).toDouble(),
                        properties.value(QStringLiteral("progress-visible")).toBool()});
    }
};

} // namespace

class RunFeedbackTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir busFolder;
    QProcess daemon;
    QString address;
    int connections = 0;

    std::unique_ptr<UiScratch> scratch;
    std::unique_ptr<MainWindow> frame;
    std::unique_ptr<FakeLogind> logind;
    std::unique_ptr<FakeNotifications> notifications;
    std::unique_ptr<TaskbarListener> taskbar;
    std::unique_ptr<QWidget> otherWindow;

    QStringList connectionNames;

    // A fresh connection to the private bus, closed when the test ends.
    QDBusConnection connect() {
        connectionNames << QStringLiteral("test%1").arg(++connections);
        return QDBusConnection::connectToBus(address, connectionNames.constLast());
    }

    // The fakes, on a connection of their own: logind and the notification service only where asked.
    QDBusConnection startServices(bool withLogind, bool withNotifications) {
        QDBusConnection services = connect();
        logind = std::make_unique<FakeLogind>();
        notifications = std::make_unique<FakeNotifications>();
        taskbar = std::make_unique<TaskbarListener>();
        if (withLogind) {
            services.registerObject(QStringLiteral("/org/freedesktop/login1"), logind.get(),
                                    QDBusConnection::ExportAllSlots);
            services.registerService(QStringLiteral("org.freedesktop.login1"));
        }
        if (withNotifications) {
            services.registerObject(QStringLiteral("/org/freedesktop/Notifications"), notifications.get(),
                                    QDBusConnection::ExportAllSlots);
            services.registerService(QStringLiteral("org.freedesktop.Notifications"));
        }
        services.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                         QStringLiteral("Update"), taskbar.get(), SLOT(update(QString, QVariantMap)));
        return services;
    }

    void open(const char* worker) {
        frame = openMainWindow(scratch->store(), worker);
        QVERIFY(frame);
        frame->fileListPage()->runFeedback().useBuses(connect(), connect());
    }
    template <class Widget = QWidget> Widget* widget(const char* name) const {
        return child<Widget>(frame.get(), name);
    }
    QToolButton* convertButton() const { return widget<QToolButton>("convertButton"); }
    QString label(const char* name) const { return widget<QLabel>(name)->text(); }
    void add(const QStringList& paths) {
        std::vector<std::string> files;
        for (const QString& path : paths)
            files.push_back(path.toStdString());
        frame->fileListPage()->addDroppedFiles(files);
    }
    QString pdf(const char* relative, int pages = 1) {
        return QString::fromStdString(scratch->writePdf(relative, pages));
    }
    // Makes another window the active one, as when the user works elsewhere during a run.
    void activateAnotherWindow() {
        otherWindow = std::make_unique<QWidget>();
        otherWindow->show();
        otherWindow->activateWindow();
        QTRY_VERIFY(otherWindow->isActiveWindow());
        QVERIFY(!frame->isActiveWindow());
    }
    double fileSize(const char* relative) const {
        return static_cast<double>(std::filesystem::file_size(scratch->path(relative)));
    }
    // The pages a file not opened yet counts with: its size at the pages per byte seen, one at least.
    double estimatedPages(const char* relative, double pagesPerByte) const {
        return std::max(1.0, fileSize(relative) * pagesPerByte);
    }
    void convertAndWait() {
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
    }

  private slots:
    void initTestCase() {
        // One file after the other, so that the figures can be followed file by file.
        qputenv("LUMARCH_FILES_AT_ONCE", "1");
        QVERIFY(busFolder.isValid());
        const QString config = busFolder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                       "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(busFolder.path())
                       .toUtf8());
        file.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        QVERIFY2(daemon.waitForStarted(10000), "dbus-daemon could not be started");
        QTRY_VERIFY_WITH_TIMEOUT(daemon.canReadLine(), 10000);
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        QVERIFY(connect().isConnected());
    }

    void cleanupTestCase() {
        daemon.kill();
        daemon.waitForFinished();
    }

    void init() { scratch = std::make_unique<UiScratch>(); }

    void cleanup() {
        frame.reset();
        otherWindow.reset();
        logind.reset();
        notifications.reset();
        taskbar.reset();
        scratch.reset();
        // The services' names go with their connections, ready for the next test's fakes.
        for (const QString& name : std::exchange(connectionNames, {}))
            QDBusConnection::disconnectFromBus(name);
    }

    void aRunShowsItsProgressKeepsTheMachineAwakeAndAnnouncesItsEnd() {
        const QDBusConnection services = startServices(true, true);
        open(FAKE_CORVASET_WORKER);
        add({pdf("docs/a.pdf", 3), pdf("docs/b-hold.pdf", 2),
             QString::fromStdString(scratch->writeFile("docs/damaged.pdf", "not a PDF")),
             pdf("docs/crash.pdf")});
        QVERIFY(!widget("runProgress")->isVisible());
        activateAnotherWindow();

        QTest::mouseClick(convertButton(), Qt::LeftButton);
        // The stand-in worker holds b-hold.pdf until the test lets it go: a.pdf is done, b's pages are
        // not known yet.
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(scratch->path("docs/b-hold/started")),
                                 kRunTimeoutMs);
        // The run's events reach the window once the interface thread has taken them in.
        QTRY_COMPARE(label("runFileLabel"), QStringLiteral("File 2 of 4"));
        QVERIFY(widget("runProgress")->isVisible());
        QCOMPARE(label("runPageLabel"), QString());
        // The bar counts pages: a.pdf's three, and the files to come at a.pdf's pages per byte (the
        // damaged one, too small for a page, counts one).
        const double pagesPerByte = 3.0 / fileSize("docs/a.pdf");
        const double pagesInAll = 3 + estimatedPages("docs/b-hold.pdf", pagesPerByte) +
                                  estimatedPages("docs/damaged.pdf", pagesPerByte) +
                                  estimatedPages("docs/crash.pdf", pagesPerByte);
        QCOMPARE(widget<QProgressBar>("runProgressBar")->value(), int(std::lround(3 / pagesInAll * 1000)));
        QTRY_VERIFY(frame->fileListPage()->runFeedback().isKeepingAwake());
        QCOMPARE(logind->locks().size(), 1);
        QCOMPARE(logind->locks()[0].request,
                 (QStringList{"sleep:idle", "Lumarch", "Converting PDF files to HTML", "block"}));
        QVERIFY(!logind->released(0));
        // a.pdf's three pages moved the taskbar's progress on, a page at a time.
        QTRY_COMPARE(taskbar->updates.size(), 4);
        QCOMPARE(taskbar->updates.constFirst().app,
                 QStringLiteral("application://com.brindlex.Lumarch.desktop"));
        QList<double> seen;
        for (const TaskbarListener::Update& update : taskbar->updates)
            seen << std::round(update.progress * 1000) / 1000;
        QList<double> expected{0.0};
        for (int page = 1; page <= 3; ++page)
            expected << std::round(page / pagesInAll * 1000) / 1000;
        QCOMPARE(seen, expected);

        // The damaged file fails and the crashing worker dies; the run goes to its end all the same.
        scratch->writeFile("docs/b-hold/release", "");
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QTRY_VERIFY(logind->released(0));
        QVERIFY(!frame->fileListPage()->runFeedback().isKeepingAwake());
        // Where the progress showed, a line on how the run went.
        QVERIFY(!widget("runProgressBar")->isVisible());
        QVERIFY(widget("runSummaryLabel")->isVisible());
        QCOMPARE(label("runSummaryLabel"),
                 QStringLiteral("Converted 2 of 4 files; 2 failed. Output: beside each PDF"));
        QTRY_COMPARE(notifications->shown.size(), 1);
        QCOMPARE(notifications->shown[0].app, QStringLiteral("Lumarch"));
        QCOMPARE(notifications->shown[0].summary, QStringLiteral("Conversion finished"));
        QCOMPARE(notifications->shown[0].body, QStringLiteral("2 succeeded, 2 failed."));
        QCOMPARE(notifications->shown[0].hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("com.brindlex.Lumarch"));
        QTRY_VERIFY(!taskbar->updates.constLast().visible);
        QCOMPARE(taskbar->updates[taskbar->updates.size() - 2].progress, 1.0);
        QCOMPARE(logind->locks().size(), 1);
    }

    void aStoppedRunGivesTheLockUpAndSaysSo() {
        const QDBusConnection services = startServices(true, true);
        open(FAKE_CORVASET_WORKER);
        add({pdf("docs/a-hold.pdf"), pdf("docs/b.pdf")});
        activateAnotherWindow();
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(scratch->path("docs/a-hold/started")),
                                 kRunTimeoutMs);
        QTRY_VERIFY(frame->fileListPage()->runFeedback().isKeepingAwake());
        QTest::mouseClick(convertButton(), Qt::LeftButton); // Stop
        scratch->writeFile("docs/a-hold/release", "");
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
        QTRY_VERIFY(logind->released(0));
        QTRY_COMPARE(notifications->shown.size(), 1);
        QCOMPARE(notifications->shown[0].summary, QStringLiteral("Conversion stopped"));
        QCOMPARE(notifications->shown[0].body, QStringLiteral("1 succeeded, 0 failed."));
    }

    // No guess of the time left before a page is done and a moment has gone; then one, counted down
    // by the clock while the next file holds.
    void theTimeLeftWaitsForABasis() {
        const QDBusConnection services = startServices(true, true);
        open(FAKE_CORVASET_WORKER);
        add({pdf("docs/a-slow.pdf"), pdf("docs/b-hold.pdf")}); // a: five pages over about 3 s
        QTest::mouseClick(convertButton(), Qt::LeftButton);
        QTRY_COMPARE(label("runFileLabel"), QStringLiteral("File 1 of 2"));
        QCOMPARE(label("runTimeLeftLabel"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(scratch->path("docs/b-hold/started")),
                                 kRunTimeoutMs);
        QTRY_VERIFY(label("runTimeLeftLabel").startsWith(QLatin1String("About ")));
        QVERIFY(label("runTimeLeftLabel").endsWith(QLatin1String(" left")));
        scratch->writeFile("docs/b-hold/release", "");
        QTRY_COMPARE_WITH_TIMEOUT(convertButton()->text(), QStringLiteral("Convert"), kRunTimeoutMs);
    }

    void theRealWorkerFillsTheFiguresAndAnActiveWindowGetsNoNotification() {
        const QDBusConnection services = startServices(true, true);
        open(CORVASET_WORKER);
        add({pdf("docs/a.pdf", 3), pdf("docs/b.pdf", 2)});
        frame->activateWindow();
        QTRY_VERIFY(frame->isActiveWindow());
        convertAndWait();
        // Every page of both files moved the bar: a.pdf's 3 of the pages b.pdf is estimated at by its
        // size, then b.pdf's 2 once it has told them.
        QTRY_VERIFY(!taskbar->updates.isEmpty() && !taskbar->updates.constLast().visible);
        QList<double> seen;
        for (const TaskbarListener::Update& update : taskbar->updates)
            if (update.visible) seen << std::round(update.progress * 1000) / 1000;
        const double firstGuess = 3 + estimatedPages("docs/b.pdf", 3.0 / fileSize("docs/a.pdf"));
        QList<double> expected{0.0};
        for (int page = 1; page <= 3; ++page)
            expected << std::round(page / firstGuess * 1000) / 1000;
        expected << 0.6 << 0.8 << 1.0;
        QCOMPARE(seen, expected);
        QTRY_VERIFY(logind->allReleased());
        QCOMPARE(logind->locks().size(), 1);
        QTest::qWait(200);
        QCOMPARE(notifications->shown.size(), 0);
    }

    void withoutLogindOrANotificationServiceTheRunCarriesOn() {
        const QDBusConnection services = startServices(false, false);
        open(CORVASET_WORKER);
        add({pdf("docs/a.pdf")});
        activateAnotherWindow();
        convertAndWait();
        QTest::qWait(200);
        QCOMPARE(notifications->shown.size(), 0);
        QVERIFY(!frame->fileListPage()->runFeedback().isKeepingAwake());

        // No bus at all.
        frame->fileListPage()->runFeedback().useBuses(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                          QStringLiteral("nobus")),
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                          QStringLiteral("nobus")));
        convertAndWait();
        QCOMPARE(widget<QToolButton>("convertButton")->text(), QStringLiteral("Convert"));
    }

    void theLockEndsWithTheProgramAndALateAnswerIsDropped() {
        const QDBusConnection services = startServices(true, false);
        {
            SleepInhibitor inhibitor(connect());
            QSignalSpy answered(&inhibitor, &SleepInhibitor::answered);
            inhibitor.acquire(QStringLiteral("Lumarch"), QStringLiteral("test"));
            QTRY_VERIFY(inhibitor.isHeld());
            QCOMPARE(answered.size(), 1);
            QVERIFY(!logind->released(0));
        } // the program ends with the lock held
        QTRY_VERIFY(logind->released(0));

        SleepInhibitor inhibitor(connect());
        QSignalSpy answered(&inhibitor, &SleepInhibitor::answered);
        inhibitor.acquire(QStringLiteral("Lumarch"), QStringLiteral("test"));
        inhibitor.release(); // before logind has answered
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(answered[0][0].toBool(), false);
        QVERIFY(!inhibitor.isHeld());
        QTRY_VERIFY(logind->released(1));
    }
};

LUMARCH_UI_TEST_MAIN(RunFeedbackTest)
#include "RunFeedbackTest.moc"
