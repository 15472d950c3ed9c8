// The lighting preview on the keyboard window: what it draws on the key buttons, that it draws only what changed,
// and that its timer runs only while the window is seen with the lighting view on.

#include "view/LightingPreview.h"

#include "lighting/LightingState.h"
#include "lighting/ModeCatalogue.h"
#include "view/ButtonLights.h"
#include "view/PreviewWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <array>
#include <map>
#include <memory>

using keyvane::lighting::ButtonLight;
using keyvane::lighting::Colour;
using keyvane::lighting::KeyLights;
using keyvane::lighting::kLightButtonCount;
using keyvane::lighting::LightAction;
using keyvane::lighting::LightButtonIndex;
using keyvane::lighting::LightButtons;
using keyvane::lighting::LightingState;
using keyvane::lighting::MakeColour;
using keyvane::lighting::PreviewEngine;
using keyvane::lighting::PreviewRandom;
using keyvane::view::ButtonLights;
using keyvane::view::LightingPreview;
using keyvane::view::testing::PreviewWindow;

namespace {

// The same numbers after every re-seed, so that two engines given one each agree.
class FixedRandom : public PreviewRandom {
public:
    void Reseed() override { m_state = 12345; }
    int Next() override
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

private:
    std::uint32_t m_state = 1;
};

// What a button shows as far as the lights go.
struct Look {
    bool on = false;
    Colour colour = 0;
    bool operator==(const Look&) const = default;
};

Look lookOf(const keyvane::skin::ImageButton& button)
{
    if (!button.ColourFrameOn())
        return {};
    const QColor c = button.FrameColour();
    return {true, MakeColour(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                             static_cast<std::uint8_t>(c.blue()))};
}

// Passes every call on to the buttons and counts the calls, and the calls that changed nothing although the
// preview knew what the button showed.
class CountingLights : public KeyLights {
public:
    explicit CountingLights(PreviewWindow& window)
        : m_window(window), m_buttons([&window](int control) { return window.Button(control); })
    {}

    int draws = 0;
    int repeated = 0;
    bool countRepeats = false;

    void ShowColour(int control, Colour c) override
    {
        note(control, Look{true, c});
        m_buttons.ShowColour(control, c);
    }
    void ClearLight(int control) override
    {
        note(control, Look{});
        m_buttons.ClearLight(control);
    }

private:
    void note(int control, const Look& next)
    {
        ++draws;
        const keyvane::skin::ImageButton* button = m_window.Button(control);
        QVERIFY(button != nullptr);
        if (countRepeats && lookOf(*button) == next && !(next == Look{} && button->Checked()))
            ++repeated;
    }

    PreviewWindow& m_window;
    ButtonLights m_buttons;
};

// A shown window, its lights and a preview over a lighting state with the lighting view on.
struct Fixture {
    PreviewWindow window;
    LightingState state;
    CountingLights lights{window};
    std::unique_ptr<LightingPreview> preview;

    explicit Fixture(int mode, std::uint8_t colourful = 1, std::uint8_t direction = 255,
                     Colour colour = MakeColour(40, 200, 120))
    {
        state.mode = mode;
        state.colourful = colourful;
        state.direction = direction;
        state.colour = colour;
        state.lightingView = true;
        preview = std::make_unique<LightingPreview>(window, lights, state, std::make_unique<FixedRandom>());
        window.show();
    }

    // Lights the frame of the preview asks for (Keep entries excluded).
    static int lightsIn(const keyvane::lighting::PreviewFrame& frame)
    {
        int count = 0;
        for (const ButtonLight& light : frame.lights)
            count += light.action != LightAction::Keep ? 1 : 0;
        return count;
    }
};

enum class Kind { Lit, Typed, Dark, Untouched };

} // namespace

Q_DECLARE_METATYPE(Kind)

