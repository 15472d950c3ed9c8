// The on-screen keyboard button: which program it finds in the search path, how it starts it, and what it says
// when there is none.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "editor/OnScreenKeyboard.h"
#include "macros/MacroFakes.h"

using keyvane::editor::OnScreenKeyboard;
using keyvane::macros::testing::ScriptedPrompts;

namespace {

// A folder of fake programs.
struct Folder {
    QTemporaryDir dir;

    QString Add(const QString& name, bool executable = true) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n");
        file.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        file.setPermissions(permissions);
        return path;
    }
};

struct Started {
    QString program;
    QStringList arguments;
};

} // namespace

class OnScreenKeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void startsTheFirstInstalledCandidate()
    {
        Folder first, second;
        second.Add(QStringLiteral("florence"));
        const QString onboard = second.Add(QStringLiteral("onboard"));
        first.Add(QStringLiteral("xvkbd"));
        first.Add(QStringLiteral("onboard"), false); // not executable: not a program

        ScriptedPrompts prompts;
        OnScreenKeyboard keyboard(prompts);
        keyboard.SetSearchPath({first.dir.path(), second.dir.path()});
        std::vector<Started> started;
        keyboard.SetStarter([&](const QString& program, const QStringList& arguments) {
            started.push_back({program, arguments});
            return true;
        });
        QVERIFY(keyboard.Start());
        QCOMPARE(started.size(), std::size_t{1});
        QCOMPARE(started[0].program, onboard); // onboard is preferred over the others wherever it is
        QVERIFY(started[0].arguments.isEmpty());
        QVERIFY(prompts.messages.empty());
    }

    void anotherKeyboardWhenOnboardIsMissing()
    {
        Folder folder;
        const QString xvkbd = folder.Add(QStringLiteral("xvkbd"));
        ScriptedPrompts prompts;
        OnScreenKeyboard keyboard(prompts);
        keyboard.SetSearchPath({folder.dir.path()});
        QCOMPARE(keyboard.FindProgram(), xvkbd);
    }

    void saysSoWhenNoneIsInstalled()
    {
        Folder folder;
        folder.Add(QStringLiteral("not-a-keyboard"));
        ScriptedPrompts prompts;
        OnScreenKeyboard keyboard(prompts);
        keyboard.SetSearchPath({folder.dir.path()});
        bool called = false;
        keyboard.SetStarter([&](const QString&, const QStringList&) { return called = true; });
        QVERIFY(!keyboard.Start());
        QVERIFY(!called);
        QCOMPARE(prompts.messages.size(), std::size_t{1});
        QCOMPARE(prompts.messages[0].kind, std::string("show"));
        QCOMPARE(prompts.messages[0].key, std::string("OSK_NOT_INSTALLED"));
    }

    // A relative entry of PATH names the folder the program happened to start in; it is never searched.
    void relativePathEntriesAreNotSearched()
    {
        QCOMPARE(OnScreenKeyboard::FoldersOfPath(QStringLiteral("/usr/bin::.:bin:/opt/x/bin:")),
                 (QStringList{QStringLiteral("/usr/bin"), QStringLiteral("/opt/x/bin")}));

        Folder folder;
        folder.Add(QStringLiteral("onboard"));
        const QString current = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.dir.path()));
        ScriptedPrompts prompts;
        OnScreenKeyboard keyboard(prompts);
        keyboard.SetSearchPath({QStringLiteral("."), QString()});
        const QString found = keyboard.FindProgram();
        QDir::setCurrent(current);
        QCOMPARE(found, QString());
    }

    // The real start: detached, with the found path (a fake keyboard that leaves a mark).
    void startsDetachedWithoutAShell()
    {
        Folder folder;
        const QString mark = folder.dir.filePath(QStringLiteral("started"));
        const QString program = folder.Add(QStringLiteral("onboard"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(mark).toUtf8());
        script.close();
        ScriptedPrompts prompts;
        OnScreenKeyboard keyboard(prompts);
        keyboard.SetSearchPath({folder.dir.path()});
        QVERIFY(keyboard.Start());
        // The script writes the number of arguments it was given.
        const auto written = [&mark] {
            QFile result(mark);
            return result.open(QIODevice::ReadOnly) ? result.readAll().trimmed() : QByteArray();
        };
        QTRY_COMPARE_WITH_TIMEOUT(written(), QByteArray("0"), 10000);
    }
};

QTEST_MAIN(OnScreenKeyboardTest)
#include "OnScreenKeyboardTest.moc"
