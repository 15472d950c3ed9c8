/*
 * Keeps the host's view of the keyboard lighting. m_state holds a copy of every profile's 42-byte
 * block plus the decoded fields of the current profile. m_panel holds what the lighting panel
 * shows. Loading reads the device info's mode list and all profile blocks, then decodes the
 * current profile. ShowState rebuilds the panel from m_state. Each user change updates m_state and
 * the panel, then writeBytes patches the host copy and sends only those bytes in its own
 * Begin/End. Settings and RestoreSettings snapshot and replay the current profile. m_user, when
 * set, is only called for kUserMode.
 */
#include "lighting/LightingController.h"

#include <algorithm>

#include "device/CommandProtocol.h"
#include "lighting/ModeCatalogue.h"
#include "lighting/UserLighting.h"
#include "storage/SettingsStore.h"

namespace keyvane::lighting {

namespace {

// Sliders have positions 0 to 4. Brightness stores the position as is; speed stores 4 minus the
// position.
constexpr int kSliderMax = 4;
constexpr int kReportRateMax = 3;
// Restores write block bytes 0 to 34. That range covers the report rate (15) and palette (17) but
// not the whole 42-byte block.
constexpr int kRestoreLength = 35;

int clampSlider(int value)
{
    return std::clamp(value, 0, kSliderMax);
}

} // namespace

// Skips leading spaces and tabs, reads the digits that follow and drops everything after them. The
// value is capped at 255. Text that does not start with a digit comes back unchanged. Examples: "
// 300x" gives "255", "042" gives "42", "abc" gives "abc".
std::string ClampRgbText(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i == text.size() || text[i] < '0' || text[i] > '9')
        return std::string(text);
    int value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 255)
            value = 256; // saturate, so long digit strings cannot overflow
    }
    return std::to_string(std::min(value, 255));
}

// No keyboard read happens yet, so the panel is drawn from the default m_state, with both
// colourful toggles off.
LightingController::LightingController(device::CommandLink& link, const i18n::TextSource& texts, KeyLights& lights,
                                       std::filesystem::path settingsFile)
    : m_link(link), m_texts(texts), m_lights(lights), m_settingsFile(std::move(settingsFile))
{
    showSliders();
    showPalette();
    m_panel.directionLayout = DirectionLayoutKeys(m_state.mode);
    m_panel.directionPictures = DirectionPicturesFor(m_state.mode, m_state.direction);
    m_panel.toggleAOn = m_panel.toggleBOn = false;
}

void LightingController::SetCurrentProfile(int profile)
{
    if (profile >= 0 && profile < kProfileCount)
        m_state.currentProfile = profile;
}

// Reads the device info before the transaction opens. On success it also re-reads the
// lighting-view flag from the settings file. On failure it returns -1 and leaves the mode list and
// deviceModes cleared.
int LightingController::LoadFromKeyboard()
{
    const int result = readFromKeyboard(false);
    if (result != 0)
        return result;
    m_state.lightingView = storage::SettingsStore(m_settingsFile, {}).DengCheck();
    return 0;
}

// Reads the device info inside the transaction, then redraws the panel. When m_user is set and
// kUserMode is offered, the user-mode list is filled and applied before ShowState, and the base
// colour marks are refreshed after it.
int LightingController::ReloadAfterProfileChange()
{
    const int result = readFromKeyboard(true);
    if (result != 0)
        return result;
    const bool userMode = m_user != nullptr && m_state.OffersMode(kUserMode);
    if (userMode) {
        m_user->FillUserModeList();
        m_user->ApplyUserMode();
    }
    ShowState();
    if (userMode)
        m_user->RefreshBaseColourMarks();
    return 0;
}

// State is cleared before reading, so a failed info read leaves no stale mode list. Every path
// that reaches Begin also calls End, including the early failure inside the transaction.
int LightingController::readFromKeyboard(bool infoInsideTransaction)
{
    m_modes.Clear();
    m_state.deviceModes.fill(0);
    m_panel.modeNames.clear();
    m_panel.selectedPosition = -1;

    device::DeviceInfoBlock info{};
    if (infoInsideTransaction) {
        m_link.Begin();
        if (m_link.ReadDeviceInfo(info) != device::kResultSuccess) {
            m_link.End();
            return -1;
        }
    } else {
        if (m_link.ReadDeviceInfo(info) != device::kResultSuccess)
            return -1;
        m_link.Begin();
    }
    // The device info bytes from kInfoModeList to the end become deviceModes, which ShowState
    // later turns into the mode list.
    std::copy_n(info.begin() + kInfoModeList, kModeListSize, m_state.deviceModes.begin());

    // Each read asks for 56 bytes, but only the first 42 belong to that profile's block.
    for (int p = 0; p < kProfileCount; ++p) {
        std::array<std::uint8_t, kLightingReadSize> answer{};
        // A block that could not be read keeps its previous copy rather than decoding an empty answer.
        if (m_link.ReadLightingBytes(answer, kLightingReadSize, LightingAddress(p, 0)) == device::kResultSuccess)
            std::copy_n(answer.begin(), kLightingBlockSize, m_state.blocks[static_cast<std::size_t>(p)].begin());
    }
    m_link.End();
    // Only the current profile is decoded. Other profiles stay as raw block copies.
    decodeCurrentBlock();
    return 0;
}

