// The desktop program as a native Wayland client: a headless Weston on a socket of its own in the sandbox's
// runtime folder, a private session bus with a tray watcher, and the program started on them the way a Wayland
// session starts it (WAYLAND_DISPLAY set, no DISPLAY, no platform forced), against the keyboard emulator.
//
// What the program asks of the compositor is read from its own protocol log (WAYLAND_DEBUG=client on its
// standard error): a toplevel whose surface is committed with a buffer is a shown window, the buffer's size is
// the window's, and the input region the surface carries is the shape the compositor is given.
#include "AppTestSupport.h"
#include "TrayWatcher.h"

#include "skin/MaskRegion.h"
#include "skin/SkinLayout.h"
#include "storage/PathTable.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegion>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <map>
#include <optional>
#include <vector>

#include <unistd.h>

using namespace keyvane::app::test;

namespace {

// The requests of a client's protocol log that tell what it shows: surfaces, the toplevels made of them, the
// buffers committed to them and the regions set on them. Object ids are reused once freed, so every "new id"
// starts the object afresh.
class ProtocolLog {
public:
    struct Frame {
        QSize size;
        std::optional<QRegion> input; // none: the whole surface takes input
        std::optional<QRegion> opaque;
    };

    void Feed(const QByteArray& bytes)
    {
        m_partial += bytes;
        qsizetype end = 0;
        while ((end = m_partial.indexOf('\n')) >= 0) {
            line(m_partial.left(end));
            m_partial.remove(0, end + 1);
        }
    }

    // Every commit of a toplevel's surface with a buffer attached, in order.
    const std::vector<Frame>& ToplevelFrames() const { return m_frames; }
    // Some request went to a Wayland compositor.
    bool Connected() const { return m_requests > 0; }
    // The lines that are not protocol, for a failure's message.
    const QByteArray& Other() const { return m_other; }

private:
    struct Surface {
        bool toplevel = false;
        std::optional<quint32> buffer;
        std::optional<QRegion> input;
        std::optional<QRegion> opaque;
    };

    static std::vector<quint32> numbers(const QString& arguments)
    {
        static const QRegularExpression number(QStringLiteral("(?:^|[ @(,])(-?\\d+)"));
        std::vector<quint32> values;
        for (auto match = number.globalMatch(arguments); match.hasNext();) {
            values.push_back(static_cast<quint32>(match.next().captured(1).toLongLong()));
        }
        return values;
    }

    std::optional<QRegion> regionArgument(const QString& arguments) const
    {
        if (arguments.startsWith(QLatin1String("nil"))) {
            return std::nullopt;
        }
        const auto ids = numbers(arguments);
        const auto found = ids.empty() ? m_regions.end() : m_regions.find(ids.front());
        return found == m_regions.end() ? QRegion() : found->second;
    }

