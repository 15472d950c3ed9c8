// The program's life against an emulated keyboard: start with and without the keyboard, arrival, removal, the
// keyboard's state icon, About, a second start, /Kill and the exit sequence.
#include "AppTestSupport.h"
#include "InstanceRun.h"

#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/TrayIcon.h"
#include "device/AppState.h"
#include "device/NotificationListener.h"
#include "editor/ProfileManagerDialog.h"
#include "i18n/TextKeys.h"
#include "model/KeyAssignment.h"
#include "model/WorkingConfig.h"
#include "skin/ImageButton.h"
#include "skin/MessageBoxes.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using namespace keyvane;
using namespace keyvane::app;
using namespace keyvane::app::test;
using namespace std::chrono_literals;
using ProgramMix = std::function<void(instance_test::InstanceRun&)>;
// Registers the std::function alias with Qt's meta-type system, which QTest::addColumn<ProgramMix>
// and QFETCH need so that each data row of startsOfTheProgramLeaveOneInstanceAtMost can carry the
// launch sequence it runs.
Q_DECLARE_METATYPE(ProgramMix)

namespace {

// Reads the icon index the tray shows at this moment. Tests wrap it in QTRY_COMPARE, so the event
// loop keeps running until the device state has reached the tray.
int trayIcon(Application& application)
{
    return application.Window()->Tray().ShownIcon();
}

// True at the first record whose text key matches; an empty log gives false.
bool shownBox(const std::vector<skin::MessageBoxes::Record>& log, std::string_view key)
{
    for (const auto& record : log) {
        if (record.textKey == key) {
            return true;
        }
    }
    return false;
}

// Counts every matching record rather than stopping at the first, for checks that must tell one
// prompt from several.
int boxCount(const std::vector<skin::MessageBoxes::Record>& log, std::string_view key)
{
    return static_cast<int>(
        std::count_if(log.begin(), log.end(), [key](const auto& record) { return record.textKey == key; }));
}

// The program run from the test, in the sandbox's world (its environment is the test's) with its named events.
QProcessEnvironment programEnvironment(const Sandbox& sandbox)
{
    // Starts from the test process's own environment, so everything the test has set up there
    // reaches the child unchanged.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the event prefix is added. With the sandbox's prefix, the child names its events the
    // way the sandbox reports through EventPrefix and hands to InstanceRun.
    environment.insert(QStringLiteral("KEYVANE_EVENT_PREFIX"), QString::fromStdString(sandbox.EventPrefix()));
    return environment;
}

} // namespace

