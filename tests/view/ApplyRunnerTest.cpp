// Apply off the window's thread, against an emulated keyboard, on the window laid out from the built main skin.

#include "TestPaths.h"
#include "view/ApplyRunner.h"

#include "device/CommandProtocol.h"
#include "device/DeviceChannel.h"
#include "device/KeyboardDefaults.h"
#include "device/KeyboardFinder.h"
#include "emulator/Emulator.h"
#include "i18n/LanguageFile.h"
#include "i18n/Prompts.h"
#include "model/DeviceKeyAction.h"
#include "model/KeyCatalogue.h"
#include "model/MacroRecord.h"
#include "model/SkinControls.h"
#include "model/WorkingConfig.h"
#include "skin/SkinnedDialog.h"
#include "storage/AtomicFile.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace keyvane::view {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace ids = model::main_window;

constexpr model::KeyCode kA = 0x01E;
constexpr model::KeyCode kB = 0x030;

// The window's message boxes: what was shown, on which thread, and whether Finished had been emitted by then.
class WindowPrompts : public i18n::Prompts {
public:
    struct Shown {
        std::string key;
        QThread* thread;
        int finishedBefore;
    };
    std::vector<Shown> shown;
    const QSignalSpy* finished = nullptr;

    void Show(std::string_view key, const std::vector<std::string>&) override
    {
        shown.push_back({std::string(key), QThread::currentThread(), finished ? int(finished->count()) : -1});
    }
    bool Ask(std::string_view key, const std::vector<std::string>&) override
    {
        shown.push_back({"ask " + std::string(key), QThread::currentThread(), -1});
        return false;
    }
    std::vector<std::string> Keys() const
    {
        std::vector<std::string> keys;
        for (const Shown& s : shown)
            keys.push_back(s.key);
        return keys;
    }
};

model::MacroRecord Macro(std::u16string_view name, std::uint16_t id, std::size_t steps)
{
    model::MacroRecord macro = model::NewMacroRecord(name, id);
    macro.fresh = 0;
    macro.loopCount = 1;
    macro.actionCount = static_cast<std::uint16_t>(steps);
    for (std::size_t i = 0; i < steps; ++i)
        macro.actions[i] = {10, kA, static_cast<std::uint16_t>(i % 2)};
    return macro;
}

std::size_t PositionOf(const Bytes& table, model::DeviceKeyAction action)
{
    for (std::size_t i = 0; i < table.size() / 3; ++i)
        if (*model::ActionAt(table, i) == action)
            return i;
    qFatal("no such action in the factory table");
    return 0;
}

// One emulated keyboard in a private HID root, connected and read as at its arrival; a working configuration
// over it with an existing profile file; the main window's skin with its progress picture; and the runner.
struct Fixture {
    QTemporaryDir root;
    std::unique_ptr<emulator::Emulator> keyboard;
    device::DeviceChannel channel;
    std::unique_ptr<device::ChannelCommandLink> link;
    device::KeyboardDefaults defaults;
    model::WorkingConfig config;
    WindowPrompts prompts;
    i18n::LanguageFile texts{std::filesystem::path(keyvane::TestSourceDir()) / "data" / "Lang0409.ini"};
    std::filesystem::path profileFile;
    skin::SkinnedDialog window;
    QLabel* picture = nullptr;
    std::unique_ptr<ApplyRunner> runner;

