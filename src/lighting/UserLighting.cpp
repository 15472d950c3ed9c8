/*
 * Keeps each profile's per-key user-lighting colours, reads and writes them through a per-profile
 * INI user file, and pushes them to the keyboard over the command link. Each profile has a byte
 * table with three bytes per colour slot, a mark per light button for keys painted with the base
 * colour, and a separate colour for the button whose slot lies outside the table. Loading a mode
 * fills the table and marks from the file's Mode<n> section, and SendColourTable sends the table
 * in slices. Painting or recolouring updates the shown key, the table, the keyboard and the file's
 * key line together. Brush, colours and current user mode belong to the object rather than to a
 * profile, and refreshPanel copies them into the panel after changes.
 */
#include "lighting/UserLighting.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "lighting/ModeCatalogue.h"
#include "storage/AtomicFile.h"
#include "storage/IniFile.h"

namespace keyvane::lighting {

namespace {

// Holds the "mode" key that ApplyUserMode reads to pick the user mode to load.
constexpr std::string_view kPresentSection = "PRESENTMODE";
// Holds the user-mode names, keyed "0" to "9".
constexpr std::string_view kNameSection = "MODENAME";
// A missing key line parses to 255, 0, 0 with mark 1, so such a key loads red and marked.
constexpr std::string_view kKeyLineDefault = "255,0,0,1";
// A user file is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxTemplateBytes = 1 << 20;

// Section of user mode n: 3 gives "Mode3". Reading, saveTools and writeKeyLine all share it.
std::string modeSection(int index)
{
    return "Mode" + std::to_string(index);
}

// Up to `count` decimal numbers separated by commas, as "%d,%d,..." reads them: reading stops at the first
// thing that is not a number; numbers not read stay 0. Each number is clamped to 0..255.
template <std::size_t N> std::array<int, N> parseNumbers(std::string_view text)
{
    std::array<int, N> values{};
    std::size_t i = 0;
    for (std::size_t n = 0; n < N; ++n) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            negative = text[i++] == '-';
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            break;
        long value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = std::min<long>(value * 10 + (text[i] - '0'), 100000);
        // "300,-5,12" yields 255, 0, 12: a minus sign turns any value into 0.
        values[n] = static_cast<int>(std::clamp<long>(negative ? -value : value, 0, 255));
        // Anything other than a comma ends the parse, so "1 2" gives 1 and then zeros.
        if (i >= text.size() || text[i] != ',')
            break;
        ++i;
    }
    return values;
}

Colour parseColour(std::string_view text)
{
    const auto v = parseNumbers<3>(text);
    return MakeColour(static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
                      static_cast<std::uint8_t>(v[2]));
}

std::string formatColour(Colour c)
{
    char buffer[16];
    // The widest output, "255,255,255", is 11 characters and fits the buffer with its terminator.
    std::snprintf(buffer, sizeof buffer, "%d,%d,%d", Red(c), Green(c), Blue(c));
    return buffer;
}

} // namespace

std::filesystem::path UserFilePath(const std::filesystem::path& prefix, int profile)
{
    std::filesystem::path path = prefix;
    // += appends to the last component with no separator, so prefix "dir/u_" and profile 2 give
    // "dir/u_2.userd".
    path += std::to_string(profile) + ".userd";
    return path;
}

bool CopyUserTemplate(const std::filesystem::path& templateFile, const std::filesystem::path& target)
{
    // The read is capped at kMaxTemplateBytes. On failure nothing is written and the target stays
    // as it was.
    const auto bytes = storage::ReadWholeFile(templateFile, kMaxTemplateBytes);
    if (!bytes)
        return false;
    return storage::WriteFileAtomically(target, *bytes);
}

UserModeFile ReadUserMode(const storage::IniDocument* file, int index)
{
    using storage::IniFile;
    UserModeFile mode;
    const std::string section = modeSection(index);
    // Any nonzero tool value selects the base-colour brush. This matches saveTools, which writes
    // the enum's integer (1 for BaseColour).
    mode.brush = IniFile::GetIntIn(file, section, "tool", 0) != 0 ? Brush::BaseColour : Brush::Colour;
    mode.baseColour = parseColour(IniFile::GetStringIn(file, section, "jcolor", "0,0,0"));
    mode.freeColour = parseColour(IniFile::GetStringIn(file, section, "color", "0,0,0"));
    // The 105 keys and Fn; the G-keys share slot 125 with a key and have no line of their own.
    for (int i = 0; i < kLightButtonCount; ++i) {
        if (IsGKeyIndex(i))
            continue;
        const std::uint8_t slot = LightButtons()[static_cast<std::size_t>(i)].colourSlot;
        // A key's line is looked up by its colour slot number, not by its button index.
        const auto v = parseNumbers<4>(IniFile::GetStringIn(file, section, std::to_string(slot), kKeyLineDefault));
        mode.colours[static_cast<std::size_t>(i)] = MakeColour(
            static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2]));
        mode.marks[static_cast<std::size_t>(i)] = v[3] != 0;
    }
    return mode;
}

