// The keyboard view of the real main window against an emulated keyboard: the colour state's light flags, the
// profile buttons with and without pending edits, Default, Apply and what the keyboard then holds, Restore, the
// flip state across a restart, the report rate, and what the window lets through while an Apply runs.
#include "AppTestSupport.h"

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/TrayIcon.h"
#include "device/AppState.h"
#include "editor/CompositeEditor.h"
#include "emulator/Protocol.h"
#include "i18n/TextKeys.h"
#include "lighting/LightingBlock.h"
#include "model/KeyAssignment.h"
#include "model/KeyButtons.h"
#include "model/SkinControls.h"
#include "model/WorkingConfig.h"
#include "skin/FileDialogs.h"
#include "skin/ImageButton.h"
#include "skin/MessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

using namespace keyvane;
using namespace keyvane::app;
using namespace keyvane::app::test;
using namespace std::chrono_literals;
namespace ids = model::main_window;
using Answer = skin::MessageBoxes::Answer;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr int kKeyA = 1058; // position 0
constexpr int kKeyS = 1059; // position 18
// B's button is never clicked; sendsB only reads its key code from it.
constexpr int kKeyB = 1075;
// Slots of A and S, in the form SetAssignment takes.
constexpr int kSlotA = 0x1E;
constexpr int kSlotS = 0x1F;
// S's position, used where the assignment is looked up by position.
constexpr int kPositionS = 18;
constexpr int kBound = 5000; // against a hang, not a speed figure

// A disabled assignment with every other field zero; after an Apply it shows on the keyboard as
// the action {0, 0, 0}.
const model::KeyAssignment kDisabled{model::kKindDisabled, 0, 0, 0, 0};

model::KeyAssignment sendsB()
{
    // A single-key assignment with B's key code; once sent, it shows in the key table as {2, 2,
    // 0x05}.
    return {model::kKindSingleKey, 0, model::KeyButtonOfControl(kKeyB)->key, 0, 0};
}

// Index of a 3-byte action in a key table.
std::size_t positionOf(const Bytes& table, const Bytes& action)
{
    // Looks only at triples that start at a multiple of 3, and i + 2 < size keeps each triple
    // whole. For the table {0,0,0,2,2,4} and the action {2,2,4}, it returns 3.
    for (std::size_t i = 0; i + 2 < table.size(); i += 3) {
        if (std::equal(action.begin(), action.end(), table.begin() + static_cast<std::ptrdiff_t>(i))) {
            return i;
        }
    }
    // No match returns the table's size, which callers check against before using the index.
    return table.size();
}

// The table is taken by value, so the caller's copy stays as it was and the changed copy is
// returned.
Bytes withAction(Bytes table, std::size_t at, const Bytes& action)
{
    std::copy(action.begin(), action.end(), table.begin() + static_cast<std::ptrdiff_t>(at));
    return table;
}

std::uint8_t reportRateByte(emulator::Emulator& keyboard, int profile)
{
    // A profile's rate byte sits in the keyboard's lighting area at LightingAddress; at() throws
    // if that address lies outside the area.
    return keyboard.LightingArea().at(
        static_cast<std::size_t>(lighting::LightingAddress(profile, lighting::block::kReportRate)));
}

// Every box answers OK, questions of `key` with `answer`; the log keeps what was shown.
void answer(std::string_view key, Answer given)
{
    // The key is copied into a std::string, so the handler keeps no view into the caller's buffer
    // after this returns.
    skin::MessageBoxes::SetAnswerHandler([key = std::string(key), given](const skin::MessageBoxes::Record& record) {
        return record.textKey == key ? given : Answer::Ok;
    });
}

bool shown(const std::vector<skin::MessageBoxes::Record>& log, std::string_view key)
{
    return std::any_of(log.begin(), log.end(), [key](const auto& record) { return record.textKey == key; });
}

skin::ImageButton* button(MainWindow& window, int id)
{
    skin::ImageButton* found = window.Control(id);
    if (found == nullptr) {
        // qFatal aborts the test process, so every caller may dereference the result.
        qFatal("no control %d", id);
    }
    return found;
}

int checkedProfileButton(MainWindow& window)
{
    // -1 means no profile button is checked and -2 more than one. With buttons 0 and 2 both
    // checked, the loop gives 0 and then -2.
    int checked = -1;
    for (std::size_t p = 0; p < ids::kProfiles.size(); ++p) {
        if (button(window, ids::kProfiles[p])->Checked()) {
            checked = checked == -1 ? static_cast<int>(p) : -2; // -2: more than one
        }
    }
    return checked;
}

QComboBox* modeSelector(MainWindow& window)
{
    // The key is a string_view, so its data and size are passed instead of relying on a
    // terminating null.
    return window.findChild<QComboBox*>(
        QString::fromLatin1(ids::kModeSelectorKey.data(), static_cast<qsizetype>(ids::kModeSelectorKey.size())));
}