void LightingController::decodeCurrentBlock()
{
    const LightingBlock& b = m_state.blocks[static_cast<std::size_t>(profile())];
    m_state.mode = b[block::kMode];
    m_state.brightness = b[block::kBrightness];
    m_state.speed = b[block::kSpeed];
    m_state.direction = b[block::kDirection];
    // Bytes 5 to 7 hold red, green and blue. For example, R=0x10, G=0x20, B=0x30 pack to 0x302010.
    // All four colour fields start out equal.
    const Colour colour = MakeColour(b[block::kRed], b[block::kGreen], b[block::kBlue]);
    m_state.loadedColour = m_state.colour = m_state.colourA = m_state.colourB = colour;
    // A stored report rate above 3 is shown as 3.
    m_state.reportRate = std::min<std::uint8_t>(b[block::kReportRate], kReportRateMax);
    m_state.palette = b[block::kPalette];
    // Any nonzero byte counts as colourful on, for example the 255 that a restore writes.
    m_state.colourful = b[block::kColourful] != 0 ? 1 : 0;
}

void LightingController::ShowState()
{
    // The mode list comes from deviceModes, so ShowState needs a prior load to offer any modes.
    m_modes.Build(m_state.deviceModes);
    m_panel.modeNames.clear();
    for (int i = 0; i < m_modes.Count(); ++i)
        m_panel.modeNames.push_back(m_texts.ModeText(ModeNameKey(m_modes.ModeAt(i)).view()));

    m_panel.reportRate = std::min<int>(m_state.reportRate, kReportRateMax);
    showSliders();
    m_panel.colourButtonA = m_state.colourA;
    m_panel.colourButtonB = m_state.colourB;
    m_panel.toggleAOn = m_panel.toggleBOn = m_state.colourful != 0;
    showPalette();
    showDirection();
    // If the current mode is not in the list, the selected position is whatever PositionOf returns
    // for it.
    m_panel.selectedPosition = m_modes.PositionOf(m_state.mode);
    applyVisibility();
    if (m_state.mode == kUserMode && m_user != nullptr)
        m_user->RepaintKeyButtons();
}

// The position is an index into the built mode list. A negative ModeAt result means no mode, and
// the call is ignored.
void LightingController::SelectMode(int position)
{
    const int mode = m_modes.ModeAt(position);
    if (mode < 0)
        return;
    selectModeNumber(mode, position);
}

// The old mode's lights are cleared first. The mode byte, and the colourful byte if the mode's
// info asks for it, are sent in one transaction while the host block copy is kept in step.
// modeGeneration goes up even for an unknown mode, so the preview restarts.
void LightingController::selectModeNumber(int mode, int position)
{
    ClearAllLights(m_lights);
    m_panel.selectedPosition = position;
    m_state.mode = mode;
    showDirection();

    if (const ModeInfo* info = FindMode(mode)) {
        const std::uint8_t modeByte = static_cast<std::uint8_t>(mode);
        const std::uint8_t colourful = m_state.colourful != 0 ? 1 : 0;
        LightingBlock& image = m_state.blocks[static_cast<std::size_t>(profile())];
        m_link.Begin();
        m_link.WriteLightingBytes({&modeByte, 1}, LightingAddress(profile(), block::kMode));
        image[block::kMode] = modeByte;
        if (info->writesColourful) {
            m_link.WriteLightingBytes({&colourful, 1}, LightingAddress(profile(), block::kColourful));
            image[block::kColourful] = colourful;
        }
        m_link.End();
        if (mode == kUserMode && m_user != nullptr)
            m_user->RepaintKeyButtons();
    }
    // An unknown mode sends nothing; it is kept so that the preview shows the board dark.
    ++m_state.modeGeneration;
    applyVisibility();
}

// The slider and its picture always move. The keyboard is written only when the value actually
// changes.
void LightingController::SetBrightness(int position)
{
    if (position < 0 || position > kSliderMax)
        return;
    m_panel.brightnessPosition = position;
    m_panel.brightnessPicture = pictures::SliderPicture(position);
    if (position == m_state.brightness)
        return;
    m_state.brightness = static_cast<std::uint8_t>(position);
    writeBytes(block::kBrightness, {&m_state.brightness, 1});
}