    void line(const QByteArray& raw)
    {
        // "[ 248019.884]  -> wl_surface@7.commit()": a request; the time stamp is padded to its width.
        static const QRegularExpression request(
            QStringLiteral("^\\[ *[0-9.]+\\]\\s+-> (\\w+)@(\\d+)\\.(\\w+)\\((.*)\\)$"));
        const QString text = QString::fromUtf8(raw);
        const QRegularExpressionMatch match = request.match(text);
        if (!match.hasMatch()) {
            if (!raw.startsWith('[')) {
                m_other += raw + '\n';
            }
            return;
        }
        ++m_requests;
        const QString interface = match.captured(1);
        const auto id = static_cast<quint32>(match.captured(2).toULong());
        const QString name = match.captured(3);
        const QString arguments = match.captured(4);
        const std::vector<quint32> values = numbers(arguments);
        const auto value = [&values](std::size_t index) { return index < values.size() ? values[index] : 0U; };

        if (interface == QLatin1String("wl_compositor") && name == QLatin1String("create_surface")) {
            m_surfaces[value(0)] = Surface{};
        } else if (interface == QLatin1String("wl_compositor") && name == QLatin1String("create_region")) {
            m_regions[value(0)] = QRegion();
        } else if (interface == QLatin1String("wl_region") && values.size() == 4) {
            const QRect rect(static_cast<int>(value(0)), static_cast<int>(value(1)), static_cast<int>(value(2)),
                             static_cast<int>(value(3)));
            if (name == QLatin1String("add")) {
                m_regions[id] += rect;
            } else if (name == QLatin1String("subtract")) {
                m_regions[id] -= rect;
            }
        } else if (interface == QLatin1String("wl_shm_pool") && name == QLatin1String("create_buffer")) {
            // new id, offset, width, height, stride, format
            m_buffers[value(0)] = QSize(static_cast<int>(value(2)), static_cast<int>(value(3)));
        } else if (interface == QLatin1String("xdg_wm_base") && name == QLatin1String("get_xdg_surface")) {
            m_xdgSurfaces[value(0)] = value(1);
        } else if (interface == QLatin1String("xdg_surface") && name == QLatin1String("get_toplevel")) {
            m_toplevels[value(0)] = m_xdgSurfaces[id];
            m_surfaces[m_xdgSurfaces[id]].toplevel = true;
        } else if (interface == QLatin1String("xdg_toplevel") && name == QLatin1String("destroy")) {
            m_surfaces[m_toplevels[id]].toplevel = false;
        } else if (interface == QLatin1String("wl_surface")) {
            Surface& surface = m_surfaces[id];
            if (name == QLatin1String("attach")) {
                surface.buffer =
                    arguments.startsWith(QLatin1String("nil")) ? std::nullopt : std::optional<quint32>(value(0));
            } else if (name == QLatin1String("set_input_region")) {
                surface.input = regionArgument(arguments);
            } else if (name == QLatin1String("set_opaque_region")) {
                surface.opaque = regionArgument(arguments);
            } else if (name == QLatin1String("commit") && surface.toplevel && surface.buffer &&
                       m_buffers.contains(*surface.buffer)) {
                m_frames.push_back(Frame{m_buffers[*surface.buffer], surface.input, surface.opaque});
            }
        }
    }

    QByteArray m_partial;
    QByteArray m_other;
    int m_requests = 0;
    std::map<quint32, Surface> m_surfaces;
    std::map<quint32, quint32> m_xdgSurfaces; // xdg_surface -> wl_surface
    std::map<quint32, quint32> m_toplevels;   // xdg_toplevel -> wl_surface
    std::map<quint32, QSize> m_buffers;
    std::map<quint32, QRegion> m_regions;
    std::vector<Frame> m_frames;
};

QString describe(const std::optional<QRegion>& region)
{
    if (!region) {
        return QStringLiteral("none");
    }
    const QRect bounds = region->boundingRect();
    return QStringLiteral("%1 rectangles in %2,%3 %4x%5")
        .arg(region->rectCount())
        .arg(bounds.x())
        .arg(bounds.y())
        .arg(bounds.width())
        .arg(bounds.height());
}

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// A compositor, a session bus with a tray watcher on it, and the programs started on them; all of it is ended
// when it goes, whatever the test did, and what the compositor and the program said is printed when the test
// failed.
class WaylandDesktop {
public:
    explicit WaylandDesktop(const Sandbox& sandbox) : m_sandbox(sandbox) {}
    WaylandDesktop(const WaylandDesktop&) = delete;
    WaylandDesktop& operator=(const WaylandDesktop&) = delete;

    ~WaylandDesktop()
    {
        for (QProcess* process : {&m_program, &m_other}) {
            stop(*process);
        }
        if (m_busConnected) {
            QDBusConnection::disconnectFromBus(m_busName);
        }
        stop(m_weston);
        stop(m_bus);
        if (QTest::currentTestFailed()) {
            qWarning("weston said:\n%s", (m_westonOutput + m_weston.readAll()).constData());
            qWarning("the program said (protocol left out):\n%s", m_log.Other().constData());
        }
    }