skin::ImageButton* lightingViewSwitch(MainWindow& window)
{
    return window.findChild<skin::ImageButton*>(
        QString::fromLatin1(ids::kLightingViewKey.data(), static_cast<qsizetype>(ids::kLightingViewKey.size())));
}

// The panel is on screen only in the lighting view.
bool lightingViewOn(MainWindow& window)
{
    // isVisibleTo(&window) still answers while the window itself is hidden, as startOpened leaves
    // it.
    return modeSelector(window)->isVisibleTo(&window);
}

bool colourState(MainWindow& window)
{
    // The S key's face tells whether the view is in the colour state.
    return button(window, kKeyS)->CurrentFace() == skin::ImageButton::Face::ColourState;
}

QAction* menuAction(const char* name)
{
    // Finds the popup menu among the top-level widgets by name; returns null when the menu or the
    // named action is not there.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("buttonMenu")) {
            return widget->findChild<QAction*>(QString::fromLatin1(name));
        }
    }
    return nullptr;
}

// The captions and assigned marks of every key and G-key button.
QStringList captions(MainWindow& window)
{
    QStringList all;
    for (const model::KeyButton& key : model::KeyButtonTable()) {
        skin::ImageButton* b = button(window, key.control);
        // Tooltip, caption and a star for checked, in table order, so a change to any key's
        // caption or mark changes the list.
        all << b->toolTip() + b->text() + (b->Checked() ? QStringLiteral("*") : QString());
    }
    for (int id : ids::kGKeys) {
        all << button(window, id)->toolTip() + (button(window, id)->Checked() ? QStringLiteral("*") : QString());
    }
    return all;
}

// The program with its window opened once (pictures loaded, the keyboard's profile known) and hidden again:
// nothing here depends on painting, which the sanitizer builds make slow.
std::unique_ptr<Application> startOpened(Sandbox& sandbox)
{
    auto application = StartWithKeyboardShown(sandbox);
    if (application != nullptr) {
        // Hidden again after the first opening.
        application->Window()->hide();
    }
    return application;
}

} // namespace

// Each slot starts a sandboxed program with its window opened once, changes the view or the
// working configuration, and then compares the tables and lighting the emulated keyboard holds.
class MainViewTest : public QObject {
    Q_OBJECT

private slots:
    void init() { PrepareDesktopTest(); }
    // Resets both the message-box and the file-dialog test hooks, so answers and queued file names
    // do not carry into the next slot.
    void cleanup()
    {
        skin::MessageBoxes::ResetForTests();
        skin::FileDialogs::ResetForTests();
    }

    void colourStateClickFlipsOnlyTheLightFlag()
    {
        Sandbox sandbox;
        auto application = startOpened(sandbox);
        QVERIFY(application != nullptr);
        MainWindow& window = *application->Window();
        model::WorkingConfig& config = application->Config();
        // Profile 0's key table before any click, to prove later that nothing was sent.
        const Bytes table = sandbox.Keyboard().KeyTable(0);
        const model::KeyAssignment before = config.AssignmentAt(0, kPositionS);
        // Captions before the clicks, compared again after both clicks.
        const QStringList shownCaptions = captions(window);
        // Nothing is pending yet.
        QVERIFY(!window.Control(ids::kApply)->isEnabled());

        // The switch button puts the view into the colour state.
        button(window, ids::kSwitch)->click();
        QVERIFY(colourState(window));
        skin::ImageButton* s = button(window, kKeyS);
        // The picture with the flag clear, compared after each click.
        const QImage flagClear = s->PictureOf(skin::ImageButton::Face::ColourState);
        // A click that opened the editor would not return until it is closed.
        bool editorOpened = false;
        // A click that opened the editor would block. After a second, the timer closes the editor
        // and records it, so the test fails instead of hanging.
        QTimer::singleShot(1000, &window, [&] {
            if (window.EditorOpen()) {
                editorOpened = true;
                window.Editor().CloseIfOpen();
            }
        });

        s->click();
        QVERIFY(!editorOpened);
        // In the colour state, a key click sets the light flag of profile 0's assignment.
        QCOMPARE(config.AssignmentAt(0, kPositionS).light, 1u);
        QVERIFY(s->LightFlag());
        QVERIFY(s->PictureOf(skin::ImageButton::Face::ColourState) != flagClear);
        // The flag change is pending, so Apply becomes enabled.
        QTRY_VERIFY_WITH_TIMEOUT(window.Control(ids::kApply)->isEnabled(), kBound);

        s->click();
        QVERIFY(!editorOpened);
        model::KeyAssignment after = config.AssignmentAt(0, kPositionS);
        // The second click clears the flag again.
        QCOMPARE(after.light, 0u);
        QCOMPARE(s->PictureOf(skin::ImageButton::Face::ColourState), flagClear);
        // Nothing but the light word moved, in the profile and on the keyboard.
        QVERIFY(after == before);
        QCOMPARE(captions(window), shownCaptions);
        QCOMPARE(sandbox.Keyboard().KeyTable(0), table);
        // Profile 1 was never touched.
        QCOMPARE(config.AssignmentAt(1, kPositionS).light, 0u);
        application->Exit();
    }

