#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/TerminationSignals.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    using keyvane::app::CommandLine;
    using keyvane::app::Switch;
    const CommandLine commandLine = CommandLine::FromArgv(argc, argv);
    // The usage needs no display, no instance and no data folder.
    if (commandLine.Has(Switch::Help)) {
        std::fputs(CommandLine::Usage(), stdout);
        return 0;
    }
    // /Kill only talks to the running instance and never shows a window: it needs no display either. Any other
    // start does; without one, Qt's platform plugin would abort the process.
    const bool kill = commandLine.Has(Switch::Kill);
    if (!kill) {
        if (const std::string missing = keyvane::app::MissingDisplay(keyvane::app::DisplayEnvironment::FromProcess());
            !missing.empty()) {
            std::fprintf(stderr, "keyvane: %s\n", missing.c_str());
            return 1;
        }
    }

    // Before any thread exists and before the instance lock, socket or named events are made: from here on a
    // termination signal ends the program through its exit sequence.
    keyvane::app::TerminationSignals::Install();
    std::unique_ptr<QCoreApplication> qtApplication;
    if (kill)
        qtApplication = std::make_unique<QCoreApplication>(argc, argv);
    else
        qtApplication = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("keyvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KEYVANE_VERSION));
    if (!kill)
        QApplication::setQuitOnLastWindowClosed(false); // a tray program: hiding the window does not end it
    keyvane::app::Application application(QCoreApplication::arguments().mid(1));
    keyvane::app::TerminationSignals termination;
    QObject::connect(&termination, &keyvane::app::TerminationSignals::Terminated, &application,
                     &keyvane::app::Application::Exit);
    if (!application.Start()) {
        return application.ExitCode();
    }
    return QCoreApplication::exec();
}
