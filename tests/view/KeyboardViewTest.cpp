// The key buttons as the keyboard view drives them: the colour state shows and flips each key's light flag in
// the working configuration, G-keys share the light words of the first key positions, colours show as frames,
// and a click does what the lighting view and the switch state say.

#include "LightingFixture.h"

#include "i18n/TextKeys.h"

#include <QtTest>

using namespace keyvane;
using view::KeyboardView;
using view::testing::LightingFixture;
namespace ids = model::main_window;

namespace {
// Key A sits at position 0, which is why flipping S below leaves it dark.
constexpr int kKeyA = 1058; // key position 0: shares its light word with G1
constexpr int kKeyS = 1059; // key position 18
} // namespace

// Registers the enum with Qt's meta-type system, which QTest::addColumn and QFETCH need to carry a
// ClickAction through the data table.
Q_DECLARE_METATYPE(KeyboardView::ClickAction)

class KeyboardViewTest : public QObject {
    Q_OBJECT

private slots:
    void colourStateFlipsTheLightFlagAndTwiceRestoresIt()
    {
        LightingFixture f;
        // Building the fixture has already cached profile 0, so the flags flipped below live in
        // profile 0's assignments.
        QCOMPARE(f.config->CachedProfile(), 0);
        // Clears the change mark first, so the IsChanged check further down can only pass because
        // of the toggle.
        f.config->MarkUnchanged();
        KeyboardView& keys = *f.keys;
        // Switch state 1 is the colour state; in state 0 the keys keep their Normal face, as the
        // switch-state test shows.
        keys.SetSwitchState(1);
        skin::ImageButton* s = f.Button(kKeyS);
        QCOMPARE(s->CurrentFace(), skin::ImageButton::Face::ColourState);
        // The unlit picture is kept so the second flip can be checked against the very same image.
        const QImage clearPicture = s->PictureOf(skin::ImageButton::Face::ColourState);
        QVERIFY(!s->LightFlag());

        QVERIFY(keys.ToggleLight(kKeyS));
        // Key S sits at position 18, so the flag lands in assignment (0, 18) as value 1.
        QCOMPARE(f.config->AssignmentAt(0, 18).light, 1u);
        QVERIFY(s->LightFlag());
        QVERIFY(s->PictureOf(skin::ImageButton::Face::ColourState) != clearPicture);
        QVERIFY(f.config->IsChanged()); // Apply becomes possible
        QVERIFY(!f.Button(kKeyA)->LightFlag());

        // A second flip writes 0 back and the face returns to the saved picture.
        QVERIFY(keys.ToggleLight(kKeyS));
        QCOMPARE(f.config->AssignmentAt(0, 18).light, 0u);
        QCOMPARE(s->PictureOf(skin::ImageButton::Face::ColourState), clearPicture);
    }

    void gKeyAndFirstKeyPositionShowOneLightWord()
    {
        LightingFixture f;
        f.keys->SetSwitchState(1);
        // kGKeys[0] is G1; flipping it writes position 0's word, which key A reads as well.
        QVERIFY(f.keys->ToggleLight(ids::kGKeys[0]));
        QCOMPARE(f.config->AssignmentAt(0, 0).light, 1u);
        QVERIFY(f.Button(ids::kGKeys[0])->LightFlag());
        QVERIFY(f.Button(kKeyA)->LightFlag());
        QVERIFY(!f.keys->ToggleLight(ids::kFn)); // Fn has no light word
        // A window button such as Apply is refused as well.
        QVERIFY(!f.keys->ToggleLight(ids::kApply));
    }

    void lightFlagsFollowTheKeyboardsProfileAndNeedOne()
    {
        LightingFixture f;
        // Profile 1 is changed in the config directly while profile 0 is still the current one, so
        // S stays dark at first.
        f.config->ToggleLight(1, 18);
        f.keys->SetSwitchState(1);
        QVERIFY(!f.Button(kKeyS)->LightFlag());
        // Switching the keyboard to profile 1 and dropping the cached number makes the config read
        // 1 on its next query.
        f.keyboard->SetActiveProfile(1);
        f.config->ForgetCurrentProfile();
        QCOMPARE(f.config->CurrentProfile(), 1);
        // The buttons are redrawn from profile 1's flags, where S is lit.
        f.keys->ShowLightFlags();
        QVERIFY(f.Button(kKeyS)->LightFlag());

        // Without a known profile nothing is flipped.
        f.config->ForgetCurrentProfile();
        QVERIFY(!f.keys->ToggleLight(kKeyS));
        // Profile 1's flag is still 1, so the refused toggle wrote nothing.
        QCOMPARE(f.config->AssignmentAt(1, 18).light, 1u);
    }

