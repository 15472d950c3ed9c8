// The editor's key capture: synthetic key events with native scan codes sent to a child of the captured window.

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <linux/input-event-codes.h>

#include <memory>

#include "editor/KeyEventFilter.h"

using keyvane::editor::KeyEventFilter;

namespace {

// Native scan codes are the Linux key codes plus 8, and the filter reports these values and passes
// them to its swallow callback.
constexpr unsigned kNativeA = KEY_A + 8;
constexpr unsigned kNativeLeftMeta = KEY_LEFTMETA + 8;

// Sends one key event with a native scan code to `target`; returns whether it was accepted.
bool SendKey(QWidget* target, QEvent::Type type, int key, unsigned scanCode, const QString& text,
             bool autoRepeat = false)
{
    // The Qt key and the text let the line edit type the character if the event reaches it, while
    // the scan code is what the filter sees.
    QKeyEvent event(type, key, Qt::NoModifier, scanCode, 0, 0, text, autoRepeat);
    QApplication::sendEvent(target, &event);
    // An event counts as accepted after delivery when something took it, either the filter by
    // swallowing it or the line edit by typing it.
    return event.isAccepted();
}

// A shown 200 by 100 window that owns both children; the tests start the capture on the window and
// send their events to a child.
struct Window {
    QWidget window;
    // Its text shows which key presses got past the capture.
    QLineEdit* edit = new QLineEdit(&window);
    QWidget* plain = new QWidget(&window); // takes no keys: an event sent to it travels on to the window

    Window()
    {
        edit->setObjectName(QStringLiteral("edit"));
        window.resize(200, 100);
        window.show();
    }
};

// The arguments of one call to the swallow callback: the scan code, whether the event was a
// release and whether it was an autorepeat.
struct Reported {
    unsigned scanCode;
    bool release;
    bool repeat;
};

} // namespace

class KeyEventFilterTest : public QObject {
    Q_OBJECT

private slots:
    // With no swallow callback, each event is reported and then delivered. A press, an autorepeat
    // press and a release give three signals, and the two presses type "aa" because a release
    // types nothing.
    void reportsAndPassesOnWithoutASwallowCallback()
    {
        Window w;
        KeyEventFilter filter;
        filter.Start(&w.window);
        QSignalSpy spy(&filter, &KeyEventFilter::KeyEvent);
        SendKey(w.edit, QEvent::KeyPress, Qt::Key_A, kNativeA, QStringLiteral("a"));
        SendKey(w.edit, QEvent::KeyPress, Qt::Key_A, kNativeA, QStringLiteral("a"), true);
        SendKey(w.edit, QEvent::KeyRelease, Qt::Key_A, kNativeA, QStringLiteral("a"));
        QCOMPARE(w.edit->text(), QStringLiteral("aa")); // passed on to the widget
        QCOMPARE(spy.count(), 3);
        // For each event, the expected release and repeat arguments; the signal's arguments come
        // in the order scan code, release, repeat.
        const bool expected[3][2] = {{false, false}, {false, true}, {true, false}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(spy.at(i).at(0).toUInt(), kNativeA);
            QCOMPARE(spy.at(i).at(1).toBool(), expected[i][0]);
            QCOMPARE(spy.at(i).at(2).toBool(), expected[i][1]);
        }
    }

    void swallowsWhatTheCallbackSays()
    {
        Window w;
        KeyEventFilter filter;
        std::vector<Reported> asked;
        filter.SetSwallow([&](unsigned code, bool release, bool repeat) {
            asked.push_back({code, release, repeat});
            // Only A is swallowed, yet the callback is asked about every event.
            return code == kNativeA;
        });
        filter.Start(&w.window);
        QSignalSpy spy(&filter, &KeyEventFilter::KeyEvent);

        QVERIFY(SendKey(w.edit, QEvent::KeyPress, Qt::Key_A, kNativeA, QStringLiteral("a")));
        QCOMPARE(w.edit->text(), QString()); // swallowed
        SendKey(w.edit, QEvent::KeyPress, Qt::Key_B, KEY_B + 8, QStringLiteral("b"));
        QCOMPARE(w.edit->text(), QStringLiteral("b")); // passed on
        // Both keys are reported, swallowed or not, and the callback saw each of them once, in
        // order.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(asked.size(), std::size_t{2});
        QCOMPARE(asked[0].scanCode, kNativeA);
        QCOMPARE(asked[1].scanCode, unsigned(KEY_B + 8));
    }