    // Starts the compositor on a socket of its own and the session bus with the watcher on it.
    bool Start()
    {
        const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (weston.isEmpty() || daemon.isEmpty()) {
            qWarning("weston and dbus-daemon are needed: tools/dev/install-deps.sh --tests installs them");
            return false;
        }
        static int started = 0;
        m_socket = QStringLiteral("kvwl-%1-%2").arg(::getpid()).arg(++started);
        const QString runtime = QString::fromStdString((m_sandbox.Root() / "run").string());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("DISPLAY"));
        m_weston.setProcessEnvironment(environment);
        m_weston.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_weston, &QProcess::readyRead, &m_weston, [this] { m_westonOutput += m_weston.readAll(); });
        m_weston.start(weston,
                       {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                        QStringLiteral("--socket=") + m_socket, QStringLiteral("--idle-time=0"),
                        QStringLiteral("--width=1400"), QStringLiteral("--height=900"), QStringLiteral("--no-config")});
        if (!m_weston.waitForStarted(5000) ||
            !QTest::qWaitFor(
                [&] {
                    return m_weston.state() != QProcess::Running ||
                           QFile::exists(runtime + QLatin1Char('/') + m_socket);
                },
                15000) ||
            m_weston.state() != QProcess::Running) {
            qWarning("weston did not come up");
            return false;
        }

        m_bus.start(daemon,
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_bus.waitForReadyRead(5000)) {
            return false;
        }
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        m_busName = QStringLiteral("tray-") + m_socket;
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_busName);
        m_busConnected = true;
        return bus.isConnected() &&
               bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                      QDBusConnection::ExportAllProperties) &&
               bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }

    // What a Wayland session gives a program it starts: its display, and no X display to fall back on.
    QProcessEnvironment ProgramEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // Qt picks Wayland by itself
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        environment.insert(QStringLiteral("KEYVANE_EVENT_PREFIX"), QString::fromStdString(m_sandbox.EventPrefix()));
        return environment;
    }

    // Starts the program to watch, with its protocol log.
    bool StartProgram(const QStringList& arguments)
    {
        QProcessEnvironment environment = ProgramEnvironment();
        environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        m_program.setProcessEnvironment(environment);
        QObject::connect(&m_program, &QProcess::readyReadStandardError, &m_program,
                         [this] { m_log.Feed(m_program.readAllStandardError()); });
        m_program.start(ProgramPath(), arguments);
        return m_program.waitForStarted(5000);
    }

    // Starts the program once more and waits for it to end; its exit code, or -1 when it did not end normally.
    int RunOther(const QStringList& arguments)
    {
        m_other.setProcessEnvironment(ProgramEnvironment());
        m_other.setProcessChannelMode(QProcess::ForwardedChannels);
        m_other.start(ProgramPath(), arguments);
        if (!m_other.waitForStarted(5000) ||
            !QTest::qWaitFor([this] { return m_other.state() == QProcess::NotRunning; }, 20000)) {
            return -1;
        }
        return m_other.exitStatus() == QProcess::NormalExit ? m_other.exitCode() : -1;
    }

    QProcess& Program() { return m_program; }
    const ProtocolLog& Log() const { return m_log; }
    TrayWatcher& Watcher() { return m_watcher; }
    QDBusConnection Bus() const { return QDBusConnection(m_busName); }

private:
    const Sandbox& m_sandbox;
    QString m_socket;
    QString m_address;
    QString m_busName;
    bool m_busConnected = false;
    QProcess m_weston;
    QByteArray m_westonOutput;
    QProcess m_bus;
    TrayWatcher m_watcher;
    QProcess m_program;
    QProcess m_other;
    ProtocolLog m_log;
};

} // namespace