    void profileButtons_data()
    {
        // Rows give the clicked profile index, whether the lighting view and a pending edit come
        // first, and the reply. The remaining columns give what must hold afterwards: the active
        // profile, whether the question was shown, whether the edit reached the keyboard or
        // stayed, and whether the colour state remains.
        QTest::addColumn<int>("clicked");
        QTest::addColumn<bool>("lightingView");
        QTest::addColumn<bool>("pendingEdit");
        QTest::addColumn<int>("reply"); // to the question about unsent edits
        QTest::addColumn<int>("activeAfter");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("editOnKeyboard");
        QTest::addColumn<bool>("editKept");
        QTest::addColumn<bool>("colourStateAfter");
        // Clicking the active profile leaves the lighting view but keeps the colour state.
        QTest::newRow("the same profile: lighting view off, nothing else")
            << 0 << true << false << int(Answer::Ok) << 0 << false << false << false << true;
        QTest::newRow("the same profile with an edit: no question, the edit stays pending")
            << 0 << false << true << int(Answer::Ok) << 0 << false << false << true << true;
        QTest::newRow("another profile: switched, back to the function state")
            << 2 << false << false << int(Answer::Ok) << 2 << false << false << false << false;
        QTest::newRow("another profile from the lighting view: switched and the view off")
            << 1 << true << false << int(Answer::Ok) << 1 << false << false << false << false;
        // Yes sends the pending edit to profile 0 before switching, so the edit is both on the
        // keyboard and kept.
        QTest::newRow("pending edit, Yes: sent to the old profile first")
            << 1 << false << true << int(Answer::Yes) << 1 << true << true << true << false;
        // No drops the edit from the configuration without ever sending it.
        QTest::newRow("pending edit, No: the edit is dropped")
            << 1 << false << true << int(Answer::No) << 1 << true << false << false << false;
    }
    void profileButtons()
    {
        QFETCH(int, clicked);
        QFETCH(bool, lightingView);
        QFETCH(bool, pendingEdit);
        QFETCH(int, reply);
        QFETCH(int, activeAfter);
        QFETCH(bool, asked);
        QFETCH(bool, editOnKeyboard);
        QFETCH(bool, editKept);
        QFETCH(bool, colourStateAfter);
        Sandbox sandbox;
        auto application = startOpened(sandbox);
        QVERIFY(application != nullptr);
        MainWindow& window = *application->Window();
        model::WorkingConfig& config = application->Config();
        const Bytes factory = sandbox.Keyboard().KeyTable(0);
        // A's factory action is {2, 2, 0x04}; its index is needed to build the expected tables.
        const std::size_t keyA = positionOf(factory, {2, 2, 0x04});
        QVERIFY(keyA < factory.size());
        // The keyboard starts on profile 0.
        QCOMPARE(checkedProfileButton(window), 0);

        if (lightingView) {
            lightingViewSwitch(window)->click();
            QVERIFY(lightingViewOn(window));
        }
        button(window, ids::kSwitch)->click();
        QVERIFY(colourState(window));
        if (pendingEdit) {
            // A is disabled on profile 0 but not sent.
            QVERIFY(config.SetAssignment(0, kSlotA, kDisabled));
            // Waits until Apply shows the edit as pending.
            QTRY_VERIFY_WITH_TIMEOUT(window.Control(ids::kApply)->isEnabled(), kBound);
        }
        answer(i18n::keys::kProfileSelectPrompt, static_cast<Answer>(reply));
        // Empties the log before the click, so only the click's boxes are checked.
        skin::MessageBoxes::TakeLog();
        // The keyboard's lighting changed behind the window's back: the click reads it again.
        Bytes area = sandbox.Keyboard().LightingArea();
        // Sets the report rate of the profile the keyboard ends on to 3, behind the window's back.
        area[static_cast<std::size_t>(lighting::LightingAddress(activeAfter, lighting::block::kReportRate))] = 3;
        sandbox.Keyboard().SetLightingArea(area);
        // The window does not know about the change yet.
        QVERIFY(!button(window, ids::kReportRates[3])->Checked());

        button(window, ids::kProfiles[static_cast<std::size_t>(clicked)])->click();
        QCOMPARE(shown(skin::MessageBoxes::TakeLog(), i18n::keys::kProfileSelectPrompt), asked);
        // Every row ends with the lighting view off.
        QVERIFY(!lightingViewOn(window));
        // The keyboard's byte 10 and the cached profile both equal the row's expected profile.
        QCOMPARE(sandbox.Keyboard().DeviceInfo()[10], activeAfter);
        QCOMPARE(config.CachedProfile(), activeAfter);
        QCOMPARE(checkedProfileButton(window), activeAfter);
        QCOMPARE(colourState(window), colourStateAfter);
        // Rate button index 3 is checked only if the click read the lighting again.
        QVERIFY(button(window, ids::kReportRates[3])->Checked());
        QCOMPARE(sandbox.Keyboard().KeyTable(0), editOnKeyboard ? withAction(factory, keyA, {0, 0, 0}) : factory);
        QCOMPARE(config.AssignmentAt(0, kSlotA).kind, editKept ? model::kKindDisabled : model::kKindDefault);
        // Pending only where the edit was kept but not sent, which is the row that clicks the
        // active profile with an edit.
        const bool pendingAfter = editKept && !editOnKeyboard;
        QCOMPARE(config.IsChanged(), pendingAfter);
        // Apply's state follows through the event loop, hence the retry.
        QTRY_COMPARE_WITH_TIMEOUT(window.Control(ids::kApply)->isEnabled(), pendingAfter, kBound);
        application->Exit();
    }