UserLighting::UserLighting(device::CommandLink& link, KeyLights& lights, const LightingState& state,
                           UserLightingPaths paths)
    : m_link(link), m_lights(lights), m_state(state), m_paths(std::move(paths))
{
    // Names start as "0", the same default FillUserModeList uses. No file is read here, so tables
    // and marks stay zero until a load.
    for (int i = 0; i < kUserModeCount; ++i)
        m_panel.modeNames[static_cast<std::size_t>(i)] = "0";
    refreshPanel();
}

const std::array<std::uint8_t, UserLighting::kTableSize>& UserLighting::Table(int profile) const
{
    // A profile out of range clamps to the nearest valid one instead of failing.
    return m_tables[static_cast<std::size_t>(std::clamp(profile, 0, kProfileCount - 1))];
}

bool UserLighting::Mark(int profile, int control) const
{
    // A control without a light button gives a negative index and so returns false, as does a
    // profile out of range.
    const int index = LightButtonIndex(control);
    if (index < 0 || profile < 0 || profile >= kProfileCount)
        return false;
    return m_marks[static_cast<std::size_t>(profile)][static_cast<std::size_t>(index)];
}

Colour UserLighting::ButtonColour(int profile, int control) const
{
    const int index = LightButtonIndex(control);
    if (index < 0 || profile < 0 || profile >= kProfileCount)
        return 0;
    return entryOf(profile, index);
}

Colour UserLighting::entryOf(int profile, int buttonIndex) const
{
    const std::uint8_t slot = LightButtons()[static_cast<std::size_t>(buttonIndex)].colourSlot;
    // Right Win's slot would fall outside the table, so its colour comes from the per-profile
    // field.
    if (slot == kOutsideColourSlot)
        return m_rightWinColour[static_cast<std::size_t>(profile)];
    const auto& table = m_tables[static_cast<std::size_t>(profile)];
    // Slot s occupies bytes 3s to 3s+2 in red, green, blue order: slot 10 is bytes 30 to 32.
    const std::size_t at = 3u * slot;
    return MakeColour(table[at], table[at + 1], table[at + 2]);
}

void UserLighting::setEntry(int profile, int buttonIndex, Colour c)
{
    const std::uint8_t slot = LightButtons()[static_cast<std::size_t>(buttonIndex)].colourSlot;
    if (slot == kOutsideColourSlot) {
        m_rightWinColour[static_cast<std::size_t>(profile)] = c;
        return;
    }
    auto& table = m_tables[static_cast<std::size_t>(profile)];
    const std::size_t at = 3u * slot;
    table[at] = Red(c);
    table[at + 1] = Green(c);
    table[at + 2] = Blue(c);
}

int UserLighting::profile() const
{
    // Clamping the shared state's profile keeps every array index derived from it in range.
    return std::clamp(m_state.currentProfile, 0, kProfileCount - 1);
}

std::filesystem::path UserLighting::fileOf(int profile) const
{
    return UserFilePath(m_paths.filePrefix, profile);
}

void UserLighting::LoadUserMode(int profile, int index)
{
    if (profile < 0 || profile >= kProfileCount)
        return;
    // One read of the file for the whole mode.
    const std::optional<storage::IniDocument> file = storage::IniFile(fileOf(profile)).Load();
    const UserModeFile mode = ReadUserMode(file ? &*file : nullptr, index);
    // Brush and colours are not kept per profile, so loading a mode for any profile replaces the
    // current tools.
    m_brush = mode.brush;
    m_baseColour = mode.baseColour;
    m_freeColour = mode.freeColour;
    for (int i = 0; i < kLightButtonCount; ++i) {
        if (IsGKeyIndex(i))
            continue;
        // G-key buttons are skipped, so their table entries and marks keep their previous values.
        setEntry(profile, i, mode.colours[static_cast<std::size_t>(i)]);
        m_marks[static_cast<std::size_t>(profile)][static_cast<std::size_t>(i)] = mode.marks[static_cast<std::size_t>(i)];
    }
    refreshPanel();
}

