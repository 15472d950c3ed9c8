/*
 * Animates a preview of the lighting on the window's key buttons, but only while the lighting view
 * is on and the window is visible. A StateSource callback supplies the current LightingState on
 * each call. Start checks the state, marks every button unknown, starts the timer and installs an
 * application-wide key filter; Stop undoes both. Each Tick runs one engine frame, and draw sends
 * KeyLights only the lights that differ from what m_shown recorded. Key presses on the window
 * reach the engine through KeyPressed.
 */
#include "view/LightingPreview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "lighting/KeyLights.h"
#include "lighting/LightingState.h"
#include "model/EvdevKeyMap.h"
#include "model/KeyButtons.h"

namespace keyvane::view {

using lighting::LightAction;

namespace {

std::unique_ptr<lighting::PreviewRandom> orClockSeeded(std::unique_ptr<lighting::PreviewRandom> random)
{
    // With no source given, a clock-seeded one is made, so the engine always has a random source
    // to hold.
    return random ? std::move(random) : std::make_unique<lighting::ClockSeededRandom>();
}

} // namespace

LightingPreview::LightingPreview(QWidget& window, lighting::KeyLights& lights, StateSource state,
                                 std::unique_ptr<lighting::PreviewRandom> random)
    : QObject(&window), m_window(window), m_lights(lights), m_state(std::move(state)),
      m_random(orClockSeeded(std::move(random))), m_engine(*m_random)
{
    m_timer = new QTimer(this);
    m_timer->setObjectName(QString::number(kTimerId));
    m_timer->setInterval(kFirstInterval);
    connect(m_timer, &QTimer::timeout, this, &LightingPreview::Tick);
}

// The lambda captures `state` by reference, so that state must outlive this preview.
LightingPreview::LightingPreview(QWidget& window, lighting::KeyLights& lights, const lighting::LightingState& state,
                                 std::unique_ptr<lighting::PreviewRandom> random)
    : LightingPreview(window, lights, StateSource([&state] { return &state; }), std::move(random))
{}

LightingPreview::~LightingPreview()
{
    // Removes the application-wide filter so it is not left in place once this object is gone.
    watchKeys(false);
}

bool LightingPreview::canRun(const lighting::LightingState* state) const
{
    return state != nullptr && state->lightingView && m_window.isVisible();
}

bool LightingPreview::Start()
{
    if (!canRun(m_state ? m_state() : nullptr)) {
        Stop();
        return false;
    }
    InvalidateAll();
    // A timer that is already running keeps its pace; only a fresh start goes back to the first
    // interval.
    if (!m_timer->isActive()) {
        m_timer->setInterval(kFirstInterval);
        m_timer->start();
    }
    watchKeys(true);
    return true;
}

void LightingPreview::Stop()
{
    m_timer->stop();
    watchKeys(false);
}

void LightingPreview::watchKeys(bool on)
{
    // Repeated calls with the same value do nothing, and without an application object there is
    // nothing to install the filter on.
    if (on == m_watchingKeys || QCoreApplication::instance() == nullptr)
        return;
    if (on)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
    m_watchingKeys = on;
}

bool LightingPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    // A key event goes to the focus widget (the window itself when it has none) and, when nobody takes it, on to
    // the parent widgets: it counts once, where it was sent.
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    // Presses aimed at other windows, or at a widget other than the focus widget, are ignored.
    if (widget != (focus != nullptr ? focus : &m_window) || widget->window() != &m_window)
        return false;
    KeyPressed(model::CodeOfNativeScanCode(static_cast<QKeyEvent*>(event)->nativeScanCode()));
    // Returning false lets the key event go on to its widget as usual.
    return false;
}

void LightingPreview::KeyPressed(model::KeyCode code)
{
    if (!canRun(m_state ? m_state() : nullptr))
        return;
    if (const model::KeyButton* key = model::KeyButtonOfCode(code))
        m_engine.Press(key->control);
}

bool LightingPreview::Running() const
{
    return m_timer->isActive();
}

void LightingPreview::ModeChanged()
{
    m_engine.ClearInitialised();
    InvalidateAll();
}

void LightingPreview::Invalidate(int control)
{
    const int index = lighting::LightButtonIndex(control);
    if (index >= 0)
        m_shown[static_cast<std::size_t>(index)].known = false;
}

void LightingPreview::InvalidateAll()
{
    for (Shown& shown : m_shown)
        shown.known = false;
}

bool LightingPreview::Tick()
{
    // Drawing never re-enters the event loop, but a frame must not start inside another all the same.
    if (m_inFrame)
        return false;
    const lighting::LightingState* state = m_state ? m_state() : nullptr;
    if (!canRun(state)) {
        Stop();
        return false;
    }
    // Only the first tick after a start uses kFirstInterval; from then on the timer runs at
    // kInterval.
    if (m_timer->isActive() && m_timer->interval() != kInterval)
        m_timer->setInterval(kInterval);

    m_inFrame = true;
    // A new mode generation means the mode selector has cleared the buttons.
    if (!m_generationKnown || state->modeGeneration != m_generation) {
        m_generation = state->modeGeneration;
        m_generationKnown = true;
        InvalidateAll();
    }
    const bool drawn = m_engine.Frame(lighting::PreviewInputOf(*state));
    if (drawn) {
        m_lastFrameDraws = draw(m_engine.Output());
        m_buttonsDrawn += static_cast<std::uint64_t>(m_lastFrameDraws);
        ++m_frames;
    }
    m_inFrame = false;
    return drawn;
}

int LightingPreview::draw(const lighting::PreviewFrame& frame)
{
    const lighting::LightButtonList& buttons = lighting::LightButtons();
    int draws = 0;
    for (std::size_t i = 0; i < frame.lights.size(); ++i) {
        const lighting::ButtonLight& light = frame.lights[i];
        Shown& shown = m_shown[i];
        if (light.action == LightAction::Keep) {
            // The button shows what someone else drew (the user mode's own colours).
            shown.known = false;
            continue;
        }
        // Colours are compared only for Show, because a Clear carries no colour that matters.
        const bool same = shown.known && shown.action == light.action &&
                          (light.action == LightAction::Clear || shown.colour == light.colour);
        if (same)
            continue;
        if (light.action == LightAction::Show)
            m_lights.ShowColour(buttons[i].control, light.colour);
        else
            m_lights.ClearLight(buttons[i].control);
        // Records what the button now shows so the next frame can skip it if nothing changed.
        shown = {true, light.action, light.colour};
        ++draws;
    }
    return draws;
}

} // namespace keyvane::view
