// The tray icon on its own: pictures, the menu's language texts and what activating it asks for.
#include "TestPaths.h"
#include "app/TrayIcon.h"
#include "i18n/TextSource.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <string>

using namespace keyvane;
using namespace keyvane::app;

namespace {

// Looks texts up in a map that a test can change after the tray is built. The section is ignored,
// and an absent key gives kMissingText.
class TableTexts : public i18n::TextSource {
public:
    std::map<std::string, std::string> table;
    std::string Lookup(i18n::TextSection, std::string_view key) const override
    {
        auto found = table.find(std::string(key));
        return found != table.end() ? found->second : std::string(i18n::kMissingText);
    }
};

// Renders the icon at 32x32 and returns its raw pixel bytes, so two fingerprints are equal only
// when the icons draw the same pixels at that size.
QByteArray fingerprint(const QIcon& icon)
{
    const QImage image = icon.pixmap(32, 32).toImage();
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
}

} // namespace

class TrayIconTest : public QObject {
    Q_OBJECT

private slots:
    // The empty directory holds no picture for any id, so every icon here is drawn. Each must be
    // non-null, and 128, 141 and 142 must give three different pictures.
    void pictureFollowsTheIconIdAndMissingFilesAreDrawn()
    {
        TableTexts texts;
        QTemporaryDir empty;
        TrayIcon tray(texts, empty.path());
        tray.Create(128);
        QCOMPARE(tray.ShownIcon(), 128);
        const QByteArray none = fingerprint(tray.SystemTrayIcon()->icon());
        QVERIFY(!tray.SystemTrayIcon()->icon().isNull());
        tray.SetIcon(141);
        QCOMPARE(tray.ShownIcon(), 141);
        const QByteArray connected = fingerprint(tray.SystemTrayIcon()->icon());
        tray.SetIcon(142);
        const QByteArray state = fingerprint(tray.SystemTrayIcon()->icon());
        QVERIFY(none != connected);
        QVERIFY(state != connected && state != none);
        tray.Remove();
        QVERIFY(!tray.IsCreated());
    }

    // Compares a tray reading the source's data/icons with one reading a directory that does not
    // exist. The two icons for 141 differ only if the file was used instead of the drawn picture.
    void shippedPicturesAreUsedWhenPresent()
    {
        TableTexts texts;
        TrayIcon shipped(texts, QString::fromStdString(keyvane::TestSourcePath("data/icons")));
        TrayIcon drawn(texts, QStringLiteral("/nonexistent"));
        // The skip depends only on the file, so building both trays first changes nothing.
        if (!QFile::exists(QString::fromStdString(keyvane::TestSourcePath("data/icons/tray-141.svg")))) {
            QSKIP("the tray pictures are not in this tree");
        }
        QVERIFY(fingerprint(shipped.IconOf(141)) != fingerprint(drawn.IconOf(141)));
    }

    void menuTakesTheLanguageTextsWhenShown()
    {
        TableTexts texts;
        texts.table = {{"MENU_11", "Open"}, {"MENU_22", "About"}, {"KEYBOARD_TRAY_DESC", "Keyboard"}};
        TrayIcon tray(texts, QString());
        tray.Create(128);
        // This entry is added after Create, so "Exit" shows only if the texts are looked up again
        // at aboutToShow.
        texts.table["MENU_33"] = "Exit"; // looked up again when the menu is about to be shown
        // Emitting the signal runs the refresh without opening a menu on screen.
        emit tray.Menu()->aboutToShow();
        const QList<QAction*> actions = tray.Menu()->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[0]->text(), QStringLiteral("Open"));
        QCOMPARE(actions[1]->text(), QStringLiteral("About"));
        QCOMPARE(actions[2]->text(), QStringLiteral("Exit"));
        QCOMPARE(tray.Menu()->defaultAction(), actions[0]);
        QCOMPARE(tray.SystemTrayIcon()->toolTip(), QStringLiteral("Keyboard"));

        // Triggering each action once must raise its own request exactly once, and no other.
        QSignalSpy open(&tray, &TrayIcon::OpenRequested);
        QSignalSpy about(&tray, &TrayIcon::AboutRequested);
        QSignalSpy exit(&tray, &TrayIcon::ExitRequested);
        actions[0]->trigger();
        actions[1]->trigger();
        actions[2]->trigger();
        QCOMPARE(open.count(), 1);
        QCOMPARE(about.count(), 1);
        QCOMPARE(exit.count(), 1);
    }

    // Each row lists activation reasons emitted in order and the number of OpenRequested expected.
    // Trigger followed by DoubleClick must count as one open.
    void activationOpensOncePerDoubleClick_data()
    {
        QTest::addColumn<QList<int>>("reasons");
        QTest::addColumn<int>("opens");
        QTest::newRow("click on a StatusNotifierItem host") << QList<int>{QSystemTrayIcon::Trigger} << 1;
        QTest::newRow("double click on an XEmbed tray")
            << QList<int>{QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick} << 1;
        QTest::newRow("context menu and middle click do nothing")
            << QList<int>{QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick} << 0;
    }
    void activationOpensOncePerDoubleClick()
    {
        QFETCH(QList<int>, reasons);
        QFETCH(int, opens);
        TableTexts texts;
        TrayIcon tray(texts, QString());
        tray.Create(128);
        QSignalSpy open(&tray, &TrayIcon::OpenRequested);
        for (int reason : reasons) {
            // The reasons are stored as ints in the data row and cast back here. Emitting
            // activated stands for the tray host reporting a click.
            emit tray.SystemTrayIcon()->activated(static_cast<QSystemTrayIcon::ActivationReason>(reason));
        }
        QCOMPARE(open.count(), opens);
    }
};

QTEST_MAIN(TrayIconTest)
#include "TrayIconTest.moc"
