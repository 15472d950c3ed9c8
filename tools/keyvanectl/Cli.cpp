#include "keyvanectl/Cli.h"

#include "keyvanectl/InfoCommand.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <ostream>

namespace keyvane::ctl {

int RunKeyvanectl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CLI::App app{"keyvanectl - configure the TALVOR VEDIDA KX7ULTRA keyboard from the command line"};
    app.name("keyvanectl");
    app.require_subcommand(1);

    std::function<int()> action;

    bool infoJson = false;
    auto* info = app.add_subcommand("info", "Show the keyboard's model, layout and device information");
    info->add_flag("--json", infoJson, "Print one JSON object");
    info->callback([&] { action = [&] { return RunInfo(infoJson, out, err); }; });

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
