// The key-setting and macro editor over a working configuration: what Apply stores for each page, what the
// opening shows, the macro-only form, Cancel, placement, key capture and recording through the application's key
// events, the macro-memory meter, and that every text fits its control in both languages.

#include "EditorFixture.h"

#include "editor/ChoicePage.h"
#include "editor/EditorPlacement.h"
#include "editor/KeyEventFilter.h"
#include "editor/MacroMemoryMeter.h"
#include "editor/MacroPage.h"
#include "editor/OnScreenKeyboard.h"
#include "editor/SingleKeyPage.h"
#include "i18n/TextKeys.h"
#include "macros/MacroEditorList.h"
#include "macros/MacroRecorder.h"
#include "model/EvdevKeyMap.h"
#include "model/KeyCatalogue.h"
#include "model/SkinControls.h"
#include "skin/ColouredLabel.h"
#include "skin/ImageButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QTableView>
#include <QtTest>

#include <linux/input-event-codes.h>

using namespace keyvane;
using editor::CompositeEditor;
using editor::testing::EditorFixture;
using editor::testing::KeyProbe;
namespace ids = model::composite;

namespace {

// kSlotA is the slot the editor uses for kA, as the Applied signal in okAppliesAndCloses confirms;
// the Record(kSlotA) checks depend on it.
constexpr model::KeyCode kA = 0x01E;
constexpr model::KeyCode kB = 0x030;
constexpr model::KeySlot kSlotA = 0x01E;
// The rectangle the editor places itself beside; only the placement tests care where it is.
const QRect kSomeKey(200, 200, 40, 40);

// Controls are found by the object name that LayoutKey gives their id. A missing control stops the
// whole run with qFatal, because the caller would otherwise dereference null.
template <typename T> T* Find(CompositeEditor& editor, int id)
{
    T* widget = editor.findChild<T*>(QString::fromLatin1(ids::LayoutKey(id).data()));
    if (widget == nullptr)
        qFatal("no control %d", id);
    return widget;
}

// Goes through the skin button the editor maps to the id. A disabled button is refused, naming its
// layout key in the failure, since clicking it would silently do nothing.
void Click(CompositeEditor& editor, int id)
{
    skin::ImageButton* button = editor.Button(id);
    QVERIFY(button != nullptr);
    QVERIFY2(button->isEnabled(), ids::LayoutKey(id).data());
    button->click();
}

// Each key is sent as a press (false) then a release (true). The probe counts only what the editor
// lets through, so a swallowed tap leaves it unchanged and a passed tap adds 2.
void Type(QObject* target, std::initializer_list<unsigned> keys)
{
    for (unsigned key : keys) {
        EditorFixture::SendKey(target, key, false);
        EditorFixture::SendKey(target, key, true);
    }
}

// State 0 is a press and 1 a release, as the recording tests expect them.
std::vector<std::pair<model::KeyCode, std::uint16_t>> StepsOf(const macros::MacroEditorList& list)
{
    std::vector<std::pair<model::KeyCode, std::uint16_t>> steps;
    for (const model::MacroAction& step : list.Steps())
        steps.emplace_back(step.key, step.state);
    return steps;
}

std::vector<std::uint32_t> DelaysOf(const macros::MacroEditorList& list)
{
    std::vector<std::uint32_t> delays;
    for (const model::MacroAction& step : list.Steps())
        delays.push_back(step.delay);
    return delays;
}

// What a case does between opening the editor and Apply.
enum class Action {
    None,
    PressOwnKey,
    PressOtherKey,
    PointerFourthEntry,
    SecondMacroLoop3,
    MacroPageEmptyLibrary,
    MultimediaEntry5,
    FunctionEntry10,
    Clear,
};

} // namespace

// Registers Action so the data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(Action)

class CompositeEditorTest : public QObject {
    Q_OBJECT

private slots:
    // Placement, centring and key grabs read the primary screen, so every test needs one.
    void init() { QVERIFY(QGuiApplication::primaryScreen() != nullptr); }

    // ---- Apply ---------------------------------------------------------------------------------------------------

