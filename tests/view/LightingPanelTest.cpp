// The lighting panel against an emulated keyboard: every control writes exactly the bytes it stands for into the
// current profile's lighting block, the report-rate buttons act as one choice, per-key painting with both
// brushes and the user-mode list reach the keyboard's colour area, and the lighting-view switch shows, hides and
// persists the panel.

#include "LightingFixture.h"

#include "lighting/ModeCatalogue.h"
#include "skin/BitmapSlider.h"
#include "skin/ColourDialogs.h"
#include "skin/ColourPicker.h"
#include "skin/ColouredLabel.h"
#include "storage/IniFile.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <map>

using namespace keyvane;
using view::testing::LightingFixture;
namespace ids = model::main_window;

namespace {

// Size of one profile's lighting block in bytes: profile p's block starts at p * 42, so profile
// 2's report-rate byte 15 sits at 2 * 42 + 15 = 99.
constexpr int kBlock = 42;

// The user chooses a mode in the selector (the keyboard offers modes 1-20 in order unless told otherwise).
void ChooseMode(LightingFixture& f, int mode)
{
    auto* selector = f.Control<QComboBox>(ids::kModeSelectorKey);
    // The mode's position in the keyboard's offered list, which is the selector's index; a mode
    // that is not offered gives a negative position.
    const int position = f.controller->Modes().PositionOf(mode);
    QVERIFY(position >= 0);
    selector->setCurrentIndex(position);
    // setCurrentIndex alone does not emit activated, so it is emitted by hand to run the panel's
    // handler as a user pick would.
    emit selector->activated(position);
}

// A cell of a colour button's popup, as the user clicks it.
void PickCell(skin::ColourPicker* picker, lighting::Colour colour)
{
    // The popup is opened first so its cell buttons exist; the colour's index in Choices() names
    // the cell, as colourCell followed by that index.
    picker->OpenPopup();
    const int cell = static_cast<int>(picker->Choices().indexOf(colour));
    QVERIFY(cell >= 0);
    auto* button = picker->Popup()->findChild<QToolButton*>(QStringLiteral("colourCell%1").arg(cell));
    QVERIFY(button != nullptr);
    button->click();
}

std::vector<uint8_t> ColourOfSlot(const std::vector<uint8_t>& area, int slot)
{
    // Three bytes per slot: slot 2 covers bytes 6, 7 and 8.
    return {area.begin() + 3 * slot, area.begin() + 3 * slot + 3};
}

std::vector<uint8_t> Rgb(lighting::Colour c)
{
    // Red, green, blue in that order, whatever the packing of the colour value.
    return {lighting::Red(c), lighting::Green(c), lighting::Blue(c)};
}

// A colour value holds red in its low byte, so 0x0000FF is red and 0x00FFFF is red plus green; the
// frame checks below read kRed back as QColor(255, 0, 0).
constexpr lighting::Colour kRed = 0x0000FF;
constexpr lighting::Colour kGreen = 0x00FF00;
constexpr lighting::Colour kYellow = 0x00FFFF;

constexpr int kKeyA = 1058; // the A key button
constexpr int kKeyS = 1059; // the S key button

} // namespace

class LightingPanelTest : public QObject {
    Q_OBJECT

private slots:
    // Drops any colour queued with SetNextColour so it cannot carry over into the next test.
    void cleanup() { skin::ColourDialogs::ResetForTests(); }

