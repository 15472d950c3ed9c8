#pragma once

#include <array>
#include <cstdint>

#include "lighting/Colour.h"
#include "lighting/KeyLights.h"
#include "lighting/LightButtons.h"
#include "lighting/LightingState.h"
#include "lighting/PreviewRandom.h"
#include "lighting/PreviewTables.h"

namespace keyvane::lighting {

// What the preview reads of the lighting state.
struct PreviewInput {
    int mode = 0;
    std::uint8_t colourful = 0;
    std::uint8_t direction = 0;
    Colour userColour = 0;
    std::uint8_t palette = 0; // mode 17's colour: 0 red, 1 yellow, 2 green, 3 blue (anything else: red)
    bool lightingView = false;
    std::uint32_t modeGeneration = 0; // a change restarts the reactive effects
};

PreviewInput PreviewInputOf(const LightingState& state);

enum class LightAction : std::uint8_t {
    Keep,  // the frame leaves the button as it is
    Show,  // colour frame on in `colour`
    Clear, // colour frame off, unchecked
};

struct ButtonLight {
    LightAction action = LightAction::Keep;
    Colour colour = 0;
};

// One frame: an entry per light button, in the order of LightButtons().
struct PreviewFrame {
    std::array<ButtonLight, kLightButtonCount> lights{};

    // The entry of a control, or nullptr for a control without a light.
    const ButtonLight* Of(int control) const;
    void ApplyTo(KeyLights& target) const;
};

// The on-screen imitation of the keyboard's lighting effects, computed frame by frame from the lighting state.
// All state lives in fixed arrays; a frame allocates nothing. Every light button (the keys, Right Win, the G-keys
// and Fn) takes part in every effect that lights the board.
//
// The reactive modes (7-9) light the keys the user presses (Press()); while nobody types, the preview types by
// itself, a random key every few frames, so that the effect can be seen without touching the keyboard.
class PreviewEngine {
public:
    // Frames between two keys the preview types by itself.
    static constexpr int kTypingInterval = 8;
    // The same in the ripple mode: one ripple at a time.
    static constexpr int kRippleTypingInterval = 30;
    // Frames after a key of the user before the preview types by itself again.
    static constexpr int kTypingPause = 60;

    explicit PreviewEngine(PreviewRandom& random);

    // One tick of the preview timer. Draws nothing and returns false while the lighting view is off.
    bool Frame(const PreviewInput& input);
    const PreviewFrame& Output() const { return m_frame; }

    // Makes the next frame restart the reactive effects, as a mode selection does.
    void ClearInitialised() { m_initialised = false; }

    // The user pressed the key shown by the button `control`: the next frame of a reactive mode lights it. Presses
    // are forgotten after that frame whatever the mode; a control without a light is ignored.
    void Press(int control);

private:
    // Per light button, in the order of LightButtons().
    using ButtonBytes = std::array<std::uint8_t, kLightButtonCount>;
    struct Family {
        ButtonBytes hue{};
        ButtonBytes intensity{};
        // Planes A, B, C, D: one byte per grid column, bit r = grid row r (bits 6 and 7 lie below the board).
        std::array<std::array<std::uint8_t, preview::kGridColumns>, 4> planes{};
        void clear();
    };
    enum class Decay : std::uint8_t { Standard, Fast13, Fast14, Slow };
    enum class Reseed : bool { No, Yes };

    void resetReactive();
    void allDark();
    void show(int buttonIndex, Colour c);
    void showColumn(int column, Colour c);
    void showRow(int row, Colour c);
    void showRing(int ring, Colour c);
    void showSnake(Colour c);

    void wave(const PreviewInput& in);
    void bounce(const PreviewInput& in);
    void snake(const PreviewInput& in);
    void cycle(const PreviewInput& in);
    void breathe(const PreviewInput& in);
    void rings(const PreviewInput& in);
    void reactive(const PreviewInput& in);
    void sparkle(const PreviewInput& in);
    void snakeRainbow();
    void rowRainbow(const PreviewInput& in);
    void bottomRipple(const PreviewInput& in);
    void demonstration(const PreviewInput& in);
    void rain(const PreviewInput& in);
    void cornerRipples(const PreviewInput& in);
    void fourColours(const PreviewInput& in);
    void rotatingRings(const PreviewInput& in);

    // Lights a button at full intensity; colourful, with `hue`, or a random hue when it is negative.
    void light(Family& family, int buttonIndex, bool colourful, int hue = -1);
    void collect(Family& family, bool colourful, Reseed reseed = Reseed::Yes, int hue = -1);
    static void spread(Family& family);
    static void spreadVertically(Family& family);
    static void pressCell(Family& family, int row, int column);
    void pressCellsOf(Family& family, int buttonIndex);
    void drawReactive(Family& family, Decay decay, const PreviewInput& in);
    void light14(int control, bool colourful);

    PreviewRandom& m_random;
    PreviewFrame m_frame;

    // Lookups built once: the light-button index (-1 none) of each grid cell, shared cell, snake position and
    // ring place.
    std::array<std::array<std::int8_t, preview::kGridColumns>, preview::kGridRows> m_gridButton{};
    std::array<std::int8_t, preview::kSharedCellCount> m_sharedButton{};
    std::array<std::int8_t, preview::kSnakeLength> m_snakeButton{};
    std::array<std::array<std::int8_t, preview::kRingSize>, preview::kRingCount> m_ringButton{};

    // Effect state.
    std::array<int, 13> m_phase{}; // phase counters of effects 1-5 and 12, by mode number
    std::array<int, preview::kSnakeLength> m_snakePhase{};
    bool m_snakePhaseSet = false;
    int m_position = 0; // shared by effects 14, 15 and 18
    std::uint8_t m_hue = 0;
    int m_state14 = 0;
    int m_readPosition = 0;
    bool m_seeded13 = false;
    bool m_initialised = false;
    std::uint32_t m_generation = 0;
    Family m_rainFamily; // effects 10 and 15
    Family m_family13;
    Family m_family14;
    Family m_family16;
    Family m_pressFamily; // the reactive modes 7-9

    // Keys pressed since the last frame (light-button indexes) and the frames until the preview types a key.
    static constexpr int kPressCapacity = 16;
    std::array<std::int8_t, kPressCapacity> m_pressed{};
    int m_pressedCount = 0;
    int m_typingWait = 0;
    std::uint8_t m_rippleHue = 0; // hue of the latest ripple of mode 8
};

} // namespace keyvane::lighting