    void applyStoresThePagesRecord_data()
    {
        // code is the key opened; storedKind and storedValue are the record before opening; kind,
        // value and aux are the record Apply must leave.
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("storedKind");
        QTest::addColumn<int>("storedValue");
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("aux");
        // The G-key row opens this code and expects the record to keep its tag in aux.
        const int gKey3B = model::GKeyCode(2, 1);
        const int tag3B = model::GKeyTag(2, 1);
        // clang-format off
        QTest::newRow("a key captured onto itself keeps its own function") << int(kA) << 0 << 0 << Action::PressOwnKey << 0 << int(kA) << 0;
        QTest::newRow("another key captured") << int(kA) << 0 << 0 << Action::PressOtherKey << 2 << int(kB) << 0;
        QTest::newRow("nothing captured") << int(kA) << 0 << 0 << Action::None << 0 << 0 << 0;
        QTest::newRow("a stored single key is stored again") << int(kA) << 2 << int(kB) << Action::None << 2 << int(kB) << 0;
        QTest::newRow("pointer mode, fourth entry: wheel up") << int(kA) << 0 << 0 << Action::PointerFourthEntry << 2 << 0x161 << 0;
        // With the library {4, 9}, index 1 is macro id 9: kind 4, value 9, and the loop count 3 in
        // aux.
        QTest::newRow("second macro current, loop count 3") << int(kA) << 0 << 0 << Action::SecondMacroLoop3 << 4 << 9 << 3;
        QTest::newRow("macro page with an empty library") << int(kA) << 0 << 0 << Action::MacroPageEmptyLibrary << 0 << 0 << 0;
        // The multimedia and keyboard-function pages store the list index as value, 5 and 10.
        QTest::newRow("multimedia entry 5") << int(kA) << 0 << 0 << Action::MultimediaEntry5 << 7 << 5 << 0;
        QTest::newRow("keyboard function 10") << int(kA) << 0 << 0 << Action::FunctionEntry10 << 8 << 10 << 0;
        // Clear resets a stored record to 0/0 whatever its kind.
        QTest::newRow("Clear on a single-key record") << int(kA) << 2 << int(kB) << Action::Clear << 0 << 0 << 0;
        QTest::newRow("Clear on a multimedia record") << int(kA) << 7 << 3 << Action::Clear << 0 << 0 << 0;
        QTest::newRow("a G-key keeps its tag") << gKey3B << 0 << 0 << Action::MultimediaEntry5 << 7 << 5 << tag3B;
        // Kind 5 has no page to show it, so opening and applying must leave it as stored.
        QTest::newRow("a kind without a page is kept") << int(kA) << 5 << 0 << Action::None << 5 << 0 << 0;
        // clang-format on
    }

    void applyStoresThePagesRecord()
    {
        QFETCH(int, code);
        QFETCH(int, storedKind);
        QFETCH(int, storedValue);
        QFETCH(Action, action);
        QFETCH(int, kind);
        QFETCH(int, value);
        QFETCH(int, aux);

        EditorFixture f;
        // The empty library is only for the macro-page row, where Apply then stores a default
        // record.
        f.InstallMacros(action == Action::MacroPageEmptyLibrary ? std::vector<std::uint16_t>{}
                                                                : std::vector<std::uint16_t>{4, 9});
        const model::KeySlot slot = model::SlotOfCode(static_cast<model::KeyCode>(code));
        model::KeyAssignment stored;
        stored.kind = static_cast<std::uint16_t>(storedKind);
        stored.value = static_cast<std::uint32_t>(storedValue);
        // aux starts as the slot's G-key tag, which the G-key row expects to survive Apply.
        stored.aux = model::GKeyTagOfSlot(slot);
        stored.light = 1; // the light word belongs to the colour state and must survive
        f.SetRecord(slot, stored);

        CompositeEditor& editor = *f.editor;
        // StartForKey opens without a modal loop, so the test can drive the controls and call
        // Apply itself.
        QVERIFY(editor.StartForKey(static_cast<model::KeyCode>(code), kSomeKey));
        // Key events go to the probe; received counts only those the editor's filter did not
        // swallow.
        KeyProbe probe;
        switch (action) {
        case Action::None:
            break;
        case Action::PressOwnKey:
            Type(&probe, {KEY_A});
            QCOMPARE(probe.received, 0); // swallowed
            break;
        case Action::PressOtherKey:
            Type(&probe, {KEY_B});
            QCOMPARE(probe.received, 0);
            QCOMPARE(Find<QLineEdit>(editor, ids::kCapturedKey)->text(), QStringLiteral("B"));
            break;
        case Action::PointerFourthEntry:
            Find<QCheckBox>(editor, ids::kPointerMode)->click();
            Find<QComboBox>(editor, ids::kPointerList)->setCurrentIndex(3);
            // The C press must not replace the pointer choice; the record holds the fourth list
            // entry.
            Type(&probe, {KEY_C}); // no capture in pointer mode
            break;
        case Action::SecondMacroLoop3: {
            Click(editor, ids::kMacroPage);
            Find<QComboBox>(editor, ids::kMacroList)->setCurrentIndex(1);
            auto* loop = Find<QLineEdit>(editor, ids::kLoopCount);
            // Cleared first so the field holds exactly "3", not the default value with 3 appended.
            loop->clear();
            QTest::keyClicks(loop, QStringLiteral("3"));
            QCOMPARE(loop->text(), QStringLiteral("3"));
            break;
        }
        case Action::MacroPageEmptyLibrary:
            Click(editor, ids::kMacroPage);
            break;
        case Action::MultimediaEntry5:
            Click(editor, ids::kMediaPage);
            Find<QComboBox>(editor, ids::kMediaList)->setCurrentIndex(5);
            break;
        case Action::FunctionEntry10:
            Click(editor, ids::kFunctionPage);
            Find<QComboBox>(editor, ids::kFunctionList)->setCurrentIndex(10);
            break;
        case Action::Clear:
            Click(editor, ids::kClear);
            // Clear alone marks the editor changed, so Apply writes the reset record.
            QVERIFY(editor.IsChanged());
            break;
        }
        // Apply succeeds in every row, and afterwards the editor no longer counts as changed.
        QVERIFY(editor.Apply());
        const model::KeyAssignment record = f.Record(slot);
        QCOMPARE(int(record.kind), kind);
        QCOMPARE(int(record.value), value);
        QCOMPARE(int(record.aux), aux);
        QCOMPARE(record.light, 1u);
        QVERIFY(!editor.IsChanged());
    }

