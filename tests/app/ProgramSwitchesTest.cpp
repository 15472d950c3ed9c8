// The switches that end the program before any window: --help, /Kill with nobody to end, and a start without a
// display. Each runs the program itself, in an environment of its own.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "TestPaths.h"
#include "app/CommandLine.h"
#include "app/DisplayCheck.h"

#include <filesystem>

using namespace keyvane::app;

// Tests the display check as a plain function of three environment values, then runs the built
// program under environments set up per row.
class ProgramSwitchesTest : public QObject {
    Q_OBJECT
private slots:
    void missingDisplay_data();
    void missingDisplay();
    void programEndsBeforeAnyWindow_data();
    void programEndsBeforeAnyWindow();
};

void ProgramSwitchesTest::missingDisplay_data()
{
    // The three values stand for QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY, in the order they
    // are handed to MissingDisplay.
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<bool>("missing");
    QTest::newRow("nothing set") << "" << "" << "" << true;
    QTest::newRow("X11") << "" << ":0" << "" << false;
    QTest::newRow("Wayland") << "" << "" << "wayland-0" << false;
    QTest::newRow("xcb chosen, no display") << "xcb" << "" << "" << true;
    // The rows expect a semicolon list to need no display only when some entry is offscreen, as in
    // "xcb;offscreen". Entries that are all empty, as in ";;", still need one.
    QTest::newRow("wayland list, no display") << "wayland-egl;xcb" << "" << "" << true;
    QTest::newRow("offscreen needs none") << "offscreen" << "" << "" << false;
    QTest::newRow("fall-back to offscreen") << "xcb;offscreen" << "" << "" << false;
    QTest::newRow("empty entries") << ";;" << "" << "" << true;
}

void ProgramSwitchesTest::missingDisplay()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(bool, missing);
    const std::string p = platform.toStdString(), d = display.toStdString(), w = wayland.toStdString();
    // Only whether the result is empty is compared: an empty result means a display is there, and
    // anything else is taken as missing.
    QCOMPARE(!MissingDisplay({p, d, w}).empty(), missing);
}

void ProgramSwitchesTest::programEndsBeforeAnyWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display"); // offscreen platform, else no display at all
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // the start of stdout
    QTest::addColumn<QString>("err");  // stderr, whole
    // The usage text comes from CommandLine itself, so these rows need no change when the text
    // changes.
    const QString usage = QString::fromLatin1(CommandLine::Usage());
    const QString noDisplay = "keyvane: no display to show the window on: neither DISPLAY nor WAYLAND_DISPLAY is set\n";
    QTest::newRow("--help with a display") << QStringList{"--help"} << true << 0 << usage << "";
    QTest::newRow("--help without one") << QStringList{"--help"} << false << 0 << usage << "";
    QTest::newRow("-h without one") << QStringList{"-h"} << false << 0 << usage << "";
    // A help switch wins wherever it stands and needs no display.
    QTest::newRow("help wins over /Start") << QStringList{"/Start", "-h"} << false << 0 << usage << "";
    // With nobody to end, /Kill finishes with status 0 and prints nothing, with or without a
    // display. The switch is case-insensitive.
    QTest::newRow("/Kill with nobody running") << QStringList{"/Kill"} << true << 0 << "" << "";
    QTest::newRow("/kill without a display") << QStringList{"/kill"} << false << 0 << "" << "";
    QTest::newRow("/Kill /Start") << QStringList{"/Kill", "/Start"} << true << 0 << "" << "";
    // Only a start that would show a window fails for want of a display: status 1 and exactly this
    // line on stderr.
    QTest::newRow("a start without a display") << QStringList{} << false << 1 << "" << noDisplay;
    QTest::newRow("/Start without a display") << QStringList{"/Start"} << false << 1 << "" << noDisplay;
}

void ProgramSwitchesTest::programEndsBeforeAnyWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The host session's display, platform and HID root are removed, so that only what the row
    // sets below can reach the program.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KEYVANE_HID_ROOT"})
        environment.remove(QString::fromLatin1(name));
    // The offscreen platform stands for a display without needing a real one.
    if (display)
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Every per-user folder points into the temporary home, so the checks at the end see only what
    // this run made.
    environment.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("KEYVANE_HID_ROOT", home.filePath("hid"));
    // The test's pid in the prefix keeps the named events apart from those of a real instance and
    // of other test processes.
    environment.insert("KEYVANE_EVENT_PREFIX", QStringLiteral("KvSwitches%1_").arg(QCoreApplication::applicationPid()));
    // Only the runtime folder is made beforehand. Config and data stay absent, so the checks below
    // can tell whether the program made them.
    QDir().mkpath(home.filePath("run"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QString::fromStdString(keyvane::TestBinPath("keyvane")), arguments);
    QVERIFY(program.waitForStarted(5000));
    // A program that hangs, for instance by waiting for a window, fails here after 20 s instead of
    // blocking the run.
    QVERIFY2(program.waitForFinished(20000), "the program ended by itself");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), out);
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), err);
    // Nothing was started: no instance lock or socket stays; before the instance rule, no settings or profile files
    // were made either.
    QCOMPARE(QDir(home.filePath("run") + "/keyvane").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // Contains ignores case, so the "/kill" row is left out of these two checks as well.
    if (!arguments.contains(QStringLiteral("/Kill"), Qt::CaseInsensitive)) {
        QVERIFY(!QFileInfo::exists(home.filePath("config")));
        QVERIFY(!QFileInfo::exists(home.filePath("data")));
    }
}

QTEST_MAIN(ProgramSwitchesTest)
#include "ProgramSwitchesTest.moc"