    Fixture()
    {
        const std::filesystem::path base = root.path().toStdString();
        std::filesystem::create_directories(base / "hid");
        setenv("KEYVANE_HID_ROOT", (base / "hid").c_str(), 1);
        emulator::EmulatorOptions options;
        options.root = base / "hid";
        keyboard = std::make_unique<emulator::Emulator>(options);
        keyboard->Plug();
        if (!device::ConnectFirstKeyboard(channel))
            qFatal("the emulated keyboard was not found");
        link = std::make_unique<device::ChannelCommandLink>(channel);
        config.SetCommandLink(link.get());
        config.InstallEmptyConfig();
        config.MarkUnchanged();
        if (!device::ReadKeyboardDefaults(*link, defaults, prompts))
            qFatal("the keyboard's defaults could not be read");
        profileFile = base / "$Profile0";
        storage::WriteFileAtomically(profileFile, Bytes{0});

        window.SetLayoutFile(
            QString::fromStdString((std::filesystem::path(keyvane::TestBinDir()) / "Skins" / "Main.ini").string()));
        window.LoadSkin();
        picture = new QLabel(&window);
        picture->setObjectName(QString::fromLatin1(ids::kProgressPictureKey.data()));
        window.Place(picture, ids::kProgressPictureKey);
        picture->hide();
        runner = std::make_unique<ApplyRunner>(
            [this] { return model::DeviceImageContext{config, *link, defaults, prompts, texts, profileFile, {}, {}}; },
            picture, [this](int frame) { return window.SkinPicture(ApplyRunner::ProgressFrameFile(frame)); }, &window);
        window.show();
    }
    ~Fixture()
    {
        runner.reset();
        channel.CommandInterface().Close();
        keyboard.reset();
        unsetenv("KEYVANE_HID_ROOT");
    }

    // A library of `macros` macros of `steps` steps named `name`, macro 1 on A and Num 1 on B in `profile`.
    void Edit(int profile, int macros = 1, std::size_t steps = 2, std::u16string_view name = u"M")
    {
        std::vector<model::MacroRecord> library;
        for (int id = 1; id <= macros; ++id)
            library.push_back(Macro(name, static_cast<std::uint16_t>(id), steps));
        config.InstallMacros(library);
        config.SetAssignment(profile, model::SlotOfCode(kA), {model::kKindPlayMacro, 0, 1, 0, 0});
        config.SetAssignment(profile, model::SlotOfCode(kB), {model::kKindSingleKey, 0, 0x04F, 0, 0});
    }

    // What Edit(profile) sends as `profile`'s key table.
    Bytes EditedTable() const
    {
        Bytes table = keyboard->DefaultKeyTable();
        model::StoreAction(table, PositionOf(table, {2, 2, 0x04}), {5, 1, 0});
        model::StoreAction(table, PositionOf(table, {2, 2, 0x05}), {2, 2, 0x59});
        return table;
    }

    // Runs the event loop until the runner has finished `count` times (at most `limit`).
    static bool WaitForFinish(QSignalSpy& finished, int count = 1, std::chrono::milliseconds limit = 20s)
    {
        return QTest::qWaitFor([&] { return finished.count() >= count; }, static_cast<int>(limit.count()));
    }
};

} // namespace

class ApplyRunnerTest : public QObject {
    Q_OBJECT

private slots:
    void appliesTheCurrentProfileAndClearsThePendingFlag();
    void onlyOneApplyAtATimeAndNoneWithoutChanges();
    void theWindowKeepsHandlingEventsWhileItSends();
    void anEditMadeDuringTheSendStaysPending();
    void removalDuringTheSendEndsItWithoutHanging();
    void messagesComeBackOnTheWindowThreadAfterFinished();
    void waitAtExit_data();
    void waitAtExit();
    void applyAndWaitReturnsOnceTheKeyboardHasIt();
};