    void applyWithoutProfileStoresNothingAndOkStaysOpen()
    {
        EditorFixture f;
        // With no valid profile, Apply cannot store. OK shows the apply prompt once, keeps the
        // dialog open with the change pending, and profile 0 keeps its default record.
        f.link.profile = 200; // a byte that names no profile
        QVERIFY(f.editor->StartForKey(kA, kSomeKey));
        KeyProbe probe;
        Type(&probe, {KEY_B});
        f.editor->Button(ids::kOk)->click();
        QVERIFY(f.editor->isVisible());
        QVERIFY(f.editor->IsChanged());
        QCOMPARE(f.prompts.messages.size(), std::size_t(1));
        QCOMPARE(f.prompts.messages[0].key, std::string(i18n::keys::kApplyPrompt));
        QCOMPARE(f.config.AssignmentAt(0, kSlotA).kind, model::kKindDefault);
        // CloseIfOpen closes without applying.
        f.editor->CloseIfOpen();
        QVERIFY(!f.editor->IsOpen());
    }

    void okAppliesAndCloses()
    {
        EditorFixture f;
        // Applied carries the slot that was written, once per successful OK.
        QSignalSpy applied(f.editor.get(), &CompositeEditor::Applied);
        QVERIFY(f.editor->StartForKey(kA, kSomeKey));
        QVERIFY(f.editor->IsOpen());
        KeyProbe probe;
        Type(&probe, {KEY_B});
        // The captured key enables Apply before OK is pressed.
        QVERIFY(f.editor->Button(ids::kApply)->isEnabled());
        f.editor->Button(ids::kOk)->click();
        QVERIFY(!f.editor->IsOpen());
        QVERIFY(!f.editor->isVisible());
        QCOMPARE(applied.count(), 1);
        QCOMPARE(applied.at(0).at(0).value<model::KeySlot>(), kSlotA);
        QCOMPARE(f.Record(kSlotA).value, std::uint32_t(kB));
        // Once closed, key events are the program's again.
        Type(&probe, {KEY_C});
        // 2 = the press and release of C, now unfiltered.
        QCOMPARE(probe.received, 2);
    }

    // The modal forms the main window uses wait for OK or Cancel and say which it was.
    void openingWaitsForTheUser()
    {
        EditorFixture f;
        // OpenForKey runs a modal loop and returns only when the dialog closes. The clicks are
        // therefore queued with a zero timer, which fires inside that loop.
        QTimer::singleShot(0, f.editor.get(), [&f] {
            KeyProbe probe;
            Type(&probe, {KEY_B});
            f.editor->Button(ids::kOk)->click();
        });
        QCOMPARE(f.editor->OpenForKey(kA, kSomeKey), int(QDialog::Accepted));
        QCOMPARE(f.Record(kSlotA).value, std::uint32_t(kB));
        // Closing without OK counts as Rejected.
        QTimer::singleShot(0, f.editor.get(), [&f] { f.editor->CloseIfOpen(); });
        QCOMPARE(f.editor->OpenMacroForm(0, kSomeKey), int(QDialog::Rejected));
        QVERIFY(!f.editor->IsOpen());
        QCOMPARE(f.editor->OpenForKey(0x0FF, kSomeKey), int(QDialog::Rejected)); // no such key: nothing opens
    }

    void onScreenKeyboardButtonStartsTheKeyboard()
    {
        EditorFixture f;
        QStringList started;
        // Only the fixture's temporary home is searched, and the starter records the program
        // instead of launching it.
        f.editor->Osk().SetSearchPath({f.home.path()});
        f.editor->Osk().SetStarter([&started](const QString& program, const QStringList&) {
            started << program;
            return true;
        });
        QVERIFY(f.editor->StartForKey(kA, kSomeKey));
        Click(*f.editor, ids::kOsk); // none installed in the search path
        QCOMPARE(f.prompts.messages.size(), std::size_t(1));
        QCOMPARE(f.prompts.messages[0].key, std::string(i18n::keys::kOskNotInstalled));
        // An empty file named after the first candidate, made owner-executable, is enough to be
        // found on the second click.
        const QString program = f.home.filePath(editor::OnScreenKeyboard::Candidates().first());
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        Click(*f.editor, ids::kOsk);
        // The full path that was found is what gets started.
        QCOMPARE(started, QStringList{program});
    }

