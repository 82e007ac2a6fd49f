// SIGTERM and SIGINT end the program in order: they reach the interface thread as a signal of Qt's,
// and the process lives on until the program has ended itself.

#include "TerminationSignals.h"
#include "UiTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <signal.h>

class TerminationSignalsTest : public QObject {
    Q_OBJECT

  private slots:
    void eachSignalIsHandedToTheInterfaceThread() {
        TerminationSignals termination;
        QSignalSpy requested(&termination, &TerminationSignals::requested);
        ::raise(SIGTERM);
        ::raise(SIGINT);
        QTRY_COMPARE(requested.size(), 2);
        QCOMPARE(requested[0][0].toInt(), SIGTERM);
        QCOMPARE(requested[1][0].toInt(), SIGINT);
    }

    void withoutTheObjectTheFormerHandlingComesBack() {
        struct sigaction before {};
        ::sigaction(SIGTERM, nullptr, &before);
        { TerminationSignals termination; }
        struct sigaction after {};
        ::sigaction(SIGTERM, nullptr, &after);
        QCOMPARE(reinterpret_cast<void*>(after.sa_handler), reinterpret_cast<void*>(before.sa_handler));
    }
};

LUMARCH_UI_TEST_MAIN(TerminationSignalsTest)
#include "TerminationSignalsTest.moc"
