/*
 * Finds the first installed on-screen keyboard from a fixed list of candidates and starts it
 * detached, or shows a prompt when there is none. FindProgram tries each candidate against every
 * search folder. The folders are either an explicit list or the absolute entries of PATH. Start
 * passes the result to the injected starter or to QProcess.
 */
#include "editor/OnScreenKeyboard.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "i18n/Prompts.h"
#include "i18n/TextKeys.h"

namespace keyvane::editor {

const QStringList& OnScreenKeyboard::Candidates()
{
    static const QStringList candidates{QStringLiteral("onboard"), QStringLiteral("florence"),
                                        QStringLiteral("matchbox-keyboard"), QStringLiteral("kvkbd"),
                                        QStringLiteral("xvkbd")};
    return candidates;
}

OnScreenKeyboard::OnScreenKeyboard(i18n::Prompts& prompts) : m_prompts(prompts) {}

QStringList OnScreenKeyboard::FoldersOfPath(const QString& path)
{
    QStringList folders;
    // Example: "/usr/bin::bin:/opt/k" gives "/usr/bin" and "/opt/k". SkipEmptyParts drops the
    // empty entry and the absolute check drops "bin".
    for (const QString& entry : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(entry))
            folders << entry;
    }
    return folders;
}

QStringList OnScreenKeyboard::SearchPath() const
{
    // A list set through SetSearchPath wins even when it is empty, and then nothing is found.
    if (m_searchPathSet)
        return m_searchPath;
    return FoldersOfPath(qEnvironmentVariable("PATH"));
}

QString OnScreenKeyboard::FindProgram() const
{
    const QStringList folders = SearchPath();
    // Candidates form the outer loop, so an onboard in the last folder is chosen over a florence
    // in the first.
    for (const QString& name : Candidates()) {
        for (const QString& folder : folders) {
            // Folders given to SetSearchPath are not filtered, so relative ones are skipped here.
            if (!QDir::isAbsolutePath(folder))
                continue;
            const QFileInfo file(QDir(folder).filePath(name));
            if (file.isFile() && file.isExecutable())
                return file.absoluteFilePath();
        }
    }
    return {};
}

bool OnScreenKeyboard::Start()
{
    const QString program = FindProgram();
    if (program.isEmpty()) {
        m_prompts.Show(i18n::keys::kOskNotInstalled);
        return false;
    }
    if (m_starter)
        return m_starter(program, {});
    // No shell: the path found above and an (empty) argument list.
    return QProcess::startDetached(program, {});
}

} // namespace keyvane::editor