    // ---- opening -------------------------------------------------------------------------------------------------

    void openingShowsTheStoredMacro_data()
    {
        // storedValue is the macro id in the record. position is its index in the list {3, 7, 12},
        // falling back to 0 for id 0 or an id no macro has.
        QTest::addColumn<int>("storedValue");
        QTest::addColumn<int>("position");
        QTest::newRow("id 7") << 7 << 1;
        QTest::newRow("id 0: the first macro") << 0 << 0;
        QTest::newRow("an id no macro has: the first macro") << 55 << 0;
    }

    void openingShowsTheStoredMacro()
    {
        QFETCH(int, storedValue);
        QFETCH(int, position);
        EditorFixture f;
        // Three macros of four steps each, so the step list shows 4 rows for any of them.
        f.InstallMacros({3, 7, 12}, 4);
        model::KeyAssignment stored;
        stored.kind = model::kKindPlayMacro;
        stored.value = static_cast<std::uint32_t>(storedValue);
        stored.aux = 1;
        f.SetRecord(kSlotA, stored);
        QVERIFY(f.editor->StartForKey(kA, kSomeKey));
        // A play-macro record opens on the macro page with its macro current.
        QCOMPARE(f.editor->CurrentPage(), CompositeEditor::Page::Macro);
        QCOMPARE(f.editor->EditorList().CurrentMacro(), position);
        QCOMPARE(Find<QComboBox>(*f.editor, ids::kMacroList)->currentIndex(), position);
        QCOMPARE(Find<QTableView>(*f.editor, ids::kStepList)->model()->rowCount(), 4);
        QVERIFY(f.editor->Button(ids::kRecord)->isEnabled());
        // Falling back to the first macro on opening does not count as a change.
        QVERIFY(!f.editor->IsChanged());
    }

    // A single-key record: the macro page shows no macro and no step button works until one is chosen.
    void macroPageOfASingleKeyRecordStartsWithoutMacro()
    {
        EditorFixture f;
        f.InstallMacros({1, 2}, 3);
        f.SetRecord(kSlotA, {model::kKindSingleKey, 0, kB, 0, 0});
        QVERIFY(f.editor->StartForKey(kA, kSomeKey));
        Click(*f.editor, ids::kMacroPage);
        // -1 means no macro is current.
        QCOMPARE(f.editor->EditorList().CurrentMacro(), -1);
        for (int id : {ids::kRecord, ids::kDeleteStep, ids::kClearSteps, ids::kStepTop, ids::kStepUp, ids::kStepDown,
                       ids::kStepBottom})
            QVERIFY2(!f.editor->Button(id)->isEnabled(), ids::LayoutKey(id).data());
        // Choosing the second macro enables Record and fills the list with its three steps.
        Find<QComboBox>(*f.editor, ids::kMacroList)->setCurrentIndex(1);
        QVERIFY(f.editor->Button(ids::kRecord)->isEnabled());
        QCOMPARE(Find<QTableView>(*f.editor, ids::kStepList)->model()->rowCount(), 3);
    }

    void macroFormAssignsToG9_data()
    {
        // slot is the G9 slot number of each bank, as Slot() reports it.
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("slot");
        QTest::newRow("bank A") << 0 << 264;
        QTest::newRow("bank B") << 1 << 273;
    }

    void macroFormAssignsToG9()
    {
        QFETCH(int, bank);
        QFETCH(int, slot);
        EditorFixture f;
        f.InstallMacros({5, 6});
        // StartMacroForm opens the macro-only form without a modal loop, and for a bank rather
        // than a key.
        f.editor->StartMacroForm(static_cast<unsigned>(bank), kSomeKey);
        CompositeEditor& editor = *f.editor;
        QVERIFY(editor.IsMacroOnlyForm());
        QCOMPARE(int(editor.Slot()), slot);
        QCOMPARE(editor.CurrentPage(), CompositeEditor::Page::Macro);
        // The macro-only form disables every other page and Clear, and blanks the single-key
        // page's caption.
        for (int id : {ids::kSingleKeyPage, ids::kMediaPage, ids::kFunctionPage, ids::kClear})
            QVERIFY2(!editor.Button(id)->isEnabled(), ids::LayoutKey(id).data());
        QVERIFY(editor.Button(ids::kSingleKeyPage)->text().isEmpty());
        QCOMPARE(Find<skin::ColouredLabel>(editor, ids::kTitle)->Text(),
                 QString::fromStdString(f.texts.Text(i18n::keys::kMacroEditTishi)));
        // Centred on the screen.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Compared in steps of four pixels, so rounding of the frame geometry does not fail the
        // check.
        QCOMPARE(editor.frameGeometry().center().x() / 4, screen.center().x() / 4);
        // Keys go to no capture in this form.
        KeyProbe probe;
        Type(&probe, {KEY_B});
        // Both the press and the release reach the probe.
        QCOMPARE(probe.received, 2);

        Find<QComboBox>(editor, ids::kMacroList)->setCurrentIndex(1);
        QVERIFY(editor.Apply());
        const model::KeyAssignment record = f.Record(static_cast<model::KeySlot>(slot));
        QCOMPARE(record.kind, model::kKindPlayMacro);
        // Index 1 of {5, 6} is macro 6, stored with loop count 1 because the loop field was left
        // alone.
        QCOMPARE(record.value, 6u);
        QCOMPARE(record.aux, std::uint16_t(1));
        editor.CloseIfOpen();

        // The next opening for a key shows the normal form again.
        QVERIFY(editor.StartForKey(kA, kSomeKey));
        QVERIFY(editor.Button(ids::kMediaPage)->isEnabled());
        // The single-key caption comes back too.
        QVERIFY(!editor.Button(ids::kSingleKeyPage)->text().isEmpty());
    }

