// Undo and redo in the main window, end to end against an emulated keyboard: each kind of edit is one step that
// puts back the configuration and, for the lighting, what the keyboard holds; undoing past an Apply makes the
// configuration pending again; the history is forgotten when the keyboard, its profile or the configuration is
// replaced; the shortcuts and the button menu reach it; nothing is undone while Apply writes the keyboard.
#include "AppTestSupport.h"

#include "app/Application.h"
#include "app/MainWindow.h"
#include "editor/CompositeEditor.h"
#include "model/ConfigContent.h"
#include "model/KeyButtons.h"
#include "model/KeyCatalogue.h"
#include "model/SkinControls.h"
#include "model/WorkingConfig.h"
#include "skin/BitmapSlider.h"
#include "skin/ColourPicker.h"
#include "skin/FileDialogs.h"
#include "skin/ImageButton.h"
#include "skin/MessageBoxes.h"
#include "storage/AtomicFile.h"
#include "storage/IniFile.h"
#include "view/EditHistory.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <linux/input-event-codes.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace keyvane;
using namespace keyvane::app;
using namespace keyvane::app::test;

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace ids = model::main_window;
namespace editorIds = model::composite;

constexpr int kKeyA = 1058; // the A key button

// A window over a started program with a keyboard whose profile 0 differs from what Default makes of it: key A
// sends B and the lighting is mode 1, dimmed, with a colour of its own.
struct Rig {
    // Declared before application, so the application is destroyed first and the emulated keyboard
    // and files outlive it.
    Sandbox sandbox;
    std::unique_ptr<Application> application;
    // Owned by application. It stays null when the start fails, which is why every test checks
    // application first.
    MainWindow* window = nullptr;

    // Rows that need no editor hide the window once open: nothing they check is painted, and painting is what
    // makes the thread sanitizer build slow (tens of seconds a start).
    explicit Rig(bool shown = true)
    {
        // The keyboard is changed before the program starts, so the program reads the changed
        // state when it starts.
        emulator::Emulator& keyboard = sandbox.Keyboard();
        Bytes table = keyboard.DefaultKeyTable();
        // Walks the table in three-byte entries and changes the last byte of the first entry that
        // matches 2, 2, 0x04. The break limits the change to that first match. With no match, the
        // table is written back unchanged.
        for (std::size_t i = 0; i + 2 < table.size(); i += 3) {
            if (table[i] == 2 && table[i + 1] == 2 && table[i + 2] == 0x04) {
                table[i + 2] = 0x05;
                break;
            }
        }
        keyboard.SetKeyTable(0, table);
        Bytes lighting = keyboard.LightingArea();
        // Overwrites the first nine bytes of the lighting area; byte 15 is set separately below.
        const Bytes block{1, 2, 3, 255, 0, 10, 20, 30, 8};
        std::copy(block.begin(), block.end(), lighting.begin());
        lighting[15] = 2;
        keyboard.SetLightingArea(lighting);
        application = StartWithKeyboardShown(sandbox);
        if (application != nullptr) {
            window = application->Window();
            if (!shown) {
                window->hide();
            }
        }
    }
    ~Rig()
    {
        if (application != nullptr) {
            application->Exit();
        }
    }

    model::WorkingConfig& Config() { return application->Config(); }
    view::EditHistory& History() { return window->History(); }
    template <typename T> T* Find(std::string_view name) const
    {
        // The name is converted with an explicit length, so the string_view need not end in a
        // null.
        return window->findChild<T*>(QString::fromLatin1(name.data(), static_cast<int>(name.size())));
    }
    // Apply writes the keyboard on a worker: the window takes edits again when it is done.
    bool WaitForApply() const
    {
        // Returns false when History is still blocked after 20000 ms, and callers turn that into a
        // failure.
        return QTest::qWaitFor([this] { return !window->History().Blocked(); }, 20000);
    }
};

// What an undo step must put back: the configuration, and what the keyboard holds of the lighting.
struct Observed {
    model::ConfigContent config;
    Bytes lighting;
    Bytes keyColours;

    // Compares all three members, so a single differing byte in either area makes two observations
    // unequal.
    friend bool operator==(const Observed&, const Observed&) = default;
};

