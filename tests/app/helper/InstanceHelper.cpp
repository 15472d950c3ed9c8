// A stand-in for the program's start in the instance tests, wired as the program is: the termination signals
// are caught first, then the command line and the single-instance rule are applied in the per-user runtime
// folder (RuntimeFolder::Default()); it prints what it decided and, as the instance, makes the named events
// (prefix from $KEYVANE_EVENT_PREFIX), serves the instance socket and, told to exit (KILL, or a termination
// signal), removes the socket and the events and releases the lock, in the program's order. As the program, it
// keeps its claim when the runtime folder is removed under it ("took-over" when a newer instance ended in its
// favour, "lost" when it ends because another one stays). Each line it prints is flushed at once.
#include <cstdio>
#include <memory>

#include <QCoreApplication>

#include "app/CommandLine.h"
#include "app/InstanceKeeper.h"
#include "app/InstanceServer.h"
#include "app/NamedEvents.h"
#include "app/RuntimeFolder.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"

using namespace keyvane::app;

namespace {

const char* nameOf(SingleInstance::Outcome outcome)
{
    switch (outcome) {
    case SingleInstance::Outcome::NotStarted:
        return "not-started";
    case SingleInstance::Outcome::First:
        return "first";
    case SingleInstance::Outcome::Unguarded:
        return "unguarded";
    case SingleInstance::Outcome::HandedOver:
        return "handed-over";
    case SingleInstance::Outcome::Unreachable:
        return "unreachable";
    case SingleInstance::Outcome::Aborted:
        return "aborted";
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
    TerminationSignals::Install();
    QCoreApplication application(argc, argv);
    TerminationSignals termination;

    SingleInstance instance(RuntimeFolder::Default());
    instance.SetCancelCheck(&TerminationSignals::Received);
    const SingleInstance::Outcome outcome = instance.Start(CommandLine::FromArgv(argc, argv));
    if (outcome != SingleInstance::Outcome::First && outcome != SingleInstance::Outcome::Unguarded) {
        say(nameOf(outcome));
        return 0;
    }

    std::unique_ptr<NamedEvents> events;
    if (instance.OwnsLock()) {
        events = std::make_unique<NamedEvents>();
        events->Create();
    }
    InstanceServer server(instance.TakeListeningSocket());
    std::unique_ptr<InstanceKeeper> keeper;
    const auto exit = [&](const char* why) {
        say(why);
        keeper.reset();
        server.Close();
        if (events) {
            events->Close();
        }
        instance.Close();
        application.quit();
    };
    QObject::connect(&server, &InstanceServer::OpenRequested, [] { say("open"); });
    QObject::connect(&server, &InstanceServer::KillRequested, &application, [&] { exit("kill"); });
    QObject::connect(&termination, &TerminationSignals::Terminated, &application, [&] { exit("terminated"); });
    if (instance.OwnsLock()) {
        keeper = std::make_unique<InstanceKeeper>(instance, server, events.get());
        QObject::connect(keeper.get(), &InstanceKeeper::TookOver, [] { say("took-over"); });
        QObject::connect(keeper.get(), &InstanceKeeper::Lost, &application, [&] { exit("lost"); },
                         Qt::QueuedConnection);
    }
    std::printf("%s %s\n", nameOf(outcome), instance.StartDecided() ? "start-decided" : "-");
    std::fflush(stdout);
    return application.exec();
}
