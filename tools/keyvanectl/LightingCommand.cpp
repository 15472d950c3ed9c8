/*
 * Implements the lighting subcommands: show, set, defaults and key colours. Each builds a
 * LightingSession, which wraps the context's command link in a ResultTrackingLink. The session
 * couples a LightingController and UserLighting to key lights that show nothing. Load must run
 * before any change: it connects, reads the device information, picks the profile and loads the
 * lighting. Changes go through the controller as panel actions would. finish, or RunKeyColours
 * itself, then fails on the first recorded write error before printing anything.
 */
#include "keyvanectl/LightingCommand.h"

#include "device/CommandProtocol.h"
#include "keyvanectl/Cli.h"
#include "keyvanectl/CtlContext.h"
#include "lighting/LightingController.h"
#include "lighting/UserLighting.h"
#include "storage/UserDataFolder.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <ostream>

namespace keyvane::ctl {

namespace {

using lighting::Colour;

// Remembers the first failure of the commands that change the keyboard, so that the tool's exit status tells
// whether every change reached it (the panel itself does not look at these results).
class ResultTrackingLink final : public device::CommandLink {
public:
    // The link only refers to the inner link, so the inner link must outlive it.
    explicit ResultTrackingLink(device::CommandLink& inner) : m_inner(inner) {}
    bool IsConnected() const override { return m_inner.IsConnected(); }
    int KeyCount() const override { return m_inner.KeyCount(); }
    int KeyTableSize() const override { return m_inner.KeyTableSize(); }
    int Begin() override { return m_inner.Begin(); }
    int End() override { return m_inner.End(); }
    int ReadDeviceInfo(device::DeviceInfoBlock& info) override { return m_inner.ReadDeviceInfo(info); }
    // Only writes are tracked, plus ReadLightingBytes. The other reads pass straight through, so
    // their failures do not affect the exit status.
    int WriteDeviceInfo(const device::DeviceInfoBlock& info) override { return track(m_inner.WriteDeviceInfo(info)); }
    int ReadLightingBytes(std::span<std::uint8_t, 56> out, int length, int address) override
    {
        return track(m_inner.ReadLightingBytes(out, length, address));
    }
    int WriteLightingBytes(std::span<const std::uint8_t> data, int address) override
    {
        return track(m_inner.WriteLightingBytes(data, address));
    }
    int ReadKeyTable(std::span<std::uint8_t> out, int profile) override { return m_inner.ReadKeyTable(out, profile); }
    int WriteKeyTable(std::span<const std::uint8_t> table, int profile) override
    {
        return track(m_inner.WriteKeyTable(table, profile));
    }
    int ReadMacroArea(std::span<std::uint8_t> out) override { return m_inner.ReadMacroArea(out); }
    int WriteMacroArea(std::span<const std::uint8_t> area) override { return track(m_inner.WriteMacroArea(area)); }
    int ReadDefaultKeyTable(std::span<std::uint8_t> out) override { return m_inner.ReadDefaultKeyTable(out); }
    int WriteKeyColours(std::span<const std::uint8_t> data, int keyIndex) override
    {
        return track(m_inner.WriteKeyColours(data, keyIndex));
    }
    int FirstFailure() const { return m_firstFailure; }

private:
    // Keeps only the first non-success result, so later failures never overwrite it. The result is
    // passed back unchanged either way.
    int track(int result)
    {
        if (result != device::kResultSuccess && m_firstFailure == device::kResultSuccess) {
            m_firstFailure = result;
        }
        return result;
    }
    device::CommandLink& m_inner;
    int m_firstFailure = device::kResultSuccess;
};

// Key-light updates have nowhere to show in a terminal tool, so they are dropped.
class NoKeyLights final : public lighting::KeyLights {
public:
    void ShowColour(int, Colour) override {}
    void ClearLight(int) override {}
};

// The lighting model of one keyboard session, loaded for the keyboard's active profile.
struct LightingSession {
    // Members are built in declaration order: link, lights, controller, user. The controller and
    // user hold references to the earlier ones, and user also takes controller.State(), so
    // reordering the members would hand them unbuilt objects.
    explicit LightingSession(CtlContext& context)
        : link(context.Link()), controller(link, context.Texts(), lights, context.Paths().UserSettingsFile()),
          user(link, lights, controller.State(),
               {context.Paths().UserColourPrefix(), context.Paths().ColourTemplateFile(3)})
    {
        controller.AttachUserLighting(&user);
    }