Observed observe(Rig& rig)
{
    return {model::CopyConfigContent(rig.Config()), rig.sandbox.Keyboard().LightingArea(),
            rig.sandbox.Keyboard().KeyColourArea()};
}

void sendKey(unsigned evdev, bool release)
{
    // Goes to the focus widget, else the active window, else the application object.
    QWidget* target =
        QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : QApplication::activeWindow();
    // The native scan code is the evdev code plus 8, the offset between evdev and X keycodes. The
    // key is 0 and the text is empty, so only the scan code names the key.
    QKeyEvent event(release ? QEvent::KeyRelease : QEvent::KeyPress, 0, Qt::NoModifier, evdev + 8, 0, 0);
    QCoreApplication::sendEvent(target != nullptr ? static_cast<QObject*>(target) : qApp, &event);
}

// Key A gets key C in the editor, OK.
void remapKeyA(Rig& rig)
{
    bool done = false;
    // The lambda must run inside the event loop that the click enters, while the editor is open.
    // done is checked after click returns to prove that it ran.
    QTimer::singleShot(0, rig.window, [&] {
        editor::CompositeEditor& editor = rig.window->Editor();
        sendKey(KEY_C, false);
        sendKey(KEY_C, true);
        editor.Button(editorIds::kOk)->click();
        done = true;
    });
    rig.window->Control(kKeyA)->click();
    QVERIFY(done);
}

void chooseMode(Rig& rig, int mode)
{
    auto* selector = rig.Find<QComboBox>(ids::kModeSelectorKey);
    QVERIFY(selector != nullptr);
    const int position = mode - 1; // the keyboard offers modes 1-20 in order
    selector->setCurrentIndex(position);
    // setCurrentIndex does not emit activated, which Qt raises only for user choices, so it is
    // emitted here to act as a user pick.
    emit selector->activated(position);
}

void mouse(QWidget* widget, QEvent::Type type, int x)
{
    // The point is centred vertically. On release no button is held, as in a real release event.
    const QPointF at(x, widget->height() / 2);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The brightness slider dragged from its left end across to its right end, in several moves.
void dragBrightness(Rig& rig)
{
    auto* slider = rig.Find<skin::BitmapSlider>(ids::kBrightnessSliderKey);
    QVERIFY(slider != nullptr);
    const int width = slider->width();
    mouse(slider, QEvent::MouseButtonPress, 1);
    // For example, a width of 100 gives moves to 25, 50, 75 and 99 after the press at x=1.
    for (int x : {width / 4, width / 2, 3 * width / 4, width - 1}) {
        mouse(slider, QEvent::MouseMove, x);
    }
    mouse(slider, QEvent::MouseButtonRelease, width - 1);
}

void pickFreeColour(Rig& rig, lighting::Colour colour)
{
    auto* picker = rig.Find<skin::ColourPicker>(ids::kFreeColourButtonKey);
    QVERIFY(picker != nullptr);
    picker->OpenPopup();
    // indexOf gives -1 for a colour the picker does not offer. Cells are found by the object name
    // colourCell plus that index.
    const int cell = static_cast<int>(picker->Choices().indexOf(colour));
    QVERIFY(cell >= 0);
    auto* button = picker->Popup()->findChild<QToolButton*>(QStringLiteral("colourCell%1").arg(cell));
    QVERIFY(button != nullptr);
    button->click();
}

// The lighting view on, mode 20, a green colour brush: key clicks now paint.
void prepareBrush(Rig& rig)
{
    auto* view = rig.Find<QAbstractButton>(ids::kLightingViewKey);
    QVERIFY(view != nullptr);
    view->click();
    chooseMode(rig, 20);
    pickFreeColour(rig, 0x00FF00);
    rig.Find<QAbstractButton>(ids::kColourBrushKey)->click();
}

QString profileFile(Rig& rig)
{
    // Backup and Restore use this same path in the sandbox root, so Restore reads back what Backup
    // wrote.
    return QString::fromStdString((rig.sandbox.Root() / "saved.kvp").string());
}

// Looks through the top-level widgets for the menu by object name, and returns null if it does not
// exist.
QMenu* buttonMenu()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("buttonMenu")) {
            return qobject_cast<QMenu*>(widget);
        }
    }
    return nullptr;
}