    // ---- Cancel --------------------------------------------------------------------------------------------------

    void cancelLeavesTheLibraryAsItWas()
    {
        EditorFixture f;
        f.InstallMacros({1, 2}, 2);
        // A snapshot taken under the model lock, to compare with the library after Cancel.
        const std::vector<model::MacroRecord> before = [&] {
            std::lock_guard lock(f.config.ModelLock());
            return f.config.Macros();
        }();
        CompositeEditor& editor = *f.editor;
        QVERIFY(editor.StartForKey(kA, kSomeKey));
        Click(editor, ids::kMacroPage);
        // A third macro, renamed through the editable combo box and then recorded into.
        Click(editor, ids::kAddMacro);
        QCOMPARE(editor.EditorList().MacroCount(), std::size_t(3));
        auto* name = Find<QComboBox>(editor, ids::kMacroList);
        name->lineEdit()->selectAll();
        QTest::keyClicks(name->lineEdit(), QStringLiteral("Renamed"));
        QCOMPARE(name->itemText(2), QStringLiteral("Renamed"));
        Click(editor, ids::kRecord);
        KeyProbe probe;
        Type(&probe, {KEY_A, KEY_B});
        // 4 steps: the press and release of A and of B.
        QCOMPARE(editor.EditorList().StepCount(), std::size_t(4));
        QVERIFY(editor.IsChanged());
        Click(editor, ids::kCancel);
        QVERIFY(!editor.IsOpen());
        // Cancel also stops the running recorder.
        QVERIFY(!editor.Recorder().IsRunning());

        std::lock_guard lock(f.config.ModelLock());
        // The library keeps its size, and every macro keeps its name and step count, so the added
        // macro, the rename and the recording are all dropped.
        QCOMPARE(f.config.Macros().size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            QVERIFY(f.config.Macros()[i].Name() == before[i].Name());
            QCOMPARE(f.config.Macros()[i].actionCount, before[i].actionCount);
        }
    }

    // ---- placement -----------------------------------------------------------------------------------------------

    void placement_data()
    {
        // EditorPosition takes the screen, the key rectangle, the dialog size and the macro-only
        // flag, and returns the dialog's top-left corner.
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("key");
        QTest::addColumn<bool>("macroOnly");
        QTest::addColumn<QPoint>("position");
        const QRect screen(0, 0, 1280, 1024);
        // The expected points are worked from this 560 by 444 size, which placement() passes
        // directly.
        const QSize dialog(560, 444);
        Q_UNUSED(dialog);
        // clang-format off
        QTest::newRow("room below right") << screen << QRect(100, 100, 40, 40) << false << QPoint(140, 140);
        QTest::newRow("bottom left: above right") << screen << QRect(100, 900, 40, 40) << false << QPoint(140, 456);
        QTest::newRow("top right: below left") << screen << QRect(1200, 100, 40, 40) << false << QPoint(640, 140);
        QTest::newRow("bottom-right corner: above left") << screen << QRect(1200, 950, 40, 40) << false << QPoint(640, 506);
        // 720 + 560 = 1280 and 580 + 444 = 1024, so touching the screen's far edges still counts
        // as fitting.
        QTest::newRow("exactly fits below right") << screen << QRect(680, 540, 40, 40) << false << QPoint(720, 580);
        // The same above-left choice on a screen starting at x 1280: 2460 - 560 = 1900.
        QTest::newRow("second screen to the right") << QRect(1280, 0, 1280, 1024) << QRect(2460, 950, 40, 40) << false << QPoint(1900, 506);
        // A 600 by 480 screen fits no corner, and the dialog ends up at (600 - 560, 480 - 444) =
        // (40, 36).
        QTest::newRow("no corner fits: kept on the screen") << QRect(0, 0, 600, 480) << QRect(280, 220, 40, 40) << false << QPoint(40, 36);
        // The macro form ignores the key: ((1280 - 560) / 2, (1024 - 444) / 2) = (360, 290).
        QTest::newRow("macro form: centred") << screen << QRect(1200, 950, 40, 40) << true << QPoint(360, 290);
        // clang-format on
    }