void LightingController::SetSpeed(int position)
{
    if (position < 0 || position > kSliderMax)
        return;
    m_panel.speedPosition = position;
    m_panel.speedPicture = pictures::SliderPicture(5 + position);
    // Speed runs opposite to the slider: position 1 gives speed 3 and picture 6.
    const int speed = kSliderMax - position;
    if (speed == m_state.speed)
        return;
    m_state.speed = static_cast<std::uint8_t>(speed);
    writeBytes(block::kSpeed, {&m_state.speed, 1});
}

void LightingController::SetDirection(std::uint8_t direction)
{
    // Any nonzero value becomes 255 (forward); zero stays 0 (backward).
    m_state.direction = direction != 0 ? kDirectionForward : kDirectionBackward;
    m_panel.directionPictures = DirectionPicturesFor(m_state.mode, m_state.direction);
    writeBytes(block::kDirection, {&m_state.direction, 1});
}

// Writes 4 bytes from offset 4: colourful off, then red, green and blue. For example, 0x123456
// sends 0, 0x56, 0x34, 0x12. Both colour buttons take the new colour.
void LightingController::SetColour(ColourButton button, Colour colour)
{
    colour &= 0xFFFFFF;
    m_state.colourful = 0;
    const std::uint8_t bytes[4] = {0, Red(colour), Green(colour), Blue(colour)};
    writeBytes(block::kColourful, bytes);
    m_state.colour = m_state.colourA = m_state.colourB = colour;
    m_panel.colourButtonA = m_panel.colourButtonB = colour;
    // Toggle B always goes off. Toggle A goes off only when button A made the change.
    m_panel.toggleBOn = false;
    if (button == ColourButton::A)
        m_panel.toggleAOn = false;
}

void LightingController::ToggleColourful()
{
    // Flipping always stores 0 or 1, whatever byte was loaded.
    m_state.colourful = m_state.colourful != 0 ? 0 : 1;
    m_panel.toggleAOn = m_panel.toggleBOn = m_state.colourful != 0;
    writeBytes(block::kColourful, {&m_state.colourful, 1});
}

// Presets are numbered from 1. The RGB fields are filled, and colourful-off plus the preset's RGB
// are written to the block. m_state's colour fields are left as they were.
void LightingController::ChoosePreset(int preset)
{
    if (preset < 1 || preset > static_cast<int>(kPresets.size()))
        return;
    const Preset& p = kPresets[static_cast<std::size_t>(preset - 1)];
    m_panel.rgbText = {std::to_string(p.red), std::to_string(p.green), std::to_string(p.blue)};
    const std::uint8_t bytes[4] = {0, p.red, p.green, p.blue};
    writeBytes(block::kColourful, bytes);
}

void LightingController::ChoosePalette(int choice)
{
    // Choices 0 to 3 match the four palette pictures.
    if (choice < 0 || choice > 3)
        return;
    m_state.palette = static_cast<std::uint8_t>(choice);
    showPalette();
    writeBytes(block::kPalette, {&m_state.palette, 1});
}

void LightingController::SetReportRate(int index)
{
    if (index < 0 || index > kReportRateMax)
        return;
    m_state.reportRate = static_cast<std::uint8_t>(index);
    m_panel.reportRate = index;
    writeBytes(block::kReportRate, {&m_state.reportRate, 1});
}

// Selects mode 6 first, which writes it alone, and then resets every host field. The user data is
// reset before the 35-byte default block goes out, so the block write comes last.
void LightingController::RestoreDefaults()
{
    constexpr int kDefaultMode = 6;
    selectModeNumber(kDefaultMode, m_modes.PositionOf(kDefaultMode));

    m_state.brightness = kSliderMax;
    m_state.direction = kDirectionBackward;
    m_state.speed = 2;
    m_state.colour = m_state.colourA = m_state.colourB = kWhite;
    m_state.loadedColour = kRed;
    m_state.colourful = 1;
    // The block written below also zeroes the report rate and mode 17's palette; keep the host in step.
    m_state.reportRate = 0;
    m_state.palette = 0;
    showSliders();
    showDirection();
    showPalette();
    m_panel.colourButtonA = m_panel.colourButtonB = kWhite;
    m_panel.toggleAOn = m_panel.toggleBOn = true;
    m_panel.reportRate = 0;

    if (m_user != nullptr && m_state.OffersMode(kUserMode))
        m_user->ResetUserData();

    std::array<std::uint8_t, kRestoreLength> bytes{};
    // These fill block bytes 0 to 8 in order: mode 6, brightness 4, speed 2, direction backward,
    // colourful 255, RGB all 255, then 8. Bytes 9 to 34 stay zero.
    const std::uint8_t head[9] = {6, 4, 2, 0, 255, 255, 255, 255, 8};
    std::copy(std::begin(head), std::end(head), bytes.begin());
    writeBytes(0, bytes);
}

