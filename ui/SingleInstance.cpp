#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kSocketName[] = "lumarch.socket";
constexpr char kLockName[] = "lumarch.lock";
constexpr char kAnswer[] = "OK\n";
// How long a connected peer may take to send its whole message.
constexpr int kPeerTimeoutMs = 5000;

// The lock file, held exclusively while it lives (when it could be taken).
class LockFile {
  public:
    LockFile(const QString& path, int timeoutMs) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) return;
        const QDeadlineTimer deadline(timeoutMs);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            QThread::msleep(10);
        }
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

bool isSameUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) !=
        0)
        return false;
    return length == sizeof peer && peer.uid == ::getuid();
}

// The paths of a whole message; nothing while it is not whole yet.
std::optional<QStringList> parsedMessage(const QByteArray& message) {
    QStringList files;
    qsizetype start = 0;
    while (start < message.size()) {
        const qsizetype end = message.indexOf('\0', start);
        if (end < 0) return std::nullopt;
        if (end == start) return files; // the empty record ends the message
        const QByteArray path = message.mid(start, end - start);
        if (path.startsWith('/')) files << QFile::decodeName(path);
        start = end + 1;
    }
    return std::nullopt;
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
    const QByteArray own = "/tmp/lumarch-" + QByteArray::number(::getuid());
    ::mkdir(own.constData(), 0700);
    struct stat info {};
    // A folder someone else made, or one others may enter, is no place for the socket.
    if (::lstat(own.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0)
        return {};
    return QFile::decodeName(own);
}

QString SingleInstance::socketPath() const {
    return folder_.isEmpty() ? QString() : folder_ + QLatin1Char('/') + QLatin1String(kSocketName);
}

SingleInstance::Start SingleInstance::start(const QStringList& files, int timeoutMs) {
    if (folder_.isEmpty()) return Start::Alone;
    LockFile lock(folder_ + QLatin1Char('/') + QLatin1String(kLockName), timeoutMs);
    if (!lock.held()) return Start::Alone;

    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (socket.waitForConnected(timeoutMs)) {
        lock.release();
        return handOver(socket, files, timeoutMs);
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

SingleInstance::Start SingleInstance::handOver(QLocalSocket& socket, const QStringList& files,
                                               int timeoutMs) {
    QByteArray message;
    for (const QString& file : files) {
        const QByteArray path = QFile::encodeName(file);
        if (path.isEmpty() || path.contains('\0')) continue;
        message += path;
        message += '\0';
    }
    message += '\0';
    if (message.size() > kMaxMessage) return Start::Alone;
    socket.write(message);
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray answer;
    while (!answer.endsWith('\n')) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return Start::Alone;
        answer += socket.readAll();
        if (deadline.hasExpired() && !answer.endsWith('\n')) return Start::Alone;
    }
    return answer == kAnswer ? Start::HandedOver : Start::Alone;
}

void SingleInstance::acceptConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that never finishes its message is dropped.
        QTimer::singleShot(kPeerTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        if (socket->bytesAvailable() > 0) readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    QByteArray message = socket->property("message").toByteArray();
    message += socket->read(kMaxMessage + 1 - message.size());
    if (message.size() > kMaxMessage) {
        socket->abort();
        return;
    }
    const std::optional<QStringList> files = parsedMessage(message);
    if (!files) {
        socket->setProperty("message", message);
        return;
    }
    socket->setProperty("message", QByteArray());
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(kAnswer);
    socket->flush();
    socket->disconnectFromServer();
    emit filesHandedOver(*files);
}