class LightingPreviewTest : public QObject {
    Q_OBJECT

private slots:
    // Frames of an engine of their own, drawn next to the preview's, are what the buttons show: every light the
    // frame asks for is drawn, lights it leaves alone stay as they were, and after the first frame no button is
    // given the light it already shows.
    void buttonsShowTheEngineFrames_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("colourful");
        QTest::addColumn<int>("direction");
        QTest::newRow("1 wave, hues forwards") << 1 << 1 << 255;
        QTest::newRow("1 wave, user colour backwards") << 1 << 0 << 0;
        QTest::newRow("2 flowing wave, user colour, dark column at Wave129[128]") << 2 << 0 << 255;
        QTest::newRow("3 snake, hues backwards") << 3 << 1 << 0;
        QTest::newRow("5 breathing, hues") << 5 << 1 << 255;
        QTest::newRow("6 static rings") << 6 << 1 << 255;
        QTest::newRow("10 sparkle, random hues") << 10 << 1 << 255;
        QTest::newRow("11 snake rainbow") << 11 << 1 << 255;
        QTest::newRow("13 ripple, user colour") << 13 << 0 << 255;
        QTest::newRow("14 demonstration") << 14 << 1 << 255;
        QTest::newRow("15 rain") << 15 << 1 << 255;
        QTest::newRow("18 rotating rings, converging") << 18 << 1 << 0;
        QTest::newRow("7 reactive, the preview typing") << 7 << 0 << 255;
        QTest::newRow("8 reactive ripple, the preview typing") << 8 << 1 << 255;
        QTest::newRow("17 four colours") << 17 << 0 << 255;
    }
    void buttonsShowTheEngineFrames()
    {
        QFETCH(int, mode);
        QFETCH(int, colourful);
        QFETCH(int, direction);
        Fixture f(mode, static_cast<std::uint8_t>(colourful), static_cast<std::uint8_t>(direction));
        FixedRandom random;
        PreviewEngine reference(random);
        const auto input = keyvane::lighting::PreviewInputOf(f.state);

        std::array<Look, kLightButtonCount> expected{};
        for (int frame = 0; frame < 60; ++frame) {
            f.lights.countRepeats = frame > 0;
            QVERIFY(f.preview->Tick());
            QVERIFY(reference.Frame(input));
            const auto& lights = reference.Output().lights;
            for (int i = 0; i < kLightButtonCount; ++i) {
                const auto index = static_cast<std::size_t>(i);
                if (lights[index].action == LightAction::Show)
                    expected[index] = {true, lights[index].colour};
                else if (lights[index].action == LightAction::Clear)
                    expected[index] = {};
                const int control = LightButtons()[index].control;
                const keyvane::skin::ImageButton* button = f.window.Button(control);
                QVERIFY(button != nullptr);
                if (!(lookOf(*button) == expected[index]))
                    QFAIL(qPrintable(QStringLiteral("frame %1, button %2: shows %3 (%4), expected %5 (%6)")
                                         .arg(frame)
                                         .arg(control)
                                         .arg(lookOf(*button).colour, 6, 16, QLatin1Char('0'))
                                         .arg(lookOf(*button).on)
                                         .arg(expected[index].colour, 6, 16, QLatin1Char('0'))
                                         .arg(expected[index].on)));
                if (button->ColourFrameOn())
                    QCOMPARE(button->ColourLevel(), ButtonLights::kLevel);
                else
                    QVERIFY(!button->Checked());
            }
        }
        QCOMPARE(f.lights.repeated, 0);
    }

    // The keys the user presses while the window has the focus light up in the reactive modes, as the engine
    // lights them, and hold back the preview's own typing.
    void pressedKeysLightUp()
    {
        const Colour user = MakeColour(40, 200, 120);
        Fixture f(7, 0, 255, user);
        f.window.activateWindow();
        (void)QTest::qWaitForWindowActive(&f.window);
        f.window.Button(1050)->setFocus();
        QVERIFY(f.preview->Start()); // watches the window's keys
        f.preview->Timer().stop();   // frames by hand only
        FixedRandom random;
        PreviewEngine reference(random);
        const auto input = keyvane::lighting::PreviewInputOf(f.state);

        QVERIFY(f.preview->Tick()); // the preview types a key of its own
        QVERIFY(reference.Frame(input));

        // A: Linux key 30, native scan code 38 on X11 and Wayland.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0, QStringLiteral("a"));
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &f.window, &press);
        f.preview->KeyPressed(0x02C); // Z, passed on by somebody else
        reference.Press(1058);
        reference.Press(1071);
        for (int frame = 0; frame < 5; ++frame) {
            QVERIFY(f.preview->Tick());
            QVERIFY(reference.Frame(input));
            for (int control : {1058, 1071, 1050}) {
                const ButtonLight* light = reference.Output().Of(control);
                QCOMPARE(lookOf(*f.window.Button(control)), (Look{light->action == LightAction::Show, light->colour}));
            }
        }
        QCOMPARE(lookOf(*f.window.Button(1058)), (Look{true, keyvane::lighting::ScaleColour(user, 105)}));
        QCOMPARE(lookOf(*f.window.Button(1071)), (Look{true, keyvane::lighting::ScaleColour(user, 105)}));

        // A press while the window is hidden is not kept for later: Z goes on fading.
        f.window.hide();
        f.preview->KeyPressed(0x02C);
        f.window.show();
        QVERIFY(f.preview->Tick());
        QCOMPARE(lookOf(*f.window.Button(1071)), (Look{true, keyvane::lighting::ScaleColour(user, 85)}));
    }

    // A frame that shows what the last one showed draws nothing.
    void unchangedFramesDrawNothing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("colourful");
        QTest::addColumn<int>("firstFrame"); // draws of the first frame; -1: every light of the frame
        QTest::newRow("6 static rings") << 6 << 1 << -1;
        QTest::newRow("6 static, user colour on every key") << 6 << 0 << -1;
        QTest::newRow("17 four colours") << 17 << 0 << -1;
        QTest::newRow("0 no mode: dark") << 0 << 0 << kLightButtonCount;
        QTest::newRow("20 user mode: the per-key colours are left alone") << 20 << 0 << 0;
    }
    void unchangedFramesDrawNothing()
    {
        QFETCH(int, mode);
        QFETCH(int, colourful);
        QFETCH(int, firstFrame);
        Fixture f(mode, static_cast<std::uint8_t>(colourful));
        // Mode 20 shows colours the preview did not draw; they must survive.
        f.window.Button(1050)->SetColour(QColor(1, 2, 3), 50, true);

        QVERIFY(f.preview->Tick());
        const int first = f.lights.draws;
        QCOMPARE(first, firstFrame < 0 ? Fixture::lightsIn(f.preview->LastFrame()) : firstFrame);
        if (firstFrame < 0)
            QVERIFY(first > 0);
        for (int frame = 0; frame < 40; ++frame)
            QVERIFY(f.preview->Tick());
        QCOMPARE(f.lights.draws, first);
        QCOMPARE(f.preview->LastFrameDraws(), 0);
        if (mode == keyvane::lighting::kUserMode)
            QCOMPARE(f.window.Button(1050)->FrameColour(), QColor(1, 2, 3));
    }

    // Whoever else draws on the buttons: the preview draws them again on its next frame, and only them.
    void drawsAgainWhatOthersDrew()
    {
        const Colour user = MakeColour(200, 10, 10);
        Fixture f(6, 0, 255, user); // every key in the user colour, every frame the same
        QVERIFY(f.preview->Tick());
        const int full = f.preview->LastFrameDraws();
        QVERIFY(f.preview->Tick());
        QCOMPARE(f.preview->LastFrameDraws(), 0);

        // A key painted by hand.
        f.lights.ShowColour(1050, MakeColour(0, 255, 0));
        f.preview->Invalidate(1050);
        QVERIFY(f.preview->Tick());
        QCOMPARE(f.preview->LastFrameDraws(), 1);
        QCOMPARE(lookOf(*f.window.Button(1050)), (Look{true, user}));

        // The mode selector clears every light and counts a new mode generation; no call to the preview needed.
        for (int control : {1050, 1051, 1000})
            f.lights.ClearLight(control);
        ++f.state.modeGeneration;
        QVERIFY(f.preview->Tick());
        QCOMPARE(f.preview->LastFrameDraws(), full);
        QCOMPARE(lookOf(*f.window.Button(1051)), (Look{true, user}));

        // The same through ModeChanged().
        f.preview->ModeChanged();
        QVERIFY(f.preview->Tick());
        QCOMPARE(f.preview->LastFrameDraws(), full);

        // A profile switch to one in the user mode (a new mode without a mode selection), its own colours, then
        // back to the profile in the static mode.
        f.state.mode = keyvane::lighting::kUserMode;
        QVERIFY(f.preview->Tick());
        QCOMPARE(f.preview->LastFrameDraws(), 0);
        f.lights.ShowColour(1051, MakeColour(1, 1, 1));
        f.state.mode = 6;
        QVERIFY(f.preview->Tick());
        QCOMPARE(f.preview->LastFrameDraws(), full);
        QCOMPARE(lookOf(*f.window.Button(1051)), (Look{true, user}));
    }

    // The timer runs only while the window is seen with the lighting view on.
    void runsOnlyWhenSeenWithLightingView_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("lightingView");
        QTest::addColumn<bool>("runs");
        QTest::newRow("hidden window") << false << true << false;
        QTest::newRow("lighting view off") << true << false << false;
        QTest::newRow("both off") << false << false << false;
        QTest::newRow("seen, lighting view on") << true << true << true;
    }
    void runsOnlyWhenSeenWithLightingView()
    {
        QFETCH(bool, visible);
        QFETCH(bool, lightingView);
        QFETCH(bool, runs);
        Fixture f(1);
        f.state.lightingView = lightingView;
        f.window.setVisible(visible);

        QCOMPARE(f.preview->Start(), runs);
        QCOMPARE(f.preview->Running(), runs);
        QTest::qWait(300);
        QCOMPARE(f.preview->FramesDrawn() > 0, runs);
        QCOMPARE(f.lights.draws > 0, runs);
        // A tick that comes anyway draws nothing.
        if (!runs)
            QVERIFY(!f.preview->Tick());
        QCOMPARE(f.preview->FramesDrawn() > 0, runs);
    }

    // Timer 1052 of the window: 100 ms to the first frame, then 50 ms; hiding the window or switching the
    // lighting view off stops it, even when nobody calls Stop().
    void timerPaceAndStops()
    {
        Fixture f(4);
        auto* timer = f.window.findChild<QTimer*>(QStringLiteral("1052"));
        QVERIFY(timer != nullptr);
        QCOMPARE(timer, &f.preview->Timer());
        QVERIFY(!timer->isActive());

        QVERIFY(f.preview->Start());
        QCOMPARE(timer->interval(), 100);
        QTRY_VERIFY_WITH_TIMEOUT(f.preview->FramesDrawn() >= 1, 1000);
        QCOMPARE(timer->interval(), 50);
        QTRY_VERIFY_WITH_TIMEOUT(f.preview->FramesDrawn() >= 4, 1000);

        f.state.lightingView = false;
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 1000);
        const auto frames = f.preview->FramesDrawn();
        QTest::qWait(150);
        QCOMPARE(f.preview->FramesDrawn(), frames);

        f.state.lightingView = true;
        QVERIFY(f.preview->Start());
        QTRY_VERIFY_WITH_TIMEOUT(f.preview->FramesDrawn() > frames, 1000);
        f.window.hide();
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 1000);
        const auto hiddenFrames = f.preview->FramesDrawn();
        QTest::qWait(150);
        QCOMPARE(f.preview->FramesDrawn(), hiddenFrames);
    }

    // Stop() halts the frames; Start() resumes them and draws every light again (the window may have drawn the
    // buttons in between), the first after 100 ms again.
    void stopAndStart()
    {
        Fixture f(6, 1);
        QVERIFY(f.preview->Start());
        QTRY_VERIFY_WITH_TIMEOUT(f.preview->FramesDrawn() >= 2, 1000);
        const int full = Fixture::lightsIn(f.preview->LastFrame());

        f.preview->Stop();
        QVERIFY(!f.preview->Running());
        const auto frames = f.preview->FramesDrawn();
        const int draws = f.lights.draws;
        QTest::qWait(200);
        QCOMPARE(f.preview->FramesDrawn(), frames);
        QCOMPARE(f.lights.draws, draws);

        QVERIFY(f.preview->Start());
        QCOMPARE(f.preview->Timer().interval(), 100);
        QVERIFY(f.preview->Start()); // a second start keeps the pace
        QCOMPARE(f.preview->Timer().interval(), 100);
        QTRY_VERIFY_WITH_TIMEOUT(f.preview->FramesDrawn() > frames, 1000);
        QCOMPARE(f.lights.draws - draws, full);
    }

    // Lights set through the buttons reach the screen: the buttons they changed are painted again once control
    // returns to the event loop, each once however many lights changed.
    void changedLightsArePainted()
    {
        PreviewWindow window;
        ButtonLights lights([&window](int control) { return window.Button(control); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);

        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                paints += event->type() == QEvent::Paint ? 1 : 0;
                return false;
            }
        };
        std::map<int, PaintCounter> counters;
        for (int control : {1022, 1050, 1102, 1143})
            window.Button(control)->installEventFilter(&counters[control]);

        window.Button(1102)->SetChecked(true);
        QTest::qWait(50);
        for (auto& [control, counter] : counters)
            counter.paints = 0;
        lights.ShowColour(1022, MakeColour(255, 0, 0));
        lights.ShowColour(1050, MakeColour(0, 255, 0));
        lights.ShowColour(1050, MakeColour(0, 0, 255));
        lights.ClearLight(1102);
        QCOMPARE(lookOf(*window.Button(1050)), (Look{true, MakeColour(0, 0, 255)}));
        QVERIFY(!window.Button(1102)->Checked());
        QTRY_COMPARE(counters[1022].paints, 1);
        QTRY_COMPARE(counters[1050].paints, 1);
        QTRY_COMPARE(counters[1102].paints, 1);
        QTest::qWait(50);
        QCOMPARE(counters[1050].paints, 1);
        QCOMPARE(counters[1143].paints, 0); // G9 lies outside the area of the changed keys
    }

    // Every mode the lighting panel offers shows something on the board: the effects light keys, the modes that
    // react to typing light the keys the preview types by itself, and the user mode keeps its own colours.
    void everyCatalogueModeIsPreviewed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<Kind>("kind");
        for (int mode = 0; mode <= 21; ++mode) {
            Kind kind = Kind::Lit;
            if (mode == 7 || mode == 8 || mode == 9)
                kind = Kind::Typed;
            else if (mode == 19 || mode == 0 || mode == 21)
                kind = Kind::Dark;
            else if (mode == keyvane::lighting::kUserMode)
                kind = Kind::Untouched;
            const bool known = keyvane::lighting::IsKnownMode(mode);
            QTest::newRow(qPrintable(QStringLiteral("%1%2").arg(mode).arg(known ? "" : " (not offered)")))
                << mode << kind;
        }
    }
    void everyCatalogueModeIsPreviewed()
    {
        QFETCH(int, mode);
        QFETCH(Kind, kind);
        for (std::uint8_t colourful : {0, 1}) {
            Fixture f(mode, colourful);
            std::array<bool, kLightButtonCount> lit{};
            bool cleared = false;
            for (int frame = 0; frame < 200; ++frame) {
                QVERIFY(f.preview->Tick());
                for (std::size_t i = 0; i < lit.size(); ++i) {
                    const ButtonLight& light = f.preview->LastFrame().lights[i];
                    if (light.action == LightAction::Show && light.colour != 0)
                        lit[i] = true;
                    cleared = cleared || light.action == LightAction::Clear;
                }
            }
            int litKeys = 0;
            for (int i = 0; i < keyvane::lighting::kKeyButtonCount; ++i)
                litKeys += lit[static_cast<std::size_t>(i)] ? 1 : 0;
            switch (kind) {
            case Kind::Lit:
                // Every effect reaches most of the board within ten seconds.
                QVERIFY2(litKeys > 60, qPrintable(QStringLiteral("%1 keys lit").arg(litKeys)));
                break;
            case Kind::Typed:
                // A key every 400 ms: some twenty keys in ten seconds (some twice).
                QVERIFY2(litKeys >= 10, qPrintable(QStringLiteral("%1 keys lit").arg(litKeys)));
                break;
            case Kind::Dark:
                QCOMPARE(litKeys, 0);
                QVERIFY(cleared);
                break;
            case Kind::Untouched:
                QCOMPARE(f.lights.draws, 0);
                break;
            }
        }
    }
};

QTEST_MAIN(LightingPreviewTest)
#include "LightingPreviewTest.moc"
