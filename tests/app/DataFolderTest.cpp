// A program whose skin or language files are missing or damaged: it says what is wrong (a box and a line on
// stderr naming the file and the folder) and ends with a failure status instead of showing a window nobody can
// read; a missing translation falls back to English.
#include "AppTestSupport.h"

#include "TestPaths.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "skin/MessageBoxes.h"

#include <QFile>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

using namespace keyvane;
using namespace keyvane::app;
using namespace keyvane::app::test;

namespace {

namespace fs = std::filesystem;

// What the process writes on stderr while `work` runs.
std::string capturedStderr(const std::function<void()>& work)
{
    // Buffered stderr output from earlier is flushed first, so it does not end up in the capture.
    std::fflush(stderr);
    // mkstemp fills in the XXXXXX and opens the file; `name` then holds the real path, used for
    // reading back and for unlinking.
    char name[] = "/tmp/kv-stderr-XXXXXX";
    const int file = ::mkstemp(name);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    work();
    // Flushed again before restoring, so everything `work` wrote is in the file and not still in
    // the buffer.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    std::ifstream in(name);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ::unlink(name);
    return text;
}

// A copy of the built data folder (skins, language files) to damage.
fs::path copyOfDataFolder(const fs::path& target)
{
    fs::create_directories(target);
    for (const char* entry : {"Skins", "Lang0409.ini", "Lang0C0A.ini"}) {
        // The recursive option is needed for the Skins folder; for the two files it copies them as
        // plain files.
        fs::copy(fs::path(keyvane::TestBinDir()) / entry, target / entry, fs::copy_options::recursive);
    }
    return target;
}

void cutFile(const fs::path& file)
{
    // Keeps the first half of the file, which gives a picture that is cut short but still present.
    fs::resize_file(file, fs::file_size(file) / 2);
}

using Damage = std::function<void(const fs::path& data)>;

} // namespace

// Lets a damage function be a QTest data column.
Q_DECLARE_METATYPE(Damage)

class DataFolderTest : public QObject {
    Q_OBJECT

private slots:
    // Each test starts with an empty message-box log and every box answered OK, so no dialog waits
    // for a user.
    void init()
    {
        skin::MessageBoxes::ResetForTests();
        skin::MessageBoxes::SetAnswerHandler(
            [](const skin::MessageBoxes::Record&) { return skin::MessageBoxes::Answer::Ok; });
    }
    void cleanup() { skin::MessageBoxes::ResetForTests(); }

