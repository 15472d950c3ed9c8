#include "emulator/ControlCommands.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <sstream>
#include <vector>

namespace keyvane::emulator {

namespace {

// Decimal, or hexadecimal with a 0x prefix; the whole word must be the number.
std::optional<long long> parseNumber(const std::string& word, long long low, long long high)
{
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
    if (word.empty() || error != std::errc{} || end != last || value < low || value > high)
        return std::nullopt;
    return value;
}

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

} // namespace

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
    for (std::string word; stream >> word;)
        words.push_back(word);
    if (words.empty())
        return fail("empty command");
    const std::string& command = words[0];
    const std::size_t args = words.size() - 1;
    auto expect = [&](std::size_t low, std::size_t high) { return args >= low && args <= high; };

    if (command == "help" && expect(0, 0))
        return done(ControlCommandSummary());
    if (command == "plug" && expect(0, 0)) {
        try {
            emulator.Plug();
        } catch (const std::exception& error) {
            return fail(error.what());
        }
        return done();
    }
    if (command == "unplug" && expect(0, 0)) {
        emulator.Unplug();
        return done();
    }
    if ((command == "profile" || command == "set-profile") && expect(1, 1)) {
        const auto profile = parseNumber(words[1], 0, command == "profile" ? 2 : 255);
        if (!profile)
            return fail("bad profile: " + words[1]);
        if (command == "profile")
            emulator.PressProfileKey(static_cast<int>(*profile));
        else
            emulator.SetActiveProfile(static_cast<int>(*profile));
        return done();
    }
    if (command == "notify" && expect(1, 1)) {
        const auto usage = parseNumber(words[1], 0, 0xFFFF);
        if (!usage)
            return fail("bad usage: " + words[1]);
        emulator.SendNotification(static_cast<uint16_t>(*usage));
        return done();
    }
    if (command == "capacity" && expect(1, 1)) {
        const auto units = parseNumber(words[1], 0, 255);
        if (!units)
            return fail("bad capacity: " + words[1]);
        emulator.SetMacroCapacityUnits(static_cast<uint8_t>(*units));
        return done();
    }
    if (command == "modes" && expect(1, 1)) {
        const auto modes = parseModes(words[1]);
        if (!modes)
            return fail("bad mode list: " + words[1]);
        emulator.SetModeList(*modes);
        return done();
    }
    if (command == "drop" && expect(1, 1)) {
        const auto count = parseNumber(words[1], 0, 1'000'000);
        if (!count)
            return fail("bad count: " + words[1]);
        emulator.DropNextAnswers(static_cast<int>(*count));
        return done();
    }
    if (command == "delay" && expect(2, 2)) {
        const auto count = parseNumber(words[1], 0, 1'000'000);
        const auto ms = parseNumber(words[2], 0, 600'000);
        if (!count || !ms)
            return fail("bad delay: " + words[1] + " " + words[2]);
        emulator.DelayNextAnswers(static_cast<int>(*count), std::chrono::milliseconds(*ms));
        return done();
    }
    if (command == "status" && expect(1, 2)) {
        const auto status = parseNumber(words[1], 0, 255);
        const auto skip = args == 2 ? parseNumber(words[2], 0, 1'000'000) : std::optional<long long>(0);
        if (!status || !skip)
            return fail("bad status: " + line);
        emulator.AnswerStatus(static_cast<uint8_t>(*status), static_cast<int>(*skip));
        return done();
    }
    if (command == "stray" && expect(0, 0)) {
        emulator.SendStrayAnswer();
        return done();
    }
    if (command == "stall" && expect(1, 1) && (words[1] == "on" || words[1] == "off")) {
        emulator.StallRequests(words[1] == "on");
        return done();
    }
    if (command == "dump" && expect(0, 0))
        return done(emulator.DumpState());
    if (command == "log" && expect(0, 0)) {
        std::string text;
        for (const auto& request : emulator.RequestLog())
            text += hexLine(request) + "\n";
        return done(text);
    }
    if (command == "clear-log" && expect(0, 0)) {
        emulator.ClearRequestLog();
        return done();
    }
    if (command == "bad-count" && expect(0, 0))
        return done(std::to_string(emulator.BadRequestCount()) + "\n");
    return fail("unknown command or wrong arguments: " + line);
}

} // namespace keyvane::emulator
