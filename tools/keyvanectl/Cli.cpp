/*
 * Builds keyvanectl's command line from static Command tables, where each entry declares its
 * options into one shared Options and names the function that runs it. addCommands turns the
 * tables into CLI11 subcommands whose callbacks record the deepest command given, and
 * RunKeyvanectl parses the arguments and then runs that command with the output streams. Commands
 * that talk to the keyboard go through withContext, which builds a fresh CtlContext per run. An
 * unknown first word is caught before CLI11 parses.
 */
#include "keyvanectl/Cli.h"

#include "keyvanectl/BackupCommand.h"
#include "keyvanectl/CtlContext.h"
#include "keyvanectl/DevicesCommand.h"
#include "keyvanectl/InfoCommand.h"
#include "keyvanectl/KeysCommand.h"
#include "keyvanectl/LightingCommand.h"
#include "keyvanectl/ProfileCommand.h"
#include "keyvanectl/ProfileJsonCommand.h"
#include "keyvanectl/WatchCommand.h"
#include "transfer/JsonReader.h"
#include "transfer/ProfileKeyNames.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace keyvane::ctl {

namespace {

// Everything a command line can carry; each command declares the part it takes.
struct Options {
    // The global --yes flag, handed to each CtlContext.
    bool yes = false;
    bool json = false;
    std::string file;
    // Empty when no profile was given; the commands then use the active one.
    std::optional<int> profile;
    std::vector<std::string> changes;
};

struct Streams {
    std::ostream& out;
    std::ostream& err;
};

using Declare = void (*)(CLI::App&, Options&);
using Run = int (*)(const Options&, const Streams&);

// One command (or subcommand): its name and help, its options, what it runs, and its own subcommands; when one of
// those is given, it runs instead of the command.
struct Command {
    std::string_view name;
    std::string_view help;
    Declare declare;
    Run run;
    // An empty span for commands without subcommands.
    std::span<const Command> subcommands;
};

void jsonFlag(CLI::App& app, Options& options)
{
    app.add_flag("--json", options.json, "Print one JSON object");
}

// Runs a command that talks to the keyboard with a fresh context.
template <typename F> int withContext(const Options& options, const Streams& streams, F run)
{
    CtlContext context(streams.err, options.yes);
    const int code = run(context);
    // Only a device failure in a context that reports NoAccess becomes kExitNoAccess; every other
    // code passes through.
    return code == kExitDeviceFailure && context.NoAccess() ? kExitNoAccess : code;
}

// The subcommands of "lighting"; the command without a subcommand only shows the lighting.
const Command kLightingCommands[] = {
    {"set",
     "Change the lighting: FIELD=VALUE ... with mode, brightness (0-4), speed (0-4), direction (0/255), colour "
     "(RRGGBB), colourful (0/1), preset (1-8), palette (0-3), rate (0-3), applied in order",
     [](CLI::App& app, Options& o) {
         // Collects every FIELD=VALUE word in the order given, and the changes are applied in that
         // order.
         app.add_option("changes", o.changes, "FIELD=VALUE")->required();
         jsonFlag(app, o);
     },
     [](const Options& o, const Streams& s) {
         return withContext(o, s, [&](CtlContext& c) { return RunLightingSet(c, o.changes, o.json, s.out, s.err); });
     },
     {}},
    {"defaults", "Restore the lighting defaults of the profile", jsonFlag,
     [](const Options& o, const Streams& s) {
         return withContext(o, s, [&](CtlContext& c) { return RunLightingDefaults(c, o.json, s.out); });
     },
     {}},
};

// Top-level commands, in the order the unknown-command message lists them. "info" and "devices"
// bypass withContext, so they build no CtlContext, ignore --yes and get no no-access mapping.
const Command kCommands[] = {
    {"info", "Show the keyboard's model, layout and device information", jsonFlag,
     [](const Options& o, const Streams& s) { return RunInfo(o.json, s.out, s.err); }, {}},
    {"devices",
     "List every HID node: ids, collections, whether it parsed and may be opened, and which ones the program uses",
     jsonFlag, [](const Options& o, const Streams& s) { return RunDevices(o.json, s.out, s.err); }, {}},
    {"lighting", "Show the current profile's lighting, or change it", jsonFlag,
     [](const Options& o, const Streams& s) {
         return withContext(o, s, [&](CtlContext& c) { return RunLightingShow(c, o.json, s.out); });
     },
     kLightingCommands},
    {"keycolours", "Send a profile's current user colour mode to the keyboard",
     [](CLI::App& app, Options& o) {
         // The profile is an optional positional argument; CLI11 rejects values outside 1–3 before
         // anything runs.
         app.add_option("profile", o.profile, "Profile 1-3 (default: the active one)")->check(CLI::Range(1, 3));
     },
     [](const Options& o, const Streams& s) {
         return withContext(o, s, [&](CtlContext& c) { return RunKeyColours(c, o.profile, s.out, s.err); });
     },
     {}},
    {"backup", "Read the keyboard's key tables and macros into a profile file",
     [](CLI::App& app, Options& o) {
         app.add_option("FILE", o.file, "Profile file to write (.kvp)")->required();
         jsonFlag(app, o);
     },
     [](const Options& o, const Streams& s) {
         return withContext(o, s, [&](CtlContext& c) { return RunBackup(c, o.file, o.json, s.out); });
     },
     {}},
    {"restore", "Load a profile file, keep it as your profile file and send all three profiles to the keyboard",
     [](CLI::App& app, Options& o) {
         app.add_option("FILE", o.file, "Profile file to read (.kvp)")->required();
         jsonFlag(app, o);
     },
     [](const Options& o, const Streams& s) {
         return withContext(o, s, [&](CtlContext& c) { return RunRestore(c, o.file, o.json, s.out); });
     },
     {}},
    {"export", "Write the three profiles (keys, macros, lighting) as a readable JSON file",
     [](CLI::App& app, Options& o) {
         app.add_option("FILE", o.file, "JSON file to write")->required();
         jsonFlag(app, o);
     },
     [](const Options& o, const Streams& s) {
         return withContext(o, s, [&](CtlContext& c) { return RunExport(c, o.file, o.json, s.out); });
     },
     {}},
    {"import",
     "Check a JSON profile file whole; if sound, keep it as your profile file and send all three profiles with "
     "their lighting to the keyboard",
     [](CLI::App& app, Options& o) {
         app.add_option("FILE", o.file, "JSON file to read")->required();
         jsonFlag(app, o);
     },
     [](const Options& o, const Streams& s) {
         return withContext(o, s, [&](CtlContext& c) { return RunImport(c, o.file, o.json, s.out); });
     },
     {}},
    {"profile", "Show the keyboard's active profile, or make profile N active",
     [](CLI::App& app, Options& o) {
         app.add_option("N", o.profile, "Profile 1-3")->check(CLI::Range(1, 3));
         jsonFlag(app, o);
     },
     [](const Options& o, const Streams& s) {
         return withContext(o, s, [&](CtlContext& c) { return RunProfile(c, o.profile, o.json, s.out); });
     },
     {}},
    {"keys", "List the names profile files take for keys, multimedia keys, functions and lighting values", jsonFlag,
     [](const Options& o, const Streams& s) {
         // "keys" uses the context only for its texts.
         return withContext(o, s, [&](CtlContext& c) { return RunKeys(c.Texts(), o.json, s.out); });
     },
     {}},
    {"watch", "Print keyboard arrivals, removals and notifications until interrupted",
     [](CLI::App& app, Options& o) { app.add_flag("--json", o.json, "Print one JSON object per line"); },
     [](const Options& o, const Streams& s) {
         // Runs until interrupted; its own --json prints one object per line rather than one in
         // all.
         return withContext(o, s, [&](CtlContext& c) { return RunWatch(c, o.json, s.out, s.err); });
     },
     {}},
};

// Adds the commands of `table` to `parent`; the one given on the command line (the deepest one) sets `chosen`.
void addCommands(CLI::App& parent, std::span<const Command> table, Options& options, const Command*& chosen)
{
    for (const Command& command : table) {
        CLI::App* app = parent.add_subcommand(std::string(command.name), std::string(command.help));
        command.declare(*app, options);
        if (!command.subcommands.empty()) {
            // A parent with subcommands may run alone or with exactly one of them.
            app->require_subcommand(0, 1);
            addCommands(*app, command.subcommands, options, chosen);
        }
        // Callbacks run innermost first, so a subcommand's choice is already made when its parent's runs.
        app->callback([app, &command, &chosen] {
            if (chosen == nullptr || app->get_subcommands().empty())
                chosen = &command;
        });
    }
}

// A first word that names no command is said to be one, with the commands (CLI11 would ask for a subcommand).
bool isUnknownCommand(const std::vector<std::string>& args, std::ostream& err)
{
    // The first word not starting with '-' is taken as the command, so "--yes info" finds "info".
    const auto word = std::find_if(args.begin(), args.end(), [](const std::string& a) { return !a.starts_with('-'); });
    if (word == args.end())
        return false;
    std::vector<std::string> names;
    for (const Command& command : kCommands) {
        // A known name is left to CLI11 to parse.
        if (command.name == *word)
            return false;
        names.emplace_back(command.name);
    }
    err << "keyvanectl: unknown command " << transfer::JsonQuote(*word);
    // A suggestion is added only when NearestName finds one.
    if (const std::string near = transfer::NearestName(*word, names); !near.empty())
        err << "; did you mean \"" << near << "\"?";
    err << "\nThe commands are:";
    for (const std::string& name : names)
        err << ' ' << name;
    err << "\nRun keyvanectl --help for what they do.\n";
    return true;
}

} // namespace

int RunKeyvanectl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CLI::App app{"keyvanectl - configure the TALVOR VEDIDA KX7ULTRA keyboard from the command line"};
    app.name("keyvanectl");
    app.require_subcommand(1);
    // fallthrough lets top-level options such as --yes appear after the command name.
    app.fallthrough();

    Options options;
    app.add_flag("--yes", options.yes, "Answer Yes to the questions the program would ask");
    const Command* chosen = nullptr;
    addCommands(app, kCommands, options, chosen);

    if (isUnknownCommand(args, err))
        return kExitUsage;
    // CLI11's vector form of App::parse takes the arguments in reverse order, since it consumes
    // them from the back.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // Help requests exit with 0 and print the help of the command they were given to.
        return app.exit(error, out, err) == 0 ? kExitOk : kExitUsage;
    }
    // chosen stays null only if no callback ran, which is treated as a usage error.
    return chosen ? chosen->run(options, Streams{out, err}) : kExitUsage;
}

} // namespace keyvane::ctl
