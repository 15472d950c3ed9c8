#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace keyvane::i18n {
class Prompts;
}

namespace keyvane::editor {

// The editor's on-screen keyboard button: starts the first installed on-screen keyboard it finds, detached and
// without a shell (the program's full path and an argument list), or tells the user that none is installed.
class OnScreenKeyboard {
public:
    // Starts `program` (a full path) with `arguments` detached; true when it was started.
    using Starter = std::function<bool(const QString& program, const QStringList& arguments)>;

    // The programs looked for, in this order.
    static const QStringList& Candidates();

    // `prompts` must outlive the object.
    explicit OnScreenKeyboard(i18n::Prompts& prompts);

    // Folders searched for the programs; by default the absolute folders of $PATH (a relative entry would name
    // whatever folder the program was started in, so it is never searched).
    void SetSearchPath(QStringList folders)
    {
        m_searchPath = std::move(folders);
        m_searchPathSet = true;
    }
    QStringList SearchPath() const;
    // Replaces the detached start (tests).
    void SetStarter(Starter starter) { m_starter = std::move(starter); }

    // Full path of the first candidate installed in the search path; empty when there is none.
    QString FindProgram() const;
    // Starts it. Without one shows OSK_NOT_INSTALLED and returns false. A program that fails to start is not
    // reported (the button's result is not examined) but the result is false.
    bool Start();

    // The absolute folders of a PATH-style list.
    static QStringList FoldersOfPath(const QString& path);

private:
    i18n::Prompts& m_prompts;
    QStringList m_searchPath;
    bool m_searchPathSet = false;
    Starter m_starter;
};

} // namespace keyvane::editor
