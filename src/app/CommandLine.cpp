/*
 * Turns the arguments after the program name into the list of known switches, in the order given.
 * Each argument is matched against a fixed table with ASCII-only case folding, and anything not in
 * the table is skipped. FromArgv first converts main()'s argv from the local 8-bit encoding; Has
 * then answers membership on the result.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace keyvane::app {

namespace {

struct SwitchName {
    std::string_view text;
    Switch which;
};

// Both "--help" and "-h" map to Help, so a command line holding both yields Help twice: Parse
// keeps duplicates.
constexpr std::array<SwitchName, 4> kSwitchNames{{
    {"/start", Switch::Start},
    {"/kill", Switch::Kill},
    {"--help", Switch::Help},
    {"-h", Switch::Help},
}};

constexpr const char* kUsage =
    "Usage: keyvane [/Start]\n"
    "       keyvane /Kill\n"
    "       keyvane --help\n"
    "\n"
    "The configuration program of the TALVOR VEDIDA KX7ULTRA keyboard: a tray icon and the keyboard window.\n"
    "\n"
    "  /Start   start in the notification area without opening the window\n"
    "  /Kill    end the running instance, if there is one; starts nothing\n"
    "  -h, --help  print this and end\n"
    "\n"
    "Switches may be written in any letter case. keyvanectl does the same from the command line; see\n"
    "man keyvane and man keyvanectl.\n";

// ASCII-only folding, so that no other script's letters can stand in for a switch's.
bool equalsIgnoringAsciiCase(const QString& argument, std::string_view lowerName)
{
    // QString::size() counts UTF-16 units. "/KILL" (5) goes on to the letter-by-letter check
    // against "/kill" (5); "/killx" (6) stops here.
    if (argument.size() != static_cast<qsizetype>(lowerName.size())) {
        return false;
    }
    for (qsizetype i = 0; i < argument.size(); ++i) {
        char16_t unit = argument.at(i).unicode();
        // Only A to Z are folded: "/START" becomes "/start". A unit above 127 can never equal an
        // ASCII table byte.
        if (unit >= u'A' && unit <= u'Z') {
            unit = static_cast<char16_t>(unit - u'A' + u'a');
        }
        if (unit != static_cast<unsigned char>(lowerName[static_cast<std::size_t>(i)])) {
            return false;
        }
    }
    return true;
}

} // namespace

CommandLine CommandLine::Parse(const QStringList& arguments)
{
    std::vector<Switch> switches;
    for (const QString& argument : arguments) {
        for (const SwitchName& name : kSwitchNames) {
            // The first matching name wins; the break keeps one argument from adding two switches.
            if (equalsIgnoringAsciiCase(argument, name.text)) {
                switches.push_back(name.which);
                break;
            }
        }
    }
    return CommandLine(std::move(switches));
}

CommandLine CommandLine::FromArgv(int argc, const char* const* argv)
{
    QStringList arguments;
    // A null argv adds nothing, and null entries are skipped rather than converted.
    for (int i = 1; i < argc && argv != nullptr; ++i) {
        if (argv[i] != nullptr) {
            arguments.push_back(QString::fromLocal8Bit(argv[i]));
        }
    }
    return Parse(arguments);
}

const char* CommandLine::Usage()
{
    return kUsage;
}

bool CommandLine::Has(Switch which) const
{
    return std::find(m_switches.begin(), m_switches.end(), which) != m_switches.end();
}

} // namespace keyvane::app