    // Connects and loads the active profile's lighting; false (with a message) when that fails.
    bool Load(CtlContext& context, std::optional<int> profile = std::nullopt)
    {
        if (!context.Connect()) {
            return false;
        }
        // This runs only after a keyboard has been found.
        storage::EnsureUserDataFolder(context.Paths());
        device::DeviceInfoBlock info{};
        if (!context.Check(context.Link().ReadDeviceInfo(info), "reading the device information")) {
            return false;
        }
        // A profile given by the caller, already zero-based, wins over the one the device
        // information reports as active.
        const std::optional<int> active = profile ? profile : device::ActiveProfileOf(info);
        if (!active) {
            context.Err() << "keyvanectl: the keyboard reports no active profile; name one with --profile\n";
            return false;
        }
        controller.SetCurrentProfile(*active);
        // Any non-zero load result is mapped to kResultNoDevice, so Check prints its failure
        // message with that result number.
        if (!context.Check(controller.LoadFromKeyboard() == 0 ? device::kResultSuccess : device::kResultNoDevice,
                           "reading the lighting")) {
            return false;
        }
        controller.ShowState(); // builds the mode table from the keyboard's mode list
        return true;
    }

    ResultTrackingLink link;
    NoKeyLights lights;
    lighting::LightingController controller;
    lighting::UserLighting user;
};

// Prints upper-case RRGGBB. For example, red 255, green 128, blue 0 gives "FF8000". The buffer
// holds six digits and the terminator.
std::string colourText(Colour c)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", lighting::Red(c), lighting::Green(c), lighting::Blue(c));
    return text;
}

constexpr const char* kPaletteNames[] = {"red", "yellow", "green", "blue"};

void printState(CtlContext& context, const LightingSession& session, bool json, std::ostream& out)
{
    const auto& state = session.controller.State();
    const auto& modes = session.controller.Modes();
    auto modeName = [&](int mode) { return context.Texts().ModeText(std::to_string(mode)); };
    // A palette index above 3 is shown as "?" rather than indexing past the names.
    const char* palette = state.palette < 4 ? kPaletteNames[state.palette] : "?";
    if (json) {
        nlohmann::json j;
        // The profile is stored zero-based and shown from 1.
        j["profile"] = state.currentProfile + 1;
        j["mode"] = {{"number", state.mode}, {"name", modeName(state.mode)}};
        j["brightness"] = state.brightness;
        j["speed"] = state.speed;
        j["direction"] = state.direction;
        j["colourful"] = state.colourful != 0;
        j["colour"] = colourText(state.colour);
        j["reportRate"] = state.reportRate;
        j["palette"] = palette;
        j["modes"] = nlohmann::json::array();
        for (int i = 0; i < modes.Count(); ++i) {
            j["modes"].push_back({{"number", modes.ModeAt(i)}, {"name", modeName(modes.ModeAt(i))}});
        }
        out << j.dump(2) << '\n';
        return;
    }
    out << "Profile:      " << state.currentProfile + 1 << '\n';
    out << "Mode:         " << state.mode << " (" << modeName(state.mode) << ")\n";
    // int() makes these fields print as numbers.
    out << "Brightness:   " << int(state.brightness) << " (0-4)\n";
    out << "Speed:        " << int(state.speed) << " (0-4, as stored)\n";
    out << "Direction:    " << int(state.direction) << '\n';
    out << "Colourful:    " << (state.colourful ? "yes" : "no") << '\n';
    out << "Colour:       " << colourText(state.colour) << '\n';
    out << "Report rate:  " << int(state.reportRate) << " (0-3)\n";
    out << "Palette:      " << palette << '\n';
    out << "Modes:\n";
    for (int i = 0; i < modes.Count(); ++i) {
        out << "  " << modes.ModeAt(i) << "  " << modeName(modes.ModeAt(i)) << '\n';
    }
}

// A "0x" or "0X" prefix switches to base 16 only when at least one character follows it. The whole
// text must be consumed, and the range is inclusive. For example, "0x1F" with 0..255 gives 31,
// "12a" fails, and "-1" parses but falls below a low of 0.
bool parseInt(std::string_view text, int low, int high, int& value)
{
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// Accepts an optional '#' and then exactly six hex digits. For example, "#FF8000" gives red 255,
// green 128, blue 0. "FFF" parses but fails the length test, and empty text fails in from_chars.
bool parseColour(std::string_view text, Colour& colour)
{
    if (!text.empty() && text[0] == '#') {
        text.remove_prefix(1);
    }
    unsigned rgb = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rgb, 16);
    if (text.size() != 6 || ec != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    colour = lighting::MakeColour(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                  static_cast<uint8_t>(rgb));
    return true;
}

enum class Field { Mode, Brightness, Speed, Direction, Colour, Colourful, Preset, Palette, Rate };

// value is used for the numeric fields, and colour only for Field::Colour.
struct Change {
    Field field;
    int value = 0;
    Colour colour = 0;
};

// Checks one FIELD=VALUE; false with a message for an unknown field or a value out of range.
bool parseChange(std::string_view assignment, Change& change, std::ostream& err)
{
    // The text is split at the first '=', so the value may itself contain '='.
    const size_t eq = assignment.find('=');
    const std::string_view field = assignment.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : assignment.substr(eq + 1);
    auto fail = [&](const char* expected) {
        err << "keyvanectl: '" << assignment << "': " << expected << '\n';
        return false;
    };
    if (eq == std::string_view::npos) {
        return fail("expected FIELD=VALUE");
    }
    struct Spec {
        std::string_view name;
        Field field;
        int low, high;
        const char* expected;
    };
    // The ranges are syntax checks only. Direction is narrowed to 0 or 255 below, and whether a
    // mode is offered is checked against the keyboard in RunLightingSet.
    static constexpr Spec kSpecs[] = {
        {"mode", Field::Mode, 1, 255, "mode is a lighting mode number the keyboard offers"},
        {"brightness", Field::Brightness, 0, 4, "brightness is 0 to 4"},
        {"speed", Field::Speed, 0, 4, "speed is 0 to 4"},
        {"direction", Field::Direction, 0, 255, "direction is 0 or 255"},
        {"colourful", Field::Colourful, 0, 1, "colourful is 0 or 1"},
        {"preset", Field::Preset, 1, 8, "preset is 1 to 8"},
        {"palette", Field::Palette, 0, 3, "palette is 0 to 3 or red, yellow, green, blue"},
        {"rate", Field::Rate, 0, 3, "rate is a report-rate index 0 to 3"},
    };
    // Both spellings are accepted and handled before the table, since a colour is not an integer.
    if (field == "colour" || field == "color") {
        change.field = Field::Colour;
        return parseColour(value, change.colour) || fail("colour is RRGGBB in hexadecimal");
    }
    for (const auto& spec : kSpecs) {
        if (field != spec.name) {
            continue;
        }
        change.field = spec.field;
        // Palette names are tried first, with an exact, case-sensitive match. For example,
        // "palette=green" gives 2, while "palette=Green" falls through to the number parse and
        // fails.
        if (spec.field == Field::Palette) {
            for (int i = 0; i < 4; ++i) {
                if (value == kPaletteNames[i]) {
                    change.value = i;
                    return true;
                }
            }
        }
        // For example, "direction=7" passes the 0..255 range but is rejected here.
        if (!parseInt(value, spec.low, spec.high, change.value) ||
            (spec.field == Field::Direction && change.value != 0 && change.value != 255)) {
            return fail(spec.expected);
        }
        return true;
    }
    return fail("unknown field (mode, brightness, speed, direction, colour, colourful, preset, palette, rate)");
}

// The state is printed only when every tracked command succeeded; otherwise Check reports the
// first failure and this returns status 1.
int finish(CtlContext& context, LightingSession& session, bool json, std::ostream& out)
{
    if (!context.Check(session.link.FirstFailure(), "writing the lighting")) {
        return kExitDeviceFailure;
    }
    printState(context, session, json, out);
    return kExitOk;
}

} // namespace

int RunLightingShow(CtlContext& context, bool json, std::ostream& out)
{
    LightingSession session(context);
    if (!session.Load(context)) {
        return kExitDeviceFailure;
    }
    printState(context, session, json, out);
    return kExitOk;
}

int RunLightingSet(CtlContext& context, const std::vector<std::string>& assignments, bool json, std::ostream& out,
                   std::ostream& err)
{
    // Every assignment is parsed before connecting, so one bad assignment exits with status 2
    // without touching the keyboard.
    std::vector<Change> changes(assignments.size());
    for (size_t i = 0; i < assignments.size(); ++i) {
        if (!parseChange(assignments[i], changes[i], err)) {
            return kExitUsage;
        }
    }
    LightingSession session(context);
    if (!session.Load(context)) {
        return kExitDeviceFailure;
    }
    auto& controller = session.controller;
    // Changes are applied in the order given, so a later one for the same field wins. The state is
    // read again on each pass because an earlier change may have altered the mode or other values.
    for (const Change& change : changes) {
        const auto& state = controller.State();
        switch (change.field) {
        case Field::Mode: {
            const int position = controller.Modes().PositionOf(change.value);
            // This returns without finish, so changes listed before it have already been given to
            // the controller but their results are not checked.
            if (position < 0) {
                err << "keyvanectl: the keyboard does not offer lighting mode " << change.value << '\n';
                return kExitUsage;
            }
            controller.SelectMode(position);
            break;
        }
        case Field::Brightness:
            controller.SetBrightness(change.value);
            break;
        case Field::Speed: // the slider runs the other way round from the stored value
            // For example, speed=1 is passed as 4 - 1 = 3, and speed=4 as 0.
            controller.SetSpeed(4 - change.value);
            break;
        case Field::Direction:
            controller.SetDirection(static_cast<uint8_t>(change.value));
            break;
        case Field::Colour:
            // The colour button is chosen from the current mode, which an earlier mode assignment
            // in the same command may have changed.
            controller.SetColour(state.mode == 6 || state.mode == 16 ? lighting::ColourButton::A
                                                                     : lighting::ColourButton::B,
                                 change.colour);
            break;
        case Field::Colourful:
            // The controller offers only a toggle, so it is called just when the current state
            // differs from the requested one.
            if ((state.colourful != 0) != (change.value != 0)) {
                controller.ToggleColourful();
            }
            break;
        case Field::Preset:
            controller.ChoosePreset(change.value);
            break;
        case Field::Palette:
            controller.ChoosePalette(change.value);
            break;
        case Field::Rate:
            controller.SetReportRate(change.value);
            break;
        }
    }
    return finish(context, session, json, out);
}

int RunLightingDefaults(CtlContext& context, bool json, std::ostream& out)
{
    LightingSession session(context);
    if (!session.Load(context)) {
        return kExitDeviceFailure;
    }
    // Defaults are restored only after a successful Load, so the profile they apply to is the
    // active one.
    session.controller.RestoreDefaults();
    return finish(context, session, json, out);
}

int RunKeyColours(CtlContext& context, std::optional<int> profile, std::ostream& out, std::ostream& err)
{
    // Profiles are given from 1 to 3 and converted to zero-based for Load; without one, the active
    // profile is used.
    if (profile && (*profile < 1 || *profile > 3)) {
        err << "keyvanectl: the profile is 1, 2 or 3\n";
        return kExitUsage;
    }
    LightingSession session(context);
    if (!session.Load(context, profile ? std::optional<int>(*profile - 1) : std::nullopt)) {
        return kExitDeviceFailure;
    }
    // The user mode is applied and its list filled before the failure check, so a write error
    // during either one gives status 1.
    session.user.ApplyUserMode();
    session.user.FillUserModeList();
    if (!context.Check(session.link.FirstFailure(), "sending the key colours")) {
        return kExitDeviceFailure;
    }
    // The user mode is shown counting from 1, while its name is indexed with the zero-based
    // CurrentUserMode.
    out << "Sent user mode " << session.user.CurrentUserMode() + 1 << " of profile "
        << session.controller.State().currentProfile + 1 << " ("
        << session.user.Panel().modeNames[static_cast<size_t>(session.user.CurrentUserMode())] << ")\n";
    return kExitOk;
}

} // namespace keyvane::ctl