int UserLighting::SendColourTable(int profile)
{
    if (profile < 0 || profile >= kProfileCount)
        return 0;
    const auto& table = m_tables[static_cast<std::size_t>(profile)];
    int result = 0;
    m_link.Begin();
    // There are eight requests of 18 slots each. Request k sends bytes 54k to 54k+53 starting at
    // slot 18k, so slots 0 to 143 (bytes 0 to 431) reach the keyboard and the rest of the table
    // does not.
    for (int k = 0; k < kRequestCount; ++k) {
        // Each write overwrites result, so the returned value reflects the last request alone.
        result = m_link.WriteKeyColours({table.data() + 3 * kSlotsPerRequest * k, 3 * kSlotsPerRequest},
                                        kSlotsPerRequest * k);
    }
    m_link.End();
    return result;
}

void UserLighting::ApplyUserMode()
{
    const storage::IniFile file(fileOf(profile()));
    const int index = file.GetInt(kPresentSection, "mode", 0);
    // A stored index outside 0 to 9 falls back to user mode 0.
    m_userMode = (index >= 0 && index < kUserModeCount) ? index : 0;
    LoadUserMode(profile(), m_userMode);
    refreshPanel();
    SendColourTable(profile());
}

void UserLighting::FillUserModeList()
{
    const storage::IniFile file(fileOf(profile()));
    for (int i = 0; i < kUserModeCount; ++i)
        m_panel.modeNames[static_cast<std::size_t>(i)] = file.GetString(kNameSection, std::to_string(i), "0");
}

void UserLighting::PaintKey(int control)
{
    if (m_state.mode != kUserMode)
        return;
    const int index = LightButtonIndex(control);
    if (index < 0)
        return;
    const int p = profile();
    const std::uint8_t slot = LightButtons()[static_cast<std::size_t>(index)].colourSlot;
    // The brush decides both colour and mark. The base-colour brush paints the base colour and
    // marks the key, so a later SetBaseColour recolours it. The colour brush paints the free
    // colour and clears the mark.
    const bool mark = m_brush == Brush::BaseColour;
    const Colour c = mark ? m_baseColour : m_freeColour;

    m_lights.ShowColour(control, c);
    m_marks[static_cast<std::size_t>(p)][static_cast<std::size_t>(index)] = mark;
    // Only slots the keyboard receives (below 144) are sent, as a single 3-byte write at the key's
    // slot. Right Win's slot is shown and stored but not sent.
    if (slot < kSentSlots) {
        const std::uint8_t bytes[3] = {Red(c), Green(c), Blue(c)};
        m_link.Begin();
        m_link.WriteKeyColours(bytes, slot);
        m_link.End();
    }
    setEntry(p, index, c);
    // The key line goes into the current user mode's section of the current profile's file.
    writeKeyLine(p, slot, c, mark);
}

void UserLighting::SetFreeColour(Colour c)
{
    // Only the low 24 bits are kept. The free colour is saved and the panel refreshed even when
    // the value is unchanged.
    m_freeColour = c & 0xFFFFFF;
    saveTools();
    refreshPanel();
}

void UserLighting::SetBaseColour(Colour c)
{
    c &= 0xFFFFFF;
    // The comparison happens after masking, so colours differing only above the low 24 bits count
    // as unchanged.
    if (c == m_baseColour)
        return;
    m_baseColour = c;
    saveTools();
    refreshPanel();
    // Marked keys take the new colour only after it is saved, so their key lines and the mode's
    // jcolor agree.
    RecolourMarkedKeys(c);
}

void UserLighting::RecolourMarkedKeys(Colour c)
{
    const int p = profile();
    for (int i = 0; i < kLightButtonCount; ++i) {
        // Unmarked keys keep their colours.
        if (!m_marks[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)])
            continue;
        const LightButton& button = LightButtons()[static_cast<std::size_t>(i)];
        setEntry(p, i, c);
        m_lights.ShowColour(button.control, c);
        writeKeyLine(p, button.colourSlot, c, true);
    }
    // The whole table is sent once after every marked key has changed, rather than one write per
    // key.
    SendColourTable(p);
}

void UserLighting::ChooseBrush(Brush brush)
{
    m_brush = brush;
    saveTools();
    refreshPanel();
}

void UserLighting::ChooseUserMode(int index)
{
    if (index < 0 || index >= kUserModeCount)
        return;
    m_userMode = index;
    storage::IniFile file(fileOf(profile()));
    // The choice is written before loading, so a later ApplyUserMode picks the same mode.
    file.WriteString(kPresentSection, "mode", std::to_string(index));
    LoadUserMode(profile(), index);
    SendColourTable(profile());
    refreshPanel();
    // Repainting comes after the load, so the buttons show the new mode's table.
    RepaintKeyButtons();
}

void UserLighting::RenameUserMode(std::string_view name)
{
    // m_userMode stays within 0 to 9 because ChooseUserMode checks it, ApplyUserMode falls back to
    // 0 and RestoreSettings clamps it.
    m_panel.modeNames[static_cast<std::size_t>(m_userMode)] = std::string(name);
    storage::IniFile file(fileOf(profile()));
    file.WriteString(kNameSection, std::to_string(m_userMode), name);
}

