#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "device/CommandLink.h"
#include "i18n/TextSource.h"
#include "lighting/KeyLights.h"
#include "lighting/LightingPanel.h"
#include "lighting/LightingState.h"
#include "lighting/ModeTable.h"

namespace keyvane::lighting {

class UserLighting;

enum class ColourButton : std::uint8_t {
    A, // the colour button of modes 6 and 16
    B, // the colour button of the other colour modes
};

struct Preset {
    std::uint8_t red, green, blue;
};
// Preset n (1..8) is kPresets[n - 1].
inline constexpr std::array<Preset, 8> kPresets{{
    {235, 99, 30},
    {255, 0, 0},
    {0, 126, 255},
    {90, 255, 0},
    {234, 255, 0},
    {255, 192, 0},
    {255, 0, 180},
    {174, 0, 255},
}};

// What the user has set up for the current profile's lighting, as the host holds it: the decoded fields, the RGB
// fields' texts and the block as the keyboard holds it after the host's writes. Kept to put the lighting back
// (undo and redo).
struct LightingSettings {
    LightingBlock block{};
    int mode = 0;
    std::uint8_t brightness = 0;
    std::uint8_t speed = 0;
    std::uint8_t direction = 0;
    std::uint8_t colourful = 0;
    Colour loadedColour = 0;
    Colour colour = 0;
    Colour colourA = 0;
    Colour colourB = 0;
    std::uint8_t reportRate = 0;
    std::uint8_t palette = 0;
    std::array<std::string, 3> rgbText;

    friend bool operator==(const LightingSettings&, const LightingSettings&) = default;
};

// Reads an RGB field's text as a decimal number, caps it at 255 and gives the text to show instead.
// Text without leading digits stays as it is.
std::string ClampRgbText(std::string_view text);

// The lighting panel's model: the host lighting state, the mode table, and one operation per user action. Every
// change is written to the current profile's lighting block at once, as Begin, WriteLightingBytes, End; the
// results of those three commands are not examined (a failed write leaves the host state changed and the keyboard
// as it was until the next load).
class LightingController {
public:
    // `settingsFile` is the per-user wskb.ini.
    LightingController(device::CommandLink& link, const i18n::TextSource& texts, KeyLights& lights,
                       std::filesystem::path settingsFile);

    // Mode 20's per-key colours; optional.
    void AttachUserLighting(UserLighting* user) { m_user = user; }

    const LightingState& State() const { return m_state; }
    const LightingPanel& Panel() const { return m_panel; }
    const ModeTable& Modes() const { return m_modes; }

    // 0..2; any other value is ignored.
    void SetCurrentProfile(int profile);

    // Reads the device information block and the three blocks and decodes the current profile's block. Returns
    // 0, or -1 when the information block could not be read (then only the emptied mode list has changed).
    int LoadFromKeyboard();
    // The lighting steps after the keyboard's profile changed: information block and blocks re-read in one
    // transaction, per-key colours reapplied when mode 20 is offered, state shown, base-colour marks refreshed.
    // Returns as LoadFromKeyboard.
    int ReloadAfterProfileChange();
    // Refills the selector and brings every panel control in line with the host state.
    void ShowState();

    void SelectMode(int position);
    void SetBrightness(int position);
    void SetSpeed(int position);
    // 255 (left, up, spread) or 0 (right, down, converge); any non-zero value counts as 255.
    void SetDirection(std::uint8_t direction);
    void SetColour(ColourButton button, Colour colour);
    void ToggleColourful();
    void ChoosePreset(int preset);
    void ChoosePalette(int choice);
    void SetReportRate(int index);
    void RestoreDefaults();
    // An edit of RGB field 0..2: the text is capped at 255 and shown; nothing is sent.
    void EditRgbField(int field, std::string_view text);

    // The current profile's settings as they are now.
    LightingSettings Settings() const;
    // Puts settings back: the host state takes them, the keyboard receives the block's settings in one write (as
    // Default sends its block) and the panel state is shown again (per-key colours repainted in mode 20, the
    // keys cleared when the mode changes).
    void RestoreSettings(const LightingSettings& settings);

    // The view's lighting switch: stored as KEYCOLOR/DengCheck = "1" or "0". False when the file was not written.
    bool StoreLightingView(bool on);

private:
    int readFromKeyboard(bool infoInsideTransaction);
    void decodeCurrentBlock();
    void writeBytes(int offset, std::span<const std::uint8_t> data);
    void selectModeNumber(int mode, int position);
    void applyVisibility();
    void showDirection();
    void showSliders();
    void showPalette();
    int profile() const { return m_state.currentProfile; }

    device::CommandLink& m_link;
    const i18n::TextSource& m_texts;
    KeyLights& m_lights;
    std::filesystem::path m_settingsFile;
    UserLighting* m_user = nullptr;

    LightingState m_state;
    ModeTable m_modes;
    LightingPanel m_panel;
};

} // namespace keyvane::lighting
