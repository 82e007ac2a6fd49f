#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <sys/stat.h>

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
// Both sides make sure the other is the same user before they trust it: a start uses a runtime
// folder only when it is the user's and nobody else may write into it, and sends nothing to a
// listener of another user (SO_PEERCRED); the running program closes the connection of a peer of
// another user unread.
//
// The messages: each file's path as the file system's bytes followed by a NUL, then one more NUL;
// at most kMaxMessage bytes each. The first message may begin with the start's activation token
// ("activation-token=" and the token, then a NUL): the desktop gave it to the later start, and the
// running program uses it to come to the front where the desktop asks for one (Wayland). A record
// that is no absolute path and no token is passed over, so a program of an older version takes the
// files and ignores the token. A start sends its files in as many messages as they need, one
// after the other on one connection, and the running program answers each whole message with "OK\n"
// and adds its files. A start that gets no answer in time starts a window of its own with the files
// not yet taken (filesLeft), rather than lose them.
class SingleInstance final : public QObject {
    Q_OBJECT
  public:
    static constexpr qsizetype kMaxMessage = 1 << 20;
    // The longest activation token handed on; a longer one, or one with bytes other than printable
    // ASCII, is not handed on or taken.
    static constexpr qsizetype kMaxToken = 1024;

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
    // Hands `files` (absolute paths, the file system's bytes) to the running program, or becomes the
    // first. Waits at most `timeoutMs` for the lock, and as long again for each answer of the running
    // program. `activationToken` (this start's XDG_ACTIVATION_TOKEN, may be empty) goes with the files.
    Start start(const QList<QByteArray>& files, int timeoutMs = 5000, const QByteArray& activationToken = {});

    // Whether `token` may be handed on and used: 1 to kMaxToken printable ASCII characters.
    static bool isUsableToken(const QByteArray& token);

    // After start: the files that no running program took, which this start keeps (all of them
    // unless it ended in HandedOver part way through).
    const QList<QByteArray>& filesLeft() const { return filesLeft_; }

    // $XDG_RUNTIME_DIR, else /tmp/lumarch-<uid>, made with mode 0700 when missing; empty when that
    // folder is not the user's alone.
    static QString runtimeFolder();
    // "<parent>/lumarch-<uid>", made with mode 0700 when missing; empty when it is not a folder of the
    // user's own that nobody else may enter (someone else's, open to others, a link).
    static QString ownFolderIn(const QString& parent);
    QString socketPath() const;

    // Whether a folder of these properties may hold the socket of `user`: a folder (not a link) of
    // that user's own, into which nobody else may write, and, when `closed`, that nobody else may
    // even enter or read.
    static bool isOwnFolder(const struct stat& info, uid_t user, bool closed);

  signals:
    // Another start handed over `files` (absolute paths, the file system's bytes); also when it named
    // none, to be brought to the front. `activationToken` is the one that start was given, with its
    // first message (empty when it had none).
    void filesHandedOver(const QList<QByteArray>& files, const QByteArray& activationToken);

  private:
    Start handOver(QLocalSocket& socket, const QList<QByteArray>& files, int timeoutMs,
                   const QByteArray& activationToken);
    void acceptConnection();
    void readFrom(QLocalSocket* socket);

    QString folder_;
    QLocalServer* server_ = nullptr;
    QList<QByteArray> filesLeft_;
};
