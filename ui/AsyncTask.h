#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

// The one way work crosses threads in the program: a call handed to the interface thread as a queued
// event, tied to a context object there. The thread that hands it over never waits, and a call whose
// context is gone by the time it would run is dropped, so a closed window simply misses the results
// of work it started.
namespace AsyncTask {

// An object of the interface thread as another thread holds it: made on the interface thread (from a
// QObject pointer), then copied freely; only the interface thread looks whether the object is still
// there.
using UiContext = QPointer<QObject>;

// Runs `work` on the interface thread once the events before it have been handled, unless `context`
// is gone by then. Callable from any thread; returns at once.
template <class Work> void postToUi(UiContext context, Work work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return;
    QMetaObject::invokeMethod(
        application,
        [context = std::move(context), work = std::move(work)]() mutable {
            if (context) work();
        },
        Qt::QueuedConnection);
}

// Called on the interface thread: runs `work` on a thread of its own, then `callback` with its result
// on the interface thread (see postToUi). `work` must not touch `context` or anything else of the
// interface thread. When no thread can be started, `callback` gets a default-made result.
template <class Work, class Callback> void runThenCallback(UiContext context, Work work, Callback callback) {
    using Result = std::invoke_result_t<Work>;
    try {
        std::thread([context, work = std::move(work), callback]() mutable {
            postToUi(context, [callback, result = work()]() mutable { callback(std::move(result)); });
        }).detach();
    } catch (const std::system_error&) {
        postToUi(context, [callback]() mutable { callback(Result{}); });
    }
}

} // namespace AsyncTask