void ApplyRunnerTest::appliesTheCurrentProfileAndClearsThePendingFlag()
{
    Fixture f;
    f.keyboard->SetActiveProfile(1);
    f.config.ForgetCurrentProfile();
    f.Edit(1);
    QVERIFY(f.config.IsChanged());
    const Bytes factory = f.keyboard->DefaultKeyTable();
    QSignalSpy started(f.runner.get(), &ApplyRunner::Started);
    QSignalSpy running(f.runner.get(), &ApplyRunner::RunningChanged);
    QSignalSpy finished(f.runner.get(), &ApplyRunner::Finished);

    QVERIFY(f.runner->Start());
    QCOMPARE(started.count(), 1);
    QVERIFY(f.runner->IsRunning());
    QVERIFY(f.picture->isVisible());
    QVERIFY(f.runner->ProgressTimer()->isActive());
    QCOMPARE(f.window.findChild<QTimer*>(QStringLiteral("1050")), f.runner->ProgressTimer());
    QVERIFY(f.WaitForFinish(finished));

    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(ApplyRunner::Applied));
    QCOMPARE(running.count(), 2);
    QCOMPARE(running.at(0).at(0).toBool(), true);
    QCOMPARE(running.at(1).at(0).toBool(), false);
    QVERIFY(!f.runner->IsRunning());
    QVERIFY(!f.picture->isVisible());
    QVERIFY(!f.runner->ProgressTimer()->isActive());
    QVERIFY(!f.config.IsChanged());

    QCOMPARE(f.keyboard->KeyTable(1), f.EditedTable());
    QCOMPARE(f.keyboard->KeyTable(0), factory);
    QCOMPARE(f.keyboard->KeyTable(2), factory);
    // clang-format off
    const Bytes area = {
        0xAA, 0x55, 32, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, // one macro, names included
        18, 0,                                                 // where it starts
        2, 0, 1, 1,                                            // two steps, one loop, one name unit
        0x01, 0xA0, 2, 0x04,                                   //   A pressed, 10 ms
        0x01, 0x20, 2, 0x04,                                   //   A released, 10 ms
        'M', 0,
    };
    // clang-format on
    const Bytes stored = f.keyboard->MacroArea();
    QVERIFY(stored.size() >= area.size());
    QCOMPARE(Bytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(area.size())), area);
    QVERIFY(f.prompts.shown.empty());
}

void ApplyRunnerTest::onlyOneApplyAtATimeAndNoneWithoutChanges()
{
    Fixture f;
    QSignalSpy started(f.runner.get(), &ApplyRunner::Started);
    QVERIFY(!f.runner->Start()); // nothing pending
    QCOMPARE(started.count(), 0);

    f.Edit(0);
    f.keyboard->DelayNextAnswers(5, 40ms);
    f.keyboard->ClearRequestLog();
    QSignalSpy finished(f.runner.get(), &ApplyRunner::Finished);
    QVERIFY(f.runner->Start());
    f.config.MarkChanged(); // even with changes, a second Start while one runs is refused
    QVERIFY(!f.runner->Start());
    QCOMPARE(started.count(), 1);
    QVERIFY(f.WaitForFinish(finished));
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    // The current profile, Begin, one macro-area chunk, seven key-table chunks, End: sent once.
    QCOMPARE(f.keyboard->RequestLog().size(), std::size_t{11});
}

void ApplyRunnerTest::theWindowKeepsHandlingEventsWhileItSends()
{
    Fixture f;
    f.Edit(0);
    f.keyboard->DelayNextAnswers(10, 60ms); // an Apply of some 600 ms
    int ticks = 0;
    QTimer clock;
    clock.setInterval(10);
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    std::set<qint64> framesSeen;
    QSignalSpy frames(f.runner->ProgressTimer(), &QTimer::timeout);
    QObject::connect(f.runner->ProgressTimer(), &QTimer::timeout,
                     [&] { framesSeen.insert(f.picture->pixmap().cacheKey()); });
    QSignalSpy finished(f.runner.get(), &ApplyRunner::Finished);

    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(f.runner->Start());
    const qint64 startBlocked = elapsed.elapsed();
    clock.start();
    QVERIFY(f.WaitForFinish(finished));
    const qint64 took = elapsed.elapsed();

    // Start returned long before the end: the send (at least 600 ms of answers) was not made in it.
    QVERIFY2(took >= 600 && startBlocked < took / 2,
             qPrintable(QStringLiteral("Start took %1 ms of %2 ms").arg(startBlocked).arg(took)));
    // A 10 ms clock on the window's thread went on ticking meanwhile: at least a fifth of its ticks arrived (a
    // frozen window would see one).
    const qint64 running = took - startBlocked;
    QVERIFY2(ticks >= running / 50, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(running)));
    // The picture turned through its frames, each a picture of its own.
    QVERIFY2(frames.count() >= 5, qPrintable(QStringLiteral("%1 frames").arg(frames.count())));
    QVERIFY(framesSeen.size() >= 5);
    QCOMPARE(finished.at(0).at(0).toInt(), int(ApplyRunner::Applied));
}