void triggerMenu(const char* name)
{
    QMenu* menu = buttonMenu();
    QVERIFY(menu != nullptr);
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String(name)) {
            action->trigger();
            return;
        }
    }
    // When no action has that name, the test fails with the name as its message.
    QFAIL(name);
}

} // namespace

class UndoTest : public QObject {
    Q_OBJECT

private slots:
    void init() { PrepareDesktopTest(); }
    // Clears the answer handler and the queued file name, so a test's scripted answers do not
    // reach the next test.
    void cleanup()
    {
        skin::MessageBoxes::ResetForTests();
        skin::FileDialogs::ResetForTests();
    }

    // For each row: start fresh, prepare, record the stack size and an observation, then edit. The
    // edit must add exactly one step of the row's kind. Undo must then bring back the earlier
    // observation and redo the later one.
    void eachKindOfEditIsOneStepThatUndoAndRedoPutBack()
    {
        struct Row {
            const char* name;
            // Steps it adds are counted before the edit, so they do not spoil the one-step check.
            std::function<void(Rig&)> prepare; // not part of the step
            std::function<void(Rig&)> edit;
            view::EditStep::Kind kind;
        };
        const std::vector<Row> rows{
            {"editor result", {}, remapKeyA, view::EditStep::Kind::KeySetting},
            {"Default",
             {},
             [](Rig& rig) {
                 // Says Yes only to the Default prompt and Ok to every other box.
                 skin::MessageBoxes::SetAnswerHandler([](const skin::MessageBoxes::Record& record) {
                     return record.textKey == "MAIN_PROMPT_DEFAULT" ? skin::MessageBoxes::Answer::Yes
                                                                    : skin::MessageBoxes::Answer::Ok;
                 });
                 rig.window->Control(ids::kDefault)->click();
             },
             view::EditStep::Kind::Default},
            {"Restore",
             [](Rig& rig) {
                 // A backup of the keyboard as read, then an edit: Restore takes the edit back.
                 skin::FileDialogs::SetNextFileName(profileFile(rig));
                 triggerMenu("backupAction");
                 remapKeyA(rig);
             },
             [](Rig& rig) {
                 skin::FileDialogs::SetNextFileName(profileFile(rig));
                 triggerMenu("restoreAction");
             },
             view::EditStep::Kind::Restore},
            {"lighting mode", {}, [](Rig& rig) { chooseMode(rig, 9); }, view::EditStep::Kind::Lighting},
            {"slider drag", {}, dragBrightness, view::EditStep::Kind::Lighting},
            {"brush stroke", prepareBrush, [](Rig& rig) { rig.window->Control(kKeyA)->click(); },
             view::EditStep::Kind::KeyClick},
        };
        for (const Row& row : rows) {
            // Each row starts a new application, because the previous Rig called Exit when its
            // scope ended.
            PrepareDesktopTest(); // after the previous row's exit
            // The lighting rows need no window on screen; the key setting, Default and Restore go through it.
            const std::string_view name(row.name);
            Rig rig(name != "lighting mode" && name != "slider drag" && name != "brush stroke");
            QVERIFY2(rig.application != nullptr, row.name);
            if (row.prepare) {
                row.prepare(rig);
                // Waits so that the edit does not arrive while an Apply started by prepare still
                // blocks the history.
                QVERIFY2(rig.WaitForApply(), row.name);
            }
            QUndoStack& stack = rig.History().Stack();
            const int steps = stack.count();
            const Observed before = observe(rig);
            row.edit(rig);
            QVERIFY2(rig.WaitForApply(), row.name);
            const Observed after = observe(rig);
            // The edit must change something visible; otherwise the undo checks below would pass
            // without proving anything.
            QVERIFY2(!(after == before), row.name);
            QVERIFY2(stack.count() == steps + 1, row.name);
            // The newest command sits at index count-1. dynamic_cast gives null if it is not an
            // EditStep.
            const auto* step = dynamic_cast<const view::EditStep*>(stack.command(stack.count() - 1));
            QVERIFY2(step != nullptr && step->StepKind() == row.kind, row.name);

            QVERIFY2(rig.History().UndoAction()->isEnabled(), row.name);
            rig.History().UndoAction()->trigger();
            const Observed undone = observe(rig);
            // Three separate checks, so a failure shows which part was not restored.
            QVERIFY2(undone.config == before.config, row.name);
            QVERIFY2(undone.lighting == before.lighting, row.name);
            QVERIFY2(undone.keyColours == before.keyColours, row.name);

            QVERIFY2(rig.History().RedoAction()->isEnabled(), row.name);
            rig.History().RedoAction()->trigger();
            const Observed redone = observe(rig);
            QVERIFY2(redone.config == after.config, row.name);
            QVERIFY2(redone.lighting == after.lighting, row.name);
            QVERIFY2(redone.keyColours == after.keyColours, row.name);
        }
    }

