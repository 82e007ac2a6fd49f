#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr char kSocketName[] = "lumarch.socket";
constexpr char kLockName[] = "lumarch.lock";
constexpr char kAnswer[] = "OK\n";
constexpr char kTokenRecord[] = "activation-token=";
// How long a connected peer may take to send its whole message.
constexpr int kPeerTimeoutMs = 5000;

// The lock file, held exclusively while it lives (when it could be taken within the time allowed).
// While another start holds it, the wait is the kernel's: a thread of its own blocks in flock and this
// one waits for that thread's word; a lock that comes only after the time allowed is given back at once.
class LockFile {
  public:
    LockFile(const QString& path, int timeoutMs) {
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        if (errno != EWOULDBLOCK) {
            ::close(fd);
            return;
        }
        struct Wait {
            std::mutex mutex;
            std::condition_variable ended;
            bool done = false, locked = false, abandoned = false;
        };
        const auto wait = std::make_shared<Wait>();
        try {
            std::thread([fd, wait] {
                int result = 0;
                do
                    result = ::flock(fd, LOCK_EX);
                while (result != 0 && errno == EINTR);
                const std::lock_guard hold(wait->mutex);
                wait->done = true;
                wait->locked = result == 0;
                if (wait->abandoned) ::close(fd); // too late: nobody waits for it any more
                wait->ended.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            ::close(fd);
            return;
        }
        std::unique_lock hold(wait->mutex);
        wait->ended.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&wait] { return wait->done; });
        if (!wait->done)
            wait->abandoned = true; // the thread closes the file once its flock returns
        else if (wait->locked)
            fd_ = fd;
        else
            ::close(fd);
    }
    ~LockFile() { release(); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    bool held() const { return fd_ >= 0; }
    void release() {
        if (fd_ < 0) return;
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

// Whether the other end of a connected socket is this user: for a start, the program that listens;
// for the program that listens, the start.
bool isSameUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) !=
        0)
        return false;
    return length == sizeof peer && peer.uid == ::getuid();
}

struct Message {
    QList<QByteArray> files;
    QByteArray activationToken;
};

// The paths and the token of the first whole message in `message`, and in `length` the bytes it
// takes; nothing while it is not whole yet.
std::optional<Message> parsedMessage(const QByteArray& message, qsizetype& length) {
    Message parsed;
    qsizetype start = 0;
    while (start < message.size()) {
        const qsizetype end = message.indexOf('\0', start);
        if (end < 0) return std::nullopt;
        if (end == start) { // the empty record ends the message
            length = end + 1;
            return parsed;
        }
        QByteArray record = message.mid(start, end - start);
        if (record.startsWith('/')) {
            parsed.files << std::move(record);
        } else if (start == 0 && record.startsWith(kTokenRecord)) {
            QByteArray token = record.mid(qstrlen(kTokenRecord));
            if (SingleInstance::isUsableToken(token)) parsed.activationToken = std::move(token);
        }
        start = end + 1;
    }
    return std::nullopt;
}

// Waits for the running program's answer to one message.
bool answered(QLocalSocket& socket, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    const qsizetype length = qstrlen(kAnswer);
    QByteArray answer;
    while (answer.size() < length) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
        answer += socket.read(length - answer.size());
        if (deadline.hasExpired() && answer.size() < length) return false;
    }
    return answer == kAnswer;
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(folder.isEmpty() ? runtimeFolder() : std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr) server_->close(); // removes the socket file
}

QString SingleInstance::runtimeFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(QFile::decodeName(runtime)).exists()) return QFile::decodeName(runtime);
    return ownFolderIn(QStringLiteral("/tmp"));
}

QString SingleInstance::ownFolderIn(const QString& parent) {
    const QByteArray own = QFile::encodeName(parent) + "/lumarch-" + QByteArray::number(::getuid());
    ::mkdir(own.constData(), 0700);
    struct stat info {};
    // A folder someone else made, or one others may enter, is no place for the socket.
    if (::lstat(own.constData(), &info) != 0 || !isOwnFolder(info, ::getuid(), true)) return {};
    return QFile::decodeName(own);
}