    void eachControlWritesExactlyItsBytes()
    {
        struct Row {
            const char* what;
            int startMode;
            std::function<void(LightingFixture&)> act;
            std::map<int, uint8_t> expected; // offset in the block -> value; every other byte stays
        };
        // The key is captured by value; it views one of the constant layout keys.
        auto click = [](std::string_view key) {
            return [key](LightingFixture& f) { f.Control<QAbstractButton>(key)->click(); };
        };
        auto sliderKey = [](std::string_view key, Qt::Key k) {
            return [key, k](LightingFixture& f) { QTest::keyClick(f.Control(key), k); };
        };
        // Offsets in the block, as the rows use them: 0 mode, 1 brightness, 2 speed, 3 direction,
        // 4 colourful flag, 5 to 7 red, green and blue, 15 report rate, 17 palette entry. A row
        // with an empty map requires that no byte changes.
        const std::vector<Row> rows{
            {"a mode without colour writes only the mode byte",
             1,
             [](LightingFixture& f) { ChooseMode(f, 4); },
             {{0, 4}}},
            {"a wave mode writes the mode and the colourful flag",
             6,
             [](LightingFixture& f) { ChooseMode(f, 2); },
             {{0, 2}, {4, 1}}},
            {"per-key mode writes only the mode byte", 1, [](LightingFixture& f) { ChooseMode(f, 20); }, {{0, 20}}},
            {"brightness to the far left", 6, sliderKey(ids::kBrightnessSliderKey, Qt::Key_Home), {{1, 0}}},
            {"brightness back to the stored value sends nothing",
             6,
             sliderKey(ids::kBrightnessSliderKey, Qt::Key_End),
             {}},
            {"speed slider at the right end is speed 0", 1, sliderKey(ids::kSpeedSliderKey, Qt::Key_End), {{2, 0}}},
            {"speed slider one step left of speed 2 is speed 3",
             1,
             sliderKey(ids::kSpeedSliderKey, Qt::Key_Left),
             {{2, 3}}},
            {"direction left", 1, click(ids::kDirectionLeftKey), {{3, 255}}},
            {"direction up in mode 12", 12, click(ids::kDirectionLeftKey), {{3, 255}}},
            {"direction spread in mode 18", 18, click(ids::kDirectionLeftKey), {{3, 255}}},
            {"colour button B writes colourful off and the colour",
             1,
             [](LightingFixture& f) { PickCell(f.Control<skin::ColourPicker>(ids::kColourBButtonKey), kRed); },
             {{4, 0}, {5, 255}, {6, 0}, {7, 0}}},
            {"colour button A's free choice",
             6,
             [](LightingFixture& f) {
                 // Queues the colour the dialog hands back when the popup's other button is
                 // clicked.
                 skin::ColourDialogs::SetNextColour(QColor(1, 2, 3));
                 auto* picker = f.Control<skin::ColourPicker>(ids::kColourAButtonKey);
                 picker->OpenPopup();
                 picker->Popup()->findChild<QAbstractButton*>(QStringLiteral("otherButton"))->click();
             },
             {{4, 0}, {5, 1}, {6, 2}, {7, 3}}},
            {"colourful toggle B turns multicolour off", 1, click(ids::kColourfulBPictureKey), {{4, 0}}},
            {"colourful toggle A turns multicolour off", 6, click(ids::kColourfulAPictureKey), {{4, 0}}},
            {"preset 3", 6, click(ids::kPresetKeys[2]), {{4, 0}, {5, 0}, {6, 126}, {7, 255}}},
            {"palette green in mode 17", 17, click(ids::kPaletteKeys[2]), {{17, 2}}},
            {"report rate button 3", 6, [](LightingFixture& f) { f.Button(ids::kReportRates[2])->click(); }, {{15, 2}}},
            {"typing into an RGB field sends nothing",
             6,
             [](LightingFixture& f) { QTest::keyClicks(f.Control(ids::kRgbFieldKeys[0]), "300"); },
             {}},
        };
        // Each row gets a fresh fixture, so it starts from the emulator's defaults and no row sees
        // another row's writes.
        for (const Row& row : rows) {
            LightingFixture f;
            // Without a connection no bytes would reach the emulator, and every row would only
            // compare unchanged areas.
            QVERIFY(f.connected);
            f.Load();
            f.panel->SetLightingView(true);
            // The start mode is chosen before the snapshot, so bytes written by that choice are
            // not held against the row.
            ChooseMode(f, row.startMode);
            const std::vector<uint8_t> before = f.keyboard->LightingArea();
            row.act(f);
            const std::vector<uint8_t> after = f.keyboard->LightingArea();
            QCOMPARE(after.size(), before.size());
            for (std::size_t i = 0; i < after.size(); ++i) {
                // Only offsets inside the first block, profile 0's, may take expected values;
                // every byte from 42 on must equal its old value, so a write to another profile's
                // block fails the row. For example, the report-rate row expects after[15] == 2 and
                // after[57] == before[57].
                const auto want = i < kBlock ? row.expected.find(static_cast<int>(i)) : row.expected.end();
                const uint8_t expected = want != row.expected.end() ? want->second : before[i];
                QVERIFY2(after[i] == expected, qPrintable(QStringLiteral("%1: byte %2 is %3, expected %4")
                                                              .arg(QLatin1String(row.what))
                                                              .arg(i)
                                                              .arg(after[i])
                                                              .arg(expected)));
            }
        }
    }