    void defaultAsksAndYesResetsTheProfile_data()
    {
        QTest::addColumn<int>("reply");
        QTest::newRow("Yes") << int(Answer::Yes);
        QTest::newRow("No") << int(Answer::No);
    }
    void defaultAsksAndYesResetsTheProfile()
    {
        QFETCH(int, reply);
        // Only Yes resets; No must leave everything as it was.
        const bool yes = static_cast<Answer>(reply) == Answer::Yes;
        Sandbox sandbox;
        // The keyboard's profile 0 has A sending B.
        const Bytes factory = sandbox.Keyboard().KeyTable(0);
        const std::size_t keyA = positionOf(factory, {2, 2, 0x04});
        QVERIFY(keyA < factory.size());
        // A's action is replaced by {2, 2, 0x05}, B's key code, so A sends B.
        const Bytes remapped = withAction(factory, keyA, {2, 2, 0x05});
        // Set before the start, so the program reads it as profile 0.
        sandbox.Keyboard().SetKeyTable(0, remapped);
        auto application = startOpened(sandbox);
        QVERIFY(application != nullptr);
        MainWindow& window = *application->Window();
        model::WorkingConfig& config = application->Config();
        // The remap was read: A is a single-key assignment and its button is marked.
        QCOMPARE(config.AssignmentAt(0, kSlotA).kind, model::kKindSingleKey);
        QVERIFY(button(window, kKeyA)->Checked());
        // Rate button index 2 writes 2 to the keyboard at once.
        button(window, ids::kReportRates[2])->click();
        QCOMPARE(reportRateByte(sandbox.Keyboard(), 0), 2);

        answer(i18n::keys::kMainPromptDefault, static_cast<Answer>(reply));
        skin::MessageBoxes::TakeLog();
        button(window, ids::kDefault)->click();
        QVERIFY(shown(skin::MessageBoxes::TakeLog(), i18n::keys::kMainPromptDefault));
        if (yes) {
            // The profile keeps the keyboard's own functions, and Apply sends it.
            QCOMPARE(config.AssignmentAt(0, kSlotA).kind, model::kKindDefault);
            QVERIFY(!button(window, kKeyA)->Checked());
            // The edit stops being pending without any click on Apply.
            QTRY_VERIFY_WITH_TIMEOUT(!config.IsChanged(), kBound);
            // Profile 0 now equals the keyboard's default table.
            QCOMPARE(sandbox.Keyboard().KeyTable(0), sandbox.Keyboard().DefaultKeyTable());
            // The reset also brought the report rate back to 0.
            QCOMPARE(reportRateByte(sandbox.Keyboard(), 0), 0);
            QVERIFY(button(window, ids::kReportRates[0])->Checked());
            QVERIFY(!button(window, ids::kReportRates[2])->Checked());
        } else {
            // A short wait, so that a wrong reset would already have happened.
            QTest::qWait(100);
            QCOMPARE(config.AssignmentAt(0, kSlotA).kind, model::kKindSingleKey);
            QVERIFY(button(window, kKeyA)->Checked());
            QVERIFY(!config.IsChanged());
            QVERIFY(!window.Control(ids::kApply)->isEnabled());
            // The remapped table and the rate are untouched.
            QCOMPARE(sandbox.Keyboard().KeyTable(0), remapped);
            QCOMPARE(reportRateByte(sandbox.Keyboard(), 0), 2);
            QVERIFY(button(window, ids::kReportRates[2])->Checked());
        }
        application->Exit();
    }

