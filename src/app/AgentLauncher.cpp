#include "app/AgentLauncher.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace keyvane::app {

bool AgentLauncher::Start(const std::filesystem::path& agent)
{
    if (agent.empty() || !agent.is_absolute()) {
        return false;
    }
    struct stat info {};
    if (::stat(agent.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(agent.c_str(), X_OK) != 0) {
        return false;
    }
    // startDetached runs the program itself (fork and exec, reaped at once), never through a shell.
    return QProcess::startDetached(QFile::decodeName(agent.c_str()), QStringList());
}

} // namespace keyvane::app