    void switchStateSetsTheTextAndLeavesThePicturesInFunctionState()
    {
        LightingFixture f;
        // Each toggle flips between 0 and 1 and takes the switch button's text from the language
        // file.
        f.keys->ToggleSwitchState();
        QCOMPARE(f.keys->SwitchState(), 1);
        QCOMPARE(f.Button(ids::kSwitch)->text().toStdString(), f.texts.Text(i18n::keys::kMainSwitchColorText));
        f.keys->ToggleSwitchState();
        QCOMPARE(f.keys->SwitchState(), 0);
        QCOMPARE(f.Button(ids::kSwitch)->text().toStdString(), f.texts.Text(i18n::keys::kMainSwitchFunctionText));
        // Back in state 0 the key shows its Normal face rather than a colour-state picture.
        QCOMPARE(f.Button(kKeyS)->CurrentFace(), skin::ImageButton::Face::Normal);
    }

    void coloursShowAsFramesAndClearUnchecks()
    {
        LightingFixture f;
        skin::ImageButton* s = f.Button(kKeyS);
        // 0x00FF00 is green in either byte order, so the frame comes out as QColor(0, 255, 0).
        f.keys->ShowColour(kKeyS, 0x00FF00);
        QVERIFY(s->ColourFrameOn());
        QCOMPARE(s->FrameColour(), QColor(0, 255, 0));
        QCOMPARE(s->ColourLevel(), KeyboardView::kColourLevel);
        // Checking the button first shows that ClearLight unchecks it as well as removing the
        // frame.
        s->SetChecked(true);
        f.keys->ClearLight(kKeyS);
        QVERIFY(!s->ColourFrameOn());
        QVERIFY(!s->Checked());
    }

    void clickActions_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<bool>("lightingView");
        QTest::addColumn<int>("switchState");
        QTest::addColumn<KeyboardView::ClickAction>("action");
        using A = KeyboardView::ClickAction;
        // Each row gives the control id, whether the lighting view is on, the switch state (0
        // function, 1 colour) and the expected action.
        QTest::newRow("key in the lighting view paints") << kKeyS << true << 1 << A::Paint;
        QTest::newRow("key in function state opens the editor") << kKeyS << false << 0 << A::OpenEditor;
        QTest::newRow("key in colour state flips its light") << kKeyS << false << 1 << A::ToggleLight;
        // A G-key in function state opens its editor even while the lighting view is on, where an
        // ordinary key would paint.
        QTest::newRow("G-key in the lighting view acts as outside it") << ids::kGKeys[4] << true << 0 << A::OpenEditor;
        // In colour state a G-key flips its light even in the lighting view.
        QTest::newRow("G-key in colour state flips its light") << ids::kGKeys[8] << true << 1 << A::ToggleLight;
        QTest::newRow("Fn in the lighting view paints") << ids::kFn << true << 1 << A::Paint;
        QTest::newRow("Fn outside it does nothing") << ids::kFn << false << 0 << A::Nothing;
        // 1199 is the control id of the K45 key button.
        QTest::newRow("K45 is a key") << 1199 << false << 0 << A::OpenEditor;
        QTest::newRow("a window button is no key") << ids::kApply << true << 0 << A::Nothing;
    }

    void clickActions()
    {
        QFETCH(int, control);
        QFETCH(bool, lightingView);
        QFETCH(int, switchState);
        QFETCH(KeyboardView::ClickAction, action);
        LightingFixture f;
        f.keys->SetSwitchState(switchState);
        // ActionFor reads the switch state from the view and the lighting-view flag from its
        // argument.
        QCOMPARE(f.keys->ActionFor(control, lightingView), action);
    }
};

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(KeyboardViewTest)
#include "KeyboardViewTest.moc"
