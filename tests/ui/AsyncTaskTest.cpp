// The one way work crosses threads: calls posted from other threads run on the interface thread, in
// order, and never after their context object is gone.

#include "AsyncTask.h"
#include "UiTestSupport.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Drives the posting calls from real worker threads while the test functions themselves hold the
// interface thread, so a posted call can run only once a test lets events be processed. Each test
// records what happened in local variables that the posted lambdas capture by reference, then
// compares them after the event loop has turned.
class AsyncTaskTest : public QObject {
    Q_OBJECT

  private slots:
    void postedCallsRunOnTheInterfaceThreadInOrder() {
        QObject context;
        const AsyncTask::UiContext handle(&context);
        std::vector<int> seen;
        bool allOnInterfaceThread = true;
        std::thread worker([&] {
            for (int i = 0; i < 100; ++i)
                AsyncTask::postToUi(handle, [&seen, &allOnInterfaceThread, i] {
                    allOnInterfaceThread = allOnInterfaceThread && QThread::currentThread() == qApp->thread();
                    seen.push_back(i);
                });
        });
        worker.join(); // the worker never waited for the interface thread
        // Nothing has run yet because this thread has been blocked in join and has processed no
        // events.
        QVERIFY(seen.empty());
        // Processes events while it waits, which is what lets the 100 queued calls run.
        QTRY_COMPARE(seen.size(), std::size_t(100));
        QVERIFY(allOnInterfaceThread);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(seen[static_cast<std::size_t>(i)], i);
    }

    void aCallWhoseContextIsGoneIsDropped() {
        auto context = std::make_unique<QObject>();
        const AsyncTask::UiContext handle(context.get());
        bool ran = false;
        std::thread([&] { AsyncTask::postToUi(handle, [&ran] { ran = true; }); }).join();
        // The join above guarantees the call was posted while the context still lived; only now
        // does the context go.
        context.reset();
        // A call still queued would run here and set the flag.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!ran);
    }

    void workRunsOffTheInterfaceThreadAndItsResultComesBackOnIt() {
        QObject context;
        std::atomic<bool> workOffInterfaceThread{false};
        int result = 0;
        bool callbackOnInterfaceThread = false;
        AsyncTask::runThenCallback(
            &context,
            [&workOffInterfaceThread] {
                workOffInterfaceThread = QThread::currentThread() != qApp->thread();
                return 42;
            },
            [&](int value) {
                callbackOnInterfaceThread = QThread::currentThread() == qApp->thread();
                result = value;
            });
        QTRY_COMPARE(result, 42);
        QVERIFY(workOffInterfaceThread);
        QVERIFY(callbackOnInterfaceThread);
    }
};

LUMARCH_UI_TEST_MAIN(AsyncTaskTest)
#include "AsyncTaskTest.moc"