bool SingleInstance::isOwnFolder(const struct stat& info, uid_t user, bool closed) {
    return S_ISDIR(info.st_mode) && info.st_uid == user && (info.st_mode & (closed ? 077 : 022)) == 0;
}

QString SingleInstance::socketPath() const {
    return folder_.isEmpty() ? QString() : folder_ + QLatin1Char('/') + QLatin1String(kSocketName);
}

bool SingleInstance::isUsableToken(const QByteArray& token) {
    if (token.isEmpty() || token.size() > kMaxToken) return false;
    return std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

SingleInstance::Start SingleInstance::start(const QList<QByteArray>& files, int timeoutMs,
                                            const QByteArray& activationToken) {
    filesLeft_ = files;
    if (folder_.isEmpty()) return Start::Alone;
    // In a folder that others may write into, anyone could listen in the program's place.
    struct stat info {};
    if (::stat(QFile::encodeName(folder_).constData(), &info) != 0 || !isOwnFolder(info, ::getuid(), false))
        return Start::Alone;
    LockFile lock(folder_ + QLatin1Char('/') + QLatin1String(kLockName), timeoutMs);
    if (!lock.held()) return Start::Alone;

    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (socket.waitForConnected(timeoutMs)) {
        lock.release();
        // The files' names go to no other user.
        if (!isSameUser(socket)) {
            socket.abort();
            return Start::Alone;
        }
        return handOver(socket, files, timeoutMs, activationToken);
    }
    // A program that listens but cannot take the connection now is not replaced.
    if (socket.error() != QLocalSocket::ServerNotFoundError &&
        socket.error() != QLocalSocket::ConnectionRefusedError)
        return Start::Alone;
    // Nobody listens: a socket file left behind is stale. Under the lock no other start can be
    // taking it over meanwhile.
    QLocalServer::removeServer(socketPath());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath())) {
        delete server_;
        server_ = nullptr;
        return Start::Alone;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return Start::First;
}

SingleInstance::Start SingleInstance::handOver(QLocalSocket& socket, const QList<QByteArray>& files,
                                               int timeoutMs, const QByteArray& activationToken) {
    // The files go in messages of at most kMaxMessage bytes, each answered before the next; a start
    // without files sends one empty message. The token leads the first.
    qsizetype next = 0;
    QByteArray message;
    if (isUsableToken(activationToken)) message = kTokenRecord + activationToken + '\0';
    do {
        qsizetype taken = next;
        for (; taken < files.size(); ++taken) {
            const QByteArray& path = files.at(taken);
            if (path.isEmpty() || path.contains('\0') || path.size() + 2 > kMaxMessage) continue; // no path
            if (message.size() + path.size() + 2 > kMaxMessage) break;
            message += path;
            message += '\0';
        }
        message += '\0';
        socket.write(message);
        message.clear();
        if (!answered(socket, timeoutMs)) return Start::Alone;
        next = taken;
        filesLeft_ = files.mid(next);
    } while (next < files.size());
    socket.disconnectFromServer();
    return Start::HandedOver;
}

void SingleInstance::acceptConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that takes longer than this for a message is dropped.
        auto* patience = new QTimer(socket);
        patience->setObjectName(QStringLiteral("patience"));
        patience->setSingleShot(true);
        connect(patience, &QTimer::timeout, socket, [socket] { socket->abort(); });
        patience->start(kPeerTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        if (socket->bytesAvailable() > 0) readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    const QPointer<QLocalSocket> alive(socket);
    QByteArray message = socket->property("message").toByteArray();
    while (alive) {
        message += socket->read(kMaxMessage + 1 - message.size());
        qsizetype length = 0;
        const std::optional<Message> parsed = parsedMessage(message, length);
        if (!parsed) {
            if (message.size() > kMaxMessage)
                socket->abort();
            else
                socket->setProperty("message", message);
            return;
        }
        message.remove(0, length);
        socket->setProperty("message", message);
        socket->write(kAnswer);
        socket->flush();
        if (auto* patience = socket->findChild<QTimer*>(QStringLiteral("patience"))) patience->start();
        emit filesHandedOver(parsed->files, parsed->activationToken);
    }
}