void UserLighting::RepaintKeyButtons()
{
    const int p = profile();
    for (int i = 0; i < kLightButtonCount; ++i)
        m_lights.ShowColour(LightButtons()[static_cast<std::size_t>(i)].control, entryOf(p, i));
}

void UserLighting::RefreshBaseColourMarks()
{
    for (int p = 0; p < kProfileCount; ++p) {
        for (int i = 0; i < kLightButtonCount; ++i)
            m_marks[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)] = entryOf(p, i) == m_baseColour;
    }
}

void UserLighting::ResetUserData()
{
    // The copy's result is not checked. The list and mode are then read from whatever file is
    // there.
    CopyUserTemplate(m_paths.templateFile, fileOf(profile()));
    FillUserModeList();
    ApplyUserMode();
    refreshPanel();
}

UserLightingSettings UserLighting::Settings() const
{
    const auto p = static_cast<std::size_t>(profile());
    UserLightingSettings s;
    s.userMode = m_userMode;
    s.brush = m_brush;
    s.freeColour = m_freeColour;
    s.baseColour = m_baseColour;
    s.table = m_tables[p];
    s.marks = m_marks[p];
    s.rightWinColour = m_rightWinColour[p];
    // If the file is absent or cannot be read within the size cap, the settings hold none, and
    // RestoreSettings then removes the file.
    s.file = storage::ReadWholeFile(fileOf(profile()), kMaxTemplateBytes);
    return s;
}

void UserLighting::RestoreSettings(const UserLightingSettings& s)
{
    const int p = profile();
    const auto at = static_cast<std::size_t>(p);
    // The mode is clamped and the colours are masked here, as ChooseUserMode and the colour
    // setters do.
    m_userMode = std::clamp(s.userMode, 0, kUserModeCount - 1);
    m_brush = s.brush;
    m_freeColour = s.freeColour & 0xFFFFFF;
    m_baseColour = s.baseColour & 0xFFFFFF;
    // Only the current profile's table, marks and Right Win colour are replaced. Other profiles
    // keep theirs.
    m_tables[at] = s.table;
    m_marks[at] = s.marks;
    m_rightWinColour[at] = s.rightWinColour;
    // The file says what the next load shows. A failed write leaves the file as it is, like every write of it.
    if (s.file) {
        (void)storage::WriteFileAtomically(fileOf(p), *s.file);
    } else {
        std::error_code ignored;
        // The error code overload keeps remove from throwing, and a file that is already missing
        // is fine.
        std::filesystem::remove(fileOf(p), ignored);
    }
    // Mode names come from the file just written back, while colours come from the settings.
    FillUserModeList();
    refreshPanel();
    SendColourTable(p);
    // Keys are repainted only while user lighting is the active mode.
    if (m_state.mode == kUserMode)
        RepaintKeyButtons();
}

void UserLighting::saveTools()
{
    storage::IniFile file(fileOf(profile()));
    const std::string section = modeSection(m_userMode);
    // The brush is written as its integer value, which ReadUserMode reads back through its nonzero
    // test.
    file.WriteString(section, "tool", std::to_string(static_cast<int>(m_brush)));
    file.WriteString(section, "jcolor", formatColour(m_baseColour));
    file.WriteString(section, "color", formatColour(m_freeColour));
}

void UserLighting::writeKeyLine(int profile, int slot, Colour c, bool mark)
{
    // The section is the current user mode's, not one passed in, so key lines always land in the
    // mode being edited.
    storage::IniFile file(fileOf(profile));
    char value[24];
    // The widest value, "255,255,255,1", is 13 characters and fits the buffer.
    std::snprintf(value, sizeof value, "%d,%d,%d,%d", Red(c), Green(c), Blue(c), mark ? 1 : 0);
    file.WriteString(modeSection(m_userMode), std::to_string(slot), value);
}

void UserLighting::refreshPanel()
{
    m_panel.selected = m_userMode;
    m_panel.freeColour = m_freeColour;
    m_panel.baseColour = m_baseColour;
    m_panel.brush = m_brush;
    const bool colourBrush = m_brush == Brush::Colour;
    // The two pictures are opposite: the colour brush takes picture 1's down image and picture 2's
    // up image, and the base-colour brush the reverse.
    m_panel.brushPicture1 = colourBrush ? "user1down.bmp" : "user1up.bmp";
    m_panel.brushPicture2 = colourBrush ? "user2up.bmp" : "user2down.bmp";
}

} // namespace keyvane::lighting
