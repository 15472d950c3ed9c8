#pragma once

#include <vector>

#include <QStringList>

namespace keyvane::app {

// The program's switches.
enum class Switch {
    Start, // start without showing the main window automatically
    Kill,  // end a running instance and this one
    Help,  // print the usage and end (--help, -h)
};

// The switches of the command line, in the order they were given. Switches are matched without regard to
// (ASCII) case; every other argument is ignored.
class CommandLine {
public:
    CommandLine() = default;
    explicit CommandLine(std::vector<Switch> switches) : m_switches(std::move(switches)) {}

    // `arguments` are the ones after the program name.
    static CommandLine Parse(const QStringList& arguments);
    // From main()'s arguments; argv[0], the program name, is skipped.
    static CommandLine FromArgv(int argc, const char* const* argv);

    const std::vector<Switch>& Switches() const { return m_switches; }
    bool Has(Switch which) const;

    // What --help prints.
    static const char* Usage();

private:
    std::vector<Switch> m_switches;
};

} // namespace keyvane::app
