/*
 * Checks that AgentLauncher::Start starts the file at a path only when it is an executable file,
 * and hands the path on untouched by any shell. Each data row makes a temporary folder, whose name
 * may be full of shell syntax. In it the row puts KeyAgent as an executable script, as a
 * non-executable copy, as a folder, or not at all. The test then compares Start's result and waits
 * for the script's "ran" record, which holds the number of arguments it got. It also checks that
 * no file appears that a shell reading the path would have made.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "app/AgentLauncher.h"

using namespace keyvane::app;

namespace {

// An agent that records how many arguments it was given, beside itself.
constexpr const char* kRecordingAgent = "#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/ran\"\n";

// Writes `content` to `path` and then sets exactly `permissions`; the permissions are set after
// closing so the write is not affected by them.
void writeFile(const QString& path, const char* content, QFile::Permissions permissions)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

// Owner read, write and execute, so the script can run. The second set is the same file without
// the execute bit.
constexpr QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kNotExecutable = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

class AgentLauncherTest : public QObject {
    Q_OBJECT
private slots:
    void startsOnlyAnExecutableFile_data();
    void startsOnlyAnExecutableFile();
};

void AgentLauncherTest::startsOnlyAnExecutableFile_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("started");

    QTest::newRow("executable") << "bin"
                                << "executable" << true;
    // A shell would split this path, run the command substitution and stop at the semicolon.
    QTest::newRow("path a shell would misread") << "my apps $(touch pwned); `touch pwned2` 'x"
                                                << "executable" << true;
    // The "missing" setup writes nothing, so KeyAgent does not exist.
    QTest::newRow("missing") << "bin"
                             << "missing" << false;
    QTest::newRow("not executable") << "bin"
                                    << "plain" << false;
    // A folder named KeyAgent is executable in its mode bits but is not a file, so Start must
    // refuse it.
    QTest::newRow("a folder of that name") << "bin"
                                           << "folder" << false;
}

void AgentLauncherTest::startsOnlyAnExecutableFile()
{
    QFETCH(QString, folderName);
    QFETCH(QString, setup);
    QFETCH(bool, started);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(folderName);
    QVERIFY(QDir().mkpath(folder));
    const QString agent = folder + "/KeyAgent";
    if (setup == "executable") {
        writeFile(agent, kRecordingAgent, kExecutable);
    } else if (setup == "plain") {
        writeFile(agent, kRecordingAgent, kNotExecutable);
    } else if (setup == "folder") {
        QVERIFY(QDir().mkpath(agent));
    }

    // encodeName gives the path in the local file-name encoding, so the unusual folder name
    // reaches Start as the same bytes it has on disk.
    QCOMPARE(AgentLauncher::Start(std::filesystem::path(QFile::encodeName(agent).toStdString())), started);
    const QString record = folder + "/ran";
    if (started) {
        // The script runs in another process, so the test polls for up to 5 s. It also requires a
        // size above zero because the file can exist before echo has written into it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record) && QFile(record).size() > 0, 5000);
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // "0" means the launcher passed the script no arguments.
        QCOMPARE(file.readAll().trimmed(), QByteArray("0"));
    } else {
        // A short grace period, so an agent that was wrongly started would have time to write its
        // record.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(record));
    }
    // Both the temporary root and the current folder are checked, since a command run by a shell
    // could create its file in either.
    QVERIFY(!QFile::exists(root.filePath("pwned")) && !QFile::exists(QDir::current().filePath("pwned")));
    QVERIFY(!QFile::exists(QDir::current().filePath("pwned2")));
}

QTEST_MAIN(AgentLauncherTest)
#include "AgentLauncherTest.moc"
