// One program per user session: a later start hands its PDFs to the running one over the local
// socket, a socket left behind is taken over, a start that gets no answer runs on its own.

#include "SingleInstance.h"
#include "TempDir.h"
#include "UiTestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// A later start in a thread of its own, as another process would be: the running one answers from
// this thread's event loop meanwhile.
SingleInstance::Start startInThread(const QString& folder, const QStringList& files, int timeoutMs = 5000) {
    std::atomic<bool> done = false;
    SingleInstance::Start result = SingleInstance::Start::Alone;
    std::thread later([&] {
        SingleInstance instance(folder);
        result = instance.start(files, timeoutMs);
        done = true;
    });
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 3 * timeoutMs);
    later.join(); // waits for it all the same
    Q_UNUSED(finished);
    return result;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TempDir> dir;
    QString folder() const { return QString::fromStdString(dir->path()).chopped(1); }

  private slots:
    void init() { dir = std::make_unique<TempDir>(); }
    void cleanup() { dir.reset(); }

    void aLaterStartHandsItsFilesToTheFirst() {
        SingleInstance first(folder());
        QCOMPARE(first.start({}), SingleInstance::Start::First);
        QVERIFY(QFile::exists(first.socketPath()));
        QSignalSpy handed(&first, &SingleInstance::filesHandedOver);

        const QStringList files{QStringLiteral("/home/user/Documents/report.pdf"),
                                QStringLiteral("/home/user/Dokumente/Übersicht 2.pdf")};
        QCOMPARE(startInThread(folder(), files), SingleInstance::Start::HandedOver);
        QVERIFY(handed.wait(2000) || handed.count() == 1);
        QCOMPARE(handed.count(), 1);
        QCOMPARE(handed.at(0).at(0).toStringList(), files);

        // A start without files still reaches the first, which comes to the front.
        QCOMPARE(startInThread(folder(), {}), SingleInstance::Start::HandedOver);
        QTRY_COMPARE(handed.count(), 2);
        QCOMPARE(handed.at(1).at(0).toStringList(), QStringList());
    }

    void aSocketLeftBehindIsTakenOver() {
        // A socket file nobody listens on any more, as a program that was killed leaves it.
        const QByteArray path = QFile::encodeName(folder() + QStringLiteral("/lumarch.socket"));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()) + 1);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        QVERIFY(QFile::exists(QFile::decodeName(path)));

        SingleInstance first(folder());
        QCOMPARE(first.start({}, 1000), SingleInstance::Start::First);
        QSignalSpy handed(&first, &SingleInstance::filesHandedOver);
        QCOMPARE(startInThread(folder(), {QStringLiteral("/a.pdf")}), SingleInstance::Start::HandedOver);
        QTRY_COMPARE(handed.count(), 1);
    }

    void aStartThatCannotTakeTheLockRunsAlone() {
        const int fd = ::open((dir->path() + "lumarch.lock").c_str(), O_RDWR | O_CREAT, 0600);
        QCOMPARE(::flock(fd, LOCK_EX), 0);
        SingleInstance instance(folder());
        QCOMPARE(instance.start({}, 300), SingleInstance::Start::Alone);
        QVERIFY(!QFile::exists(instance.socketPath()));
        ::close(fd);
        QCOMPARE(instance.start({}, 300), SingleInstance::Start::First);
    }

    void aRunningProgramThatDoesNotAnswerLosesNoFiles() {
        // Something listens but never answers: the later start runs on its own with its files.
        SingleInstance first(folder());
        QCOMPARE(first.start({}), SingleInstance::Start::First);
        std::atomic<bool> done = false;
        SingleInstance::Start result = SingleInstance::Start::First;
        std::thread later([&] {
            SingleInstance instance(folder());
            result = instance.start({QStringLiteral("/a.pdf")}, 500);
            done = true;
        });
        // This thread's event loop does not run, so the first cannot answer.
        while (!done)
            QThread::msleep(20);
        later.join();
        QCOMPARE(result, SingleInstance::Start::Alone);
    }

    void anOversizedMessageIsRefused() {
        SingleInstance first(folder());
        QCOMPARE(first.start({}), SingleInstance::Start::First);
        QSignalSpy handed(&first, &SingleInstance::filesHandedOver);
        QStringList many;
        const QString longName = QLatin1Char('/') + QString(4000, QLatin1Char('x')) + QStringLiteral(".pdf");
        for (int i = 0; i < 300; ++i)
            many << longName;
        QCOMPARE(startInThread(folder(), many, 1000), SingleInstance::Start::Alone);
        QTest::qWait(100);
        QCOMPARE(handed.count(), 0);
    }

    void theRuntimeFolderIsTheUsersOwn() {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
        const QString own = SingleInstance::runtimeFolder();
        QCOMPARE(own, QStringLiteral("/tmp/lumarch-%1").arg(::getuid()));
        QCOMPARE(QFile::permissions(own) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());
        qputenv("XDG_RUNTIME_DIR", folder().toLocal8Bit());
        QCOMPARE(SingleInstance::runtimeFolder(), folder());
        if (saved.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", saved);
    }
};

LUMARCH_UI_TEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