void ApplyRunnerTest::anEditMadeDuringTheSendStaysPending()
{
    Fixture f;
    f.Edit(0);
    f.keyboard->DelayNextAnswers(10, 60ms);
    QSignalSpy finished(f.runner.get(), &ApplyRunner::Finished);
    bool editedWhileRunning = false;
    QTimer::singleShot(60, [&] {
        editedWhileRunning = f.runner->IsRunning();
        f.config.SetAssignment(0, model::SlotOfCode(kB), {model::kKindDisabled, 0, 0, 0, 0});
    });

    QVERIFY(f.runner->Start());
    QVERIFY(f.WaitForFinish(finished));
    QVERIFY(editedWhileRunning);
    QCOMPARE(finished.at(0).at(0).toInt(), int(ApplyRunner::Applied)); // the snapshot went out
    QCOMPARE(f.keyboard->KeyTable(0), f.EditedTable());                // without the edit
    QVERIFY(f.config.IsChanged());                                     // which is still to be sent

    // The next Apply sends it.
    QVERIFY(f.runner->Start());
    QVERIFY(f.WaitForFinish(finished, 2));
    QVERIFY(!f.config.IsChanged());
    Bytes expected = f.EditedTable();
    model::StoreAction(expected, PositionOf(f.keyboard->DefaultKeyTable(), {2, 2, 0x05}), {0, 0, 0});
    QCOMPARE(f.keyboard->KeyTable(0), expected);
}

void ApplyRunnerTest::removalDuringTheSendEndsItWithoutHanging()
{
    Fixture f;
    f.Edit(0, 8, 1000);                        // a macro area of some 32 KB: several hundred exchanges
    f.keyboard->DelayNextAnswers(100000, 3ms); // of at least 3 ms each: the window sees it under way
    f.keyboard->ClearRequestLog();
    QSignalSpy finished(f.runner.get(), &ApplyRunner::Finished);
    bool unpluggedWhileRunning = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (f.keyboard->IsPlugged() && f.keyboard->RequestLog().size() >= 50) {
            unpluggedWhileRunning = f.runner->IsRunning();
            f.keyboard->Unplug();
        }
    });
    watch.start();

    QVERIFY(f.runner->Start());
    QVERIFY(f.WaitForFinish(finished, 1, 30s));
    QVERIFY(!f.keyboard->IsPlugged());
    QVERIFY(unpluggedWhileRunning);
    QCOMPARE(finished.at(0).at(0).toInt(), int(ApplyRunner::Failed));
    QVERIFY(f.config.IsChanged());
    QCOMPARE(f.config.MacroCount(), std::size_t{8});
    QVERIFY(!f.picture->isVisible());
    QVERIFY(!f.runner->ProgressTimer()->isActive());
    QVERIFY(f.prompts.shown.empty()); // a failed send has no message of its own; the removal hides the window
}

