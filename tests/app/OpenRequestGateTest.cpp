/*
 * Checks a gate built from a readiness check and an open action. Requests made while the check is
 * false are held as one, and the gate releases that one open by itself once the check turns true.
 * Requests made after that open at once. A request made from inside the open action does not cause
 * a second open. Closing the gate drops a held request, and it also drops later ones.
 */
#include <atomic>

#include <QTest>

#include "app/OpenRequestGate.h"

using namespace keyvane::app;

class OpenRequestGateTest : public QObject {
    Q_OBJECT
private slots:
    void requestBeforeTheScanIsHeldUntilItIsDone()
    {
        std::atomic<bool> scanned{false};
        int opens = 0;
        OpenRequestGate gate([&] { return scanned.load(); }, [&] { ++opens; });
        gate.Request();
        gate.Request(); // folded into the held one
        QVERIFY(gate.IsHolding());
        // The event loop runs during this wait, so any early release would have its chance to
        // fire.
        QTest::qWait(100);
        QCOMPARE(opens, 0);
        scanned = true;
        // No further Request is made, so the gate must release the held request itself while QTRY
        // runs the event loop.
        QTRY_COMPARE(opens, 1);
        QTest::qWait(100);
        QCOMPARE(opens, 1);
        QVERIFY(!gate.IsHolding());
        gate.Request(); // once the scan is done, at once
        QCOMPARE(opens, 2);
    }

    void requestWhileAnOpenIsBeingHandledIsFolded()
    {
        // The window's open may put up a prompt and run its event loop, where further requests arrive.
        int opens = 0;
        OpenRequestGate* gatePointer = nullptr;
        OpenRequestGate gate([] { return true; },
                             [&] {
                                 ++opens;
                                 // Re-enters the gate from inside the action. If this request
                                 // opened at once, each open would start another without end.
                                 gatePointer->Request();
                             });
        gatePointer = &gate;
        gate.Request();
        QCOMPARE(opens, 1);
        gate.Request();
        QCOMPARE(opens, 2);
    }

    void closedGateDropsTheHeldRequest()
    {
        std::atomic<bool> scanned{false};
        int opens = 0;
        OpenRequestGate gate([&] { return scanned.load(); }, [&] { ++opens; });
        gate.Request();
        // The check turns true only after Close, so neither the held request nor the later one
        // reaches the action.
        gate.Close();
        scanned = true;
        QTest::qWait(100);
        gate.Request();
        QCOMPARE(opens, 0);
    }
};

QTEST_MAIN(OpenRequestGateTest)
#include "OpenRequestGateTest.moc"
