// A stand-in for the program's start in the instance tests: applies the command line and the single-instance
// rule in the per-user runtime folder ($XDG_RUNTIME_DIR), prints what it decided, and as a first instance
// serves the instance socket until it is told to exit. Each line it prints is flushed at once.
#include <cstdio>

#include <QCoreApplication>

#include "app/CommandLine.h"
#include "app/InstanceServer.h"
#include "app/RuntimeFolder.h"
#include "app/SingleInstance.h"

using namespace keyvane::app;

namespace {

const char* nameOf(SingleInstance::Outcome outcome)
{
    switch (outcome) {
    case SingleInstance::Outcome::NotStarted:
        return "not-started";
    case SingleInstance::Outcome::First:
        return "first";
    case SingleInstance::Outcome::RanPastLock:
        return "ran-past";
    case SingleInstance::Outcome::Unguarded:
        return "unguarded";
    case SingleInstance::Outcome::HandedOver:
        return "handed-over";
    }
    return "?";
}

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    SingleInstance instance(RuntimeFolder::Default());
    const SingleInstance::Outcome outcome = instance.Start(CommandLine::FromArgv(argc, argv));
    if (outcome == SingleInstance::Outcome::HandedOver) {
        say(nameOf(outcome));
        return 0;
    }

    QCoreApplication application(argc, argv);
    InstanceServer server(instance.TakeListeningSocket());
    QObject::connect(&server, &InstanceServer::OpenRequested, [] { say("open"); });
    QObject::connect(&server, &InstanceServer::KillRequested, &application, [&] {
        say("kill");
        instance.Close();
        application.quit();
    });
    std::printf("%s %s\n", nameOf(outcome), instance.StartDecided() ? "start-decided" : "-");
    std::fflush(stdout);
    return application.exec();
}