    void placement()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, key);
        QFETCH(bool, macroOnly);
        QFETCH(QPoint, position);
        QCOMPARE(editor::EditorPosition(screen, key, QSize(560, 444), macroOnly), position);
    }

    void dialogNearTheBottomRightCornerGoesAboveLeft()
    {
        EditorFixture f;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // A key 60 pixels from the right and 50 from the bottom of the real screen leaves no room
        // below it or to its right.
        const QRect key(screen.right() - 60, screen.bottom() - 50, 40, 40);
        QVERIFY(f.editor->StartForKey(kA, key));
        const QRect placed(f.editor->pos(), f.editor->size());
        // The dialog's bottom-right corner sits one pixel above and to the left of the key's
        // top-left corner.
        QCOMPARE(placed.bottomRight(), QPoint(key.left() - 1, key.top() - 1));
        QVERIFY(screen.contains(placed));
    }

    // ---- key capture on the single-key page ----------------------------------------------------------------------

    void singleKeyCapture()
    {
        EditorFixture f;
        CompositeEditor& editor = *f.editor;
        QVERIFY(editor.StartForKey(kA, kSomeKey));
        KeyProbe probe;
        auto* box = Find<QLineEdit>(editor, ids::kCapturedKey);

        // A held key: the press captures, the repeats that follow change nothing.
        EditorFixture::SendKey(&probe, KEY_B, false);
        // Clearing right after the press shows that the repeat and the release do not capture
        // again: the kind stays default.
        editor.SingleKey().Clear();
        EditorFixture::SendKey(&probe, KEY_B, false, true);
        EditorFixture::SendKey(&probe, KEY_B, true);
        QCOMPARE(editor.SingleKey().Kind(), model::kKindDefault);
        // The editor swallowed the press, the repeat and the release alike.
        QCOMPARE(probe.received, 0);

        // Print Screen reports only its release, and is captured by it.
        EditorFixture::SendKey(&probe, KEY_SYSRQ, true);
        QCOMPARE(editor.SingleKey().CapturedKey(), model::KeyCode(0x137));
        QCOMPARE(editor.SingleKey().Kind(), model::kKindSingleKey);

        // A multimedia key acts normally and leaves the capture alone.
        QVERIFY(model::IsMultimediaKey(model::CodeOfNativeScanCode(editor::testing::Native(KEY_VOLUMEUP))));
        EditorFixture::SendKey(&probe, KEY_VOLUMEUP, false);
        EditorFixture::SendKey(&probe, KEY_VOLUMEUP, true);
        // 2 = the volume-up press and release, both passed through.
        QCOMPARE(probe.received, 2);
        QCOMPARE(editor.SingleKey().CapturedKey(), model::KeyCode(0x137));

        // The Super key is captured in pointer mode too (the grab gives it to the editor alone).
        Find<QCheckBox>(editor, ids::kPointerMode)->click();
        EditorFixture::SendKey(&probe, KEY_LEFTMETA, false);
        QCOMPARE(editor.SingleKey().CapturedKey(), model::KeyCode(0x15B));
        // In pointer mode the capture box is disabled even while Super is captured.
        QVERIFY(!box->isEnabled());

        // Another page takes the capture away.
        Click(editor, ids::kMediaPage);
        EditorFixture::SendKey(&probe, KEY_C, false);
        // 3 = the C press now reaches the probe as well.
        QCOMPARE(probe.received, 3);
    }

    // Enter and Escape reach the dialog but do not close it.
    void enterAndEscapeDoNotClose()
    {
        EditorFixture f;
        QVERIFY(f.editor->StartForKey(kA, kSomeKey));
        Click(*f.editor, ids::kMediaPage);
        // QDialog normally rejects on Escape and presses the default button on Return; the editor
        // keeps both from closing it.
        QTest::keyClick(f.editor.get(), Qt::Key_Escape);
        QTest::keyClick(f.editor.get(), Qt::Key_Return);
        QVERIFY(f.editor->isVisible());
        QVERIFY(f.editor->IsOpen());
    }

    // ---- recording -----------------------------------------------------------------------------------------------

    void recordingWithFixedDelays()
    {
        EditorFixture f;
        f.InstallMacros({1});
        CompositeEditor& editor = *f.editor;
        // A play-macro record for macro 1 opens straight on the macro page, with the delay box
        // unchecked.
        model::KeyAssignment stored{model::kKindPlayMacro, 1, 1, 0, 0};
        f.SetRecord(kSlotA, stored);
        QVERIFY(editor.StartForKey(kA, kSomeKey));
        QVERIFY(!Find<QCheckBox>(editor, ids::kRecordDelay)->isChecked());
        QVERIFY(!editor.KeyFilter().IsActive()); // the macro page takes keys only while recording
        Click(editor, ids::kRecord);
        QVERIFY(editor.KeyFilter().IsActive());
        QVERIFY(editor.Recorder().IsRunning());
        // While recording, adding macros and switching the current one are blocked, and Record
        // becomes Stop.
        QVERIFY(!editor.Button(ids::kAddMacro)->isEnabled());
        QVERIFY(!Find<QComboBox>(editor, ids::kMacroList)->isEnabled());
        QCOMPARE(editor.Button(ids::kRecord)->text(),
                 QString::fromStdString(f.texts.Text(i18n::keys::kMacroActionStopRecord)));
        KeyProbe probe;
        EditorFixture::SendKey(&probe, KEY_A, false);
        EditorFixture::SendKey(&probe, KEY_A, false, true); // repeats of the held key
        EditorFixture::SendKey(&probe, KEY_A, false, true);
        EditorFixture::SendKey(&probe, KEY_A, true);
        Type(&probe, {KEY_B});
        EditorFixture::SendKey(&probe, KEY_SYSRQ, true);     // release only: a press is put before it
        EditorFixture::SendKey(&probe, KEY_VOLUMEUP, false); // passes, unrecorded
        // Only the volume-up press reached the probe; every other key went to the recorder.
        QCOMPARE(probe.received, 1);
        using Step = std::pair<model::KeyCode, std::uint16_t>;
        // Repeats add no steps, and the Print Screen release gets its press put before it.
        QCOMPARE(StepsOf(editor.EditorList()),
                 (std::vector<Step>{{kA, 0}, {kA, 1}, {kB, 0}, {kB, 1}, {0x137, 0}, {0x137, 1}}));
        // Without measured delays every step waits 50 ms, and the last step waits 0.
        QCOMPARE(DelaysOf(editor.EditorList()), (std::vector<std::uint32_t>{50, 50, 50, 50, 50, 0}));
        QCOMPARE(Find<QTableView>(editor, ids::kStepList)->model()->rowCount(), 6);
        QVERIFY(editor.IsChanged());

        // Another page stops the recorder.
        Click(editor, ids::kMediaPage);
        QVERIFY(!editor.Recorder().IsRunning());
        QVERIFY(!editor.KeyFilter().IsActive());
        // Adding macros is enabled again once recording stops.
        QVERIFY(editor.Button(ids::kAddMacro)->isEnabled());
    }

    void recordingMeasuresDelays()
    {
        EditorFixture f;
        f.InstallMacros({1});
        CompositeEditor& editor = *f.editor;
        QVERIFY(editor.StartForKey(kA, kSomeKey));
        Click(editor, ids::kMacroPage);
        Find<QCheckBox>(editor, ids::kRecordDelay)->click();
        // The checkbox switches the recorder to measured delays (RecordDelay 1).
        QCOMPARE(editor.Recorder().RecordDelay(), 1);
        Click(editor, ids::kRecord);
        KeyProbe probe;
        EditorFixture::SendKey(&probe, KEY_A, false);
        QTest::qWait(120);
        EditorFixture::SendKey(&probe, KEY_A, true);
        const std::vector<std::uint32_t> delays = DelaysOf(editor.EditorList());
        QCOMPARE(delays.size(), std::size_t(2));
        // Allows 10 ms of timer slack below the 120 ms wait and a loose ceiling above it. The last
        // step again gets 0.
        QVERIFY2(delays[0] >= 110 && delays[0] < 40000, qPrintable(QString::number(delays[0])));
        QCOMPARE(delays[1], 0u);
        // Apply stops the recorder and stores the steps.
        QVERIFY(editor.Apply());
        QVERIFY(!editor.Recorder().IsRunning());
        std::lock_guard lock(f.config.ModelLock());
        // Both recorded steps are stored in the first macro.
        QCOMPARE(f.config.Macros().at(0).actionCount, std::uint16_t(2));
    }

    // 4000 steps reach the list one insertion each, never by a reset, and the list stops at 4000.
    void recordingFillsTheListRowByRow()
    {
        EditorFixture f;
        f.InstallMacros({1});
        CompositeEditor& editor = *f.editor;
        QVERIFY(editor.StartForKey(kA, kSomeKey));
        Click(editor, ids::kMacroPage);
        Click(editor, ids::kRecord);
        QAbstractItemModel* rows = Find<QTableView>(editor, ids::kStepList)->model();
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(rows, &QAbstractItemModel::rowsInserted);
        KeyProbe probe;
        // 2001 taps make 4002 key events. The list stops at 4000 steps, and each step added is one
        // rowsInserted, never a reset.
        for (int i = 0; i < 2001; ++i)
            Type(&probe, {KEY_A});
        QCOMPARE(rows->rowCount(), 4000);
        QCOMPARE(editor.EditorList().StepCount(), std::size_t(4000));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserts.count(), 4000);
    }

    // ---- macro memory --------------------------------------------------------------------------------------------

    void memoryMeterFollowsEdits()
    {
        EditorFixture f;
        f.InstallMacros({1}, 10); // area: 16 + 2 + (4 + 4 x 10) + name "M1" 4 = 66 bytes
        f.capacity = 128;
        CompositeEditor& editor = *f.editor;
        QVERIFY(editor.StartForKey(kA, kSomeKey));
        Click(editor, ids::kMacroPage);
        editor::MacroMemoryMeter* meter = editor.Macros().Meter();
        QVERIFY(meter->isVisible());
        QCOMPARE(meter->Use().bytes, 66u);
        QCOMPARE(meter->Figure(), QStringLiteral("66 of 128 bytes"));
        editor.EditorList().SelectStep(0);
        Click(editor, ids::kDeleteStep);
        // Deleting one step frees its 4 bytes: 66 - 4 = 62.
        QCOMPARE(meter->Use().bytes, 62u);
        Click(editor, ids::kAddMacro); // + 2 offset + 4 header + "Macro 1" 14
        // 62 + 2 + 4 + 14 = 82, still within 128. Names take two bytes a character: "M1" is 4,
        // "Macro 1" is 14.
        QCOMPARE(meter->Use().bytes, 82u);
        QVERIFY(meter->Use().fits);
    }

    void memoryMeter_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("namesLeftOut");
        QTest::addColumn<bool>("fits");
        // With capacity 0 the meter counts the full 66 bytes and reports a fit. When the full size
        // does not fit, names are left out: 66 - 4 for "M1" = 62, which fits 65 but not 61.
        QTest::newRow("unknown capacity: full size") << 0 << 66 << false << true;
        QTest::newRow("fits with names") << 66 << 66 << false << true;
        QTest::newRow("only without names") << 65 << 62 << true << true;
        QTest::newRow("not even without names") << 61 << 62 << true << false;
    }

    void memoryMeter()
    {
        QFETCH(int, capacity);
        QFETCH(int, bytes);
        QFETCH(bool, namesLeftOut);
        QFETCH(bool, fits);
        EditorFixture f;
        f.InstallMacros({1}, 10);
        // The list is built over the fixture's configuration without an editor, and LoadEditorList
        // fills it from the library.
        macros::MacroEditorList list(f.config, f.texts, f.prompts);
        list.LoadEditorList();
        const editor::MacroMemoryUse use = editor::MacroMemoryUseOf(list, static_cast<std::uint64_t>(capacity));
        QCOMPARE(int(use.bytes), bytes);
        QCOMPARE(use.namesLeftOut, namesLeftOut);
        QCOMPARE(use.fits, fits);
    }

    void applyWarnsWhenTheLibraryDoesNotFit_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("keep editing") << false;
        QTest::newRow("store anyway") << true;
    }

    void applyWarnsWhenTheLibraryDoesNotFit()
    {
        QFETCH(bool, answer);
        EditorFixture f;
        f.InstallMacros({1}, 10);
        // 57 bytes cannot hold the 10-step macro even without its name (62).
        f.capacity = 57;
        CompositeEditor& editor = *f.editor;
        QVERIFY(editor.StartForKey(kA, kSomeKey));
        Click(editor, ids::kMacroPage);
        QVERIFY(!editor.Macros().Meter()->Use().fits);
        editor.EditorList().SelectStep(0);
        // After deleting a step the macro needs 62 bytes, or 58 without its name, still over 57.
        Click(editor, ids::kDeleteStep);
        // The queued answer is what the prompt's Ask returns.
        f.prompts.answers.push_back(answer);
        // Apply asks once, passing 58 and 57. No returns false and keeps editing; Yes stores
        // anyway.
        QCOMPARE(editor.Apply(), answer);
        QCOMPARE(f.prompts.messages.size(), std::size_t(1));
        QCOMPARE(f.prompts.messages[0].kind, std::string("ask"));
        QCOMPARE(f.prompts.messages[0].key, std::string(i18n::keys::kMacroMemoryFullConfirm));
        QCOMPARE(f.prompts.messages[0].args, (std::vector<std::string>{"58", "57"}));
        std::lock_guard lock(f.config.ModelLock());
        // No leaves the library at 10 steps and the key at its default. Yes stores 9 steps and
        // assigns the macro to the key.
        QCOMPARE(f.config.Macros().at(0).actionCount, std::uint16_t(answer ? 9 : 10));
        QCOMPARE(f.Record(kSlotA).kind, answer ? model::kKindPlayMacro : model::kKindDefault);
    }
};

// Builds the application object the widgets need before any test runs.
QTEST_MAIN(CompositeEditorTest)
#include "CompositeEditorTest.moc"