    void theKeyCaptionsAndThePanelFollowAnUndo()
    {
        Rig rig;
        QVERIFY(rig.application != nullptr);
        auto* keyA = rig.window->Control(kKeyA);
        // The key's tooltip stands for its caption: it must change with the remap and return after
        // the undo.
        const QString remappedToB = keyA->toolTip();
        remapKeyA(rig);
        QVERIFY(keyA->toolTip() != remappedToB);
        rig.History().UndoAction()->trigger();
        QCOMPARE(keyA->toolTip(), remappedToB);

        auto* selector = rig.Find<QComboBox>(ids::kModeSelectorKey);
        const int shown = selector->currentIndex();
        chooseMode(rig, 9);
        rig.History().UndoAction()->trigger();
        QCOMPARE(selector->currentIndex(), shown);
    }

    void theUserFileFollowsAnUndo()
    {
        Rig rig(false);
        QVERIFY(rig.application != nullptr);
        prepareBrush(rig);
        std::filesystem::path userFile;
        // Searches the whole sandbox for the user lighting file. If there are several matches, the
        // last one found is used.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(rig.sandbox.Root())) {
            if (entry.path().filename() == "UserDengColor_0.userd") {
                userFile = entry.path();
            }
        }
        QVERIFY(!userFile.empty());
        // Reads up to 1 << 20 bytes (1 MiB), for byte-for-byte comparisons of the whole file.
        auto read = [&userFile] { return storage::ReadWholeFile(userFile, 1 << 20); };
        // Opened once; the checks below expect its reads to reflect writes made to the file after
        // this.
        const storage::IniFile user(userFile);
        // The section name is built from the stored current mode; for example, a stored 20 gives
        // "Mode20".
        const std::string line = "Mode" + std::to_string(user.GetInt("PRESENTMODE", "mode", 0));
        const std::string slot = std::to_string(model::ColourSlotOfButton(kKeyA));

        // A painted key's line.
        const auto beforeStroke = read();
        rig.window->Control(kKeyA)->click();
        // After a stroke with colour 0x00FF00, the key's slot in that section must hold exactly
        // this text.
        QCOMPARE(QString::fromStdString(user.GetString(line, slot, "")), QStringLiteral("0,255,0,0"));
        rig.History().UndoAction()->trigger();
        QVERIFY(read() == beforeStroke);

        // The current user mode renamed keystroke by keystroke: one step.
        auto* modes = rig.Find<QComboBox>(ids::kUserModeListKey);
        QVERIFY(modes != nullptr && modes->lineEdit() != nullptr);
        const int current = modes->currentIndex();
        const std::string key = std::to_string(current);
        const std::string oldName = user.GetString("MODENAME", key, "0");
        QUndoStack& stack = rig.History().Stack();
        // index, not count, because the earlier undo leaves a step to redo that this new edit will
        // drop.
        const int steps = stack.index();
        // Three textEdited signals in a row, one per keystroke, must merge into a single step.
        for (const char* typed : {"M", "Mi", "Mine"}) {
            modes->lineEdit()->setText(QString::fromLatin1(typed));
            emit modes->lineEdit()->textEdited(QString::fromLatin1(typed));
        }
        QCOMPARE(user.GetString("MODENAME", key, ""), std::string("Mine"));
        QCOMPARE(stack.index(), steps + 1);
        rig.History().UndoAction()->trigger();
        QCOMPARE(user.GetString("MODENAME", key, ""), oldName);
        QCOMPARE(modes->itemText(current), QString::fromStdString(oldName));
        rig.History().RedoAction()->trigger();
        QCOMPARE(modes->itemText(current), QStringLiteral("Mine"));

