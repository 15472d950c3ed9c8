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
// All state lives in fixed arrays; a frame allocates nothing.
class PreviewEngine {
public:
    explicit PreviewEngine(PreviewRandom& random);

    // One tick of the preview timer. Draws nothing and returns false while the lighting view is off.
    bool Frame(const PreviewInput& input);
    const PreviewFrame& Output() const { return m_frame; }

    // Makes the next frame restart the reactive effects, as a mode selection does.
    void ClearInitialised() { m_initialised = false; }

private:
    struct Family {
        std::array<std::uint8_t, preview::kPreviewIndexCount> hue{};
        std::array<std::uint8_t, preview::kPreviewIndexCount> intensity{};
        // Planes A, B, C, D: one byte per grid column, bit r = grid row r (bits 6 and 7 lie below the board).
        std::array<std::array<std::uint8_t, preview::kGridColumns>, 4> planes{};
        void clear();
    };
    enum class Decay : std::uint8_t { Standard, Fast13, Fast14 };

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
    void sparkle(const PreviewInput& in);
    void snakeRainbow();
    void rowRainbow(const PreviewInput& in);
    void bottomRipple(const PreviewInput& in);
    void demonstration(const PreviewInput& in);
    void rain(const PreviewInput& in);
    void cornerRipples(const PreviewInput& in);
    void rotatingRings(const PreviewInput& in);

    void collect(Family& family, bool colourful);
    static void spread(Family& family);
    static void spreadVertically(Family& family);
    static void pressCell(Family& family, int row, int column);
    void drawReactive(Family& family, Decay decay, const PreviewInput& in);
    void light14(int control, bool colourful);
    int previewIndexOf(int control) const;

    PreviewRandom& m_random;
    PreviewFrame m_frame;

    // Lookups built once: light-button index (-1 none) and preview index of each grid cell and snake position.
    std::array<std::array<std::int8_t, preview::kGridColumns>, preview::kGridRows> m_gridButton{};
    std::array<std::array<std::uint8_t, preview::kGridColumns>, preview::kGridRows> m_gridPreview{};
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
};

} // namespace keyvane::lighting
