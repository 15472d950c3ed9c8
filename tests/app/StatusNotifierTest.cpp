// The tray icon as a StatusNotifierItem: a private session bus with a minimal watcher, the program started
// against it, its item registered and its picture following the keyboard.
//
// Qt offers the D-Bus tray through its generic Unix platform theme, which the offscreen platform does not use,
// so the program runs on the xcb platform under a private Xvfb server; the test itself needs no display. Without
// Xvfb or dbus-daemon the test is skipped.
#include "AppTestSupport.h"
#include "TrayWatcher.h"

#include "device/NotificationListener.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

using namespace keyvane::app::test;

class StatusNotifierTest : public QObject {
    Q_OBJECT

private:
    QProcess m_xvfb;
    QProcess m_bus;
    QString m_display;
    QString m_address;

    QString startXvfb()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty()) {
            return {};
        }
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int number = 200 + (::getpid() + attempt * 7) % 700;
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
                continue;
            }
            m_xvfb.start(program,
                         {QStringLiteral(":%1").arg(number), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                          QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
            m_xvfb.waitForStarted();
            for (int wait = 0; wait < 100 && m_xvfb.state() == QProcess::Running; ++wait) {
                if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
                    return QStringLiteral(":%1").arg(number);
                }
                QTest::qWait(50);
            }
            m_xvfb.kill();
            m_xvfb.waitForFinished();
        }
        return {};
    }

    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        // Named events of their own, so that a program running beside the test is never touched.
        environment.insert(QStringLiteral("KEYVANE_EVENT_PREFIX"),
                           QStringLiteral("KvTray%1_").arg(QCoreApplication::applicationPid()));
        environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        return environment;
    }

    // A watcher on its own connection `name`, and the program started with `arguments`; the item's service once it
    // has registered (empty when it did not).
    QString startItem(const QString& name, TrayWatcher& watcher, QProcess& program, const QStringList& arguments)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, name);
        if (!bus.isConnected() ||
            !bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                    QDBusConnection::ExportAllProperties) ||
            !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
            return {};
        }
        program.setProcessEnvironment(programEnvironment());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(ProgramPath(), arguments);
        if (!program.waitForStarted() || !QTest::qWaitFor([&watcher] { return watcher.items.size() == 1; }, 10000)) {
            return {};
        }
        // The item names its service, or its object path on the sender's connection.
        return watcher.ItemService();
    }

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            QSKIP("dbus-daemon is not installed");
        }
        m_display = startXvfb();
        if (m_display.isEmpty()) {
            QSKIP("no Xvfb server could be started");
        }
        m_bus.start(daemon,
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY(m_bus.waitForReadyRead(5000));
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase()
    {
        for (QProcess* process : {&m_bus, &m_xvfb}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(3000)) {
                    process->kill();
                    process->waitForFinished();
                }
            }
        }
    }

    void itemRegistersAndFollowsTheKeyboard()
    {
        Sandbox sandbox;
        TrayWatcher watcher;
        QProcess program;
        const QString service = startItem(QStringLiteral("watcher"), watcher, program, {QStringLiteral("/Start")});
        QVERIFY(!service.isEmpty());
        QDBusConnection bus(QStringLiteral("watcher"));
        QByteArray noKeyboard;
        QTRY_VERIFY_WITH_TIMEOUT(!(noKeyboard = TrayWatcher::IconFingerprint(bus, service)).isEmpty(), 5000);

        sandbox.Keyboard().Plug();
        QByteArray connected;
        QTRY_VERIFY_WITH_TIMEOUT((connected = TrayWatcher::IconFingerprint(bus, service)) != noKeyboard, 10000);
        QTest::qWait(1500); // the listener has opened the notification interface
        sandbox.Keyboard().SendNotification(keyvane::device::kNotifyStateSet);
        QByteArray keyboardState;
        QTRY_VERIFY_WITH_TIMEOUT((keyboardState = TrayWatcher::IconFingerprint(bus, service)) != connected, 10000);
        QVERIFY(keyboardState != noKeyboard);
        sandbox.Keyboard().SendNotification(keyvane::device::kNotifyStateCleared);
        QTRY_COMPARE_WITH_TIMEOUT(TrayWatcher::IconFingerprint(bus, service), connected, 10000);
        sandbox.Keyboard().Unplug();
        QTRY_COMPARE_WITH_TIMEOUT(TrayWatcher::IconFingerprint(bus, service), noKeyboard, 10000);

        // End it as a user would, so that it leaves nothing behind.
        QProcess kill;
        kill.setProcessEnvironment(programEnvironment());
        kill.start(ProgramPath(), {QStringLiteral("/Kill")});
        QTRY_VERIFY_WITH_TIMEOUT(kill.state() == QProcess::NotRunning, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 10000);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(sandbox.LeftoverInstanceFiles(), QStringList());
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
    }

    void activateIsAnsweredAtOnceWithABoxUp()
    {
        Sandbox sandbox; // no keyboard: opening the window shows the no-keyboard box
        TrayWatcher watcher;
        QProcess program;
        const QString service = startItem(QStringLiteral("watcher2"), watcher, program, {QStringLiteral("/Start")});
        QVERIFY(!service.isEmpty());
        QDBusConnection bus(QStringLiteral("watcher2"));
        QTest::qWait(1500); // the first scan has found no keyboard

        // A click on the icon: the call is answered at once, although the box it opens waits for the user; a
        // second click neither waits nor stacks a second box.
        for (int click = 0; click < 2; ++click) {
            QDBusMessage activate = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                                   QStringLiteral("org.kde.StatusNotifierItem"),
                                                                   QStringLiteral("Activate"));
            activate << 0 << 0;
            QElapsedTimer timer;
            timer.start();
            const QDBusMessage reply = bus.call(activate, QDBus::Block, 8000);
            QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
            // A box inside the call would hold the answer until the user closes it: a bound against that hang.
            QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
            QTest::qWait(300);
        }

        // /Kill while the box is up ends the program promptly and cleanly.
        QProcess kill;
        kill.setProcessEnvironment(programEnvironment());
        kill.start(ProgramPath(), {QStringLiteral("/Kill")});
        QTRY_VERIFY_WITH_TIMEOUT(kill.state() == QProcess::NotRunning, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 5000);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(sandbox.LeftoverInstanceFiles(), QStringList());
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("watcher2"));
    }
};

QTEST_MAIN(StatusNotifierTest)
#include "StatusNotifierTest.moc"
