#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/CommandLink.h"
#include "lighting/Colour.h"
#include "lighting/KeyLights.h"
#include "lighting/LightButtons.h"
#include "lighting/LightingState.h"

namespace keyvane::storage {
class IniDocument;
}

namespace keyvane::lighting {

// Where the user colour files live.
struct UserLightingPaths {
    std::filesystem::path filePrefix;   // per-user folder + "UserDengColor_"
    std::filesystem::path templateFile; // the skin folder's UserDengColor_3.userd
};

// prefix + profile in decimal + ".userd"
std::filesystem::path UserFilePath(const std::filesystem::path& prefix, int profile);

// Copies the template byte for byte over `target` (replacing it atomically). False, and nothing changed, when the
// template cannot be read or the target cannot be written.
bool CopyUserTemplate(const std::filesystem::path& templateFile, const std::filesystem::path& target);

enum class Brush : std::uint8_t { Colour = 0, BaseColour = 1 };

// One user mode as a user file holds it (section "Mode<index>"): brush, base and free colour, and the colour and
// base-colour mark of every light button that has a line of its own (the G-keys have none; their entries stay
// zero). Missing lines read as their defaults; numbers are clamped to 0..255.
struct UserModeFile {
    Brush brush = Brush::Colour;
    Colour baseColour = 0;
    Colour freeColour = 0;
    std::array<Colour, kLightButtonCount> colours{};
    std::array<bool, kLightButtonCount> marks{};
};
// Reads a user mode from a parsed user file (null: no file, all defaults).
UserModeFile ReadUserMode(const storage::IniDocument* file, int index);

// What the user-mode controls show.
struct UserPanel {
    std::array<std::string, 10> modeNames;
    int selected = 0;
    Colour freeColour = 0;
    Colour baseColour = 0;
    Brush brush = Brush::Colour;
    std::string_view brushPicture1; // colour brush
    std::string_view brushPicture2; // base-colour brush
};

// Bytes of a profile's colour table: three per colour slot.
inline constexpr int kUserColourTableSize = 512;

// The per-key colours of the current profile and the user-mode state, kept to put them back (undo and redo).
struct UserLightingSettings {
    int userMode = 0;
    Brush brush = Brush::Colour;
    Colour freeColour = 0;
    Colour baseColour = 0;
    std::array<std::uint8_t, kUserColourTableSize> table{};
    std::array<bool, kLightButtonCount> marks{};
    Colour rightWinColour = 0;
    // The profile's user file as stored (all ten user modes and their names); none when there was no file.
    std::optional<std::vector<std::uint8_t>> file;

    friend bool operator==(const UserLightingSettings&, const UserLightingSettings&) = default;
};

// Per-key colours of lighting mode 20: a colour table and base-colour marks per profile, the user-mode state of
// the current profile, the user files, and the commands that send the colours.
//
// Right Win's colour slot (255) lies outside the keyboard's colour area. Its colour is kept apart, per profile:
// painting it shows the colour and stores it in the user file under key "255", but sends nothing to the keyboard.
class UserLighting {
public:
    static constexpr int kUserModeCount = 10;
    static constexpr int kTableSize = kUserColourTableSize;
    static constexpr int kSlotsPerRequest = 18;
    static constexpr int kRequestCount = 126 / kSlotsPerRequest + 1; // the keyboard receives slots 0..143
    static constexpr int kSentSlots = kRequestCount * kSlotsPerRequest;

    UserLighting(device::CommandLink& link, KeyLights& lights, const LightingState& state, UserLightingPaths paths);

    const std::array<std::uint8_t, kTableSize>& Table(int profile) const;
    // Base-colour mark of a button in a profile; false for anything that is not a light button.
    bool Mark(int profile, int control) const;
    // The colour a button shows for a profile (its slot's table entry, Right Win's kept colour).
    Colour ButtonColour(int profile, int control) const;

    const UserPanel& Panel() const { return m_panel; }
    int CurrentUserMode() const { return m_userMode; }
    Brush CurrentBrush() const { return m_brush; }
    Colour FreeColour() const { return m_freeColour; }
    Colour BaseColour() const { return m_baseColour; }

    // Reads brush, base and free colour of a user mode, and every key's line into the profile's table and marks.
    void LoadUserMode(int profile, int index);
    // Begin, eight 54-byte WriteKeyColours, End. Returns the result of the last colour write.
    int SendColourTable(int profile);
    // Current user mode from the file, loaded, shown and sent.
    void ApplyUserMode();
    // The ten names of the user-mode list.
    void FillUserModeList();

    // Key click in mode 20; does nothing in any other mode or for a control without a light.
    void PaintKey(int control);
    void SetFreeColour(Colour c);
    // Stores a new base colour and recolours the marked keys; an unchanged colour does nothing.
    void SetBaseColour(Colour c);
    void RecolourMarkedKeys(Colour c);
    void ChooseBrush(Brush brush);
    void ChooseUserMode(int index);
    // Renames the current user mode.
    void RenameUserMode(std::string_view name);

    // The current profile's colours, user-mode state and user file as they are now.
    UserLightingSettings Settings() const;
    // Puts them back: the state takes them, the user file is written back as it was (or removed when there was
    // none), the list of user modes is read from it again, the colour table is sent, and in mode 20 the keys show
    // their colours.
    void RestoreSettings(const UserLightingSettings& settings);

    // Every light button shows its colour from the current profile's table.
    void RepaintKeyButtons();
    // Marks of all three profiles: set where the key's colour equals the base colour.
    void RefreshBaseColourMarks();
    // Template over the current profile's file, then list, user mode and controls again.
    void ResetUserData();

private:
    std::filesystem::path fileOf(int profile) const;
    int profile() const;
    void saveTools();
    void writeKeyLine(int profile, int slot, Colour c, bool mark);
    void refreshPanel();
    void setEntry(int profile, int buttonIndex, Colour c);
    Colour entryOf(int profile, int buttonIndex) const;

    device::CommandLink& m_link;
    KeyLights& m_lights;
    const LightingState& m_state;
    UserLightingPaths m_paths;

    std::array<std::array<std::uint8_t, kTableSize>, kProfileCount> m_tables{};
    std::array<std::array<bool, kLightButtonCount>, kProfileCount> m_marks{};
    std::array<Colour, kProfileCount> m_rightWinColour{};

    int m_userMode = 0;
    Brush m_brush = Brush::Colour;
    Colour m_freeColour = 0;
    Colour m_baseColour = 0;
    UserPanel m_panel;
};

} // namespace keyvane::lighting