    void changesGoToTheCurrentProfilesBlock()
    {
        LightingFixture f;
        // The emulator's active profile becomes 2 and the cached number is dropped, so the config
        // reads 2 from the keyboard.
        f.keyboard->SetActiveProfile(2);
        f.config->ForgetCurrentProfile();
        QCOMPARE(f.config->CurrentProfile(), 2);
        f.Load();
        f.panel->SetLightingView(true);
        // Profile 2's block was decoded: mode 4 at brightness 3.
        QCOMPARE(f.Control<QComboBox>(ids::kModeSelectorKey)->currentIndex(), f.controller->Modes().PositionOf(4));
        QCOMPARE(f.Control<skin::BitmapSlider>(ids::kBrightnessSliderKey)->Position(), 3);
        const std::vector<uint8_t> before = f.keyboard->LightingArea();
        f.Button(ids::kReportRates[1])->click();
        const std::vector<uint8_t> after = f.keyboard->LightingArea();
        // Report-rate button 1 writes value 1 at byte 15 of the third block, offset 2 * 42 + 15 =
        // 99.
        QCOMPARE(after[2 * kBlock + 15], uint8_t{1});
        // The same byte in profiles 0 and 1 is left alone.
        QCOMPARE(after[15], before[15]);
        QCOMPARE(after[kBlock + 15], before[kBlock + 15]);
    }

    void reportRateButtonsActAsOneChoice()
    {
        LightingFixture f;
        f.Load();
        // The order 3, 0, 2 moves the choice both up and down; after each click only that button
        // is checked and byte 15 holds its index. The lighting view is never switched on here.
        for (int choice : {3, 0, 2}) {
            f.Button(ids::kReportRates[static_cast<std::size_t>(choice)])->click();
            for (int i = 0; i < 4; ++i)
                QCOMPARE(f.Button(ids::kReportRates[static_cast<std::size_t>(i)])->Checked(), i == choice);
            QCOMPARE(f.keyboard->LightingArea()[15], static_cast<uint8_t>(choice));
        }
    }

    void controlsShowWhatWasWritten()
    {
        LightingFixture f;
        f.Load();
        f.panel->SetLightingView(true);
        ChooseMode(f, 1);
        // Speed 2 from the keyboard shows position 2; moving to the right end shows picture 9.bmp.
        auto* speed = f.Control<skin::BitmapSlider>(ids::kSpeedSliderKey);
        // Speed 2 stored on the keyboard shows as slider position 2.
        QCOMPARE(speed->Position(), 2);
        QTest::keyClick(speed, Qt::Key_End);
        QCOMPARE(speed->Face(), f.window.SkinPicture("9.bmp"));
        // Direction pictures follow the choice.
        f.Control<QAbstractButton>(ids::kDirectionLeftKey)->click();
        // After the left click the left control shows its pressed picture and the right one its
        // released picture.
        QCOMPARE(f.Control<skin::ImageButton>(ids::kDirectionLeftKey)->Pictures().normal,
                 f.window.SkinPicture("leftdown.bmp"));
        QCOMPARE(f.Control<skin::ImageButton>(ids::kDirectionRightKey)->Pictures().normal,
                 f.window.SkinPicture("rightup.bmp"));
        // Modes 1-3 place the direction controls from their own layout keys.
        QCOMPARE(f.Control(ids::kDirectionLeftKey)->geometry(), f.window.Layout().Rect("CONTROL_BLFXLStaPic2"));
        ChooseMode(f, 18);
        // Mode 18 places the same control from another layout key.
        QCOMPARE(f.Control(ids::kDirectionLeftKey)->geometry(), f.window.Layout().Rect("CONTROL_BLFXLStaPic"));
        // A preset fills the RGB fields and leaves the colour buttons as they were.
        ChooseMode(f, 1);
        // Colour B is read before the preset so the preset can be shown to leave it alone.
        const std::int64_t colourB = f.Control<skin::ColourPicker>(ids::kColourBButtonKey)->Colour();
        f.Control<QAbstractButton>(ids::kPresetKeys[2])->click();
        QCOMPARE(f.Control<QLineEdit>(ids::kRgbFieldKeys[0])->text(), QStringLiteral("0"));
        QCOMPARE(f.Control<QLineEdit>(ids::kRgbFieldKeys[1])->text(), QStringLiteral("126"));
        QCOMPARE(f.Control<QLineEdit>(ids::kRgbFieldKeys[2])->text(), QStringLiteral("255"));
        QCOMPARE(f.Control<skin::ColourPicker>(ids::kColourBButtonKey)->Colour(), colourB);
        // Typing above 255 is capped.
        auto* red = f.Control<QLineEdit>(ids::kRgbFieldKeys[0]);
        // The field is cleared first so the typed digits do not join the preset's 0.
        red->clear();
        QTest::keyClicks(red, "300");
        QCOMPARE(red->text(), QStringLiteral("255"));
        // Colour B shows in colour A too, and turns only its own toggle off.
        PickCell(f.Control<skin::ColourPicker>(ids::kColourBButtonKey), kGreen);
        QCOMPARE(f.Control<skin::ColourPicker>(ids::kColourAButtonKey)->ShownColour(), kGreen);
        QCOMPARE(f.Control<skin::ImageButton>(ids::kColourfulBPictureKey)->Pictures().normal,
                 f.window.SkinPicture("sjsup.bmp"));
    }

