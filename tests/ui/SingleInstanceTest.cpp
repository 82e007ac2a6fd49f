// One program per user session: a later start hands its PDFs to the running one over the local
// socket, a socket left behind is taken over, a start that gets no answer runs on its own.

#include "SingleInstance.h"
#include "TempDir.h"
#include "UiTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A later start in a thread of its own, as another process would be: the running one answers from
// this thread's event loop meanwhile.
SingleInstance::Start startInThread(const QString& folder, const QList<QByteArray>& files,
                                    int timeoutMs = 5000, QList<QByteArray>* left = nullptr,
                                    const QByteArray& activationToken = {}) {
    std::atomic<bool> done = false;
    SingleInstance::Start result = SingleInstance::Start::Alone;
    std::thread later([&] {
        SingleInstance instance(folder);
        result = instance.start(files, timeoutMs, activationToken);
        if (left != nullptr) *left = instance.filesLeft();
        done = true;
    });
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 3 * timeoutMs);
    later.join(); // waits for it all the same
    Q_UNUSED(finished);
    return result;
}

// Each record followed by a NUL.
QByteArray records(std::initializer_list<QByteArray> each) {
    QByteArray message;
    for (const QByteArray& record : each)
        message += record + '\0';
    return message;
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

        // Names go byte for byte, also those that are no UTF-8 (Latin-1 "résumé").
        const QList<QByteArray> files{"/home/user/Documents/report.pdf",
                                      "/home/user/Dokumente/\xC3\x9C 2.pdf", "/home/user/r\xE9sum\xE9.pdf"};
        QList<QByteArray> left{"not asked"};
        QCOMPARE(startInThread(folder(), files, 5000, &left), SingleInstance::Start::HandedOver);
        QVERIFY(left.isEmpty());
        QVERIFY(handed.wait(2000) || handed.count() == 1);
        QCOMPARE(handed.count(), 1);
        QCOMPARE(handed.at(0).at(0).value<QList<QByteArray>>(), files);

        // A start without files still reaches the first, which comes to the front.
        QCOMPARE(startInThread(folder(), {}), SingleInstance::Start::HandedOver);
        QTRY_COMPARE(handed.count(), 2);
        QCOMPARE(handed.at(1).at(0).value<QList<QByteArray>>(), QList<QByteArray>());
    }

    // The desktop's activation token goes with the files, first in the first message, so that the
    // running program may come to the front with it; a program that knows no token passes it over.
    void theActivationTokenGoesWithTheFiles() {
        // The bytes on the wire, read by a listener of the test's own.
        QLocalServer listener;
        QVERIFY(listener.listen(folder() + QStringLiteral("/lumarch.socket")));
        QByteArray received;
        connect(&listener, &QLocalServer::newConnection, &listener, [&] {
            QLocalSocket* peer = listener.nextPendingConnection();
            connect(peer, &QLocalSocket::readyRead, peer, [&received, peer] {
                received += peer->readAll();
                if (received.endsWith(QByteArray("\0\0", 2))) peer->write("OK\n");
            });
        });
        QCOMPARE(startInThread(folder(), {"/home/user/a.pdf", "/home/user/b.pdf"}, 5000, nullptr,
                               "gnome-shell/Files/1234-5-host_TIME98765"),
                 SingleInstance::Start::HandedOver);
        QCOMPARE(received, records({"activation-token=gnome-shell/Files/1234-5-host_TIME98765",
                                    "/home/user/a.pdf", "/home/user/b.pdf", ""}));
        listener.close();

        // The running program takes it with the files.
        SingleInstance first(folder());
        QCOMPARE(first.start({}), SingleInstance::Start::First);
        QSignalSpy handed(&first, &SingleInstance::filesHandedOver);
        QCOMPARE(startInThread(folder(), {"/home/user/a.pdf"}, 5000, nullptr, "kwin-42"),
                 SingleInstance::Start::HandedOver);
        QTRY_COMPARE(handed.count(), 1);
        QCOMPARE(handed.at(0).at(0).value<QList<QByteArray>>(), QList<QByteArray>{"/home/user/a.pdf"});
        QCOMPARE(handed.at(0).at(1).toByteArray(), QByteArray("kwin-42"));
        // Without a token, and without files.
        QCOMPARE(startInThread(folder(), {}), SingleInstance::Start::HandedOver);
        QTRY_COMPARE(handed.count(), 2);
        QCOMPARE(handed.at(1).at(1).toByteArray(), QByteArray());

        // A token that is not printable ASCII, or longer than allowed, is neither sent nor taken.
        QVERIFY(SingleInstance::isUsableToken(QByteArray(SingleInstance::kMaxToken, 'x')));
        for (const QByteArray& bad :
             {QByteArray("two words"), QByteArray("line\nbreak"), QByteArray("caf\xe9"),
              QByteArray(SingleInstance::kMaxToken + 1, 'x'), QByteArray()}) {
            QVERIFY(!SingleInstance::isUsableToken(bad));
            QLocalSocket peer;
            peer.connectToServer(first.socketPath());
            QVERIFY(peer.waitForConnected(2000));
            peer.write(records({"activation-token=" + bad, "/home/user/c.pdf", ""}));
            const int before = static_cast<int>(handed.count());
            QTRY_COMPARE(handed.count(), before + 1);
            QCOMPARE(handed.last().at(0).value<QList<QByteArray>>(), QList<QByteArray>{"/home/user/c.pdf"});
            QCOMPARE(handed.last().at(1).toByteArray(), QByteArray());
        }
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
        QCOMPARE(startInThread(folder(), {"/a.pdf"}), SingleInstance::Start::HandedOver);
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

    void aStartWaitsForTheLockUntilItIsFreedAndGivesBackALockThatCameTooLate() {
        const int fd = ::open((dir->path() + "lumarch.lock").c_str(), O_RDWR | O_CREAT, 0600);
        QCOMPARE(::flock(fd, LOCK_EX), 0);
        // Freed while the start waits: the start takes it as soon as it is free, long before its time is up.
        std::thread release([fd] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::close(fd);
        });
        QElapsedTimer clock;
        clock.start();
        SingleInstance first(folder());
        QCOMPARE(first.start({}, 20000), SingleInstance::Start::First);
        QVERIFY(clock.elapsed() < 10000);
        release.join();

        // A start whose time runs out first leaves the lock to nobody once it comes.
        const QString other = QString::fromStdString(dir->path() + "other");
        QVERIFY(QDir().mkpath(other));
        ::chmod(QFile::encodeName(other).constData(), 0700);
        const int held =
            ::open(QFile::encodeName(other + "/lumarch.lock").constData(), O_RDWR | O_CREAT, 0600);
        QCOMPARE(::flock(held, LOCK_EX), 0);
        SingleInstance late(other);
        QCOMPARE(late.start({}, 100), SingleInstance::Start::Alone);
        ::close(held);
        SingleInstance next(other);
        QCOMPARE(next.start({}, 5000), SingleInstance::Start::First);
    }

    void aRunningProgramThatDoesNotAnswerLosesNoFiles() {
        // Something listens but never answers: the later start runs on its own with its files.
        SingleInstance first(folder());
        QCOMPARE(first.start({}), SingleInstance::Start::First);
        std::atomic<bool> done = false;
        SingleInstance::Start result = SingleInstance::Start::First;
        std::thread later([&] {
            SingleInstance instance(folder());
            result = instance.start({"/a.pdf"}, 500);
            done = true;
        });
        // This thread's event loop does not run, so the first cannot answer.
        while (!done)
            QThread::msleep(20);
        later.join();
        QCOMPARE(result, SingleInstance::Start::Alone);
    }

    void aHandOverOfMoreThanOneMessageGoesWholeInPieces() {
        // 40,000 paths of 60 bytes: 2.4 MB, more than one message holds.
        SingleInstance first(folder());
        QCOMPARE(first.start({}), SingleInstance::Start::First);
        QSignalSpy handed(&first, &SingleInstance::filesHandedOver);
        QList<QByteArray> many;
        for (int i = 0; i < 40000; ++i)
            many << "/home/user/Documents/scans/" + QByteArray::number(i).rightJustified(28, '0') + ".pdf";
        QList<QByteArray> left{"not asked"};
        QCOMPARE(startInThread(folder(), many, 5000, &left), SingleInstance::Start::HandedOver);
        QVERIFY(left.isEmpty());
        QList<QByteArray> received;
        QTRY_VERIFY((received =
                         [&] {
                             QList<QByteArray> all;
                             for (const QList<QVariant>& call : handed)
                                 all += call.at(0).value<QList<QByteArray>>();
                             return all;
                         }())
                        .size() == many.size());
        QVERIFY(received == many);
        QVERIFY(handed.count() >= 3);
    }

    void aMessageBeyondTheLimitIsRefused() {
        // A peer that sends more than a message may hold without ending it is cut off unanswered.
        SingleInstance first(folder());
        QCOMPARE(first.start({}), SingleInstance::Start::First);
        QSignalSpy handed(&first, &SingleInstance::filesHandedOver);
        QLocalSocket peer;
        peer.connectToServer(first.socketPath());
        QVERIFY(peer.waitForConnected(2000));
        peer.write(QByteArray(SingleInstance::kMaxMessage + 10, '/'));
        QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(peer.readAll(), QByteArray());
        QCOMPARE(handed.count(), 0);
    }

    void theOwnFolderRule_data() {
        QTest::addColumn<uint>("mode");
        QTest::addColumn<uint>("owner");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("own");
        const uint folder = S_IFDIR;
        QTest::newRow("0700, the user's") << (folder | 0700) << 1000u << true << true;
        QTest::newRow("0700, another user's") << (folder | 0700) << 1001u << true << false;
        QTest::newRow("0700, the superuser's") << (folder | 0700) << 0u << true << false;
        QTest::newRow("0755, closed asked") << (folder | 0755) << 1000u << true << false;
        QTest::newRow("0755, open to read") << (folder | 0755) << 1000u << false << true;
        QTest::newRow("0770, the group may write") << (folder | 0770) << 1000u << false << false;
        QTest::newRow("0703, others may write") << (folder | 0703) << 1000u << false << false;
        QTest::newRow("1777, like /tmp") << (folder | 01777) << 1000u << false << false;
        QTest::newRow("a link") << uint(S_IFLNK | 0700) << 1000u << false << false;
        QTest::newRow("a file") << uint(S_IFREG | 0600) << 1000u << false << false;
    }

    void theOwnFolderRule() {
        QFETCH(uint, mode);
        QFETCH(uint, owner);
        QFETCH(bool, closed);
        QFETCH(bool, own);
        struct stat info {};
        info.st_mode = mode;
        info.st_uid = owner;
        QCOMPARE(SingleInstance::isOwnFolder(info, 1000, closed), own);
    }

    void aRuntimeFolderOthersMayWriteIntoIsNotUsed() {
        // Another user could listen there in the program's place: the start runs on its own and
        // sends nothing, whoever listens.
        SingleInstance first(folder());
        QCOMPARE(first.start({}), SingleInstance::Start::First);
        QSignalSpy handed(&first, &SingleInstance::filesHandedOver);
        QVERIFY(QFile::setPermissions(folder(), QFile::Permissions(0x7777)));
        QList<QByteArray> left;
        QCOMPARE(startInThread(folder(), {"/secret.pdf"}, 1000, &left), SingleInstance::Start::Alone);
        QCOMPARE(left, QList<QByteArray>{"/secret.pdf"});
        QTest::qWait(100);
        QCOMPARE(handed.count(), 0);
        QVERIFY(QFile::setPermissions(folder(), QFile::Permissions(0x7000)));
    }

    void theFallbackFolderMustBeTheUsersAlone() {
        const QString own = folder() + QStringLiteral("/lumarch-%1").arg(::getuid());
        const QByteArray path = QFile::encodeName(own);
        QCOMPARE(SingleInstance::ownFolderIn(folder()), own); // made
        QCOMPARE(QFile::permissions(own) & QFile::Permissions(0x0077), QFile::Permissions());
        QCOMPARE(::chmod(path.constData(), 0755), 0); // others may enter
        QCOMPARE(SingleInstance::ownFolderIn(folder()), QString());
        QCOMPARE(::chmod(path.constData(), 0700), 0);
        QCOMPARE(SingleInstance::ownFolderIn(folder()), own);
        if (::geteuid() == 0) { // someone else's
            QCOMPARE(::chown(path.constData(), 12345, 12345), 0);
            QCOMPARE(SingleInstance::ownFolderIn(folder()), QString());
        }
        // A link in its place, even to a folder of the user's own.
        QVERIFY(QDir().rmdir(own));
        QVERIFY(QDir().mkdir(folder() + QStringLiteral("/elsewhere")));
        QVERIFY(QFile::link(folder() + QStringLiteral("/elsewhere"), own));
        QCOMPARE(SingleInstance::ownFolderIn(folder()), QString());
    }

    void aListenerOfAnotherUserIsSentNothing() {
        if (::geteuid() != 0) QSKIP("a listener of another user can only be made by the superuser");
        // The socket is bound where the program's would be, then listens as another user: its
        // credentials are that user's.
        const QByteArray path = QFile::encodeName(folder() + QStringLiteral("/lumarch.socket"));
        int fromChild[2];
        QCOMPARE(::pipe(fromChild), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::alarm(20);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()) + 1);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
            if (::setresgid(12345, 12345, 12345) != 0 || ::setresuid(12345, 12345, 12345) != 0) ::_exit(3);
            if (::listen(fd, 4) != 0) ::_exit(4);
            if (::write(fromChild[1], "L", 1) != 1) ::_exit(6);
            const int peer = ::accept(fd, nullptr, nullptr);
            if (peer < 0) ::_exit(5);
            char buffer[256];
            ssize_t received = 0, got = 0;
            while ((got = ::read(peer, buffer, sizeof buffer)) > 0)
                received += got;
            ::_exit(received == 0 ? 0 : 1); // 1: the start sent something
        }
        ::close(fromChild[1]);
        char ready = 0;
        QCOMPARE(::read(fromChild[0], &ready, 1), ssize_t(1));
        ::close(fromChild[0]);
        SingleInstance later(folder());
        QCOMPARE(later.start({"/home/user/secret.pdf"}, 2000), SingleInstance::Start::Alone);
        QCOMPARE(later.filesLeft(), QList<QByteArray>{"/home/user/secret.pdf"});
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void aPeerOfAnotherUserIsRefused() {
        if (::geteuid() != 0) QSKIP("a peer of another user can only be made by the superuser");
        SingleInstance first(folder());
        QCOMPARE(first.start({}), SingleInstance::Start::First);
        QSignalSpy handed(&first, &SingleInstance::filesHandedOver);
        // Let the other user reach the socket, which the file's permissions would otherwise forbid.
        QVERIFY(QFile::setPermissions(folder(), QFile::Permissions(0x7711)));
        QCOMPARE(::chmod(QFile::encodeName(first.socketPath()).constData(), 0777), 0);
        const QByteArray path = QFile::encodeName(first.socketPath());
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::alarm(20);
            if (::setresgid(12345, 12345, 12345) != 0 || ::setresuid(12345, 12345, 12345) != 0) ::_exit(3);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()) + 1);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
            const char message[] = "/home/user/planted.pdf\0";
            if (::write(fd, message, sizeof message) != ssize_t(sizeof message)) // the name, the empty record
                ::_exit(5);
            char answer[8];
            ssize_t got = 0, received = 0;
            while ((got = ::read(fd, answer, sizeof answer)) > 0) // until the program closes it
                received += got;
            ::_exit(received == 0 ? 0 : 1); // 1: answered
        }
        int status = 0;
        bool reaped = false; // QTRY_ evaluates its condition once more at the end
        QTRY_VERIFY_WITH_TIMEOUT(reaped || (reaped = ::waitpid(child, &status, WNOHANG) == child), 10000);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QTest::qWait(50);
        QCOMPARE(handed.count(), 0);
        QVERIFY(QFile::setPermissions(folder(), QFile::Permissions(0x7000)));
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
