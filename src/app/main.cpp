#include "app/Application.h"
#include "app/TerminationSignals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Before any thread exists and before the instance lock, socket or named events are made: from here on a
    // termination signal ends the program through its exit sequence.
    keyvane::app::TerminationSignals::Install();
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("keyvane"));
    QApplication::setApplicationVersion(QStringLiteral(KEYVANE_VERSION));
    QApplication::setQuitOnLastWindowClosed(false); // a tray program: hiding the window does not end it
    keyvane::app::Application application(QApplication::arguments().mid(1));
    keyvane::app::TerminationSignals termination;
    QObject::connect(&termination, &keyvane::app::TerminationSignals::Terminated, &application,
                     &keyvane::app::Application::Exit);
    if (!application.Start()) {
        return application.ExitCode();
    }
    return QApplication::exec();
}