    void applySendsTheCurrentProfileOnly_data()
    {
        // Rows use 0-based profile indices, while their names count profiles from 1.
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("disable"); // else: sends B
        QTest::addColumn<QByteArray>("action");
        // A disabled is expected as {0, 0, 0}.
        QTest::newRow("A disabled on profile 1") << 0 << kSlotA << true << QByteArray("\x00\x00\x00", 3);
        // A sending B is expected as {2, 2, 0x05}.
        QTest::newRow("A sends B on profile 3") << 2 << kSlotA << false << QByteArray("\x02\x02\x05", 3);
        QTest::newRow("S disabled on profile 2") << 1 << kSlotS << true << QByteArray("\x00\x00\x00", 3);
    }
    void applySendsTheCurrentProfileOnly()
    {
        QFETCH(int, active);
        QFETCH(int, slot);
        QFETCH(bool, disable);
        QFETCH(QByteArray, action);
        Sandbox sandbox;
        // The keyboard starts on the row's profile.
        sandbox.Keyboard().SetActiveProfile(active);
        const Bytes factory = sandbox.Keyboard().KeyTable(0);
        // S's factory action is {2, 2, 0x16}.
        const Bytes key = slot == kSlotA ? Bytes{2, 2, 0x04} : Bytes{2, 2, 0x16};
        const std::size_t at = positionOf(factory, key);
        QVERIFY(at < factory.size());
        auto application = startOpened(sandbox);
        QVERIFY(application != nullptr);
        MainWindow& window = *application->Window();
        model::WorkingConfig& config = application->Config();
        // The program took over the keyboard's active profile.
        QCOMPARE(config.CachedProfile(), active);
        // The same edit in every profile: only the active one is sent.
        for (int p = 0; p < 3; ++p) {
            QVERIFY(config.SetAssignment(p, slot, disable ? kDisabled : sendsB()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(window.Control(ids::kApply)->isEnabled(), kBound);

        window.Control(ids::kApply)->click();
        // Both the pending flag and Apply's state clear once the send is done.
        QTRY_VERIFY_WITH_TIMEOUT(!config.IsChanged(), kBound);
        QTRY_VERIFY_WITH_TIMEOUT(!window.Control(ids::kApply)->isEnabled(), kBound);
        const Bytes sent(action.begin(), action.end());
        for (int p = 0; p < 3; ++p) {
            // Only the active profile's table changes; the other two stay factory even though they
            // hold the same edit.
            QCOMPARE(sandbox.Keyboard().KeyTable(p), p == active ? withAction(factory, at, sent) : factory);
        }
        application->Exit();
    }

    void whileApplyRunsTheWindowTakesNoEditsAndLaterOnesStayPending()
    {
        Sandbox sandbox;
        auto application = startOpened(sandbox);
        QVERIFY(application != nullptr);
        MainWindow& window = *application->Window();
        model::WorkingConfig& config = application->Config();
        const Bytes factory = sandbox.Keyboard().KeyTable(0);
        const std::size_t keyA = positionOf(factory, {2, 2, 0x04});
        const std::size_t keyS = positionOf(factory, {2, 2, 0x16});
        QVERIFY(keyA < factory.size() && keyS < factory.size());
        QVERIFY(config.SetAssignment(0, kSlotA, kDisabled));
        QTRY_VERIFY_WITH_TIMEOUT(window.Control(ids::kApply)->isEnabled(), kBound);

        // The Apply runs until the event loop takes its end: everything below happens while it runs.
        window.Control(ids::kApply)->click();
        // Apply disables itself at once.
        QVERIFY(!window.Control(ids::kApply)->isEnabled());
        for (int id : {ids::kDefault, ids::kMenu, ids::kMacro, ids::kProfileManager, ids::kSwitch, ids::kProfiles[0],
                       ids::kProfiles[1], ids::kProfiles[2]}) {
            // Each command is disabled while the Apply runs; the message names the button that
            // failed.
            QVERIFY2(!button(window, id)->isEnabled(), qPrintable(button(window, id)->objectName()));
        }
        for (int id : {kKeyA, kKeyS, ids::kGKeys[0], ids::kGKeys[8]}) {
            // Key buttons stay enabled but let mouse clicks pass through.
            QVERIFY(button(window, id)->testAttribute(Qt::WA_TransparentForMouseEvents));
        }
        // A change the model takes meanwhile (a dialog's, the keyboard's) is not what is being sent.
        QVERIFY(config.SetAssignment(0, kSlotS, kDisabled));

        // Default being enabled again marks that the Apply has ended.
        QTRY_VERIFY_WITH_TIMEOUT(button(window, ids::kDefault)->isEnabled(), kBound);
        // The S edit made during the run is still pending.
        QVERIFY(config.IsChanged());
        QTRY_VERIFY_WITH_TIMEOUT(window.Control(ids::kApply)->isEnabled(), kBound);
        QVERIFY(!button(window, kKeyS)->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Only A's edit, taken before the click, reached the keyboard.
        QCOMPARE(sandbox.Keyboard().KeyTable(0), withAction(factory, keyA, {0, 0, 0}));

        window.Control(ids::kApply)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!config.IsChanged(), kBound);
        // The second Apply sends S as well.
        QCOMPARE(sandbox.Keyboard().KeyTable(0), withAction(withAction(factory, keyA, {0, 0, 0}), keyS, {0, 0, 0}));
        application->Exit();
    }

    void lightingControlsDoNotReachTheKeyboardDuringApply()
    {
        Sandbox sandbox;
        auto application = startOpened(sandbox);
        QVERIFY(application != nullptr);
        MainWindow& window = *application->Window();
        model::WorkingConfig& config = application->Config();
        // The lighting view is on before the Apply.
        lightingViewSwitch(window)->click();
        QVERIFY(lightingViewOn(window));
        // The lighting area before the Apply, to prove that no lighting write got through.
        const Bytes lighting = sandbox.Keyboard().LightingArea();
        QVERIFY(config.SetAssignment(0, kSlotA, kDisabled));
        QTRY_VERIFY_WITH_TIMEOUT(window.Control(ids::kApply)->isEnabled(), kBound);

        // Clears the request log, so the order checks below see only requests from this Apply on.
        sandbox.Keyboard().ClearRequestLog();
        window.Control(ids::kApply)->click();
        QVERIFY(!window.Control(ids::kApply)->isEnabled());
        // A reload the keyboard asks for meanwhile (a lighting notification) waits for the Apply's end.
        window.StartLightingReload();
        // What a user can reach: the report rate, the lighting view switch, the mode list, Fn's painting.
        button(window, ids::kReportRates[3])->click();
        // The view switch click is ignored during the Apply, so the view stays on.
        lightingViewSwitch(window)->click();
        // The mode list is disabled, and Fn lets clicks pass through.
        QVERIFY(!modeSelector(window)->isEnabled());
        QVERIFY(button(window, ids::kFn)->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(lightingViewOn(window));

        QTRY_VERIFY_WITH_TIMEOUT(!config.IsChanged(), kBound);
        QTRY_VERIFY_WITH_TIMEOUT(button(window, ids::kReportRates[3])->isEnabled(), kBound);
        // The rate click never reached the keyboard.
        QCOMPARE(sandbox.Keyboard().LightingArea(), lighting);
        // Rate 0 is still the checked button.
        QVERIFY(button(window, ids::kReportRates[0])->Checked());
        QVERIFY(modeSelector(window)->isEnabled());
        QVERIFY(lightingViewSwitch(window)->isEnabled());
        QVERIFY(!button(window, ids::kFn)->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Byte 3 of each logged request is taken as its command.
        const auto commandAt = [](const std::vector<std::uint8_t>& request) { return request.at(3); };
        // Waits until the deferred reload has read the lighting.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto log = sandbox.Keyboard().RequestLog();
                return std::any_of(log.begin(), log.end(),
                                   [&](const auto& r) { return commandAt(r) == emulator::kCmdReadLighting; });
            }(),
            kBound);
        {
            const auto log = sandbox.Keyboard().RequestLog();
            const auto firstRead = std::find_if(
                log.begin(), log.end(), [&](const auto& r) { return commandAt(r) == emulator::kCmdReadLighting; });
            // A key-table write comes before the first lighting read, so the reload waited for the
            // Apply.
            QVERIFY(std::any_of(log.begin(), firstRead,
                                [&](const auto& r) { return commandAt(r) == emulator::kCmdWriteKeyTable; }));
            // After the reload's read, no key-table or macro-area write follows.
            QVERIFY(std::none_of(firstRead, log.end(), [&](const auto& r) {
                return commandAt(r) == emulator::kCmdWriteKeyTable || commandAt(r) == emulator::kCmdWriteMacroArea;
            }));
        }

        // Afterwards they work again.
        button(window, ids::kReportRates[3])->click();
        // Now the click writes rate 3 to profile 0.
        QCOMPARE(reportRateByte(sandbox.Keyboard(), 0), 3);
        application->Exit();
    }

    void removalDuringApplyKeepsTheEditPending()
    {
        Sandbox sandbox;
        // The window stays shown here, since the removal is what must hide it.
        auto application = StartWithKeyboardShown(sandbox);
        QVERIFY(application != nullptr);
        MainWindow& window = *application->Window();
        model::WorkingConfig& config = application->Config();
        QVERIFY(config.SetAssignment(0, kSlotA, kDisabled));
        QTRY_VERIFY_WITH_TIMEOUT(window.Control(ids::kApply)->isEnabled(), kBound);

        // Slow answers: the keyboard goes while the images are still on their way.
        sandbox.Keyboard().DelayNextAnswers(100, 100ms);
        // The keyboard goes right after the click, while the delayed answers are still due.
        window.Control(ids::kApply)->click();
        sandbox.Keyboard().Unplug();
        QTRY_COMPARE_WITH_TIMEOUT(window.Tray().ShownIcon(), device::kTrayIconNoKeyboard, kBound);
        // The removal hides the window.
        QVERIFY(!window.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(button(window, ids::kDefault)->isEnabled(), kBound); // the Apply has ended
        // The edit was not sent, so it remains pending and Apply comes back.
        QVERIFY(config.IsChanged());
        QTRY_VERIFY_WITH_TIMEOUT(window.Control(ids::kApply)->isEnabled(), kBound);
        application->Exit();
    }

    void restoreSendsTheFileOrSaysItDidNot_data()
    {
        // 0: the keyboard takes it; 1: it refuses a write of the send; 2: it is gone.
        QTest::addColumn<int>("fault");
        QTest::newRow("the keyboard takes it") << 0;
        QTest::newRow("the keyboard refuses it") << 1;
        QTest::newRow("the keyboard is gone") << 2;
    }
    void restoreSendsTheFileOrSaysItDidNot()
    {
        QFETCH(int, fault);
        // Only the first row expects the send to arrive.
        const bool keyboardThere = fault == 0;
        Sandbox sandbox;
        auto application = startOpened(sandbox);
        QVERIFY(application != nullptr);
        MainWindow& window = *application->Window();
        model::WorkingConfig& config = application->Config();
        const Bytes factory = sandbox.Keyboard().KeyTable(0);
        const std::size_t keyA = positionOf(factory, {2, 2, 0x04});
        const std::size_t keyS = positionOf(factory, {2, 2, 0x16});
        QVERIFY(keyA < factory.size() && keyS < factory.size());
        // Backup and restore are reached through the popup menu's actions.
        QAction* backup = menuAction("backupAction");
        QAction* restore = menuAction("restoreAction");
        QVERIFY(backup != nullptr && restore != nullptr);

        // A backup of A disabled in profile 1 and S in profile 3, never applied; then an edit the file lacks.
        QVERIFY(config.SetAssignment(0, kSlotA, kDisabled));
        QVERIFY(config.SetAssignment(2, kSlotS, kDisabled));
        const QString file = QString::fromStdString((sandbox.Root() / "backup.kvp").string());
        // The next file dialog answers with this path instead of asking.
        skin::FileDialogs::SetNextFileName(file);
        backup->trigger();
        // The backup file was written.
        QVERIFY(QFile::exists(file));
        // An edit made after the backup, which the restore must drop.
        QVERIFY(config.SetAssignment(1, kSlotA, kDisabled));
        QTRY_VERIFY_WITH_TIMEOUT(window.Control(ids::kApply)->isEnabled(), kBound);

        if (fault == 1) {
            sandbox.Keyboard().AnswerStatus(0xFE, 1); // the first write after Begin
        } else if (fault == 2) {
            // The keyboard is gone before the restore.
            sandbox.Keyboard().Unplug();
        }
        skin::MessageBoxes::TakeLog();
        skin::FileDialogs::SetNextFileName(file);
        // The same file is restored.
        restore->trigger();
        // The three profiles go to the keyboard on the Apply worker; the window says so when they did not arrive.
        std::vector<skin::MessageBoxes::Record> log;
        // Keeps every record taken, so the check stays true once the box has been seen.
        const auto notSent = [&log] {
            const auto more = skin::MessageBoxes::TakeLog();
            log.insert(log.end(), more.begin(), more.end());
            return shown(log, i18n::keys::kMainRestoreNotSent);
        };
        if (keyboardThere) {
            QTRY_VERIFY_WITH_TIMEOUT(!config.IsChanged(), kBound);
            // A successful send shows no not-sent box.
            QVERIFY(!notSent());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(notSent(), kBound);
        }
        // The working configuration is the file's either way.
        QCOMPARE(config.AssignmentAt(0, kSlotA).kind, model::kKindDisabled);
        // Profile 1's A is default again: the later edit was replaced by the file's content.
        QCOMPARE(config.AssignmentAt(1, kSlotA).kind, model::kKindDefault);
        QCOMPARE(config.AssignmentAt(2, kSlotS).kind, model::kKindDisabled);
        // Pending only when the send did not arrive.
        QCOMPARE(config.IsChanged(), !keyboardThere);
        QTRY_COMPARE_WITH_TIMEOUT(window.Control(ids::kApply)->isEnabled(), !keyboardThere, kBound);
        if (keyboardThere) {
            QCOMPARE(sandbox.Keyboard().KeyTable(0), withAction(factory, keyA, {0, 0, 0}));
            QCOMPARE(sandbox.Keyboard().KeyTable(1), factory);
            QCOMPARE(sandbox.Keyboard().KeyTable(2), withAction(factory, keyS, {0, 0, 0}));
            QVERIFY(button(window, kKeyA)->Checked()); // the view shows the restored profile
        } else if (fault == 2) {
            for (int p = 0; p < 3; ++p) {
                // With the keyboard gone, nothing reached any profile.
                QCOMPARE(sandbox.Keyboard().KeyTable(p), factory);
            }
        } else {
            // The next Apply sends every profile the file changed, not only the current one: shown with tables
            // the keyboard lost meanwhile.
            for (int p = 0; p < 3; ++p) {
                // The keyboard's tables are set back to factory, to show that the next Apply sends
                // all three.
                sandbox.Keyboard().SetKeyTable(p, factory);
            }
            window.Control(ids::kApply)->click();
            QTRY_VERIFY_WITH_TIMEOUT(!config.IsChanged(), kBound);
            QCOMPARE(sandbox.Keyboard().KeyTable(0), withAction(factory, keyA, {0, 0, 0}));
            QCOMPARE(sandbox.Keyboard().KeyTable(1), factory);
            QCOMPARE(sandbox.Keyboard().KeyTable(2), withAction(factory, keyS, {0, 0, 0}));
        }
        application->Exit();
    }

    void flipAndLightingViewComeBackAfterARestart()
    {
        Sandbox sandbox;
        sandbox.Keyboard().Plug();
        // Flip state 1: F1-F4 disabled, D1-D6 enabled where the skin has them, the indicator checked.
        auto flipState = [](MainWindow& window, int state) {
            for (int id : ids::kFKeys) {
                // F1-F4 are enabled exactly in state 0.
                if (button(window, id)->isEnabled() != (state == 0)) {
                    return false;
                }
            }
            for (int id : ids::kDKeys) {
                // D keys the skin lacks are null and skipped.
                if (skin::ImageButton* key = window.Control(id); key != nullptr && key->isEnabled() != (state == 1)) {
                    return false;
                }
            }
            // The flip indicator is checked exactly in state 1.
            return button(window, ids::kFlipIndicator)->Checked() == (state == 1);
        };
        auto flipped = [&](MainWindow& window) { return flipState(window, 1); };
        auto unflipped = [&](MainWindow& window) { return flipState(window, 0); };
        {
            auto application = startOpened(sandbox);
            QVERIFY(application != nullptr);
            MainWindow& window = *application->Window();
            QVERIFY(unflipped(window));
            QVERIFY(!lightingViewOn(window));
            // Flip button 1 flips at once.
            button(window, ids::kFlip1)->click();
            QVERIFY(flipped(window));
            lightingViewSwitch(window)->click();
            QVERIFY(lightingViewOn(window));
            // The program ends with the flip and the lighting view both on.
            application->Exit();
        }
        // The keyboard is unplugged and the desktop prepared again before each later start, as
        // before the first.
        sandbox.Keyboard().Unplug();
        PrepareDesktopTest();
        {
            auto application = startOpened(sandbox);
            QVERIFY(application != nullptr);
            MainWindow& window = *application->Window();
            QVERIFY(flipped(window));
            // The lighting view may come back only after the keyboard has been read, hence the
            // retry.
            QTRY_VERIFY_WITH_TIMEOUT(lightingViewOn(window), kBound);
            // Flip button 2 turns it back, and that is kept too.
            button(window, ids::kFlip2)->click();
            QVERIFY(unflipped(window));
            application->Exit();
        }
        sandbox.Keyboard().Unplug();
        PrepareDesktopTest();
        {
            auto application = startOpened(sandbox);
            QVERIFY(application != nullptr);
            // The unflip made in the second run was kept as well.
            QVERIFY(unflipped(*application->Window()));
            application->Exit();
        }
    }

    void reportRateButtonsSendTheRate_data()
    {
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("clicked");
        // Row names count buttons and profiles from 1, while the columns hold 0-based indices.
        QTest::newRow("button 2 on profile 1") << 0 << 1;
        QTest::newRow("button 4 on profile 1") << 0 << 3;
        QTest::newRow("button 3 on profile 3") << 2 << 2;
        // Button 4 is clicked first, so that button 1's rate 0 is a change.
        QTest::newRow("button 1 after button 4") << 1 << 0;
    }
    void reportRateButtonsSendTheRate()
    {
        QFETCH(int, active);
        QFETCH(int, clicked);
        Sandbox sandbox;
        sandbox.Keyboard().SetActiveProfile(active);
        auto application = startOpened(sandbox);
        QVERIFY(application != nullptr);
        MainWindow& window = *application->Window();
        if (clicked == 0) {
            button(window, ids::kReportRates[3])->click();
            QCOMPARE(reportRateByte(sandbox.Keyboard(), active), 3);
        }
        // The whole lighting area before the click.
        const Bytes before = sandbox.Keyboard().LightingArea();
        button(window, ids::kReportRates[static_cast<std::size_t>(clicked)])->click();
        Bytes expected = before;
        // Only the active profile's rate byte changes, to the button's index: the row that clicks
        // index 2 on profile index 2 writes 2 at that profile's address.
        expected[static_cast<std::size_t>(lighting::LightingAddress(active, lighting::block::kReportRate))] =
            static_cast<std::uint8_t>(clicked);
        QCOMPARE(sandbox.Keyboard().LightingArea(), expected);
        for (std::size_t i = 0; i < ids::kReportRates.size(); ++i) {
            // Exactly the clicked button is checked.
            QCOMPARE(button(window, ids::kReportRates[i])->Checked(), static_cast<int>(i) == clicked);
        }
        application->Exit();
    }
};

// Creates the QApplication and runs every slot of MainViewTest.
QTEST_MAIN(MainViewTest)
#include "MainViewTest.moc"