    void damagedFoldersAreReportedAndEndTheProgram_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("named"); // the file (or folder) the message names
        QTest::newRow("no Skins folder") << Damage([](const fs::path& data) { fs::remove_all(data / "Skins"); })
                                         << QStringLiteral("Skins");
        // With no data folder at all, the message is expected to name Skins, the first thing
        // looked for.
        QTest::newRow("a data folder that does not exist")
            << Damage([](const fs::path& data) { fs::remove_all(data); }) << QStringLiteral("Skins");
        QTest::newRow("no Main.ini") << Damage([](const fs::path& data) { fs::remove(data / "Skins" / "Main.ini"); })
                                     << QStringLiteral("Main.ini");
        // The file exists but holds bytes with no sections, so it can be read and still lack what
        // the skin needs.
        QTest::newRow("Main.ini without its SCREEN section")
            << Damage([](const fs::path& data) { std::ofstream(data / "Skins" / "Main.ini") << "\x01\x02garbage\n"; })
            << QStringLiteral("Main.ini");
        QTest::newRow("a folder in place of Main.ini") << Damage([](const fs::path& data) {
            fs::remove(data / "Skins" / "Main.ini");
            fs::create_directory(data / "Skins" / "Main.ini");
        }) << QStringLiteral("Main.ini");
        QTest::newRow("background picture cut short")
            << Damage([](const fs::path& data) { cutFile(data / "Skins" / "main_normal.jpg"); })
            << QStringLiteral("main_normal.jpg");
        QTest::newRow("background picture missing")
            << Damage([](const fs::path& data) { fs::remove(data / "Skins" / "main_normal.jpg"); })
            << QStringLiteral("main_normal.jpg");
        QTest::newRow("mask picture cut short")
            << Damage([](const fs::path& data) { cutFile(data / "Skins" / "main_mask.bmp"); })
            << QStringLiteral("main_mask.bmp");
        // With both language files gone, the message names Lang0409.ini, the file that a missing
        // translation falls back to.
        QTest::newRow("no language file at all") << Damage([](const fs::path& data) {
            fs::remove(data / "Lang0409.ini");
            fs::remove(data / "Lang0C0A.ini");
        }) << QStringLiteral("Lang0409.ini");
    }
    void damagedFoldersAreReportedAndEndTheProgram()
    {
        QFETCH(Damage, damage);
        QFETCH(QString, named);
        Sandbox sandbox;
        // The keyboard is plugged in, so the data folder is the only thing wrong.
        sandbox.Keyboard().Plug();
        const fs::path data = copyOfDataFolder(sandbox.Root() / "share");
        damage(data);

        auto application = sandbox.MakeApplication({}, data);
        bool started = true;
        // Start runs inside the capture, so its stderr line can be checked alongside the message
        // box.
        const std::string err = capturedStderr([&] { started = application->Start(); });
        QVERIFY2(!started, "no window without a usable skin");
        QCOMPARE(application->ExitCode(), 1);
        QVERIFY(application->Window() == nullptr);

        const auto log = skin::MessageBoxes::TakeLog();
        // Exactly one box, marked as a warning; the file name and the full folder path must appear
        // both in the box and on stderr.
        QCOMPARE(log.size(), std::size_t(1));
        QVERIFY(log[0].warning);
        QVERIFY2(log[0].text.contains(named), qPrintable(log[0].text));
        const QString folder = QString::fromStdString(data.string());
        QVERIFY2(log[0].text.contains(folder), qPrintable(log[0].text));
        QVERIFY2(QString::fromStdString(err).contains(named), err.c_str());
        QVERIFY2(QString::fromStdString(err).contains(folder), err.c_str());
        QVERIFY2(!log[0].text.contains(QStringLiteral("#Error")), qPrintable(log[0].text));

        // Nothing is left behind: the next start (with the folder mended) becomes the running instance.
        QCOMPARE(sandbox.LeftoverInstanceFiles(), QStringList());
    }

    void missingTranslationFallsBackToEnglish()
    {
        Sandbox sandbox;
        const fs::path data = copyOfDataFolder(sandbox.Root() / "share");
        fs::remove(data / "Lang0C0A.ini");
        // The language setting is stored in this product's config file; the value asks for the
        // language whose file was just removed.
        fs::create_directories(sandbox.Root() / "config" / "TALVOR VEDIDA KX7ULTRA");
        std::ofstream(sandbox.Root() / "config" / "TALVOR VEDIDA KX7ULTRA" / "product.ini")
            << "[Values]\ndwLanguageId=dword:00000c0a\n";

        // /Start is passed so the program starts normally and shows a window.
        auto application = sandbox.MakeApplication({QStringLiteral("/Start")}, data);
        bool started = false;
        const std::string err = capturedStderr([&] { started = application->Start(); });
        QVERIFY(started);
        // stderr must name both the missing translation and the English file used in its place.
        QVERIFY2(err.find("Lang0C0A.ini") != std::string::npos && err.find("Lang0409.ini") != std::string::npos,
                 err.c_str());
        // The title in English shows that the fallback texts were actually loaded.
        QCOMPARE(application->Window()->windowTitle(), QStringLiteral("Keyvane – keyboard settings"));
        // The application is closed explicitly, since this test did start a window.
        application->Exit();
    }
};

QTEST_MAIN(DataFolderTest)
#include "DataFolderTest.moc"