class WaylandTest : public QObject {
    Q_OBJECT

private slots:
    void openedFromTheTrayStart_data()
    {
        QTest::addColumn<bool>("byTrayClick");
        QTest::newRow("second start") << false;
        QTest::newRow("tray click") << true;
    }

    // Started in the tray, the program shows no window; a second start or a click on the tray icon opens it,
    // frameless at the size of its background and shaped by its mask; /Kill ends it leaving nothing behind.
    void openedFromTheTrayStart()
    {
        QFETCH(bool, byTrayClick);
        Sandbox sandbox;
        WaylandDesktop desktop(sandbox);
        QVERIFY(desktop.Start());

        const keyvane::storage::PathTable paths(sandbox.Environment());
        const keyvane::skin::SkinLayout layout(QString::fromStdString(paths.MainSkinFile().string()));
        const QImage background(layout.PicturePath(layout.Screen("Main")));
        const QImage mask(layout.PicturePath(layout.Screen("Mask")));
        QVERIFY(!background.isNull() && !mask.isNull());
        const QRegion shape = keyvane::skin::RegionFromMask(mask, background.size());
        QVERIFY(shape != QRegion(background.rect())); // the skin's shape is not a plain rectangle

        QVERIFY(desktop.StartProgram({QStringLiteral("/Start")}));
        // The tray is a StatusNotifierItem, as on any other platform, and follows the keyboard: plugged once the
        // program runs, it is known when the icon changes.
        QVERIFY2(QTest::qWaitFor([&] { return desktop.Watcher().items.size() == 1; }, 20000),
                 desktop.Log().Other().constData());
        QVERIFY2(QTest::qWaitFor([&] { return desktop.Log().Connected(); }, 10000),
                 "the program did not talk to the Wayland compositor");
        QDBusConnection bus = desktop.Bus();
        const QString service = desktop.Watcher().ItemService();
        QByteArray noKeyboard;
        QVERIFY(QTest::qWaitFor([&] { return !(noKeyboard = TrayWatcher::IconFingerprint(bus, service)).isEmpty(); },
                                10000));
        sandbox.Keyboard().Plug();
        QVERIFY(QTest::qWaitFor([&] { return TrayWatcher::IconFingerprint(bus, service) != noKeyboard; }, 20000));
        QVERIFY(desktop.Log().ToplevelFrames().empty());

        if (byTrayClick) {
            QDBusMessage activate = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                                   QStringLiteral("org.kde.StatusNotifierItem"),
                                                                   QStringLiteral("Activate"));
            activate << 0 << 0;
            const QDBusMessage reply = bus.call(activate, QDBus::Block, 10000);
            QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        } else {
            QCOMPARE(desktop.RunOther({}), 0);
        }
        QVERIFY2(QTest::qWaitFor([&] { return !desktop.Log().ToplevelFrames().empty(); }, 20000),
                 desktop.Log().Other().constData());
        const ProtocolLog::Frame shown = desktop.Log().ToplevelFrames().back();
        // Exactly the background's size: no frame is drawn around the window (this compositor draws none).
        QCOMPARE(shown.size, background.size());
        // The compositor is given the shape as the area that takes the pointer; what it shows is the buffer's
        // transparency, so the window declares no part of it opaque (an opaque window would declare its shape).
        QVERIFY2(shown.input && *shown.input == shape, qPrintable(describe(shown.input)));
        QVERIFY2(!shown.opaque, qPrintable(describe(shown.opaque)));

        QCOMPARE(desktop.RunOther({QStringLiteral("/Kill")}), 0);
        QVERIFY(QTest::qWaitFor([&] { return desktop.Program().state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(desktop.Program().exitStatus(), QProcess::NormalExit);
        QCOMPARE(desktop.Program().exitCode(), 0);
        QCOMPARE(sandbox.LeftoverInstanceFiles(), QStringList());
        QCOMPARE(sandbox.LeftoverSemaphores(), QStringList());
    }
};

QTEST_MAIN(WaylandTest)
#include "WaylandTest.moc"