        // Default with the lighting view on replaces the whole file with the template; undo brings it back, the
        // name included.
        skin::MessageBoxes::SetAnswerHandler(
            [](const skin::MessageBoxes::Record&) { return skin::MessageBoxes::Answer::Yes; });
        const auto beforeDefault = read();
        rig.window->Control(ids::kDefault)->click();
        QVERIFY(rig.WaitForApply());
        // Default replaced the file with the template, so the typed name is gone until the undo.
        QVERIFY(user.GetString("MODENAME", key, "") != "Mine");
        rig.History().UndoAction()->trigger();
        QVERIFY(read() == beforeDefault);
        QCOMPARE(modes->itemText(current), QStringLiteral("Mine"));
    }

    void aSliderDragIsOneStepAndTwoDragsAreTwo()
    {
        Rig rig(false);
        QVERIFY(rig.application != nullptr);
        QUndoStack& stack = rig.History().Stack();
        const Bytes start = rig.sandbox.Keyboard().LightingArea();
        dragBrightness(rig);
        // Five mouse moves in one press-release make a single step.
        QCOMPARE(stack.count(), 1);
        const Bytes afterFirst = rig.sandbox.Keyboard().LightingArea();
        // The drag to the right end must leave this byte of the lighting area at 4.
        QCOMPARE(afterFirst[1], std::uint8_t{4});
        auto* slider = rig.Find<skin::BitmapSlider>(ids::kBrightnessSliderKey);
        // A press and release with no move in between is still a second edit and a second step.
        mouse(slider, QEvent::MouseButtonPress, 1);
        mouse(slider, QEvent::MouseButtonRelease, 1);
        QCOMPARE(stack.count(), 2);
        rig.History().UndoAction()->trigger();
        QCOMPARE(rig.sandbox.Keyboard().LightingArea(), afterFirst);
        rig.History().UndoAction()->trigger();
        QCOMPARE(rig.sandbox.Keyboard().LightingArea(), start);

        // A drag that ends where it began leaves no step (and, being a new edit, drops the steps to redo).
        const int width = slider->width();
        // Maps the slider's position p to the x coordinate p*(width-1)/4. For example, position 2
        // on a width of 101 gives 50.
        const int home = slider->Position() * (width - 1) / 4;
        mouse(slider, QEvent::MouseButtonPress, home);
        mouse(slider, QEvent::MouseMove, width - 1);
        // The move pushes a provisional step. Since both steps were undone, it replaces them, and
        // the count becomes 1.
        QCOMPARE(stack.count(), 1);
        mouse(slider, QEvent::MouseMove, home);
        mouse(slider, QEvent::MouseButtonRelease, home);
        // Returning to the start removes the provisional step, so nothing is left to undo or redo.
        QCOMPARE(stack.count(), 0);
        QCOMPARE(rig.sandbox.Keyboard().LightingArea(), start);
    }

    void undoingPastAnApplyMakesTheConfigurationPendingAgain()
    {
        Rig rig;
        QVERIFY(rig.application != nullptr);
        remapKeyA(rig);
        auto* apply = rig.window->Control(ids::kApply);
        QTRY_VERIFY(apply->isEnabled());
        apply->click();
        QVERIFY(rig.WaitForApply());
        QTRY_VERIFY(!rig.Config().IsChanged());
        QTRY_VERIFY(!apply->isEnabled());
        // Snapshot of what the first Apply wrote, to compare against after the undo and again
        // after the second Apply.
        const Bytes applied = rig.sandbox.Keyboard().KeyTable(0);

        rig.History().UndoAction()->trigger();
        QVERIFY(rig.Config().IsChanged());
        QTRY_VERIFY(apply->isEnabled());
        QCOMPARE(rig.sandbox.Keyboard().KeyTable(0), applied); // nothing is sent before Apply
        apply->click();
        QVERIFY(rig.WaitForApply());
        QTRY_VERIFY(!rig.Config().IsChanged());
        // The second Apply writes the undone configuration, which is different from the first.
        QVERIFY(rig.sandbox.Keyboard().KeyTable(0) != applied);

        // Redo after that Apply is pending again too.
        rig.History().RedoAction()->trigger();
        QVERIFY(rig.Config().IsChanged());
        QTRY_VERIFY(apply->isEnabled());
    }

    // Each row builds two steps, then replaces the keyboard or its profile. The history must end
    // up empty with Undo disabled.
    void theHistoryIsForgottenWhenTheKeyboardOrItsProfileIsReplaced()
    {
        struct Row {
            const char* name;
            std::function<void(Rig&)> replace;
        };
        const std::vector<Row> rows{
            {"profile switch", [](Rig& rig) { rig.window->Control(ids::kProfiles[1])->click(); }},
            {"profile followed from the keyboard",
             [](Rig& rig) {
                 rig.sandbox.Keyboard().PressProfileKey(2);
                 // The profile key press reaches the program asynchronously, so the row waits for
                 // the cached profile to follow.
                 QTRY_COMPARE(rig.Config().CachedProfile(), 2);
             }},
            {"removal", [](Rig& rig) { rig.window->HandleRemoval(); }},
            {"keyboard load", [](Rig& rig) { rig.window->LoadConnectedKeyboard(); }},
        };
        for (const Row& row : rows) {
            PrepareDesktopTest(); // after the previous row's exit
            Rig rig;
            QVERIFY2(rig.application != nullptr, row.name);
            chooseMode(rig, 9);
            remapKeyA(rig);
            QVERIFY2(rig.History().Stack().count() == 2, row.name);
            row.replace(rig);
            // QTRY, because some replacements finish only after events are processed.
            QTRY_VERIFY2(rig.History().Stack().count() == 0, row.name);
            QVERIFY2(!rig.History().UndoAction()->isEnabled(), row.name);
        }
    }

    void theShortcutsAndTheButtonMenuReachTheHistory()
    {
        Rig rig; // shortcuts reach an active window
        QVERIFY(rig.application != nullptr);
        MainWindow& window = *rig.window;
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QUndoStack& stack = rig.History().Stack();
        chooseMode(rig, 9);
        chooseMode(rig, 10);
        // Two mode choices are two steps. Ctrl+Z goes back one each time; Ctrl+Shift+Z and Ctrl+Y
        // go forward one each time.
        QCOMPARE(stack.index(), 2);

        QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(stack.index(), 1);
        QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(stack.index(), 0);
        QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(stack.index(), 1);
        QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(stack.index(), 2);

        // The menu entries, with the language's texts.
        QMenu* menu = buttonMenu();
        QVERIFY(menu != nullptr);
        QVERIFY(menu->actions().contains(rig.History().UndoAction()));
        QVERIFY(menu->actions().contains(rig.History().RedoAction()));
        // These expect the sandbox's language to supply "Undo" and "Redo".
        QCOMPARE(rig.History().UndoAction()->text(), QStringLiteral("Undo"));
        QCOMPARE(rig.History().RedoAction()->text(), QStringLiteral("Redo"));
        rig.History().UndoAction()->trigger();
        QCOMPARE(stack.index(), 1);
    }

    void nothingIsUndoneWhileApplyWritesTheKeyboard()
    {
        Rig rig; // shortcuts reach an active window
        QVERIFY(rig.application != nullptr);
        MainWindow& window = *rig.window;
        remapKeyA(rig);
        window.activateWindow(); // the editor was the active window
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QUndoStack& stack = rig.History().Stack();
        QCOMPARE(stack.index(), 1);

        QTRY_VERIFY(window.Control(ids::kApply)->isEnabled());
        // Stalling the emulator's replies keeps Apply busy long enough to see the history blocked.
        rig.sandbox.Keyboard().StallRequests(true);
        window.Control(ids::kApply)->click();
        QTRY_VERIFY(rig.History().Blocked());
        QVERIFY(!rig.History().UndoAction()->isEnabled());
        // While blocked, neither triggering the action nor the shortcut may move the stack.
        rig.History().UndoAction()->trigger();
        QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(stack.index(), 1);

        rig.sandbox.Keyboard().StallRequests(false);
        QVERIFY(rig.WaitForApply());
        // Once Apply ends, Undo is enabled again and the shortcut takes the step back.
        QVERIFY(rig.History().UndoAction()->isEnabled());
        QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(stack.index(), 0);
    }
};

QTEST_MAIN(UndoTest)
#include "UndoTest.moc"