// Only fields 0 to 2 (red, green, blue) exist. The text is normalised, and nothing is sent to the
// keyboard.
void LightingController::EditRgbField(int field, std::string_view text)
{
    if (field < 0 || field > 2)
        return;
    m_panel.rgbText[static_cast<std::size_t>(field)] = ClampRgbText(text);
}

// The snapshot includes the current profile's whole block copy and the panel's RGB text, so
// RestoreSettings can replay both.
LightingSettings LightingController::Settings() const
{
    LightingSettings s;
    s.block = m_state.blocks[static_cast<std::size_t>(profile())];
    s.mode = m_state.mode;
    s.brightness = m_state.brightness;
    s.speed = m_state.speed;
    s.direction = m_state.direction;
    s.colourful = m_state.colourful;
    s.loadedColour = m_state.loadedColour;
    s.colour = m_state.colour;
    s.colourA = m_state.colourA;
    s.colourB = m_state.colourB;
    s.reportRate = m_state.reportRate;
    s.palette = m_state.palette;
    s.rgbText = m_panel.rgbText;
    return s;
}

void LightingController::RestoreSettings(const LightingSettings& s)
{
    // The lights are cleared only on a real mode change, so a restore within the same mode does
    // not restart the preview.
    if (s.mode != m_state.mode) {
        ClearAllLights(m_lights);
        ++m_state.modeGeneration; // the preview starts the restored mode's effect afresh
    }
    m_state.mode = s.mode;
    m_state.brightness = s.brightness;
    m_state.speed = s.speed;
    m_state.direction = s.direction;
    m_state.colourful = s.colourful;
    m_state.loadedColour = s.loadedColour;
    m_state.colour = s.colour;
    m_state.colourA = s.colourA;
    m_state.colourB = s.colourB;
    m_state.reportRate = std::min<std::uint8_t>(s.reportRate, kReportRateMax);
    m_state.palette = s.palette;
    m_panel.rgbText = s.rgbText;
    // The first 35 bytes of the saved block are sent as they are. ShowState then redraws the panel
    // from the restored fields.
    writeBytes(0, std::span<const std::uint8_t>(s.block.data(), kRestoreLength));
    ShowState();
}

// The flag and the panel visibility change even if the file write fails. The return value reports
// only whether the file was written.
bool LightingController::StoreLightingView(bool on)
{
    m_state.lightingView = on;
    const bool written = storage::SettingsStore(m_settingsFile, {}).SetDengCheck(on);
    applyVisibility();
    return written;
}

void LightingController::writeBytes(int offset, std::span<const std::uint8_t> data)
{
    // The keyboard's answers are not examined: the next load shows what it really holds. The host's copy of the
    // block follows the write.
    LightingBlock& image = m_state.blocks[static_cast<std::size_t>(profile())];
    // The host copy is patched only when the whole range lies inside the 42-byte block. For
    // example, offset 4 with 4 bytes ends at 8 and is copied.
    if (offset >= 0 && static_cast<std::size_t>(offset) + data.size() <= image.size())
        std::copy(data.begin(), data.end(), image.begin() + offset);
    m_link.Begin();
    m_link.WriteLightingBytes(data, LightingAddress(profile(), offset));
    m_link.End();
}

void LightingController::applyVisibility()
{
    // With the lighting view off, no panel group is visible, whatever the mode.
    m_panel.visible = m_state.lightingView ? VisibleGroups(m_state.mode) : 0u;
}

void LightingController::showDirection()
{
    m_panel.directionLayout = DirectionLayoutKeys(m_state.mode);
    m_panel.directionPictures = DirectionPicturesFor(m_state.mode, m_state.direction);
}

void LightingController::showSliders()
{
    // Stored bytes above 4 are drawn at the end of the slider. For example, speed 1 gives position
    // 3 and picture 8.
    m_panel.brightnessPosition = clampSlider(m_state.brightness);
    m_panel.brightnessPicture = pictures::SliderPicture(m_panel.brightnessPosition);
    m_panel.speedPosition = kSliderMax - clampSlider(m_state.speed);
    m_panel.speedPicture = pictures::SliderPicture(5 + m_panel.speedPosition);
}

void LightingController::showPalette()
{
    // A palette byte above 3 is drawn as choice 0, and exactly one picture is marked as selected.
    const int choice = m_state.palette <= 3 ? m_state.palette : 0;
    for (int i = 0; i < 4; ++i)
        m_panel.palettePictures[static_cast<std::size_t>(i)] = pictures::PalettePicture(i, i == choice);
}

} // namespace keyvane::lighting
