#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One program per user session. The first start listens on a local socket in the user's runtime
// folder; a later start hands its PDFs to it there and ends, and the first adds them to its list.
//
// The socket ("lumarch.socket") and its lock file ("lumarch.lock") lie in $XDG_RUNTIME_DIR, or where
// that is not set in a folder of the user's own, /tmp/lumarch-<uid>, which must be the user's and
// open to nobody else. A start holds the lock (flock) while it looks for a running program and, when
// there is none, while it removes a socket left by one that ended without cleaning up and listens in
// its place; so of two starts at the same moment exactly one becomes the first.
//
// The message: each file's absolute path as the file system's bytes followed by a NUL, then one more
// NUL; at most kMaxMessage bytes. The running program checks that the peer is the same user, and
// answers "OK\n" once it has the whole message. A start that gets no answer in time starts a window of
// its own rather than lose its files.
class SingleInstance final : public QObject {
    Q_OBJECT
  public:
    static constexpr qsizetype kMaxMessage = 1 << 20;

    // Socket and lock in `folder` (tests); empty: the user's runtime folder (runtimeFolder).
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Start {
        First,      // no program was running: this one listens for later starts
        HandedOver, // a running program took the files: this start ends here
        Alone       // no running program could be reached in time, or nothing to listen on: run without
    };
    // Hands `files` (absolute paths) to the running program, or becomes the first. Waits at most
    // `timeoutMs` for the lock, and as long again for the running program's answer.
    Start start(const QStringList& files, int timeoutMs = 5000);

    // $XDG_RUNTIME_DIR, else /tmp/lumarch-<uid>, made with mode 0700 when missing; empty when that
    // folder is not the user's alone.
    static QString runtimeFolder();
    QString socketPath() const;

  signals:
    // Another start handed over `files` (absolute paths); also when it named none, to be brought to
    // the front.
    void filesHandedOver(const QStringList& files);

  private:
    Start handOver(QLocalSocket& socket, const QStringList& files, int timeoutMs);
    void acceptConnection();
    void readFrom(QLocalSocket* socket);

    QString folder_;
    QLocalServer* server_ = nullptr;
};