    void panelShowsTheGroupsOfTheModeOnlyInTheLightingView()
    {
        LightingFixture f;
        f.Load();
        f.panel->SetLightingView(true);
        struct Row {
            int mode;
            std::vector<std::string_view> shown;
            std::vector<std::string_view> hidden;
        };
        const std::vector<Row> rows{
            {6, {ids::kColourAButtonKey, ids::kBrightnessSliderKey}, {ids::kSpeedSliderKey, ids::kColourBButtonKey}},
            {1, {ids::kSpeedSliderKey, ids::kDirectionLeftKey, ids::kColourBButtonKey}, {ids::kColourAButtonKey}},
            {17, {ids::kPaletteKeys[0], ids::kPaletteKeys[3]}, {ids::kSpeedSliderKey, ids::kDirectionLeftKey}},
            {20, {ids::kUserModeListKey, ids::kColourBrushKey, ids::kBaseColourButtonKey}, {ids::kSpeedSliderKey}},
        };
        for (const Row& row : rows) {
            // All rows share one fixture, so each mode change must also hide what the previous
            // mode showed.
            ChooseMode(f, row.mode);
            for (std::string_view key : row.shown)
                QVERIFY2(!f.Control(key)->isHidden(), key.data());
            for (std::string_view key : row.hidden)
                QVERIFY2(f.Control(key)->isHidden(), key.data());
            // The mode selector and the presets stay visible in every mode.
            QVERIFY(!f.Control(ids::kModeSelectorKey)->isHidden());
            QVERIFY(!f.Control(ids::kPresetKeys[0])->isHidden());
        }
        // Switching the view off hides the panel's controls; the lighting-view switch stays
        // visible so the view can be turned back on.
        f.panel->SetLightingView(false);
        for (std::string_view key :
             {ids::kModeSelectorKey, ids::kUserModeListKey, ids::kPresetKeys[0], ids::kRgbFieldKeys[0]})
            QVERIFY2(f.Control(key)->isHidden(), key.data());
        QVERIFY(!f.Control(ids::kLightingViewKey)->isHidden());
    }

    void lightingViewSwitchPersistsAndCanBeRefused()
    {
        LightingFixture f;
        f.Load();
        QVERIFY(!f.panel->LightingViewOn());
        QSignalSpy changed(f.panel.get(), &view::LightingPanelView::LightingViewChanged);
        auto* switchPicture = f.Control<QAbstractButton>(ids::kLightingViewKey);

        // With the flag set the permission callback says no: the click changes nothing and emits
        // no signal.
        f.refuseLightingView = true;
        switchPicture->click();
        QVERIFY(!f.panel->LightingViewOn());
        QCOMPARE(changed.count(), 0);

        f.refuseLightingView = false;
        switchPicture->click();
        QVERIFY(f.panel->LightingViewOn());
        QCOMPARE(changed.count(), 1);
        const auto wskb = std::filesystem::path(f.folder.path().toStdString()) / "wskb.ini";
        // The accepted switch is stored as DengCheck in the KEYCOLOR section of wskb.ini in the
        // temporary folder.
        QCOMPARE(storage::IniFile(wskb).GetString("KEYCOLOR", "DengCheck", ""), std::string("1"));
        QCOMPARE(f.Control<skin::ImageButton>(ids::kLightingViewKey)->Pictures().normal,
                 f.window.SkinPicture("dengdown.bmp"));

        // Per-key mode: switching on shows every key's colour; switching off clears them.
        ChooseMode(f, 20);
        // The view is on, so these two clicks turn it off and on again; the second turns it on
        // with mode 20 chosen, which shows every key's colour frame, G-keys included.
        switchPicture->click();
        switchPicture->click();
        QVERIFY(f.Button(kKeyA)->ColourFrameOn());
        QVERIFY(f.Button(ids::kGKeys[0])->ColourFrameOn());
        switchPicture->click();
        QVERIFY(!f.panel->LightingViewOn());
        // Switching off stores 0 and removes the frames, Fn's included, and the last signal
        // carries false.
        QCOMPARE(storage::IniFile(wskb).GetString("KEYCOLOR", "DengCheck", ""), std::string("0"));
        QVERIFY(!f.Button(kKeyA)->ColourFrameOn());
        QVERIFY(!f.Button(ids::kFn)->ColourFrameOn());
        QCOMPARE(changed.last().at(0).toBool(), false);
    }

