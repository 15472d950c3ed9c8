// The main window over small skins: placement from the layout file, what a missing key or picture does, the
// language texts, the window buttons, the timers and the hidden start.
#include "AppTestSupport.h"

#include "app/AboutBox.h"
#include "app/MainWindow.h"
#include "app/TrayIcon.h"
#include "device/AppState.h"
#include "device/CommandProtocol.h"
#include "device/DeviceChannel.h"
#include "i18n/LanguageFile.h"
#include "model/WorkingConfig.h"
#include "skin/ImageButton.h"
#include "skin/MessageBoxes.h"
#include "skin/UrlOpener.h"
#include "storage/PathTable.h"
#include "storage/SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <memory>

using namespace keyvane;
using namespace keyvane::app;
using namespace keyvane::app::test;

namespace {

// Creates the parent folders first, so a path deep inside a fresh sandbox can be written; the
// temporary stream replaces any earlier text in the file.
void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Writes a solid 300 by 120 picture; the window later takes its size from the background picture,
// which is why one test expects a 300 by 120 window. A failed save fails the running test but only
// returns from this helper.
void writePicture(const std::filesystem::path& path, QColor colour)
{
    QImage image(300, 120, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(QString::fromStdString(path.string())));
}

// A data folder with a language file and a skin of a few controls. `pictures` names the state pictures written.
struct SkinFixture {
    explicit SkinFixture(const std::filesystem::path& folder, const std::string& buttonInfo,
                         const std::vector<std::string>& pictures)
        : folder(folder)
    {
        // Main.ini names main_normal.jpg as the background and holds the link address; each line
        // in buttonInfo has the form NAME=x,y,width,height and is placed under BUTTONINFO.
        writeText(folder / "Skins" / "Main.ini",
                  "[SCREEN]\nMain=main_normal.jpg\nLink=https://keyboard.example/\n[BUTTONINFO]\n" + buttonInfo);
        // The language file for index 0, with the caption, the close and help prompts, one profile
        // name, one tray menu text and the report-rate label.
        writeText(folder / "Lang0409.ini", "[TEXT]\nMAIN_CAPTION=Caption text\nMAIN_CLOSE_PROMPT=Close it\n"
                                           "MAIN_HELP_PROMPT=Help me\nPROFILE_1=First\nMENU_11=Open it\n"
                                           "[LIGHT]\nUsb=Rate\n");
        // Shades step by 40, so four pictures get 40, 80, 120 and 160 and each state picture is a
        // different grey.
        int shade = 40;
        for (const std::string& name : pictures) {
            writePicture(folder / "Skins" / name, QColor(shade, shade, shade));
            shade += 40;
        }
    }
    std::filesystem::path folder;
};

// The window with everything it needs, over a fixture data folder.
struct WindowRig {
    // Members are built in declaration order, so channel exists before link takes it and link
    // before config takes its address. Because window is declared last, every service it is handed
    // is already built, and it is destroyed before any of them.
    explicit WindowRig(Sandbox& sandbox, const std::filesystem::path& dataFolder)
        : paths(sandbox.Environment(dataFolder)), texts(i18n::LanguageFile::ForIndex(paths.DataFolder(), 0)),
          settings(paths), link(channel), config(&link), boxes(texts),
          window(MainWindow::Services{paths, texts, boxes, state, link, config, settings})
    {
        // Builds the controls at once, but the state pictures are not decoded yet, as the first
        // test shows.
        window.Initialise();
    }
    storage::PathTable paths;
    i18n::LanguageFile texts;
    storage::SettingsStore settings;
    device::DeviceChannel channel;
    device::ChannelCommandLink link;
    device::AppState state;
    model::WorkingConfig config;
    skin::MessageBoxes boxes;
    MainWindow window;
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test: clears recorded message boxes and answers every box with Ok, so no
    // dialog waits for a user.
    void init()
    {
        skin::MessageBoxes::ResetForTests();
        skin::MessageBoxes::SetAnswerHandler(
            [](const skin::MessageBoxes::Record&) { return skin::MessageBoxes::Answer::Ok; });
    }

