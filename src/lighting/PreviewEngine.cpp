/*
 * Builds one PreviewFrame per tick from a PreviewInput. Frame() first sets every entry to Keep. It
 * restarts the reactive state when the mode generation changes, then dispatches on the mode to an
 * effect that writes Show or Clear entries through show(). Effects reach buttons through index
 * lookups the constructor builds once from the grid, snake and ring tables. The ripple, rain and
 * reactive effects each keep a Family: a hue and an intensity per button, plus four bit planes
 * that collect() turns into lit buttons, spread() or spreadVertically() advance, and
 * drawReactive() fades and draws. Presses queued by Press() are consumed by the next Frame()
 * whatever the mode.
 */
#include "lighting/PreviewEngine.h"

namespace keyvane::lighting {

using namespace preview;

namespace {

constexpr int kPlaneA = 0;
constexpr int kPlaneB = 1;
constexpr int kPlaneC = 2;
constexpr int kPlaneD = 3;

// Moves a phase x by s within 0..m-1: forwards for a non-zero direction, backwards for zero.
constexpr int step(int direction, int x, int s, int m)
{
    // Assumes 0 <= x < m and s <= m, so one correction keeps the result in range: step(1, 190, 9,
    // 192) gives 7 and step(0, 3, 9, 192) gives 186.
    if (direction != 0)
        return x + s >= m ? x + s - m : x + s;
    return x - s < 0 ? x - s + m : x - s;
}

constexpr Colour hue(int index)
{
    // The double modulo maps any int, negative or past the palette, into 0..191: hue(389) reads
    // entry 5 and hue(-36) reads entry 156.
    const Rgb& rgb = kHuePalette[static_cast<std::size_t>(((index % kHueCount) + kHueCount) % kHueCount)];
    return MakeColour(rgb.red, rgb.green, rgb.blue);
}

// The random-hue effects index 256 hues that wrap onto the 192 of the palette.
constexpr Colour extendedHue(std::uint8_t h)
{
    // For example h = 200 reads palette entry 8.
    return hue(h);
}

constexpr std::uint8_t decayStandard(std::uint8_t v)
{
    // Each step is no larger than its band's lower bound, so the byte cannot wrap; from 255 the
    // level reaches 0 after 32 calls (7 steps of 20, 4 of 16, 2 of 10, 3 of 5 and 16 of 1).
    if (v >= 128)
        return static_cast<std::uint8_t>(v - 20);
    if (v >= 64)
        return static_cast<std::uint8_t>(v - 16);
    if (v >= 32)
        return static_cast<std::uint8_t>(v - 10);
    if (v >= 17)
        return static_cast<std::uint8_t>(v - 5);
    if (v >= 1)
        return static_cast<std::uint8_t>(v - 1);
    return 0;
}

constexpr std::uint8_t decayFast(std::uint8_t v, int a, int b)
{
    // Only the top two bands use the caller's steps: with a = 30 and b = 20 a level of 255 goes
    // 225, 195, 165, 135, 105, 85, 65, 45 and then follows decayStandard.
    if (v >= 128)
        return static_cast<std::uint8_t>(v - a);
    if (v >= 64)
        return static_cast<std::uint8_t>(v - b);
    return decayStandard(v);
}

// About three seconds from full light to dark.
constexpr std::uint8_t decaySlow(std::uint8_t v)
{
    // From 255 this takes 63 calls: 32 steps of 6 down to 63, 16 of 3 down to 15, then 15 of 1.
    if (v >= 64)
        return static_cast<std::uint8_t>(v - 6);
    if (v >= 16)
        return static_cast<std::uint8_t>(v - 3);
    if (v >= 1)
        return static_cast<std::uint8_t>(v - 1);
    return 0;
}

template <typename T> constexpr std::size_t at(T index)
{
    return static_cast<std::size_t>(index);
}

} // namespace

PreviewInput PreviewInputOf(const LightingState& state)
{
    PreviewInput in;
    in.mode = state.mode;
    in.colourful = state.colourful;
    in.direction = state.direction;
    in.userColour = state.colour;
    in.palette = state.palette;
    in.lightingView = state.lightingView;
    in.modeGeneration = state.modeGeneration;
    return in;
}

const ButtonLight* PreviewFrame::Of(int control) const
{
    // A negative index marks a control without a light and yields nullptr.
    const int index = LightButtonIndex(control);
    return index < 0 ? nullptr : &lights[at(index)];
}

void PreviewFrame::ApplyTo(KeyLights& target) const
{
    const LightButtonList& buttons = LightButtons();
    for (int i = 0; i < kLightButtonCount; ++i) {
        const ButtonLight& light = lights[at(i)];
        // Keep entries are skipped, so buttons the effect did not touch keep whatever the target
        // already shows; entry i drives buttons[i] because both follow the order of
        // LightButtons().
        if (light.action == LightAction::Show)
            target.ShowColour(buttons[at(i)].control, light.colour);
        else if (light.action == LightAction::Clear)
            target.ClearLight(buttons[at(i)].control);
    }
}

void PreviewEngine::Family::clear()
{
    hue.fill(0);
    intensity.fill(0);
    for (auto& plane : planes)
        plane.fill(0);
}

PreviewEngine::PreviewEngine(PreviewRandom& random) : m_random(random)
{
    // kNoKey becomes -1 without a lookup; a negative LightButtonIndex also means no light, and
    // show() ignores every negative entry.
    auto indexOf = [](int control) {
        return static_cast<std::int8_t>(control == kNoKey ? -1 : LightButtonIndex(control));
    };
    for (int r = 0; r < kGridRows; ++r) {
        for (int c = 0; c < kGridColumns; ++c)
            m_gridButton[at(r)][at(c)] = indexOf(kGrid[at(r)][at(c)]);
    }
    for (int i = 0; i < kSharedCellCount; ++i)
        m_sharedButton[at(i)] = indexOf(kSharedCells[at(i)].control);
    for (int i = 0; i < kSnakeLength; ++i)
        m_snakeButton[at(i)] = indexOf(kSnake[at(i)]);
    for (int r = 0; r < kRingCount; ++r) {
        for (int k = 0; k < kRingSize; ++k)
            m_ringButton[at(r)][at(k)] = indexOf(kRings[at(r)][at(k)]);
    }
}

void PreviewEngine::Press(int control)
{
    const int index = LightButtonIndex(control);
    // Presses beyond kPressCapacity in one frame are dropped; a duplicate is stored twice and
    // lights the same key twice.
    if (index < 0 || m_pressedCount >= kPressCapacity)
        return;
    m_pressed[at(m_pressedCount++)] = static_cast<std::int8_t>(index);
}

bool PreviewEngine::Frame(const PreviewInput& in)
{
    // An effect that draws only some buttons, or none as mode 20 does, leaves the rest as Keep, so
    // ApplyTo() does not change them.
    for (ButtonLight& light : m_frame.lights)
        light = ButtonLight{};
    if (!in.lightingView) {
        // Presses made while the view is off are discarded, not replayed later.
        m_pressedCount = 0;
        return false;
    }

    // A new generation, or ClearInitialised(), makes resetReactive() run before this frame's
    // effect draws.
    if (in.modeGeneration != m_generation) {
        m_generation = in.modeGeneration;
        m_initialised = false;
    }
    if (!m_initialised)
        resetReactive();

    switch (in.mode) {
    case 1:
        wave(in);
        break;
    case 2:
        bounce(in);
        break;
    case 3:
        snake(in);
        break;
    case 4:
        cycle(in);
        break;
    case 5:
        breathe(in);
        break;
    case 6:
        rings(in);
        break;
    case 7:
    case 8:
    case 9:
        reactive(in);
        break;
    case 10:
        sparkle(in);
        break;
    case 11:
        snakeRainbow();
        break;
    case 12:
        rowRainbow(in);
        break;
    case 13:
        bottomRipple(in);
        break;
    case 14:
        demonstration(in);
        break;
    case 15:
        rain(in);
        break;
    case 16:
        cornerRipples(in);
        break;
    case 17:
        fourColours(in);
        break;
    case 18:
        rotatingRings(in);
        break;
    case 20:
        break; // the per-key colours stay on the buttons
    default:
        allDark(); // 19 and anything unknown
        break;
    }
    // Presses belong to this one frame, whatever the mode drew.
    m_pressedCount = 0;
    return true;
}

void PreviewEngine::resetReactive()
{
    // m_position is shared by effects 14, 15 and 18, so each of them restarts from zero after a
    // reset.
    m_state14 = 0;
    m_position = 0;
    m_hue = 0;
    m_rainFamily.clear();
    // Bit 6 lies one row below the board. In planes C and D it rises into row 5 of column 9 at the
    // next shift, while planes A and B push it down and out of the byte.
    for (auto& plane : m_rainFamily.planes)
        plane[9] |= 0x40;
    m_family16.clear();
    // Column 1 of effect 16 starts with row 0 set in every plane.
    for (auto& plane : m_family16.planes)
        plane[1] |= 0x01;
    m_pressFamily.clear();
    m_rippleHue = 0;
    m_typingWait = 0;
    // The snake rainbow's phases and the bottom ripple's seed flag are left alone, so effects 11
    // and 13 resume where they stopped.
    m_initialised = true;
}

void PreviewEngine::show(int buttonIndex, Colour c)
{
    // Negative indexes, the lookups' mark for no light, are ignored here, so effects can pass
    // lookup entries unchecked.
    if (buttonIndex < 0 || buttonIndex >= kLightButtonCount)
        return;
    m_frame.lights[at(buttonIndex)] = {LightAction::Show, c};
}

void PreviewEngine::allDark()
{
    for (ButtonLight& light : m_frame.lights)
        light = {LightAction::Clear, 0};
}

void PreviewEngine::showColumn(int column, Colour c)
{
    // The G-keys sharing a cell in this column take the same colour; the table places all of them
    // in column 0.
    for (int r = 0; r < kGridRows; ++r)
        show(m_gridButton[at(r)][at(column)], c);
    for (int i = 0; i < kSharedCellCount; ++i) {
        if (kSharedCells[at(i)].column == column)
            show(m_sharedButton[at(i)], c);
    }
}

void PreviewEngine::showRow(int row, Colour c)
{
    // Shared cells match by row, so each G-key lights with the board row at its height.
    for (int k = 0; k < kGridColumns; ++k)
        show(m_gridButton[at(row)][at(k)], c);
    for (int i = 0; i < kSharedCellCount; ++i) {
        if (kSharedCells[at(i)].row == row)
            show(m_sharedButton[at(i)], c);
    }
}

void PreviewEngine::showRing(int ring, Colour c)
{
    for (int k = 0; k < kRingSize; ++k)
        show(m_ringButton[at(ring)][at(k)], c);
}

void PreviewEngine::showSnake(Colour c)
{
    // The snake lists Fn and the G-keys as well as the board keys, so all of them take the colour.
    for (int i = 0; i < kSnakeLength; ++i)
        show(m_snakeButton[at(i)], c);
}

// Effect 1: hues, or pulses of the user colour, travelling across the columns.
void PreviewEngine::wave(const PreviewInput& in)
{
    int& p = m_phase[1];
    if (in.colourful != 0) {
        // Columns sit 9 hues apart and the phase moves 9 a frame, so each column takes the hue a
        // neighbour had one frame earlier; hue() wraps p + 9k, which reaches 389.
        p = step(in.direction, p, 9, kHueCount);
        for (int k = 0; k < kGridColumns; ++k)
            showColumn(k, hue(p + 9 * k));
    } else {
        // The pulse table has 96 entries, so the phase wraps at 96 and each column reads 7 entries
        // further on, modulo 96.
        p = step(in.direction, p, 7, 96);
        for (int k = 0; k < kGridColumns; ++k)
            showColumn(k, ScaleColour(in.userColour, kPulse96[at((p + 7 * k) % 96)]));
    }
}

// Effect 2: hues across the columns, or a single wave of the user colour.
void PreviewEngine::bounce(const PreviewInput& in)
{
    int& p = m_phase[2];
    if (in.colourful != 0) {
        p = step(in.direction, p, 4, kHueCount);
        for (int k = 0; k < kGridColumns; ++k)
            showColumn(k, hue(p + 5 * k));
        return;
    }
    // The phase moves forwards whatever the direction, which only decides whether the column
    // offsets climb or fall: with p = 4 and a non-zero direction, column 0 reads entry 9 and
    // column 1 entry 14.
    p = step(1, p, 4, 128);
    int e = p;
    for (int k = 0; k < kGridColumns; ++k) {
        if (in.direction != 0) {
            e += 5;
            if (e > 128)
                e -= 128;
        } else {
            e -= 5;
            if (e < 0)
                e += 128;
        }
        showColumn(k, ScaleColour(in.userColour, kWave129[at(e % 129)]));
    }
}

// Effect 3: as effect 1 but along the snake.
void PreviewEngine::snake(const PreviewInput& in)
{
    int& p = m_phase[3];
    if (in.colourful != 0) {
        p = step(in.direction, p, 4, kHueCount);
        for (int i = 0; i < kSnakeLength; ++i)
            show(m_snakeButton[at(i)], hue(p + 5 * i));
    } else {
        p = step(in.direction, p, 4, 96);
        for (int i = 0; i < kSnakeLength; ++i)
            show(m_snakeButton[at(i)], ScaleColour(in.userColour, kPulse96[at((p + 5 * i) % 96)]));
    }
}

// Effect 4: the whole board cycles through the hues.
void PreviewEngine::cycle(const PreviewInput& in)
{
    int& p = m_phase[4];
    // Every button shows the same hue, 2 palette steps further each frame, so a full turn takes 96
    // frames.
    p = step(in.direction, p, 2, kHueCount);
    showSnake(hue(p));
}

// Effect 5: the board breathes.
void PreviewEngine::breathe(const PreviewInput& in)
{
    int& t = m_phase[5];
    // Direction is ignored: 2 of 128 entries a frame gives one breath every 64 frames. In
    // colourful mode the column hues stay fixed and only their level changes.
    t = step(1, t, 2, 128);
    const std::uint8_t level = kBreath128[at(t % 128)];
    for (int k = 0; k < kGridColumns; ++k)
        showColumn(k, ScaleColour(in.colourful != 0 ? hue(7 * k) : in.userColour, level));
}

// Effect 6: static rings of hues, or the user colour everywhere.
void PreviewEngine::rings(const PreviewInput& in)
{
    if (in.colourful == 0) {
        showSnake(in.userColour);
        return;
    }
    // Ring r takes hue 129 - 11r, wrapped by hue(): ring 0 gets 129 and ring 15 gets 156.
    for (int r = 0; r < kRingCount; ++r)
        showRing(r, hue(129 - 11 * r));
}

// Effects 7-9: the keys pressed light up; 7 goes out quickly, 8 sends a ripple from the key, 9 fades out slowly.
void PreviewEngine::reactive(const PreviewInput& in)
{
    const bool colourful = in.colourful != 0;
    const bool ripple = in.mode == 8;
    // Without a ripple, each key gets its own random hue (hue -1). With one, a hue is drawn once
    // per press and reused by collect() for every cell the ripple reaches.
    auto press = [&](int index) {
        if (!ripple) {
            light(m_pressFamily, index, colourful);
            return;
        }
        // A ripple keeps the hue of the key it started from.
        m_rippleHue = colourful ? static_cast<std::uint8_t>(m_random.Next() % 255) : 0;
        light(m_pressFamily, index, colourful, m_rippleHue);
        // Marks every cell the button occupies, in all four planes, so the ripple starts from the
        // key's whole area.
        pressCellsOf(m_pressFamily, index);
    };
    if (m_pressedCount > 0) {
        for (int i = 0; i < m_pressedCount; ++i)
            press(m_pressed[at(i)]);
        // A real keypress holds off self-typing for kTypingPause frames.
        m_typingWait = kTypingPause;
    } else if (m_typingWait <= 0) {
        press(m_snakeButton[at(m_random.Next() % kSnakeLength)]);
        // The countdown is decremented just below, so with an interval of 8 a key is typed every
        // 8th frame.
        m_typingWait = ripple ? kRippleTypingInterval : kTypingInterval;
    }
    --m_typingWait;
    if (ripple) {
        // Drawing precedes moving: collect() lights the cells the planes hold now, in m_rippleHue,
        // and spread() then pushes the ripple one step outward for the next frame.
        collect(m_pressFamily, colourful, Reseed::No, m_rippleHue);
        spread(m_pressFamily);
    }
    // Mode 7 fades with steps of 30 and 20, mode 8 with 20 and 16, and mode 9 with decaySlow.
    drawReactive(m_pressFamily, in.mode == 7 ? Decay::Fast14 : ripple ? Decay::Fast13 : Decay::Slow, in);
}

// Effect 10: three random keys light up per frame and fade.
void PreviewEngine::sparkle(const PreviewInput& in)
{
    m_random.Reseed();
    for (int n = 0; n < 3; ++n) {
        // kRandomOrder is read cyclically, three entries a frame, returning to 0 after entry 114.
        if (++m_readPosition > kSnakeLength - 1)
            m_readPosition = 0;
        const int index = m_snakeButton[at(kRandomOrder[at(m_readPosition)])];
        if (index < 0)
            continue;
        // The hue is stored even in single-colour mode, where drawReactive uses the user colour
        // instead.
        m_rainFamily.intensity[at(index)] = 255;
        m_rainFamily.hue[at(index)] = static_cast<std::uint8_t>(m_random.Next() % 255);
    }
    drawReactive(m_rainFamily, Decay::Standard, in);
}

// Effect 11: a rainbow running along the snake.
void PreviewEngine::snakeRainbow()
{
    // The phases are set once and never reset. Neighbours start 33 hues apart: positions 0 to 4
    // get 33, 66, 99, 132 and 165, and position 5 wraps to 6.
    if (!m_snakePhaseSet) {
        int phase = 0;
        for (int i = 0; i < kSnakeLength; ++i) {
            phase += 33;
            if (phase > kHueCount)
                phase -= kHueCount;
            m_snakePhase[at(i)] = phase;
        }
        m_snakePhaseSet = true;
    }
    for (int i = 0; i < kSnakeLength; ++i) {
        int& phase = m_snakePhase[at(i)];
        // Every position advances 3 a frame and drops to 0 on reaching 192, with no regard for the
        // direction.
        phase += 3;
        if (phase >= kHueCount)
            phase = 0;
        show(m_snakeButton[at(i)], hue(phase));
    }
}

// Effect 12: a rainbow moving over the rows.
void PreviewEngine::rowRainbow(const PreviewInput& in)
{
    int& p = m_phase[12];
    p = step(in.direction, p, 3, kHueCount);
    // Rows sit 32 hues apart, so the six rows span the palette once.
    for (int r = 0; r < kGridRows; ++r)
        showRow(r, hue(p + 32 * r));
}

// Effect 13: ripples starting from the bottom row again and again.
void PreviewEngine::bottomRipple(const PreviewInput& in)
{
    auto& planes = m_family13.planes;
    // The bit-6 seed in column 9 is placed once for the engine's lifetime; afterwards the two
    // checks below keep the ripple going.
    if (!m_seeded13) {
        for (auto& plane : planes)
            plane[9] |= 0x40;
        m_seeded13 = true;
    }
    // Only column 9 is watched: planes C and D carry a bit-6 seed straight up it a row a frame,
    // and A and B carry a row-0 start straight down.
    const std::uint8_t bits = planes[kPlaneA][9] | planes[kPlaneB][9] | planes[kPlaneC][9] | planes[kPlaneD][9];
    // Nothing but row 0 means the rising ripple reached the top row. Setting every plane to row 0
    // lets A and B start one downwards, while C and D shift it out.
    if (bits == 0x01) {
        for (auto& plane : planes)
            plane[9] = 0x01;
    }
    // Nothing but bit 6 means the falling ripple has just left the bottom row, and adding bit 6 to
    // every plane sends a new one up.
    if (bits == 0x40) {
        for (auto& plane : planes)
            plane[9] |= 0x40;
    }
    collect(m_family13, in.colourful != 0);
    spread(m_family13);
    drawReactive(m_family13, Decay::Fast13, in);
}

void PreviewEngine::light14(int control, bool colourful)
{
    // Like light(), but uses the running m_hue instead of a random one.
    const int index = LightButtonIndex(control);
    if (index < 0)
        return;
    m_family14.intensity[at(index)] = 255;
    m_family14.hue[at(index)] = colourful ? m_hue : 0;
}

// Effect 14: a scripted demonstration of keys lighting up, then a ripple across the board.
void PreviewEngine::demonstration(const PreviewInput& in)
{
    const bool colourful = in.colourful != 0;
    // m_hue climbs by 1 each frame and further for every key lit, so consecutive keys differ in
    // hue.
    ++m_hue;
    switch (m_state14) {
    case 0:
        // State 0 plays the 20 script frames, one per frame; kNoKey places are skipped and each
        // key raises the hue by 11.
        if (m_position >= 0 && m_position < static_cast<int>(kScriptFrames.size())) {
            for (std::uint16_t control : kScriptFrames[at(m_position)]) {
                if (control == kNoKey)
                    continue;
                m_hue = static_cast<std::uint8_t>(m_hue + 11);
                light14(control, colourful);
            }
        }
        if (++m_position > 19) {
            m_state14 = 1;
            m_position = 0;
        }
        break;
    case 1: {
        // State 1 lights 31 pairs (positions 0 to 30 go through the 16 pairs twice less one), then
        // waits for control 1064 to fade out.
        if (m_position <= 30) {
            for (std::uint16_t control : kPairs[at(((m_position % 16) + 16) % 16)]) {
                m_hue = static_cast<std::uint8_t>(m_hue + 1);
                light14(control, colourful);
            }
            ++m_position;
        }
        const int index = LightButtonIndex(1064);
        if (m_position > 30 && m_family14.intensity[at(index)] == 0) {
            m_state14 = 2;
            m_position = 0;
        }
        break;
    }
    case 2:
        // State 2 presses, in all four planes, each grid cell that holds control 1051.
        for (int r = 0; r < kGridRows; ++r) {
            for (int c = 0; c < kGridColumns; ++c) {
                if (kGrid[at(r)][at(c)] == 1051)
                    pressCell(m_family14, r, c);
            }
        }
        m_state14 = 3;
        break;
    case 3: {
        collect(m_family14, colourful);
        spread(m_family14);
        // The ripple runs until it has crossed the whole board, the numeric pad included.
        bool crossed = true;
        for (const auto& plane : m_family14.planes) {
            for (std::uint8_t bits : plane)
                crossed = crossed && bits == 0;
        }
        // Bits leave the planes below row 7 or past the edge columns, so the planes empty once the
        // ripple has passed.
        if (crossed)
            m_state14 = 4;
        break;
    }
    default:
        // The final state lets the board fade and restarts the script once control 1083 is dark.
        if (m_family14.intensity[at(LightButtonIndex(1083))] == 0) {
            m_state14 = 0;
            m_position = 0;
        }
        break;
    }
    drawReactive(m_family14, Decay::Fast14, in);
}

// Effect 15: drops falling from the top row.
void PreviewEngine::rain(const PreviewInput& in)
{
    // Each frame three drops start in row 0, three columns apart, the first 10 columns after the
    // previous frame's last: from m_position 0 they start at 10, 13 and 16, then 3, 6 and 9, then
    // 19, 22 and 2.
    int c = m_position + 7;
    while (c > kGridColumns - 1)
        c -= kGridColumns;
    for (int n = 0; n < 3; ++n) {
        c += 3;
        while (c > kGridColumns - 1)
            c -= kGridColumns;
        pressCell(m_rainFamily, 0, c);
    }
    m_position = c;
    collect(m_rainFamily, in.colourful != 0);
    // Bits move only within their column, so each drop falls a row a frame through planes A and B,
    // while C and D shift it out of row 0.
    spreadVertically(m_rainFamily);
    drawReactive(m_rainFamily, Decay::Standard, in);
}

// Effect 16: ripples from the two corners.
void PreviewEngine::cornerRipples(const PreviewInput& in)
{
    auto& planes = m_family16.planes;
    // Column 1 holding nothing but row 0 restarts a ripple from there in every plane; column 22
    // holding nothing but bit 6 adds bit 6 to all planes, so C and D raise a ripple from below
    // that column.
    if ((planes[kPlaneA][1] | planes[kPlaneB][1] | planes[kPlaneC][1] | planes[kPlaneD][1]) == 0x01) {
        for (auto& plane : planes)
            plane[1] = 0x01;
    }
    if ((planes[kPlaneA][22] | planes[kPlaneB][22] | planes[kPlaneC][22] | planes[kPlaneD][22]) == 0x40) {
        for (auto& plane : planes)
            plane[22] |= 0x40;
    }
    collect(m_family16, in.colourful != 0);
    spread(m_family16);
    drawReactive(m_family16, Decay::Standard, in);
}

// Effect 17: the whole board in the chosen one of four colours.
void PreviewEngine::fourColours(const PreviewInput& in)
{
    // A palette value past the table falls back to entry 0.
    const Rgb& rgb = kFourColours[in.palette < kFourColours.size() ? in.palette : 0];
    showSnake(MakeColour(rgb.red, rgb.green, rgb.blue));
}

// Effect 18: the rings turn through the hues.
void PreviewEngine::rotatingRings(const PreviewInput& in)
{
    // m_position holds the start hue, moving 2 a frame, and each ring sits 21 hues further on:
    // from a start of 2, rings 0, 1 and 2 take 23, 44 and 65.
    int n = m_position;
    if (in.direction != 0) {
        n += 2;
        if (n >= kHueCount)
            n = 0;
    } else {
        n -= 2;
        if (n < 0)
            n = kHueCount;
    }
    m_position = n;
    for (int r = 0; r < kRingCount; ++r) {
        n += 21;
        while (n >= kHueCount)
            n -= kHueCount;
        showRing(r, hue(n));
    }
}

void PreviewEngine::pressCell(Family& family, int row, int column)
{
    // Setting the bit in all four planes lets the ripple grow from the cell in every direction.
    for (auto& plane : family.planes)
        plane[at(column)] = static_cast<std::uint8_t>(plane[at(column)] | (1u << row));
}

void PreviewEngine::light(Family& family, int buttonIndex, bool colourful, int hue)
{
    if (buttonIndex < 0 || buttonIndex >= kLightButtonCount)
        return;
    // The hue is written only in colourful mode; otherwise the old hue stays, as drawReactive
    // ignores it.
    family.intensity[at(buttonIndex)] = 255;
    if (colourful)
        family.hue[at(buttonIndex)] = static_cast<std::uint8_t>(hue >= 0 ? hue : m_random.Next() % 255);
}

void PreviewEngine::pressCellsOf(Family& family, int buttonIndex)
{
    // Wide keys fill several grid cells, and each one is pressed.
    for (int r = 0; r < kGridRows; ++r) {
        for (int c = 0; c < kGridColumns; ++c) {
            if (m_gridButton[at(r)][at(c)] == buttonIndex)
                pressCell(family, r, c);
        }
    }
    for (int i = 0; i < kSharedCellCount; ++i) {
        if (m_sharedButton[at(i)] == buttonIndex)
            pressCell(family, kSharedCells[at(i)].row, kSharedCells[at(i)].column);
    }
}

void PreviewEngine::collect(Family& family, bool colourful, Reseed reseed, int hue)
{
    if (reseed == Reseed::Yes)
        m_random.Reseed();
    const auto& p = family.planes;
    // A cell is reached when any plane has its bit. Bits 6 and 7 are never read, as rows stop at
    // 5.
    auto bitsOf = [&](int column) -> unsigned {
        return p[kPlaneA][at(column)] | p[kPlaneB][at(column)] | p[kPlaneC][at(column)] | p[kPlaneD][at(column)];
    };
    for (int c = 0; c < kGridColumns; ++c) {
        const unsigned bits = bitsOf(c);
        for (int r = 0; r < kGridRows; ++r) {
            if ((bits & (1u << r)) != 0)
                light(family, m_gridButton[at(r)][at(c)], colourful, hue);
        }
    }
    // Each G-key reads the bits of the grid cell it shares.
    for (int i = 0; i < kSharedCellCount; ++i) {
        const SharedCell& cell = kSharedCells[at(i)];
        if ((bitsOf(cell.column) & (1u << cell.row)) != 0)
            light(family, m_sharedButton[at(i)], colourful, hue);
    }
}

void PreviewEngine::spread(Family& family)
{
    // The copy is needed because planes B and C read the column to their left, which the loop has
    // already rewritten.
    const auto old = family.planes;
    auto byteAt = [&](int plane, int column) -> unsigned {
        return column < 0 || column >= kGridColumns ? 0u : old[at(plane)][at(column)];
    };
    for (int k = 0; k < kGridColumns; ++k) {
        // Each plane moves a bit two ways: A down (<<1) and left (column k takes column k+1's
        // bits), B down and right, C up and right, D up and left. A press at row 2, column 5
        // becomes rows 1 and 3 of column 5 plus row 2 of columns 4 and 6.
        family.planes[kPlaneA][at(k)] = static_cast<std::uint8_t>((byteAt(kPlaneA, k) << 1) | byteAt(kPlaneA, k + 1));
        family.planes[kPlaneB][at(k)] = static_cast<std::uint8_t>((byteAt(kPlaneB, k) << 1) | byteAt(kPlaneB, k - 1));
        family.planes[kPlaneC][at(k)] = static_cast<std::uint8_t>((byteAt(kPlaneC, k) >> 1) | byteAt(kPlaneC, k - 1));
        family.planes[kPlaneD][at(k)] = static_cast<std::uint8_t>((byteAt(kPlaneD, k) >> 1) | byteAt(kPlaneD, k + 1));
    }
}

void PreviewEngine::spreadVertically(Family& family)
{
    // Each column shifts in place with no neighbours read: A and B move bits down a row, C and D
    // up, and bits leaving the byte are lost.
    for (int k = 0; k < kGridColumns; ++k) {
        family.planes[kPlaneA][at(k)] = static_cast<std::uint8_t>(family.planes[kPlaneA][at(k)] << 1);
        family.planes[kPlaneB][at(k)] = static_cast<std::uint8_t>(family.planes[kPlaneB][at(k)] << 1);
        family.planes[kPlaneC][at(k)] = static_cast<std::uint8_t>(family.planes[kPlaneC][at(k)] >> 1);
        family.planes[kPlaneD][at(k)] = static_cast<std::uint8_t>(family.planes[kPlaneD][at(k)] >> 1);
    }
}

void PreviewEngine::drawReactive(Family& family, Decay decay, const PreviewInput& in)
{
    // Only snake buttons are decayed and drawn, and each of them is shown every frame, a dark one
    // at level 0.
    for (int i = 0; i < kSnakeLength; ++i) {
        const int index = m_snakeButton[at(i)];
        if (index < 0)
            continue;
        std::uint8_t& v = family.intensity[at(index)];
        // Decay runs before drawing, so a key lit this frame shows one step below 255, for example
        // 235 under Standard.
        switch (decay) {
        case Decay::Standard:
            v = decayStandard(v);
            break;
        case Decay::Fast13:
            v = decayFast(v, 20, 16);
            break;
        case Decay::Fast14:
            v = decayFast(v, 30, 20);
            break;
        case Decay::Slow:
            v = decaySlow(v);
            break;
        }
        // Stored hues 0 to 255 are wrapped onto the 192-entry palette.
        const Colour c = in.colourful != 0 ? extendedHue(family.hue[at(index)]) : in.userColour;
        show(index, ScaleColour(c, v));
    }
}

} // namespace keyvane::lighting
