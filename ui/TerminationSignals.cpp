/*
 * Carries signals from the handler to the event loop through a pipe, which is global because a
 * signal handler receives no object pointer. The constructor has the pipe and notifier ready
 * before it installs the handlers. The destructor restores the previous handlers before it closes
 * the pipe.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The pipe the handler writes to: [0] read by the interface thread, [1] written by the handler.
int g_pipe[2] = {-1, -1};
// Indexed like kSignals, so each signal gets its own earlier handling back.
struct sigaction g_previous[2];
constexpr int kSignals[2] = {SIGTERM, SIGINT};

extern "C" void onTerminationSignal(int number) {
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t wrote = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and readSignals() stops
    // once the pipe is empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return; // the signals keep their default: the process ends at once
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);
    for (int i = 0; i < 2; ++i) {
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    }
}

TerminationSignals::~TerminationSignals() {
    if (g_pipe[0] < 0) return;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    // The notifier goes before the descriptor it watches is closed.
    delete notifier_;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::readSignals() {
    unsigned char numbers[16];
    for (;;) {
        const ssize_t got = ::read(g_pipe[0], numbers, sizeof numbers);
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i)
            emit requested(numbers[i]);
    }
}
