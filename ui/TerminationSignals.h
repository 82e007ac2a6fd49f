#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT (a logout, `kill`, Ctrl+C in the terminal) as an orderly end: while an object
// of this class lives, the signals no longer end the process at once; each is handed to the interface
// thread, where `requested` is emitted. The program then leaves its event loops, and its windows go
// as on a normal end: the file list page ends the files being converted (their log records are
// written), and the single-instance socket and the lock are released before the process exits.
//
// The handler only writes the signal's number to a pipe (what is safe in a signal handler); the pipe's
// other end wakes the event loop. One object at a time; the previous handling comes back when it goes.
class TerminationSignals final : public QObject {
    Q_OBJECT
  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  signals:
    // A termination signal arrived (its number).
    void requested(int signalNumber);

  private:
    void readSignals();

    QSocketNotifier* notifier_ = nullptr;
};