    void paintingWithBothBrushesReachesTheKeyboard()
    {
        LightingFixture f;
        f.Load();
        f.panel->SetLightingView(true);
        ChooseMode(f, 20);
        // Colour slots come from the button ids; A and S land in different slots.
        const int slotA = model::ColourSlotOfButton(kKeyA);
        const int slotS = model::ColourSlotOfButton(kKeyS);

        // Colour brush: key A gets the free colour and follows nothing.
        PickCell(f.Control<skin::ColourPicker>(ids::kFreeColourButtonKey), kGreen);
        f.Control<QAbstractButton>(ids::kColourBrushKey)->click();
        // The log is cleared so only the requests of the paint below are counted.
        f.keyboard->ClearRequestLog();
        f.panel->PaintKey(kKeyA);
        QCOMPARE(ColourOfSlot(f.keyboard->KeyColourArea(), slotA), Rgb(kGreen));
        QCOMPARE(f.Button(kKeyA)->FrameColour(), QColor(0, 255, 0));
        QVERIFY(f.Button(kKeyA)->ColourFrameOn());
        QCOMPARE(f.keyboard->RequestLog().size(), std::size_t{3}); // Begin, one three-byte write, End

        // Base-colour brush: key S gets the base colour and follows it.
        f.Control<QAbstractButton>(ids::kBaseColourBrushKey)->click();
        QCOMPARE(f.Control<skin::ImageButton>(ids::kBaseColourBrushKey)->Pictures().normal,
                 f.window.SkinPicture("user2down.bmp"));
        // The base colour is yellow when S is painted with the base-colour brush.
        PickCell(f.Control<skin::ColourPicker>(ids::kBaseColourButtonKey), kYellow);
        f.panel->PaintKey(kKeyS);
        QCOMPARE(ColourOfSlot(f.keyboard->KeyColourArea(), slotS), Rgb(kYellow));

        // A new base colour recolours S (and every key still marked from the template), not A.
        PickCell(f.Control<skin::ColourPicker>(ids::kBaseColourButtonKey), kRed);
        // Changing the base colour re-sends S, which follows it, as red; A was painted with the
        // free colour and keeps green, both on the keyboard and in its frame.
        QCOMPARE(ColourOfSlot(f.keyboard->KeyColourArea(), slotS), Rgb(kRed));
        QCOMPARE(ColourOfSlot(f.keyboard->KeyColourArea(), slotA), Rgb(kGreen));
        QCOMPARE(f.Button(kKeyS)->FrameColour(), QColor(255, 0, 0));
        QCOMPARE(f.Button(kKeyA)->FrameColour(), QColor(0, 255, 0));
    }

    void paintingNeedsTheLightingViewAndThePerKeyMode()
    {
        LightingFixture f;
        f.Load();
        const int slotA = model::ColourSlotOfButton(kKeyA);
        f.panel->SetLightingView(true);
        ChooseMode(f, 20);
        PickCell(f.Control<skin::ColourPicker>(ids::kFreeColourButtonKey), kGreen);
        f.Control<QAbstractButton>(ids::kColourBrushKey)->click();
        const std::vector<uint8_t> before = f.keyboard->KeyColourArea();

        // With the lighting view off, painting leaves the keyboard's colour area unchanged.
        f.panel->SetLightingView(false);
        f.panel->PaintKey(kKeyA);
        QCOMPARE(f.keyboard->KeyColourArea(), before);

        f.panel->SetLightingView(true);
        // In mode 6 painting is refused too, and no frame appears.
        ChooseMode(f, 6);
        f.panel->PaintKey(kKeyA);
        QCOMPARE(f.keyboard->KeyColourArea(), before);
        QVERIFY(!f.Button(kKeyA)->ColourFrameOn());

        ChooseMode(f, 20);
        // With the view on and mode 20 chosen, the same paint goes through.
        f.panel->PaintKey(kKeyA);
        QCOMPARE(ColourOfSlot(f.keyboard->KeyColourArea(), slotA), Rgb(kGreen));
    }