    // An event nobody takes travels from the child to the window; it is still reported (and asked about) once.
    void aPassedOnEventIsReportedOnce()
    {
        Window w;
        KeyEventFilter filter;
        int asked = 0;
        filter.SetSwallow([&](unsigned, bool, bool) {
            ++asked;
            return false;
        });
        filter.Start(&w.window);
        QSignalSpy spy(&filter, &KeyEventFilter::KeyEvent);
        // With empty text and the plain child, no widget takes the press, so it travels up to the
        // window the filter watches. Two sends still give two reports, not four.
        SendKey(w.plain, QEvent::KeyPress, Qt::Key_Meta, kNativeLeftMeta, {});
        SendKey(w.plain, QEvent::KeyPress, Qt::Key_Meta, kNativeLeftMeta, {});
        QCOMPARE(spy.count(), 2);
        QCOMPARE(asked, 2);
    }

    // A shortcut of the program does not take a key from the capture.
    void shortcutsDoNotEatKeys()
    {
        Window w;
        QAction action(&w.window);
        action.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        action.setShortcutContext(Qt::ApplicationShortcut);
        w.window.addAction(&action);
        QSignalSpy triggered(&action, &QAction::triggered);
        w.window.activateWindow();
        // The application shortcut fires only in an active window, so the test waits for
        // activation before the first click.
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.edit->setFocus();
        QTest::keyClick(w.edit, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(triggered.count(), 1); // the shortcut works without the capture

        KeyEventFilter filter;
        filter.SetSwallow([](unsigned, bool, bool) { return true; });
        filter.Start(&w.window);
        QSignalSpy spy(&filter, &KeyEventFilter::KeyEvent);
        // The callback swallows everything, so neither Ctrl nor S reaches the shortcut.
        QTest::keyClick(w.edit, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(spy.count(), 4); // Ctrl and S, each pressed and released

        filter.Stop();
        QTest::keyClick(w.edit, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(triggered.count(), 2);
    }

    void nothingAfterStop()
    {
        Window w;
        KeyEventFilter filter;
        // The callback would swallow everything, so the "a" in the edit proves that the stopped
        // filter no longer looks at events.
        filter.SetSwallow([](unsigned, bool, bool) { return true; });
        filter.Start(&w.window);
        QSignalSpy spy(&filter, &KeyEventFilter::KeyEvent);
        filter.Stop();
        QVERIFY(!filter.IsActive());
        SendKey(w.edit, QEvent::KeyPress, Qt::Key_A, kNativeA, QStringLiteral("a"));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(w.edit->text(), QStringLiteral("a"));
    }

    // The keyboard is grabbed only while the window is the active one.
    void grabFollowsActivation()
    {
        Window w;
        KeyEventFilter filter;
        filter.Start(&w.window);
        // Sending activation events by hand gives a known state, whatever the window system did
        // when the window was shown.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(&w.window, &deactivate);
        QVERIFY(!filter.HoldsGrab());
        QCOMPARE(QWidget::keyboardGrabber(), nullptr);

        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&w.window, &activate);
        QVERIFY(filter.HoldsGrab());
        QCOMPARE(QWidget::keyboardGrabber(), &w.window);

        QApplication::sendEvent(&w.window, &deactivate);
        QCOMPARE(QWidget::keyboardGrabber(), nullptr);
        QApplication::sendEvent(&w.window, &activate);
        QCOMPARE(QWidget::keyboardGrabber(), &w.window);

        // Stop releases a held grab as well as ending the capture.
        filter.Stop();
        QVERIFY(!filter.HoldsGrab());
        QCOMPARE(QWidget::keyboardGrabber(), nullptr);
        // Activation after Stop takes nothing.
        QApplication::sendEvent(&w.window, &activate);
        QCOMPARE(QWidget::keyboardGrabber(), nullptr);
    }

    void destroyingTheWindowStopsTheCapture()
    {
        // Held by a pointer so the window can be destroyed while the filter still lives.
        auto w = std::make_unique<Window>();
        KeyEventFilter filter;
        filter.Start(&w->window);
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&w->window, &activate);
        // Destroying the watched window while the grab is held must end the capture and free the
        // grab, with no call to Stop.
        w.reset();
        QVERIFY(!filter.IsActive());
        QCOMPARE(QWidget::keyboardGrabber(), nullptr);
        QWidget other;
        QSignalSpy spy(&filter, &KeyEventFilter::KeyEvent);
        // Once the capture has ended, a key sent to an unrelated widget is not reported.
        SendKey(&other, QEvent::KeyPress, Qt::Key_A, kNativeA, QStringLiteral("a"));
        QCOMPARE(spy.count(), 0);
    }
};

QTEST_MAIN(KeyEventFilterTest)
#include "KeyEventFilterTest.moc"