// Each slot builds its own Sandbox with an emulated keyboard. Slots that test a single instance
// drive an in-process Application, while slots that test several starts run the real program
// through QProcess or InstanceRun.
class LifecycleTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every slot, so each test starts from the prepared desktop state.
    void init() { PrepareDesktopTest(); }
    // Drops any answer handler and log a slot installed on the message boxes, so none of them
    // reaches the next slot.
    void cleanup() { skin::MessageBoxes::ResetForTests(); }

    // Rows pair the command line with whether the first scan should show the window; the third row
    // checks that the switch is matched regardless of letter case.
    void keyboardAtStartOpensTheWindowUnlessStartIsGiven_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no switch: the first scan opens the window") << QStringList{} << true;
        QTest::newRow("/Start: stays in the tray") << QStringList{QStringLiteral("/Start")} << false;
        QTest::newRow("/sTaRt in any case") << QStringList{QStringLiteral("/sTaRt")} << false;
    }
    void keyboardAtStartOpensTheWindowUnlessStartIsGiven()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, shown);
        Sandbox sandbox;
        // Plugged before the application exists, so the first scan already finds the keyboard.
        sandbox.Keyboard().Plug();
        auto application = sandbox.MakeApplication(arguments);
        QVERIFY(application->Start());
        MainWindow& window = *application->Window();
        QVERIFY(!window.isVisible()); // hidden until the first scan has spoken
        // The connected icon marks that the first scan has found the keyboard; only after that can
        // the window's visibility decide the row.
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconConnected, 5000);
        if (shown) {
            QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
        } else {
            // A window that should stay hidden can only be checked after a pause long enough for a
            // late show to have happened.
            QTest::qWait(300);
            QVERIFY(!window.isVisible());
        }
        // The keyboard's configuration was read back into the profile file.
        QVERIFY(std::filesystem::exists(application->Paths().ProfileFile()));
        application->Exit();
    }

    void keyboardPluggedLaterOnlyChangesTheTray()
    {
        Sandbox sandbox;
        auto application = sandbox.MakeApplication({});
        QVERIFY(application->Start());
        // Checked at once after Start: with nothing plugged, the tray starts on the no-keyboard
        // icon.
        QCOMPARE(trayIcon(*application), device::kTrayIconNoKeyboard);
        QTest::qWait(300); // the first scan finds nothing
        // By now the start has been decided without a keyboard, so the arrival below comes after
        // that decision.
        QVERIFY(application->State().StartDecided());
        sandbox.Keyboard().Plug();
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconConnected, 5000);
        // A short wait gives a wrongly queued show time to happen before visibility is checked.
        QTest::qWait(200);
        QVERIFY(!application->Window()->isVisible());
        application->Exit();
    }

    void openWithoutKeyboardShowsTheNoDevicePrompt()
    {
        Sandbox sandbox;
        auto application = sandbox.MakeApplication({});
        QVERIFY(application->Start());
        QTest::qWait(200);
        // The signal is emitted directly, as a click on the tray's Open item would.
        emit application->Window()->Tray().OpenRequested();
        // The window stays hidden, since without a keyboard there is nothing to show; the prompt
        // comes only after the tray's call.
        QVERIFY(!application->Window()->isVisible());
        // Shown once the tray's call has returned.
        bool shown = false;
        // The assignment inside QTRY_VERIFY remembers a match from an earlier poll. Every poll
        // calls TakeLog again, and a record already taken would not be seen a second time.
        QTRY_VERIFY(shown = shown || shownBox(skin::MessageBoxes::TakeLog(), i18n::keys::kMainNoDevicePrompt));
        application->Exit();
    }

    void enterAppliesAndHidesEscapeOnlyHides_data()
    {
        // Each row gives a key, its modifiers and whether the pending edit must reach the
        // keyboard; keypad Enter carries KeypadModifier, as a key from the keypad does.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("applied");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
    }
    void enterAppliesAndHidesEscapeOnlyHides()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, applied);
        Sandbox sandbox;
        auto application = StartWithKeyboardShown(sandbox);
        QVERIFY(application != nullptr);
        MainWindow& window = *application->Window();
        // Profile 0's table as the keyboard holds it before the edit; the expected table is built
        // from this copy.
        const std::vector<uint8_t> before = sandbox.Keyboard().KeyTable(0);
        // Key A (slot 0x1E) disabled, not yet sent.
        QVERIFY(application->Config().SetAssignment(0, 0x1E, model::KeyAssignment{model::kKindDisabled, 0, 0, 0, 0}));
        // The edit is pending: changed in the working configuration, not yet on the keyboard.
        QVERIFY(application->Config().IsChanged());

        QTest::keyClick(&window, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
        // Enter and Escape both hide the window at once; only the sending differs.
        QVERIFY(!window.isVisible());
        // The keyboard is written off the window's thread, after the window has gone.
        if (applied) {
            // IsChanged turning false means the Apply has written the keyboard; the 10 s bound
            // leaves room for a slow worker.
            QTRY_VERIFY_WITH_TIMEOUT(!application->Config().IsChanged(), 10000);
        } else {
            // Escape must leave the edit pending, which can only be seen once some time has
            // passed.
            QTest::qWait(300);
            QVERIFY(application->Config().IsChanged());
        }
        // Applied: exactly A's action is now "nothing" ([0, 0, 0]); the rest of the table is as it was.
        std::vector<uint8_t> expected = before;
        if (applied) {
            std::size_t keyA = 0;
            // Walks the table three bytes at a time until it finds the triple {2, 2, 4}, A's
            // action in the factory table. If the table held it at index 6, keyA ends at 6 and
            // bytes 6 to 8 are zeroed below.
            while (keyA + 2 < before.size() && !(before[keyA] == 2 && before[keyA + 1] == 2 && before[keyA + 2] == 4)) {
                keyA += 3;
            }
            // Fails the test when the triple was not found, before the fill below could write past
            // the end of the table.
            QVERIFY(keyA + 2 < before.size());
            std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(keyA), 3, uint8_t{0});
        }
        // The whole table is compared, so a write to any other key would fail the check too.
        QCOMPARE(sandbox.Keyboard().KeyTable(0), expected);
        application->Exit();
    }

    void profileManagerActivatesTheTickedProfile()
    {
        Sandbox sandbox;
        auto application = StartWithKeyboardShown(sandbox);
        QVERIFY(application != nullptr);
        MainWindow& window = *application->Window();
        // The caption confirms that control 1005 is the profile manager's command before it is
        // clicked.
        QCOMPARE(window.Control(1005)->text(), QStringLiteral("Profiles..."));

        bool seen = false;
        // click() below does not return until the dialog is closed, so the checks and the accept
        // are queued to run inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            editor::ProfileManagerDialog* manager = window.ProfileManager();
            QVERIFY(manager != nullptr);
            seen = true;
            // Row 0 is ticked on opening, because the keyboard starts on profile 0.
            QCOMPARE(manager->TickedRow(), 0);
            QVERIFY(window.ManagerOpen());
            QVERIFY(manager->SetRowTicked(2, true));
            // Ticking another row enables the manager's Apply.
            QVERIFY(window.ManagerApplyEnabled());
            // Accepting closes the dialog and lets click() return.
            manager->accept();
        });
        window.Control(1005)->click();
        // Proves the queued checks ran while the dialog was open, rather than not at all.
        QVERIFY(seen);
        QVERIFY(window.ProfileManager() == nullptr);
        QVERIFY(!window.ManagerOpen());
        // Byte 10 of the keyboard's device info equals the profile index the test expects, 2 here,
        // as does the cached profile below.
        QCOMPARE(sandbox.Keyboard().DeviceInfo()[10], 2);
        QCOMPARE(application->Config().CachedProfile(), 2);
        // FUNC_PROFILE3 is the button of the third profile, index 2.
        QVERIFY(window.findChild<skin::ImageButton*>(QStringLiteral("FUNC_PROFILE3"))->Checked());
        application->Exit();
    }

    void openingDoesNotWaitForAKeyboardThatDoesNotAnswer()
    {
        Sandbox sandbox;
        sandbox.Keyboard().Plug();
        auto application = sandbox.MakeApplication({QStringLiteral("/Start")});
        QVERIFY(application->Start());
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconConnected, 5000);
        MainWindow& window = *application->Window();
        // From here on, the emulated keyboard leaves requests unanswered.
        sandbox.Keyboard().StallRequests(true);
        window.Open();
        // Open has returned while the keyboard still owes the answer: the read waits on the worker, not here.
        QVERIFY(window.isVisible());
        // Shows that the read was handed off to the worker and is still waiting there.
        QVERIFY(window.DeviceWorkPending());
        // The exit does not wait for that answer either (a bound against a hang, not a speed figure).
        QElapsedTimer timer;
        timer.start();
        application->Exit();
        // On failure, the message gives the elapsed milliseconds.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        // The stall is lifted only after the exit has been timed.
        sandbox.Keyboard().StallRequests(false);
    }

    void tabReachesTheCommandsAndFocusIsVisible()
    {
        Sandbox sandbox;
        auto application = StartWithKeyboardShown(sandbox);
        QVERIFY(application != nullptr);
        MainWindow& window = *application->Window();
        // A pending edit, so that Apply is enabled and in the chain.
        QVERIFY(application->Config().SetAssignment(0, 0x1E, model::KeyAssignment{model::kKindDisabled, 0, 0, 0, 0}));
        // Apply's enabling arrives through the event loop, hence the retry.
        QTRY_VERIFY(window.Control(1006)->isEnabled());
        // Keyboard focus and Tab presses need the window to be active.
        window.activateWindow();
        skin::ImageButton* first = window.Control(1135);
        // TabFocusReason makes the starting focus look like focus reached by Tab.
        first->setFocus(Qt::TabFocusReason);
        QVERIFY(first->hasFocus());
        QStringList reached{first->objectName()};
        // Twenty-five presses collect the name of every widget that focus passes. The checks below
        // test membership only, so order and wrap-around do not matter.
        for (int press = 0; press < 25; ++press) {
            // Each press goes to the widget that has focus now, since focus moves with every
            // press.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget()->objectName();
        }
        for (const char* name : {"FUNC_PROFILE2", "FUNC_PROFILE3", "FUNC_DEFAULT", "FUNC_PROFILES", "FUNC_MACRO",
                                 "FUNC_REPORT1", "CONTROL2_APPLY", "CONTROL_OK", "CONTROL_CLOSE"}) {
            QVERIFY2(reached.contains(QString::fromLatin1(name)), name);
        }
        // Key buttons must stay out of the Tab chain, however many presses were made.
        QVERIFY2(!reached.contains(QStringLiteral("KEY_01E")), "key buttons stay out of the chain");
        // Control 1138's accessible name matches its caption.
        QCOMPARE(window.Control(1138)->accessibleName(), window.Control(1138)->text());
        QVERIFY(!window.Control(1124)->accessibleName().isEmpty()); // the close button says what it does

        // The focused button draws its focus.
        skin::ImageButton* profile2 = window.Control(1136);
        profile2->setFocus(Qt::TabFocusReason);
        // Grabs the button while it has focus, moves focus away and grabs again; different
        // pictures show that focus is drawn.
        const QImage focused = profile2->grab().toImage();
        first->setFocus(Qt::TabFocusReason);
        QVERIFY(focused != profile2->grab().toImage());
        application->Exit();
    }

    void noDeviceBoxIsShownOnceAndGoesWhenTheKeyboardComes()
    {
        Sandbox sandbox;
        // /Start keeps the window hidden, so the only box expected is the no-device prompt.
        auto application = sandbox.MakeApplication({QStringLiteral("/Start")});
        QVERIFY(application->Start());
        QTest::qWait(200);
        MainWindow& window = *application->Window();
        int shown = 0;
        bool dismissed = false;
        // The handler runs while a box is up, and its return value is that box's answer; other
        // boxes are answered OK at once.
        skin::MessageBoxes::SetAnswerHandler([&](const skin::MessageBoxes::Record& record) {
            if (record.textKey != i18n::keys::kMainNoDevicePrompt) {
                return skin::MessageBoxes::Answer::Ok;
            }
            ++shown;
            // While it is up: more opens from the tray and from other starts, then the keyboard arrives.
            emit window.Tray().OpenRequested();
            // A direct Open, as another start would ask for, made while the prompt is still up.
            window.Open();
            QTest::qWait(100);
            // The keyboard arrives while the prompt is up, which is expected to take it down.
            sandbox.Keyboard().Plug();
            // Spins the event loop for up to 5 s until no box is open; the flag records whether
            // the arrival closed the prompt.
            dismissed = QTest::qWaitFor([] { return skin::MessageBoxes::OpenBoxes() == 0; }, 5000);
            return skin::MessageBoxes::Answer::Ok;
        });
        emit window.Tray().OpenRequested();
        QTRY_COMPARE(shown, 1);
        // The bound is longer than the handler's own 5 s wait, so the handler can finish before
        // the check gives up.
        QTRY_VERIFY_WITH_TIMEOUT(dismissed, 6000);
        QTest::qWait(200);
        // After a further pause the count is still 1: the opens made during the prompt added no
        // second box.
        QCOMPARE(shown, 1);
        application->Exit();
    }

    void failedProfileSwitchIsToldAndTheViewFollowsTheKeyboard()
    {
        Sandbox sandbox;
        auto application = StartWithKeyboardShown(sandbox);
        QVERIFY(application != nullptr);
        MainWindow& window = *application->Window();
        auto* profile1 = window.findChild<skin::ImageButton*>(QStringLiteral("FUNC_PROFILE1"));
        auto* profile2 = window.findChild<skin::ImageButton*>(QStringLiteral("FUNC_PROFILE2"));
        QVERIFY(profile1 != nullptr && profile2 != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(profile1->Checked(), 5000);
        // Empties the log, so only boxes from the click below are looked at.
        skin::MessageBoxes::TakeLog();

        // Stalled requests make the profile switch fail.
        sandbox.Keyboard().StallRequests(true);
        profile2->click();
        // The failure box has already been shown by the time click() returns.
        QVERIFY(shownBox(skin::MessageBoxes::TakeLog(), i18n::keys::kProfileSwitchFailed));
        // The view stays on the keyboard's profile 0, not on the profile that was clicked.
        QVERIFY(profile1->Checked());
        QVERIFY(!profile2->Checked());
        sandbox.Keyboard().StallRequests(false);
        // Once requests flow again, the keyboard is still on profile 0.
        QCOMPARE(sandbox.Keyboard().DeviceInfo()[10], 0);
        application->Exit();
    }

    void exitEndsWhileADeviceThreadBoxIsOpen()
    {
        Sandbox sandbox;
        auto application = sandbox.MakeApplication({QStringLiteral("/Start")});
        QVERIFY(application->Start());
        // Spies on Exited, so the end of the exit can be awaited from the test's own loop.
        QSignalSpy exited(application.get(), &Application::Exited);
        // Stays -1 unless the handler ran Exit, which then fails the bound check.
        qint64 exitTook = -1;
        skin::MessageBoxes::SetAnswerHandler([&](const skin::MessageBoxes::Record& record) {
            if (record.textKey == i18n::keys::kMainDefaultMatrixPrompt) {
                // /Kill, SIGTERM or tray Exit while the monitor's box is up.
                QElapsedTimer timer;
                timer.start();
                // Exit is called from inside the handler, that is, while the prompt is still open.
                application->Exit();
                exitTook = timer.elapsed();
            }
            return skin::MessageBoxes::Answer::Ok;
        });
        QTest::qWait(200);
        // The keyboard comes with its next 50 answers dropped, the condition under which this test
        // expects the default-matrix prompt.
        sandbox.Keyboard().DropNextAnswers(50);
        sandbox.Keyboard().Plug();
        // Up to 20 s for Exited, since the prompt comes only after the arrival has been handled.
        QTRY_COMPARE_WITH_TIMEOUT(exited.count(), 1, 20000);
        // A bound against the hang (the old exit waited for ever), not a speed figure.
        QVERIFY2(exitTook >= 0 && exitTook < 5000, qPrintable(QString::number(exitTook)));
        // Nothing of the instance is left, neither in the runtime folder nor as semaphores.
        QCOMPARE(sandbox.LeftoverInstanceFiles(), QStringList());
        QCOMPARE(sandbox.LeftoverSemaphores(), QStringList());
    }

    void unwritableSettingsAreToldOnce()
    {
        Sandbox sandbox;
        auto application = sandbox.MakeApplication({QStringLiteral("/Start")});
        // A file where the settings folder belongs.
        const std::filesystem::path folder = sandbox.Root() / "config" / "Keyvane_Zenvik";
        // The temporary stream writes and closes the file within this statement, before Start
        // looks for the folder.
        std::ofstream(folder) << "not a folder";
        QVERIFY(application->Start());
        MainWindow& window = *application->Window();
        auto* flip = window.findChild<skin::ImageButton*>(QStringLiteral("FLIP_1"));
        QVERIFY(flip != nullptr);
        // Two clicks mean two attempts to save the flip state; only one of them may be told to the
        // user.
        flip->click();
        flip->click();
        QTest::qWait(200);
        int told = 0;
        for (const auto& record : skin::MessageBoxes::TakeLog()) {
            if (record.textKey == i18n::keys::kMainSaveFailed) {
                ++told;
                // The box names the folder path that could not be written.
                QVERIFY2(record.text.contains(QString::fromStdString(folder.string())), qPrintable(record.text));
            }
        }
        // Exactly one save-failed box covers both attempts.
        QCOMPARE(told, 1);
        application->Exit();
    }

    void removalHidesTheWindowAndClosesDialogs()
    {
        Sandbox sandbox;
        auto application = StartWithKeyboardShown(sandbox);
        QVERIFY(application != nullptr);
        MainWindow& window = *application->Window();
        // About and a registered secondary dialog are both open when the keyboard goes.
        window.ShowAbout();
        QDialog editor; // stands for a secondary dialog such as the editor
        // Counts rejects, to show that the removal closes the registered dialog through reject.
        QSignalSpy rejected(&editor, &QDialog::rejected);
        window.RegisterSecondaryDialog(&editor);
        editor.show();

        sandbox.Keyboard().Unplug();
        // The no-keyboard icon marks that the removal has been handled.
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconNoKeyboard, 5000);
        QVERIFY(!window.isVisible());
        // The About box is gone, not merely hidden.
        QVERIFY(window.About() == nullptr);
        // Rejected exactly once.
        QCOMPARE(rejected.count(), 1);
        QVERIFY(!editor.isVisible());

        // Back again: only the tray changes.
        sandbox.Keyboard().Plug();
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconConnected, 5000);
        QTest::qWait(200);
        // The keyboard's return does not bring the window back.
        QVERIFY(!window.isVisible());
        application->Exit();
    }

    void keyboardStateShowsItsIconAndBack()
    {
        Sandbox sandbox;
        sandbox.Keyboard().Plug();
        auto application = sandbox.MakeApplication({QStringLiteral("/Start")});
        QVERIFY(application->Start());
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconConnected, 5000);
        QTest::qWait(300); // the listener has found the notification interface
        // Setting the state turns the tray to the keyboard-state icon.
        sandbox.Keyboard().SendNotification(device::kNotifyStateSet);
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconKeyboardState, 5000);
        // Clearing the state brings back the plain connected icon.
        sandbox.Keyboard().SendNotification(device::kNotifyStateCleared);
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconConnected, 5000);
        application->Exit();
    }

    void aboutTwiceGivesOneBox()
    {
        Sandbox sandbox;
        auto application = sandbox.MakeApplication({});
        QVERIFY(application->Start());
        MainWindow& window = *application->Window();
        // The first About request creates the box.
        emit window.Tray().AboutRequested();
        AboutBox* first = window.About();
        QVERIFY(first != nullptr);
        first->hide(); // OK only hides it
        emit window.Tray().AboutRequested();
        // The second request reuses the same box and shows it again.
        QCOMPARE(window.About(), first);
        QVERIFY(first->isVisible());
        int boxes = 0;
        // Counts every top-level AboutBox, hidden ones included, so a second box kept hidden would
        // still be found.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            boxes += qobject_cast<AboutBox*>(widget) != nullptr ? 1 : 0;
        }
        QCOMPARE(boxes, 1);
        application->Exit();
    }

    void exitLeavesNoSocketLockOrSemaphore()
    {
        Sandbox sandbox;
        sandbox.Keyboard().Plug();
        auto application = sandbox.MakeApplication({QStringLiteral("/Start")});
        QVERIFY(application->Start());
        // While the program runs, the instance files and semaphores exist, so their absence after
        // the exit is the exit's doing.
        QVERIFY(!sandbox.LeftoverInstanceFiles().isEmpty());
        QVERIFY(!sandbox.LeftoverSemaphores().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconConnected, 5000);
        QSignalSpy exited(application.get(), &Application::Exited);
        // Exit is requested the way the tray's Exit item requests it.
        emit application->Window()->Tray().ExitRequested();
        QTRY_COMPARE(exited.count(), 1);
        QVERIFY(application->HasExited());
        QCOMPARE(sandbox.LeftoverInstanceFiles(), QStringList());
        QCOMPARE(sandbox.LeftoverSemaphores(), QStringList());
        // The tray icon is taken down as well.
        QVERIFY(!application->Window()->Tray().IsCreated());
    }

    void secondStartOpensTheFirstAndEnds()
    {
        Sandbox sandbox;
        sandbox.Keyboard().Plug();
        auto application = sandbox.MakeApplication({QStringLiteral("/Start")});
        QVERIFY(application->Start());
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconConnected, 5000);
        QVERIFY(!application->Window()->isVisible());

        QProcess second;
        // Started with no switch, so the second start asks the first to open instead of running
        // itself.
        second.start(ProgramPath(), {});
        // QTRY keeps the event loop running, so the first instance can serve the second's request
        // while the test waits.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 10000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // The first instance showed its window in answer to the request, and it is still running.
        QVERIFY(application->Window()->isVisible());
        QVERIFY(!application->HasExited());
        application->Exit();
    }

    void runtimeFolderRemovedUnderTheProgramIsMadeAgain()
    {
        // As when the session's runtime folder is removed at logout and made again: the running program makes its
        // lock, socket and named events again, and the next start opens its window instead of running beside it.
        Sandbox sandbox;
        sandbox.Keyboard().Plug();
        auto application = sandbox.MakeApplication({QStringLiteral("/Start")});
        QVERIFY(application->Start());
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconConnected, 5000);
        const QStringList files = sandbox.LeftoverInstanceFiles();
        const QStringList semaphores = sandbox.LeftoverSemaphores();
        // As `rm -r`, which the program may outrun by making its files again: then once more.
        std::error_code error;
        do {
            // The error_code overload reports failure instead of throwing; the loop repeats while
            // the program remakes files during the removal.
            std::filesystem::remove_all(sandbox.RuntimeFolder(), error);
        } while (error);
        for (const QString& name : semaphores) {
            // Removes each semaphore file under /dev/shm by the name LeftoverSemaphores listed.
            QFile::remove(QStringLiteral("/dev/shm/") + name);
        }
        // Waits until the program has made the same files and semaphores again.
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.LeftoverInstanceFiles(), files, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.LeftoverSemaphores(), semaphores, 5000);

        QProcess second;
        // The second start needs the sandbox's event prefix to find the first instance's remade
        // events.
        second.setProcessEnvironment(programEnvironment(sandbox));
        second.start(ProgramPath(), {});
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 10000);
        QCOMPARE(second.exitCode(), 0);
        // The remade socket reached the first instance: its window opens, and the second start
        // exits with 0.
        QTRY_VERIFY_WITH_TIMEOUT(application->Window()->isVisible(), 5000);
        application->Exit();
        QCOMPARE(sandbox.LeftoverInstanceFiles(), QStringList());
        QCOMPARE(sandbox.LeftoverSemaphores(), QStringList());
    }

    void openBeforeTheFirstScanWaitsForIt_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("keyboard there: the window, no prompt") << true;
        QTest::newRow("no keyboard: one prompt for all the requests") << false;
    }
    void openBeforeTheFirstScanWaitsForIt()
    {
        // Other starts knock as soon as the socket is there, long before the first scan (slowed down here) has
        // found the keyboard.
        QFETCH(bool, keyboard);
        Sandbox sandbox;
        if (keyboard) {
            sandbox.Keyboard().Plug();
            // Each of the next six answers is delayed 250 ms, so the first scan is still running
            // when the requests arrive.
            sandbox.Keyboard().DelayNextAnswers(6, 250ms);
        }
        // The no-keyboard box stays up a second, as a box a user reads does: requests meanwhile add no other.
        skin::MessageBoxes::SetAnswerHandler([](const skin::MessageBoxes::Record& record) {
            if (record.textKey == i18n::keys::kMainNoDevicePrompt) {
                // Keeps the prompt up for a second with the event loop running, so the pending
                // requests are handled while it is open.
                QTest::qWait(1000);
            }
            return skin::MessageBoxes::Answer::Ok;
        });
        auto application = sandbox.MakeApplication({QStringLiteral("/Start")});
        QVERIFY(application->Start());
        // The instance socket's path inside the sandbox's runtime folder.
        const std::filesystem::path socket = sandbox.RuntimeFolder() / keyvane::app::RuntimeFolder::kSocketFileName;
        std::vector<std::future<keyvane::app::Delivery>> requests;
        for (int i = 0; i < 3; ++i) {
            // Three starts knock at once, each on its own thread, while this thread serves the
            // socket.
            requests.push_back(instance_test::deliverAsync(socket, keyvane::app::InstanceRequest::Open));
        }
        for (auto& request : requests) {
            // QTRY runs the event loop while it waits; a plain wait on the future would block the
            // very server the request is waiting for.
            QTRY_VERIFY_WITH_TIMEOUT(instance_test::isReady(request), 10000);
            // Every request was served.
            QCOMPARE(request.get(), keyvane::app::Delivery::Handled);
        }
        std::vector<skin::MessageBoxes::Record> log;
        // Keeps every record TakeLog hands out, so each call counts all prompts seen so far rather
        // than only the newest.
        const auto prompts = [&log] {
            for (auto& record : skin::MessageBoxes::TakeLog()) {
                log.push_back(std::move(record));
            }
            return boxCount(log, i18n::keys::kMainNoDevicePrompt);
        };
        if (keyboard) {
            QTRY_VERIFY_WITH_TIMEOUT(application->Window()->isVisible(), 10000);
            QTest::qWait(100);
            // With the keyboard there, no prompt was shown at all.
            QCOMPARE(prompts(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(prompts(), 1, 10000);
            QTest::qWait(300);
            // After a further pause there is still one prompt: the three requests shared it.
            QCOMPARE(prompts(), 1);
            QVERIFY(!application->Window()->isVisible());
        }
        application->Exit();
    }

    void signalJustAfterTheSocketAppearsLeavesNothingBehind_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int{SIGTERM};
        QTest::newRow("SIGINT") << int{SIGINT};
        QTest::newRow("SIGHUP") << int{SIGHUP};
    }
    void signalJustAfterTheSocketAppearsLeavesNothingBehind()
    {
        QFETCH(int, signalNumber);
        Sandbox sandbox;
        const std::filesystem::path socket = sandbox.RuntimeFolder() / keyvane::app::RuntimeFolder::kSocketFileName;
        QProcess program;
        program.setProcessEnvironment(programEnvironment(sandbox));
        // The child's stderr goes to the test's output.
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(ProgramPath(), {QStringLiteral("/Start")});
        QVERIFY(program.waitForStarted(5000));
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Polls every 200 µs, for up to 10 s, so the signal lands as soon as possible after the
        // socket appears.
        while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(200us);
        }
        // Fails if the socket never appeared before the deadline.
        QVERIFY(std::filesystem::exists(socket));
        ::kill(static_cast<pid_t>(program.processId()), signalNumber);
        QVERIFY(program.waitForFinished(10000));
        // NormalExit with code 0 means the program caught the signal and ended itself; a process
        // ended by the signal's default action reports CrashExit.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Handling the signal removed the instance files and semaphores.
        QCOMPARE(sandbox.LeftoverInstanceFiles(), QStringList());
        QCOMPARE(sandbox.LeftoverSemaphores(), QStringList());
    }

    void startsOfTheProgramLeaveOneInstanceAtMost_data()
    {
        QTest::addColumn<ProgramMix>("mix");
        QTest::newRow("six plain starts at once")
            << ProgramMix([](instance_test::InstanceRun& run) { run.Launch(6, {}); });
        QTest::newRow("starts mixed with /Start and /Kill") << ProgramMix([](instance_test::InstanceRun& run) {
            // Each line holds one start's switches, launched 30 ms apart, mixing plain starts,
            // /Start and /Kill.
            const QList<QStringList> lines{{}, {"/Start"}, {"/Kill"}, {}, {"/Kill", "/Start"}, {}, {"/Kill"}, {}};
            for (const QStringList& line : lines) {
                run.Launch(line);
                QTest::qWait(30);
            }
        });
        QTest::newRow("stopped instance terminated while a start waits")
            << ProgramMix([](instance_test::InstanceRun& run) {
                   // Launch returns the id that WaitUntilInstance and Signal take.
                   const int first = run.Launch({QStringLiteral("/Start")});
                   QVERIFY(run.WaitUntilInstance(first));
                   QTest::qWait(300);
                   // SIGSTOP freezes the instance while it holds its place, so the next start
                   // meets an instance that cannot answer.
                   run.Signal(first, SIGSTOP);
                   run.Launch();
                   QTest::qWait(800);
                   // A SIGTERM sent to a stopped process stays pending until SIGCONT, so the
                   // instance handles it only after resuming, while the other start is still
                   // waiting.
                   run.Signal(first, SIGTERM);
                   run.Signal(first, SIGCONT);
                   QTest::qWait(800);
                   // One more start after the first instance has gone.
                   run.Launch();
               });
    }
    void startsOfTheProgramLeaveOneInstanceAtMost()
    {
        // A row's mix does the launching; the common checks follow.
        QFETCH(ProgramMix, mix);
        Sandbox sandbox;
        sandbox.Keyboard().Plug();
        // A first scan that takes a while, as with a real keyboard: the other starts knock before it is done.
        sandbox.Keyboard().DelayNextAnswers(6, 250ms);
        instance_test::InstanceRun run(ProgramPath(), programEnvironment(sandbox), sandbox.RuntimeFolder(),
                                       sandbox.EventPrefix());
        mix(run);
        // A QVERIFY inside the mix's lambda returns only from the lambda, so the test is stopped
        // here if any of them failed.
        QVERIFY(!QTest::currentTestFailed());
        // Settle is called before the instance count is checked.
        run.Settle();
        // At most one instance may be running, checked within 10 s.
        run.VerifyOneInstanceAtMost(10000);
        QVERIFY(!QTest::currentTestFailed());
        // Ends whatever still runs and checks that nothing is left behind.
        run.EndAndVerifyNothingLeft();
    }

    void killEndsTheFirst()
    {
        Sandbox sandbox;
        auto application = sandbox.MakeApplication({});
        QVERIFY(application->Start());
        QSignalSpy exited(application.get(), &Application::Exited);

        QProcess second;
        // Uppercase /KILL, since the switch is matched regardless of letter case.
        second.start(ProgramPath(), {QStringLiteral("/KILL")});
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 10000);
        // The /KILL start itself exits with 0.
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(exited.count(), 1);
        // The first instance's files are removed on its exit.
        QCOMPARE(sandbox.LeftoverInstanceFiles(), QStringList());
    }
};

// Creates the QApplication and runs every slot of LifecycleTest.
QTEST_MAIN(LifecycleTest)
#include "LifecycleTest.moc"