    // The key's place comes from the skin line, and its pictures are cut from the state pictures
    // at that place.
    void controlsArePlacedAndPicturedFromTheSkin()
    {
        Sandbox sandbox;
        SkinFixture skin(sandbox.Root() / "share",
                         "KEY_01E=10,20,30,40\nFUNC_G1=50,20,30,40\nCONTROL_CLOSE=250,2,20,20\n",
                         {"main_normal.jpg", "main_over.jpg", "main_down.jpg", "main_disable.jpg"});
        WindowRig rig(sandbox, skin.folder);
        skin::ImageButton* keyA = rig.window.findChild<skin::ImageButton*>(QStringLiteral("KEY_01E"));
        QVERIFY(keyA != nullptr);
        QCOMPARE(keyA->geometry(), QRect(10, 20, 30, 40));
        QVERIFY(keyA->isEnabled());
        // Pictures are decoded only when the window is first opened.
        QVERIFY(keyA->Pictures().normal.isNull());
        // As in every test that opens the window, the keyboard is first marked as reported
        // connected.
        rig.state.SetReportedConnected(true);
        rig.window.Open();
        QVERIFY(rig.window.PicturesLoaded());
        QCOMPARE(keyA->geometry(), QRect(10, 20, 30, 40));
        QCOMPARE(keyA->Pictures().normal.size(), QSize(30, 40)); // its own part, not the whole picture
        QVERIFY(!keyA->Pictures().normal.isNull());
        QVERIFY(!keyA->Pictures().over.isNull());
        QCOMPARE(rig.window.findChild<skin::ImageButton*>(QStringLiteral("FUNC_G1"))->geometry(),
                 QRect(50, 20, 30, 40));
        QCOMPARE(rig.window.size(), QSize(300, 120)); // the background picture's size
    }

    // A control with no line in the skin stays in the window but is parked at 1,1,1,1, disabled
    // and hidden.
    void missingKeyHidesAndDisablesTheControl()
    {
        Sandbox sandbox;
        SkinFixture skin(sandbox.Root() / "share", "KEY_01E=10,20,30,40\n", {"main_normal.jpg"});
        WindowRig rig(sandbox, skin.folder);
        // Loads the pictures directly, without opening the window.
        rig.window.LoadPictures();
        // KEY_01F (S) has no key in this skin.
        skin::ImageButton* keyS = rig.window.findChild<skin::ImageButton*>(QStringLiteral("KEY_01F"));
        QVERIFY(keyS != nullptr);
        QCOMPARE(keyS->geometry(), QRect(1, 1, 1, 1));
        QVERIFY(!keyS->isEnabled());
        QVERIFY(keyS->isHidden());
        QVERIFY(!rig.window.findChild<skin::ImageButton*>(QStringLiteral("KEY_01E"))->isHidden());
    }

    void missingPictureLeavesTheButtonsWithoutIt()
    {
        Sandbox sandbox;
        // Only the normal picture exists; over, pressed and disabled are missing.
        SkinFixture skin(sandbox.Root() / "share", "KEY_01E=10,20,30,40\n", {"main_normal.jpg"});
        WindowRig rig(sandbox, skin.folder);
        rig.window.LoadPictures();
        skin::ImageButton* keyA = rig.window.findChild<skin::ImageButton*>(QStringLiteral("KEY_01E"));
        QVERIFY(!keyA->Pictures().normal.isNull());
        QVERIFY(keyA->Pictures().over.isNull());
        QVERIFY(keyA->Pictures().pressed.isNull());
        // Painting a button whose over and pressed pictures are null must still work; grab forces
        // a paint.
        keyA->grab(); // it still draws
    }

    void noSkinAtAllStillGivesAWindow()
    {
        Sandbox sandbox;
        // This folder is never created, so there is neither a skin nor a language file.
        WindowRig rig(sandbox, sandbox.Root() / "nothing-here");
        rig.window.LoadPictures();
        // Control 1124, the close control, still exists but is disabled. Both the missing caption
        // and the missing tray state show as defaults.
        QVERIFY(rig.window.Control(1124) != nullptr);
        QVERIFY(!rig.window.Control(1124)->isEnabled());
        QCOMPARE(rig.window.windowTitle(), QStringLiteral("#Error"));
        QCOMPARE(rig.window.Tray().ShownIcon(), device::kTrayIconNoKeyboard);
    }

