/*
 * Parses and runs one line of the emulator's control language. RunControlCommand splits the line
 * on whitespace and looks the first word up in kCommands. It calls the matching handler only when
 * the argument count lies within that entry's bounds, so every handler may index its arguments up
 * to minArgs without checking. Each handler validates its arguments with parseNumber or
 * parseModes, calls one Emulator method, and wraps the outcome in a ControlReply built by fail or
 * done. Nothing is kept between calls.
 */
#include "emulator/ControlCommands.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace keyvane::emulator {

namespace {

// Decimal, or hexadecimal with a 0x prefix; the whole word must be the number.
std::optional<long long> parseNumber(const std::string& word, long long low, long long high)
{
    // The hex prefix is only taken when at least one character follows it. "0x" alone stays base
    // 10, parses as 0, and fails because "x" is left over.
    int base = 10;
    std::size_t start = 0;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        start = 2;
    }
    long long value = 0;
    const char* first = word.data() + start;
    const char* last = word.data() + word.size();
    const auto [end, error] = std::from_chars(first, last, value, base);
    // Every check must pass: the word is non-empty, from_chars accepted it, it was consumed to its
    // last character, and the value lies in [low, high]. "12abc" stops at "a" and is refused.
    if (word.empty() || error != std::errc{} || end != last || value < low || value > high)
        return std::nullopt;
    return value;
}

// Splits on commas and requires each piece to be a number from 0 to 255. "3,7,0x10" gives {3, 7,
// 16}, while "3,,7" fails on the empty piece. An empty result or more than 32 entries is refused.
std::optional<std::vector<uint8_t>> parseModes(const std::string& text)
{
    std::vector<uint8_t> modes;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        const auto mode = parseNumber(item, 0, 255);
        if (!mode)
            return std::nullopt;
        modes.push_back(static_cast<uint8_t>(*mode));
    }
    if (modes.empty() || modes.size() > 32)
        return std::nullopt;
    return modes;
}

// Two lowercase digits per byte with no separator: {0x04, 0xA5} becomes "04a5".
std::string hexLine(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string line;
    for (uint8_t b : bytes) {
        line += digits[b >> 4];
        line += digits[b & 15];
    }
    return line;
}

ControlReply fail(const std::string& why)
{
    return {false, why};
}
ControlReply done(std::string text = {})
{
    return {true, std::move(text)};
}

using Words = std::vector<std::string>; // the command's arguments, without the command itself

