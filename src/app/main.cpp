#include "app/Application.h"
#include "app/TerminationSignals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("keyvane"));
    QApplication::setApplicationVersion(QStringLiteral(KEYVANE_VERSION));
    QApplication::setQuitOnLastWindowClosed(false); // a tray program: hiding the window does not end it
    keyvane::app::Application application(QApplication::arguments().mid(1));
    if (!application.Start()) {
        return application.ExitCode();
    }
    keyvane::app::TerminationSignals termination;
    QObject::connect(&termination, &keyvane::app::TerminationSignals::Terminated, &application,
                     &keyvane::app::Application::Exit);
    return QApplication::exec();
}