    void languageTextsReachTheWindow()
    {
        Sandbox sandbox;
        SkinFixture skin(sandbox.Root() / "share", "CONTROL_CLOSE=250,2,20,20\n", {"main_normal.jpg"});
        WindowRig rig(sandbox, skin.folder);
        // Each text comes from Lang0409.ini, the file for index 0.
        QCOMPARE(rig.window.windowTitle(), QStringLiteral("Caption text"));
        QCOMPARE(rig.window.Control(1124)->toolTip(), QStringLiteral("Close it"));
        QCOMPARE(rig.window.Control(1122)->toolTip(), QStringLiteral("Help me"));
        QCOMPARE(rig.window.Control(1135)->text(), QStringLiteral("First"));
        // Control 1136 shows "#Error", the same text the window shows for a missing caption in the
        // empty-folder test.
        QCOMPARE(rig.window.Control(1136)->text(), QStringLiteral("#Error"));
        QCOMPARE(rig.window.findChild<QLabel*>(QStringLiteral("reportRateLabel"))->text(), QStringLiteral("Rate"));
        // "RGB" does not appear in the fixture's language file, so this label keeps the same text
        // whatever the language file holds.
        QCOMPARE(rig.window.findChild<QLabel*>(QStringLiteral("rgbLabel"))->text(), QStringLiteral("RGB"));
        // The tray menu's texts are checked only after its aboutToShow signal is emitted by hand.
        emit rig.window.Tray().Menu()->aboutToShow();
        QCOMPARE(rig.window.Tray().Menu()->actions().at(0)->text(), QStringLiteral("Open it"));
    }

    void windowButtonsWork()
    {
        Sandbox sandbox;
        SkinFixture skin(sandbox.Root() / "share",
                         "CONTROL_CLOSE=250,2,20,20\nCONTROL_HELP=200,2,20,20\nNIVARO_LINK=100,2,40,20\n",
                         {"main_normal.jpg"});
        WindowRig rig(sandbox, skin.folder);
        QList<QUrl> opened;
        // Replaces the URL opener, so clicks record their addresses instead of starting a browser.
        rig.window.SetUrlOpener([&opened](const QUrl& url) { opened.append(url); });
        QSignalSpy exit(&rig.window, &MainWindow::ExitRequested);
        // Close is 1124, help is 1122 and the link is 1121. Help opens a local file ending in
        // Help/index.html, and the link opens the skin's Link address.
        rig.window.Control(1124)->click();
        QCOMPARE(exit.count(), 1);
        rig.window.Control(1122)->click();
        rig.window.Control(1121)->click();
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened[0].toLocalFile().endsWith(QStringLiteral("Help/index.html")));
        QCOMPARE(opened[1], QUrl(QStringLiteral("https://keyboard.example/")));
    }

