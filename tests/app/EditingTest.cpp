// Editing in the window, end to end against an emulated keyboard: a key remapped and a macro recorded in the
// key-setting editor, then the main window's Apply; the keyboard's key table and macro area hold exactly the
// bytes the edits stand for, and the key buttons show what was remapped.
#include "AppTestSupport.h"

#include "app/Application.h"
#include "app/MainWindow.h"
#include "editor/CompositeEditor.h"
#include "model/KeyCatalogue.h"
#include "model/SkinControls.h"
#include "model/WorkingConfig.h"
#include "skin/ImageButton.h"
#include "skin/MessageBoxes.h"

#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <linux/input-event-codes.h>

#include <cstdint>
#include <vector>

using namespace keyvane;
using namespace keyvane::app;
using namespace keyvane::app::test;

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace editorIds = model::composite;

void sendKey(unsigned evdev, bool release)
{
    // Key events reach the program wherever the focus is; the editor's filter sees them application-wide.
    QWidget* target =
        QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : QApplication::activeWindow();
    QKeyEvent event(release ? QEvent::KeyRelease : QEvent::KeyPress, 0, Qt::NoModifier, evdev + 8, 0, 0);
    QCoreApplication::sendEvent(target != nullptr ? static_cast<QObject*>(target) : qApp, &event);
}

// Index of a 3-byte action in a key table.
std::size_t positionOf(const Bytes& table, Bytes action)
{
    for (std::size_t i = 0; i + 2 < table.size(); i += 3) {
        if (Bytes(table.begin() + static_cast<std::ptrdiff_t>(i), table.begin() + static_cast<std::ptrdiff_t>(i + 3)) ==
            action) {
            return i;
        }
    }
    return table.size();
}

} // namespace

class EditingTest : public QObject {
    Q_OBJECT

private slots:
    void init() { PrepareDesktopTest(); }
    void cleanup() { skin::MessageBoxes::ResetForTests(); }

    void remapAndRecordThenApplyReachTheKeyboard()
    {
        Sandbox sandbox;
        auto application = StartWithKeyboardShown(sandbox);
        QVERIFY(application != nullptr);
        MainWindow& window = *application->Window();
        const Bytes factory = sandbox.Keyboard().KeyTable(0);
        const std::size_t keyA = positionOf(factory, {2, 2, 0x04});
        const std::size_t keyG9 = positionOf(factory, {6, 0xA2, 9});
        QVERIFY(keyA < factory.size() && keyG9 < factory.size());
        auto* buttonA = window.findChild<skin::ImageButton*>(QStringLiteral("KEY_01E"));
        auto* buttonG9 = window.findChild<skin::ImageButton*>(QStringLiteral("FUNC_G9"));
        QVERIFY(!buttonA->Checked());
        QCOMPARE(buttonA->toolTip(), QStringLiteral("A"));

        // A click on A opens the editor on its single-key page: B is pressed, OK.
        bool remapped = false;
        QTimer::singleShot(0, [&] {
            editor::CompositeEditor& editor = window.Editor();
            QVERIFY(editor.IsOpen());
            QVERIFY(window.EditorOpen());
            QCOMPARE(editor.CurrentPage(), editor::CompositeEditor::Page::SingleKey);
            sendKey(KEY_B, false);
            sendKey(KEY_B, true);
            QCOMPARE(editor.Kind(), model::kKindSingleKey);
            editor.Button(editorIds::kOk)->click();
            remapped = true;
        });
        buttonA->click();
        QVERIFY(remapped);
        QVERIFY(!window.EditorOpen());
        QVERIFY(buttonA->Checked());
        QCOMPARE(buttonA->toolTip(), QStringLiteral("A – reassigned to key (B)"));
        QVERIFY(application->Config().IsChanged());

        // The macro button opens the macro form for G9: a new macro, C typed while recording, OK.
        bool recorded = false;
        QTimer::singleShot(0, [&] {
            editor::CompositeEditor& editor = window.Editor();
            QVERIFY(editor.IsMacroOnlyForm());
            editor.Button(editorIds::kAddMacro)->click();
            editor.Button(editorIds::kRecord)->click();
            sendKey(KEY_C, false);
            sendKey(KEY_C, true);
            editor.Button(editorIds::kRecord)->click();
            editor.Button(editorIds::kOk)->click();
            recorded = true;
        });
        window.Control(model::main_window::kMacro)->click();
        QVERIFY(recorded);
        QVERIFY(buttonG9->Checked());
        QCOMPARE(buttonG9->toolTip(), QStringLiteral("G9 – reassigned to macro (Macro 1)"));
        QVERIFY2(sandbox.Keyboard().KeyTable(0) == factory, "nothing is sent before Apply");

        window.Control(model::main_window::kApply)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!application->Config().IsChanged(), 10000); // sent off the window's thread

        Bytes expected = factory;
        const Bytes b{2, 2, 0x05};  // A sends B
        const Bytes macro{5, 1, 0}; // G9 plays the first macro of the area, once
        std::copy(b.begin(), b.end(), expected.begin() + static_cast<std::ptrdiff_t>(keyA));
        std::copy(macro.begin(), macro.end(), expected.begin() + static_cast<std::ptrdiff_t>(keyG9));
        QCOMPARE(sandbox.Keyboard().KeyTable(0), expected);
        QCOMPARE(sandbox.Keyboard().KeyTable(1), factory);
        // clang-format off
        const Bytes expectedArea = {
            0xAA, 0x55, 44, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, // one macro, names included: 44 bytes
            18, 0,                                                 // where it starts
            2, 0, 1, 7,                                            // two steps, one loop, seven name units
            0x05, 0xA0, 2, 0x06,                                   //   C pressed, then 50 ms
            0x00, 0x20, 2, 0x06,                                   //   C released
            'M', 0, 'a', 0, 'c', 0, 'r', 0, 'o', 0, ' ', 0, '1', 0,
        };
        // clang-format on
        const Bytes area = sandbox.Keyboard().MacroArea();
        QVERIFY(area.size() >= expectedArea.size());
        QCOMPARE(Bytes(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(expectedArea.size())), expectedArea);
        application->Exit();
    }

    void profileSwitchIsRefusedWhileTheEditorIsOpen()
    {
        Sandbox sandbox;
        auto application = StartWithKeyboardShown(sandbox);
        QVERIFY(application != nullptr);
        MainWindow& window = *application->Window();
        bool tried = false;
        QTimer::singleShot(0, [&] {
            // The keyboard's own profile key while the editor is open.
            QVERIFY(window.Switcher().SwitchProfile(1) == 0);
            window.Editor().CloseIfOpen();
            tried = true;
        });
        window.findChild<skin::ImageButton*>(QStringLiteral("KEY_01E"))->click();
        QVERIFY(tried);
        QCOMPARE(sandbox.Keyboard().DeviceInfo()[10], 0);
        bool told = false;
        for (const auto& record : skin::MessageBoxes::TakeLog()) {
            told = told || record.textKey == "PROFILE_SEELCT_PROMPT2";
        }
        QVERIFY(told);
        application->Exit();
    }
};

QTEST_MAIN(EditingTest)
#include "EditingTest.moc"
