#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "lighting/LightButtons.h"
#include "lighting/PreviewEngine.h"
#include "model/KeyCatalogue.h"

class QTimer;
class QWidget;

namespace keyvane::lighting {
class KeyLights;
struct LightingState;
} // namespace keyvane::lighting

namespace keyvane::view {

// The on-screen imitation of the keyboard's lighting effect: timer 1052 runs one preview frame every 50 ms
// (the first 100 ms after it starts) while the window can be seen with the lighting view on, and draws on the key
// buttons only the lights that differ from what the preview last drew there.
//
// The preview remembers what it drew. Whoever else draws on the key buttons (clearing them on a mode selection,
// the per-key colours of the user mode, painting a key) makes that memory wrong; the preview notices a new mode
// through the state's mode generation and forgets a button whose light a frame leaves alone, but a key painted by
// hand in another mode must be reported with Invalidate().
//
// While it runs, the preview watches the key presses that reach the window (it never takes them from the window)
// and passes them to the reactive effects, which light the keys pressed.
class LightingPreview : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimerId = 1052;
    static constexpr int kFirstInterval = 100; // ms
    static constexpr int kInterval = 50;       // ms

    // The current lighting state, or nullptr while there is none (no keyboard read yet): no frame is drawn.
    using StateSource = std::function<const lighting::LightingState*()>;

    // `window` is the keyboard window (the timer's parent; the preview runs only while it is visible); `lights`
    // draws on its key buttons and must outlive the preview. `random` is the effects' random source (by default
    // one seeded from the clock).
    LightingPreview(QWidget& window, lighting::KeyLights& lights, StateSource state,
                    std::unique_ptr<lighting::PreviewRandom> random = nullptr);
    LightingPreview(QWidget& window, lighting::KeyLights& lights, const lighting::LightingState& state,
                    std::unique_ptr<lighting::PreviewRandom> random = nullptr);
    ~LightingPreview() override;

    // The window was shown or the lighting view switched on (set the state's flag first): starts the timer when
    // the window is visible with the lighting view on, first tick after 100 ms. Returns whether it runs. A
    // running preview keeps its pace. Every button is drawn again on the first frame.
    bool Start();
    // The window was hidden or the lighting view switched off.
    void Stop();
    bool Running() const;

    // A mode was selected: the reactive effects start again and every button is drawn on the next frame.
    void ModeChanged();
    // Something else drew on the button `control` (or on all of them): the next frame draws it again.
    void Invalidate(int control);
    void InvalidateAll();

    // A key was pressed on the keyboard: while the window is seen with the lighting view on, the reactive modes
    // light its button on the next frame. The preview sees the presses that reach its window by itself; this is for
    // others.
    void KeyPressed(model::KeyCode code);

    // One tick of the timer; returns whether a frame was drawn. Stops the timer when the window is hidden or the
    // lighting view is off.
    bool Tick();

    // Figures for tests and measurements.
    std::uint64_t FramesDrawn() const { return m_frames; }
    std::uint64_t ButtonsDrawn() const { return m_buttonsDrawn; }
    int LastFrameDraws() const { return m_lastFrameDraws; }
    const lighting::PreviewFrame& LastFrame() const { return m_engine.Output(); }
    QTimer& Timer() const { return *m_timer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the preview last drew on a button; `known` is false when it does not know what the button shows.
    struct Shown {
        bool known = false;
        lighting::LightAction action = lighting::LightAction::Keep;
        lighting::Colour colour = 0;
    };

    bool canRun(const lighting::LightingState* state) const;
    void watchKeys(bool on);
    int draw(const lighting::PreviewFrame& frame);

    QWidget& m_window;
    lighting::KeyLights& m_lights;
    StateSource m_state;
    std::unique_ptr<lighting::PreviewRandom> m_random;
    lighting::PreviewEngine m_engine;
    QTimer* m_timer = nullptr;

    std::array<Shown, lighting::kLightButtonCount> m_shown{};
    std::uint32_t m_generation = 0;
    bool m_generationKnown = false;
    bool m_inFrame = false;
    bool m_watchingKeys = false;
    std::uint64_t m_frames = 0;
    std::uint64_t m_buttonsDrawn = 0;
    int m_lastFrameDraws = 0;
};

} // namespace keyvane::view