    // Only the https address should be opened; the file and javascript addresses must be refused.
    void skinAddressesPassTheOneCheck_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("a web page") << QStringLiteral("https://keyboard.example/") << true;
        QTest::newRow("a program") << QStringLiteral("file:///usr/bin/xterm") << false;
        QTest::newRow("another scheme") << QStringLiteral("javascript:alert(1)") << false;
    }
    void skinAddressesPassTheOneCheck()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        Sandbox sandbox;
        SkinFixture skin(sandbox.Root() / "share", "NIVARO_LINK=100,2,40,20\n", {"main_normal.jpg"});
        // Rewrites Main.ini over the fixture's copy, so the row's address becomes the skin's Link.
        writeText(skin.folder / "Skins" / "Main.ini", "[SCREEN]\nMain=main_normal.jpg\nLink=" + link.toStdString() +
                                                          "\n[BUTTONINFO]\nNIVARO_LINK=100,2,40,20\n");
        WindowRig rig(sandbox, skin.folder);
        QList<QUrl> urls;
        rig.window.SetUrlOpener([&urls](const QUrl& url) { urls.append(url); });
        rig.window.Control(1121)->click();
        QCOMPARE(urls.size(), opened ? 1 : 0);

        // The About box's link goes through the same check.
        QList<QUrl> aboutUrls;
        // A static handler for the About box; it is cleared again at the end of the test.
        skin::UrlOpener::SetHandler([&aboutUrls](const QUrl& url) {
            aboutUrls.append(url);
            return true;
        });
        rig.window.ShowAbout();
        auto* label = rig.window.About()->findChild<QLabel*>(QStringLiteral("webLink"));
        QVERIFY(label != nullptr);
        // With external links off, Qt does not open the address itself, so activation has to go
        // through linkActivated and the check.
        QVERIFY(!label->openExternalLinks());
        emit label->linkActivated(link);
        QCOMPARE(aboutUrls.size(), opened ? 1 : 0);
        skin::UrlOpener::SetHandler({});
    }

    void buttonMenuDropsBelowItsButton()
    {
        Sandbox sandbox;
        SkinFixture skin(sandbox.Root() / "share", "CONTROL_MENU=200,2,20,20\n", {"main_normal.jpg"});
        WindowRig rig(sandbox, skin.folder);
        rig.state.SetReportedConnected(true);
        rig.window.Open();
        skin::ImageButton* button = rig.window.Control(1139);
        button->click();
        auto* menu = rig.window.findChild<QMenu*>(QStringLiteral("buttonMenu"));
        // The menu may not be a child of the window, so top-level widgets are searched by object
        // name as well.
        if (menu == nullptr) {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QStringLiteral("buttonMenu")) {
                    menu = qobject_cast<QMenu*>(widget);
                }
            }
        }
        QVERIFY(menu != nullptr);
        // Polls while running the event loop, in case the menu appears after click returns.
        QTRY_VERIFY(menu->isVisible());
        // The expected spot is the button's bottom-left corner in screen coordinates.
        const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
        QCOMPARE(menu->pos(), below);
        // Hides the menu so it does not stay open.
        menu->hide();
    }

    void timersCarryTheirIdsAndThePreviewSleepsWhileHidden()
    {
        Sandbox sandbox;
        WindowRig rig(sandbox, sandbox.Root() / "nothing-here");
        // Each timer is found by an object name equal to its id.
        for (int id : {1050, 1051, 1052, 1053}) {
            QTimer* timer = rig.window.findChild<QTimer*>(QString::number(id));
            QVERIFY2(timer != nullptr, qPrintable(QString::number(id)));
        }
        // 1051 fires once per start, and 1052, the preview timer, is idle before the window is
        // opened.
        QVERIFY(rig.window.findChild<QTimer*>(QStringLiteral("1051"))->isSingleShot());
        QVERIFY(!rig.window.findChild<QTimer*>(QStringLiteral("1052"))->isActive());
        // Shown, but with no lighting read from a keyboard the lighting view is off: the preview sleeps.
        rig.state.SetReportedConnected(true);
        rig.window.Open();
        QVERIFY(rig.window.isVisible());
        // Opening the window does not start 1052 without lighting read from a keyboard, and hiding
        // leaves it stopped.
        QVERIFY(!rig.window.findChild<QTimer*>(QStringLiteral("1052"))->isActive());
        rig.window.hide();
        QVERIFY(!rig.window.findChild<QTimer*>(QStringLiteral("1052"))->isActive());
    }

    void escapeAndCancelOnlyHide()
    {
        Sandbox sandbox;
        WindowRig rig(sandbox, sandbox.Root() / "nothing-here");
        rig.state.SetReportedConnected(true);
        rig.window.Open();
        QVERIFY(rig.window.isVisible());
        // Escape and close both leave the window hidden; the exit signal comes only from the close
        // control, as checked in windowButtonsWork.
        QTest::keyClick(&rig.window, Qt::Key_Escape);
        QVERIFY(!rig.window.isVisible());
        rig.window.Open();
        rig.window.close();
        QVERIFY(!rig.window.isVisible());
    }
};

// QTEST_MAIN creates the application and runs init before each private slot. The moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