    void choosingAUserModeSendsItsColourTable()
    {
        LightingFixture f;
        // The same prefix the fixture gives UserLighting, so this file is profile 0's user colour
        // file.
        const auto prefix = std::filesystem::path(f.folder.path().toStdString()) / "UserDengColor_";
        // User mode 3 of profile 0 colours key A blue; its other keys keep the defaults.
        storage::IniFile file(lighting::UserFilePath(prefix, 0));
        // The entry is keyed by key A's colour slot; the colour shows on the keyboard as blue.
        file.WriteString("Mode3", std::to_string(model::ColourSlotOfButton(kKeyA)), "0,0,255,0");
        f.Load();
        f.panel->SetLightingView(true);
        ChooseMode(f, 20);
        auto* list = f.Control<QComboBox>(ids::kUserModeListKey);
        QCOMPARE(list->count(), 10);
        list->setCurrentIndex(3);
        emit list->activated(3);

        const std::vector<uint8_t> area = f.keyboard->KeyColourArea();
        const auto& table = f.user->Table(0);
        // The first 432 bytes, 144 three-byte slots, of the keyboard's colour area match profile
        // 0's table in UserLighting.
        QCOMPARE(std::vector<uint8_t>(area.begin(), area.begin() + 432),
                 std::vector<uint8_t>(table.begin(), table.begin() + 432));
        // 0xFF0000 is blue in the colour packing, so slot A holds 0, 0, 255 and the frame is
        // QColor(0, 0, 255).
        QCOMPARE(ColourOfSlot(area, model::ColourSlotOfButton(kKeyA)), Rgb(0xFF0000));
        QCOMPARE(f.Button(kKeyA)->FrameColour(), QColor(0, 0, 255));
        // The chosen entry is remembered as mode 3 in the PRESENTMODE section of profile 0's file.
        QCOMPARE(storage::IniFile(lighting::UserFilePath(prefix, 0)).GetString("PRESENTMODE", "mode", ""),
                 std::string("3"));

        // Typing renames the current entry in place.
        list->lineEdit()->selectAll();
        // The list is editable: typed text replaces the selected name of entry 3 instead of adding
        // an entry, and the new name is saved under MODENAME.
        QTest::keyClicks(list->lineEdit(), "Night");
        QCOMPARE(list->currentIndex(), 3);
        QCOMPARE(list->itemText(3), QStringLiteral("Night"));
        QCOMPARE(list->count(), 10);
        QCOMPARE(storage::IniFile(lighting::UserFilePath(prefix, 0)).GetString("MODENAME", "3", ""),
                 std::string("Night"));
    }

    void controlsCarryTheirNamesAndTexts()
    {
        // The Spanish language file, so the texts below come from it.
        LightingFixture f("Lang0C0A.ini");
        f.Load();
        f.panel->SetLightingView(true);
        ChooseMode(f, 12);
        // In mode 12 the left direction control carries the text for up.
        QCOMPARE(f.Control(ids::kDirectionLeftKey)->accessibleName(), QStringLiteral("Arriba"));
        QCOMPARE(f.Control(ids::kPresetKeys[7])->toolTip(), QStringLiteral("Color predefinido 8"));
        QCOMPARE(f.Control<skin::ColouredLabel>(ids::kSpeedLabelKey)->Text(), QStringLiteral("Velocidad"));
        QCOMPARE(f.Control<QComboBox>(ids::kModeSelectorKey)->currentText(), QStringLiteral("Filas arcoíris"));
        // For each of these controls the object name equals its layout key, the accessible name is
        // filled and the focus policy is StrongFocus, unlike the key buttons the fixture sets to
        // NoFocus.
        for (const auto& key : {ids::kModeSelectorKey, ids::kBrightnessSliderKey, ids::kLightingViewKey,
                                ids::kColourBrushKey, ids::kRgbFieldKeys[1]}) {
            QWidget* widget = f.Control(key);
            // A string_view need not end in a null, so its size is passed along with its data.
            QCOMPARE(widget->objectName(), QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())));
            QVERIFY2(!widget->accessibleName().isEmpty(), key.data());
            QCOMPARE(widget->focusPolicy(), Qt::StrongFocus);
        }
    }
};

// QTEST_MAIN supplies main(); the .moc include is needed for the Q_OBJECT class declared in this
// file.
QTEST_MAIN(LightingPanelTest)
#include "LightingPanelTest.moc"