void ApplyRunnerTest::messagesComeBackOnTheWindowThreadAfterFinished()
{
    struct Row {
        const char* name;
        std::uint8_t capacityUnits;
        std::size_t steps;
        int result;
        std::string message;
        bool sent;
    };
    // One macro of s steps named "Macro": 16 + 2 + 4 + 4s bytes without the name, 10 more with it; 128 bytes of
    // macro memory.
    const Row rows[] = {
        {"only without its name", 1, 26, ApplyRunner::Applied, "EXTRA_PROFILE_SPACE_TIGHT", true}, // 126, 136
        {"not even without its name", 1, 27, ApplyRunner::Failed, "EXTRA_MACRO_TOO_LONG", false},  // 130
        {"no macro memory reported", 0, 1, ApplyRunner::Failed, "EXTRA_MACRO_TOO_LONG", false},
    };
    for (const Row& row : rows) {
        Fixture f;
        f.keyboard->SetMacroCapacityUnits(row.capacityUnits);
        QVERIFY(device::ReadKeyboardDefaults(*f.link, f.defaults, f.prompts));
        f.Edit(0, 1, row.steps, u"Macro");
        f.keyboard->ClearRequestLog();
        QSignalSpy finished(f.runner.get(), &ApplyRunner::Finished);
        f.prompts.finished = &finished;

        QVERIFY(f.runner->Start());
        QVERIFY2(f.prompts.shown.empty(), row.name);
        QVERIFY(f.WaitForFinish(finished));

        QCOMPARE(finished.at(0).at(0).toInt(), row.result);
        QCOMPARE(f.prompts.Keys(), std::vector<std::string>{row.message});
        QCOMPARE(f.prompts.shown[0].thread, QThread::currentThread());
        QCOMPARE(f.prompts.shown[0].finishedBefore, 1);
        QCOMPARE(!f.keyboard->RequestLog().empty(), row.sent);
        QCOMPARE(f.config.IsChanged(), row.result != ApplyRunner::Applied);
    }
}

void ApplyRunnerTest::waitAtExit_data()
{
    QTest::addColumn<bool>("closeFirst");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("limitMs");
    // The exit sequence closes the command interface first: the running Apply gives up at once.
    QTest::newRow("command interface closed first") << true << int(ApplyRunner::Failed) << 2000;
    // Without that, Wait lets it finish.
    QTest::newRow("left to finish") << false << int(ApplyRunner::Applied) << 10000;
}

void ApplyRunnerTest::waitAtExit()
{
    QFETCH(bool, closeFirst);
    QFETCH(int, result);
    QFETCH(int, limitMs);
    Fixture f;
    f.keyboard->SetMacroCapacityUnits(1);
    QVERIFY(device::ReadKeyboardDefaults(*f.link, f.defaults, f.prompts));
    f.Edit(0, 1, 26, u"Macro"); // sent without its name: a message that the exit must not show
    f.keyboard->DelayNextAnswers(10, 100ms);
    QSignalSpy finished(f.runner.get(), &ApplyRunner::Finished);
    QVERIFY(f.runner->Start());
    if (closeFirst)
        f.channel.CommandInterface().Close();

    QElapsedTimer elapsed;
    elapsed.start();
    f.runner->Wait();
    QVERIFY2(elapsed.elapsed() < limitMs, qPrintable(QStringLiteral("Wait took %1 ms").arg(elapsed.elapsed())));
    QVERIFY(!f.runner->IsRunning());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), result);
    QVERIFY(!f.runner->ProgressTimer()->isActive());
    QTest::qWait(100); // the worker's own completion call comes to nothing
    QCOMPARE(finished.count(), 1);
    QVERIFY(f.prompts.shown.empty());
    f.runner->Wait(); // nothing running: returns at once
}

void ApplyRunnerTest::applyAndWaitReturnsOnceTheKeyboardHasIt()
{
    Fixture f;
    QCOMPARE(f.runner->ApplyAndWait(), int(ApplyRunner::NothingPending));
    f.Edit(0);
    f.keyboard->DelayNextAnswers(5, 40ms);
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(10);
    QCOMPARE(f.runner->ApplyAndWait(), int(ApplyRunner::Applied));
    QVERIFY(!f.runner->IsRunning());
    QVERIFY(!f.config.IsChanged());
    QCOMPARE(f.keyboard->KeyTable(0), f.EditedTable());
    QVERIFY2(ticks >= 3, "timers fire while it waits");
}

} // namespace keyvane::view

QTEST_MAIN(keyvane::view::ApplyRunnerTest)
#include "ApplyRunnerTest.moc"
