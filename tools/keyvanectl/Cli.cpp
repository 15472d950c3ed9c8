#include "keyvanectl/Cli.h"

#include "keyvanectl/BackupCommand.h"
#include "keyvanectl/CtlContext.h"
#include "keyvanectl/InfoCommand.h"
#include "keyvanectl/LightingCommand.h"
#include "keyvanectl/ProfileCommand.h"
#include "keyvanectl/WatchCommand.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <ostream>

namespace keyvane::ctl {

int RunKeyvanectl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CLI::App app{"keyvanectl - configure the TALVOR VEDIDA KX7ULTRA keyboard from the command line"};
    app.name("keyvanectl");
    app.require_subcommand(1);
    app.fallthrough();

    std::function<int()> action;

    bool infoJson = false;
    auto* info = app.add_subcommand("info", "Show the keyboard's model, layout and device information");
    info->add_flag("--json", infoJson, "Print one JSON object");
    info->callback([&] { action = [&] { return RunInfo(infoJson, out, err); }; });

    bool yes = false;
    app.add_flag("--yes", yes, "Answer Yes to the questions the program would ask");
    auto withContext = [&](auto run) {
        return [&, run] {
            CtlContext context(err, yes);
            return run(context);
        };
    };

    bool lightingJson = false;
    auto* lighting = app.add_subcommand("lighting", "Show the current profile's lighting, or change it");
    lighting->add_flag("--json", lightingJson, "Print one JSON object");
    lighting->require_subcommand(0, 1);
    std::vector<std::string> assignments;
    auto* lightingSet = lighting->add_subcommand(
        "set", "Change the lighting: FIELD=VALUE ... with mode, brightness (0-4), speed (0-4), direction (0/255), "
               "colour (RRGGBB), colourful (0/1), preset (1-8), palette (0-3), rate (0-3), applied in order");
    lightingSet->add_option("changes", assignments, "FIELD=VALUE")->required();
    lightingSet->add_flag("--json", lightingJson, "Print one JSON object");
    auto* lightingDefaults = lighting->add_subcommand("defaults", "Restore the lighting defaults of the profile");
    lightingDefaults->add_flag("--json", lightingJson, "Print one JSON object");
    lighting->callback([&] {
        if (lightingSet->parsed()) {
            action = withContext([&](CtlContext& c) { return RunLightingSet(c, assignments, lightingJson, out, err); });
        } else if (lightingDefaults->parsed()) {
            action = withContext([&](CtlContext& c) { return RunLightingDefaults(c, lightingJson, out); });
        } else {
            action = withContext([&](CtlContext& c) { return RunLightingShow(c, lightingJson, out); });
        }
    });

    std::optional<int> colourProfile;
    auto* keyColours = app.add_subcommand("keycolours", "Send a profile's current user colour mode to the keyboard");
    keyColours->add_option("profile", colourProfile, "Profile 1-3 (default: the active one)");
    keyColours->callback(
        [&] { action = withContext([&](CtlContext& c) { return RunKeyColours(c, colourProfile, out, err); }); });

    std::optional<int> activeProfile;
    std::string backupFile;
    bool backupJson = false;
    auto* backup = app.add_subcommand("backup", "Read the keyboard's key tables and macros into a profile file");
    backup->add_option("FILE", backupFile, "Profile file to write (.kvp)")->required();
    backup->add_flag("--json", backupJson, "Print one JSON object");
    backup->callback(
        [&] { action = withContext([&](CtlContext& c) { return RunBackup(c, backupFile, backupJson, out); }); });

    std::string restoreFile;
    bool restoreJson = false;
    auto* restore = app.add_subcommand(
        "restore", "Load a profile file, keep it as your profile file and send all three profiles to the keyboard");
    restore->add_option("FILE", restoreFile, "Profile file to read (.kvp)")->required();
    restore->add_flag("--json", restoreJson, "Print one JSON object");
    restore->callback(
        [&] { action = withContext([&](CtlContext& c) { return RunRestore(c, restoreFile, restoreJson, out); }); });

    bool profileJson = false;
    auto* profile = app.add_subcommand("profile", "Show the keyboard's active profile, or make profile N active");
    profile->add_option("N", activeProfile, "Profile 1-3")->check(CLI::Range(1, 3));
    profile->add_flag("--json", profileJson, "Print one JSON object");
    profile->callback(
        [&] { action = withContext([&](CtlContext& c) { return RunProfile(c, activeProfile, profileJson, out); }); });

    bool watchJson = false;
    auto* watch = app.add_subcommand("watch", "Print keyboard arrivals, removals and notifications until interrupted");
    watch->add_flag("--json", watchJson, "Print one JSON object per line");
    watch->callback([&] { action = withContext([&](CtlContext& c) { return RunWatch(c, watchJson, out, err); }); });

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // Help requests exit with 0 and print the help of the command they were given to.
        return app.exit(error, out, err) == 0 ? kExitOk : kExitUsage;
    }
    return action ? action() : kExitUsage;
}

} // namespace keyvane::ctl
