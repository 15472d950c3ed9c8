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
#include "i18n/TextKeys.h"
#include "skin/MessageBoxes.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using namespace keyvane;
using namespace keyvane::app;
using namespace keyvane::app::test;
using namespace std::chrono_literals;
using ProgramMix = std::function<void(instance_test::InstanceRun&)>;
Q_DECLARE_METATYPE(ProgramMix)

namespace {

int trayIcon(Application& application)
{
    return application.Window()->Tray().ShownIcon();
}

bool shownBox(const std::vector<skin::MessageBoxes::Record>& log, std::string_view key)
{
    for (const auto& record : log) {
        if (record.textKey == key) {
            return true;
        }
    }
    return false;
}

int boxCount(const std::vector<skin::MessageBoxes::Record>& log, std::string_view key)
{
    return static_cast<int>(
        std::count_if(log.begin(), log.end(), [key](const auto& record) { return record.textKey == key; }));
}

// The program run from the test, in the sandbox's world (its environment is the test's) with its named events.
QProcessEnvironment programEnvironment(const Sandbox& sandbox)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KEYVANE_EVENT_PREFIX"), QString::fromStdString(sandbox.EventPrefix()));
    return environment;
}

} // namespace

class LifecycleTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        skin::MessageBoxes::ResetForTests();
        skin::MessageBoxes::SetAnswerHandler([](const skin::MessageBoxes::Record&) {
            return skin::MessageBoxes::Answer::Ok;
        });
    }
    void cleanup() { skin::MessageBoxes::ResetForTests(); }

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
        sandbox.Keyboard().Plug();
        auto application = sandbox.MakeApplication(arguments);
        QVERIFY(application->Start());
        MainWindow& window = *application->Window();
        QVERIFY(!window.isVisible()); // hidden until the first scan has spoken
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconConnected, 5000);
        if (shown) {
            QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
        } else {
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
        QCOMPARE(trayIcon(*application), device::kTrayIconNoKeyboard);
        QTest::qWait(300); // the first scan finds nothing
        QVERIFY(application->State().StartDecided());
        sandbox.Keyboard().Plug();
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconConnected, 5000);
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
        emit application->Window()->Tray().OpenRequested();
        QVERIFY(!application->Window()->isVisible());
        QVERIFY(shownBox(skin::MessageBoxes::TakeLog(), i18n::keys::kMainNoDevicePrompt));
        application->Exit();
    }

    void removalHidesTheWindowAndClosesDialogs()
    {
        Sandbox sandbox;
        sandbox.Keyboard().Plug();
        auto application = sandbox.MakeApplication({});
        QVERIFY(application->Start());
        MainWindow& window = *application->Window();
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
        window.ShowAbout();
        QDialog editor; // stands for a secondary dialog such as the editor
        QSignalSpy rejected(&editor, &QDialog::rejected);
        window.RegisterSecondaryDialog(&editor);
        editor.show();

        sandbox.Keyboard().Unplug();
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconNoKeyboard, 5000);
        QVERIFY(!window.isVisible());
        QVERIFY(window.About() == nullptr);
        QCOMPARE(rejected.count(), 1);
        QVERIFY(!editor.isVisible());

        // Back again: only the tray changes.
        sandbox.Keyboard().Plug();
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconConnected, 5000);
        QTest::qWait(200);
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
        sandbox.Keyboard().SendNotification(device::kNotifyStateSet);
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconKeyboardState, 5000);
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
        emit window.Tray().AboutRequested();
        AboutBox* first = window.About();
        QVERIFY(first != nullptr);
        first->hide(); // OK only hides it
        emit window.Tray().AboutRequested();
        QCOMPARE(window.About(), first);
        QVERIFY(first->isVisible());
        int boxes = 0;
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
        QVERIFY(!sandbox.LeftoverInstanceFiles().isEmpty());
        QVERIFY(!sandbox.LeftoverSemaphores().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(*application), device::kTrayIconConnected, 5000);
        QSignalSpy exited(application.get(), &Application::Exited);
        emit application->Window()->Tray().ExitRequested();
        QTRY_COMPARE(exited.count(), 1);
        QVERIFY(application->HasExited());
        QCOMPARE(sandbox.LeftoverInstanceFiles(), QStringList());
        QCOMPARE(sandbox.LeftoverSemaphores(), QStringList());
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
        second.start(ProgramPath(), {});
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 10000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(application->Window()->isVisible());
        QVERIFY(!application->HasExited());
        application->Exit();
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
            sandbox.Keyboard().DelayNextAnswers(6, 250ms);
        }
        auto application = sandbox.MakeApplication({QStringLiteral("/Start")});
        QVERIFY(application->Start());
        const std::filesystem::path socket = sandbox.RuntimeFolder() / keyvane::app::RuntimeFolder::kSocketFileName;
        std::vector<std::future<keyvane::app::Delivery>> requests;
        for (int i = 0; i < 3; ++i) {
            requests.push_back(instance_test::deliverAsync(socket, keyvane::app::InstanceRequest::Open));
        }
        for (auto& request : requests) {
            QTRY_VERIFY_WITH_TIMEOUT(instance_test::isReady(request), 10000);
            QCOMPARE(request.get(), keyvane::app::Delivery::Handled);
        }
        std::vector<skin::MessageBoxes::Record> log;
        const auto prompts = [&log] {
            for (auto& record : skin::MessageBoxes::TakeLog()) {
                log.push_back(std::move(record));
            }
            return boxCount(log, i18n::keys::kMainNoDevicePrompt);
        };
        if (keyboard) {
            QTRY_VERIFY_WITH_TIMEOUT(application->Window()->isVisible(), 10000);
            QTest::qWait(100);
            QCOMPARE(prompts(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(prompts(), 1, 10000);
            QTest::qWait(300);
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
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(ProgramPath(), {QStringLiteral("/Start")});
        QVERIFY(program.waitForStarted(5000));
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(200us);
        }
        QVERIFY(std::filesystem::exists(socket));
        ::kill(static_cast<pid_t>(program.processId()), signalNumber);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(sandbox.LeftoverInstanceFiles(), QStringList());
        QCOMPARE(sandbox.LeftoverSemaphores(), QStringList());
    }

    void startsOfTheProgramLeaveOneInstanceAtMost_data()
    {
        QTest::addColumn<ProgramMix>("mix");
        QTest::newRow("six plain starts at once")
            << ProgramMix([](instance_test::InstanceRun& run) { run.Launch(6, {}); });
        QTest::newRow("starts mixed with /Start and /Kill") << ProgramMix([](instance_test::InstanceRun& run) {
            const QList<QStringList> lines{{}, {"/Start"}, {"/Kill"}, {}, {"/Kill", "/Start"}, {}, {"/Kill"}, {}};
            for (const QStringList& line : lines) {
                run.Launch(line);
                QTest::qWait(30);
            }
        });
        QTest::newRow("stopped instance terminated while a start waits")
            << ProgramMix([](instance_test::InstanceRun& run) {
                   const int first = run.Launch({QStringLiteral("/Start")});
                   QVERIFY(run.WaitUntilInstance(first));
                   QTest::qWait(300);
                   run.Signal(first, SIGSTOP);
                   run.Launch();
                   QTest::qWait(800);
                   run.Signal(first, SIGTERM);
                   run.Signal(first, SIGCONT);
                   QTest::qWait(800);
                   run.Launch();
               });
    }
    void startsOfTheProgramLeaveOneInstanceAtMost()
    {
        QFETCH(ProgramMix, mix);
        Sandbox sandbox;
        sandbox.Keyboard().Plug();
        // A first scan that takes a while, as with a real keyboard: the other starts knock before it is done.
        sandbox.Keyboard().DelayNextAnswers(6, 250ms);
        instance_test::InstanceRun run(ProgramPath(), programEnvironment(sandbox), sandbox.RuntimeFolder(),
                                       sandbox.EventPrefix());
        mix(run);
        QVERIFY(!QTest::currentTestFailed());
        run.Settle();
        run.VerifyOneInstanceAtMost(10000);
        QVERIFY(!QTest::currentTestFailed());
        run.EndAndVerifyNothingLeft();
    }

    void killEndsTheFirst()
    {
        Sandbox sandbox;
        auto application = sandbox.MakeApplication({});
        QVERIFY(application->Start());
        QSignalSpy exited(application.get(), &Application::Exited);

        QProcess second;
        second.start(ProgramPath(), {QStringLiteral("/KILL")});
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 10000);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(exited.count(), 1);
        QCOMPARE(sandbox.LeftoverInstanceFiles(), QStringList());
    }
};

QTEST_MAIN(LifecycleTest)
#include "LifecycleTest.moc"