ControlReply plug(Emulator& emulator, const Words&, const std::string&)
{
    // Plug may throw when its files or sockets cannot be made. The exception's message becomes the
    // failure text instead of leaving the server.
    try {
        emulator.Plug();
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    return done();
}

ControlReply unplug(Emulator& emulator, const Words&, const std::string&)
{
    emulator.Unplug();
    return done();
}

ControlReply pressProfileKey(Emulator& emulator, const Words& args, const std::string&)
{
    // Only profiles 0 to 2 are accepted here, whereas set-profile takes any byte value.
    const auto profile = parseNumber(args[0], 0, 2);
    if (!profile)
        return fail("bad profile: " + args[0]);
    emulator.PressProfileKey(static_cast<int>(*profile));
    return done();
}

ControlReply setProfile(Emulator& emulator, const Words& args, const std::string&)
{
    const auto profile = parseNumber(args[0], 0, 255);
    if (!profile)
        return fail("bad profile: " + args[0]);
    emulator.SetActiveProfile(static_cast<int>(*profile));
    return done();
}

ControlReply notify(Emulator& emulator, const Words& args, const std::string&)
{
    const auto usage = parseNumber(args[0], 0, 0xFFFF);
    if (!usage)
        return fail("bad usage: " + args[0]);
    emulator.SendNotification(static_cast<uint16_t>(*usage));
    return done();
}

ControlReply capacity(Emulator& emulator, const Words& args, const std::string&)
{
    const auto units = parseNumber(args[0], 0, 255);
    if (!units)
        return fail("bad capacity: " + args[0]);
    emulator.SetMacroCapacityUnits(static_cast<uint8_t>(*units));
    return done();
}

ControlReply modes(Emulator& emulator, const Words& args, const std::string&)
{
    const auto list = parseModes(args[0]);
    if (!list)
        return fail("bad mode list: " + args[0]);
    emulator.SetModeList(*list);
    return done();
}

ControlReply drop(Emulator& emulator, const Words& args, const std::string&)
{
    const auto count = parseNumber(args[0], 0, 1'000'000);
    if (!count)
        return fail("bad count: " + args[0]);
    emulator.DropNextAnswers(static_cast<int>(*count));
    return done();
}

ControlReply delay(Emulator& emulator, const Words& args, const std::string&)
{
    // Both arguments are parsed before either is checked, so the failure message shows the pair as
    // given.
    const auto count = parseNumber(args[0], 0, 1'000'000);
    const auto ms = parseNumber(args[1], 0, 600'000);
    if (!count || !ms)
        return fail("bad delay: " + args[0] + " " + args[1]);
    emulator.DelayNextAnswers(static_cast<int>(*count), std::chrono::milliseconds(*ms));
    return done();
}

ControlReply shorten(Emulator& emulator, const Words& args, const std::string&)
{
    const auto count = parseNumber(args[0], 0, 1'000'000);
    // At least one byte must remain and at most 63; ShortenNextAnswers clamps the size again on
    // its side.
    const auto bytes = parseNumber(args[1], 1, 63);
    if (!count || !bytes)
        return fail("bad short: " + args[0] + " " + args[1]);
    emulator.ShortenNextAnswers(static_cast<int>(*count), static_cast<std::size_t>(*bytes));
    return done();
}

ControlReply status(Emulator& emulator, const Words& args, const std::string& line)
{
    const auto value = parseNumber(args[0], 0, 255);
    // The skip count defaults to 0, so "status 0xFF" hits the very next request and "status 0xFF
    // 2" the third one.
    const auto skip = args.size() == 2 ? parseNumber(args[1], 0, 1'000'000) : std::optional<long long>(0);
    if (!value || !skip)
        return fail("bad status: " + line);
    emulator.AnswerStatus(static_cast<uint8_t>(*value), static_cast<int>(*skip));
    return done();
}

ControlReply stray(Emulator& emulator, const Words&, const std::string&)
{
    emulator.SendStrayAnswer();
    return done();
}

ControlReply stall(Emulator& emulator, const Words& args, const std::string& line)
{
    // Any word other than exactly "on" or "off" gets the same message as an unknown command.
    if (args[0] != "on" && args[0] != "off")
        return fail("unknown command or wrong arguments: " + line);
    emulator.StallRequests(args[0] == "on");
    return done();
}

ControlReply dump(Emulator& emulator, const Words&, const std::string&)
{
    return done(emulator.DumpState());
}

ControlReply requestLog(Emulator& emulator, const Words&, const std::string&)
{
    std::string text;
    // Each logged request becomes one hex line ending in a newline; an empty log yields empty
    // output.
    for (const auto& request : emulator.RequestLog())
        text += hexLine(request) + "\n";
    return done(text);
}

ControlReply clearLog(Emulator& emulator, const Words&, const std::string&)
{
    emulator.ClearRequestLog();
    return done();
}

ControlReply badCount(Emulator& emulator, const Words&, const std::string&)
{
    return done(std::to_string(emulator.BadRequestCount()) + "\n");
}

ControlReply help(Emulator&, const Words&, const std::string&)
{
    return done(ControlCommandSummary());
}

// One entry of the dispatch table. A command matches only when its name equals the first word and
// the argument count lies in [minArgs, maxArgs].
struct ControlCommand {
    std::string_view name;
    std::size_t minArgs;
    std::size_t maxArgs;
    ControlReply (*run)(Emulator&, const Words& args, const std::string& line);
};

// Names are unique, so the lookup finds at most one entry. A known name with the wrong number of
// arguments falls through to the unknown-command failure.
constexpr ControlCommand kCommands[] = {
    {"help", 0, 0, help},
    {"plug", 0, 0, plug},
    {"unplug", 0, 0, unplug},
    {"profile", 1, 1, pressProfileKey},
    {"set-profile", 1, 1, setProfile},
    {"notify", 1, 1, notify},
    {"capacity", 1, 1, capacity},
    {"modes", 1, 1, modes},
    {"drop", 1, 1, drop},
    {"delay", 2, 2, delay},
    {"short", 2, 2, shorten},
    {"status", 1, 2, status},
    {"stray", 0, 0, stray},
    {"stall", 1, 1, stall},
    {"dump", 0, 0, dump},
    {"log", 0, 0, requestLog},
    {"clear-log", 0, 0, clearLog},
    {"bad-count", 0, 0, badCount},
};

} // namespace

// The same literal text serves the help command and the program's help output. It is not derived
// from kCommands, so a new table entry needs its line added here too.
const char* ControlCommandSummary()
{
    return "  plug | unplug              connect or remove the keyboard\n"
           "  profile P                  press the profile key: active profile P (0-2) and notification 0x0402\n"
           "  set-profile P              set the active profile silently\n"
           "  notify USAGE               send a consumer notification (0x0401, 0x0402, 0x1810, 0x1811 ...)\n"
           "  capacity UNITS             macro capacity in units of 128 bytes (0-255)\n"
           "  modes M1,M2,...            lighting mode list (up to 32 numbers)\n"
           "  drop N                     leave the next N requests unanswered\n"
           "  delay N MS                 answer the next N requests MS milliseconds late\n"
           "  short N BYTES              cut the next N answers to BYTES bytes (1-63)\n"
           "  status S [SKIP]            answer status S (0xFF, 0xFE ...) to the (SKIP+1)-th next request\n"
           "  stray                      send an unsolicited answer now\n"
           "  stall on|off               stop or resume taking requests\n"
           "  dump                       every memory area in hex\n"
           "  log | clear-log            the requests received, one hex line each; forget them\n"
           "  bad-count                  number of rejected requests\n";
}

ControlReply RunControlCommand(Emulator& emulator, const std::string& line)
{
    std::vector<std::string> words;
    std::stringstream stream(line);
    // Operator >> skips any run of whitespace, so "  delay   2 500 " yields the words delay, 2 and
    // 500.
    for (std::string word; stream >> word;)
        words.push_back(word);
    if (words.empty())
        return fail("empty command");
    // The arguments exclude the command name; the full line is still passed along for error
    // messages.
    const Words args(words.begin() + 1, words.end());
    for (const ControlCommand& command : kCommands)
        if (command.name == words[0] && args.size() >= command.minArgs && args.size() <= command.maxArgs)
            return command.run(emulator, args, line);
    return fail("unknown command or wrong arguments: " + line);
}

} // namespace keyvane::emulator
