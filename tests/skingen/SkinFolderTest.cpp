// The generated skin folder against what the three skinned windows read from it: every layout key they place,
// every picture they load, and the geometry the image buttons rely on (a button's pictures are cut from the
// window-sized state pictures at the button's own rectangle).

#include "model/KeyButtons.h"
#include "model/KeyCatalogue.h"
#include "model/SkinControls.h"
#include "skingen/SkinDescription.h"
#include "skingen/SkinWriter.h"
#include "storage/IniFile.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <string>
#include <vector>

using namespace keyvane;

namespace {

// Image buttons (placed and skinned) and placed-only controls of each window, as the windows ask for them.
const std::vector<std::string> kMainButtons{
    "NIVARO_LINK",   "FUNC_PROFILES",    "FUNC_MACRO",    "CONTROL_OK",     "CONTROL_CANCEL", "CONTROL_HELP",
    "CONTROL_CLOSE", "CONTROL_MINIMIZE", "CONTROL_MENU",  "CONTROL2_APPLY", "LOCK_CAPS",      "LOCK_NUM",
    "LOCK_SCROLL",   "LOCK_AB",          "FLIP_0",        "FLIP_1",         "FLIP_2",         "NIVARO_VER",
    "FUNC_PROFILE1", "FUNC_PROFILE2",    "FUNC_PROFILE3", "FUNC_DEFAULT",   "FUNC_SWITCH",    "FUNC_REPORT1",
    "FUNC_REPORT2",  "FUNC_REPORT3",     "FUNC_REPORT4",  "KEY_FN",         "LEFT_ARROW",     "RIGHT_ARROW"};
// Controls the main window positions without images. They must lie inside the window but may
// overlap anything.
const std::vector<std::string> kMainPlaced{"COLOR_R",
                                           "COLOR_G",
                                           "COLOR_B",
                                           "CONTROL_UsbStatic",
                                           "CONTROL_RGBStatic",
                                           "CONTROL_DengStatic",
                                           "CONTROL_DengStaPic",
                                           "CONTROL_JDTStatic",
                                           "CONTROL_Network",
                                           "CONTROL_Facebook",
                                           "CONTROL_twitter",
                                           "CONTROL_XGcombox",
                                           "CONTROL_LightStatic",
                                           "CONTROL_LightSlider",
                                           "CONTROL_SpeedStatic",
                                           "CONTROL_SpeedSlider",
                                           "CONTROL_BLFXStatic",
                                           "CONTROL_BLFXLStaPic",
                                           "CONTROL_BLFXRStaPic",
                                           "CONTROL_BLFXStatic2",
                                           "CONTROL_BLFXLStaPic2",
                                           "CONTROL_BLFXRStaPic2",
                                           "CONTROL_BLFXStatic3",
                                           "CONTROL_BLFXLStaPic3",
                                           "CONTROL_BLFXRStaPic3",
                                           "CONTROL_FYYSStatic",
                                           "CONTROL_FYYSButton",
                                           "CONTROL_FYSJSStaPic",
                                           "CONTROL_FYSJSStatic",
                                           "CONTROL_HXysStatic",
                                           "CONTROL_HXysButton",
                                           "CONTROL_HXsjsStatic",
                                           "CONTROL_HXsjsStaPic",
                                           "CONTROL_HONGPIC",
                                           "CONTROL_HUANGPIC",
                                           "CONTROL_LVPIC",
                                           "CONTROL_LANPIC",
                                           "CONTROL_USERysStatic",
                                           "CONTROL_USERysButton",
                                           "CONTROL_USERjsStatic",
                                           "CONTROL_USERjsButton",
                                           "CONTROL_USERgjStatic",
                                           "CONTROL_USERgjStaPic1",
                                           "CONTROL_USERgjStaPic2",
                                           "CONTROL_umCombo",
                                           "CONTROL_Color1",
                                           "CONTROL_Color2",
                                           "CONTROL_Color3",
                                           "CONTROL_Color4",
                                           "CONTROL_Color5",
                                           "CONTROL_Color6",
                                           "CONTROL_Color7",
                                           "CONTROL_Color8"};
// The profile window's image buttons, which must not overlap one another.
const std::vector<std::string> kProfileButtons{"CONTROL_OK", "CONTROL_CANCEL", "FUNC_ADD",
                                               "FUNC_LOAD",  "FUNC_DELETE",    "CONTROL2_APPLY"};
const std::vector<std::string> kProfilePlaced{"PROGRAM_LIST", "PROFILE_TITLE"};
// The editor's controls from their one home.
std::vector<std::string> CompositeKeys(bool buttons)
{
    std::vector<std::string> keys;
    // true takes model::composite::kButtons and false takes kPlaced, each entry giving its
    // layoutKey. The test therefore follows whatever the editor declares.
    if (buttons) {
        for (const model::SkinControl& control : model::composite::kButtons)
            keys.emplace_back(control.layoutKey);
    } else {
        for (const model::SkinControl& control : model::composite::kPlaced)
            keys.emplace_back(control.layoutKey);
    }
    return keys;
}

// One layout key per entry of KeyButtonTable, then nine from GKeyLayoutKey(1) to GKeyLayoutKey(9).
// Every drawn key and G-key must then have a rectangle.
std::vector<std::string> MainKeyButtons()
{
    std::vector<std::string> keys;
    for (const model::KeyButton& button : model::KeyButtonTable()) {
        keys.push_back(model::KeyLayoutKey(button.key));
    }
    for (int g = 1; g <= 9; ++g)
        keys.push_back(model::GKeyLayoutKey(g));
    return keys;
}

// a is taken by value, so the caller's vector is left as it was; b is appended after it.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Reads a rectangle the way the windows do: "%d,%d,%d,%d", missing key gives the hidden 1,1,1,1.
QRect ReadRect(const storage::IniFile& ini, const char* section, const std::string& key)
{
    // The default is the windows' own, so a missing key scans as 1,1,1,1, which IsHidden catches.
    const std::string value = ini.GetString(section, key, "1,1,1,1,x");
    int x = 0, y = 0, w = 0, h = 0;
    // Fewer than four numbers give an empty QRect at 0,0 with width and height 0. That fails the
    // size checks rather than passing as a rectangle.
    if (std::sscanf(value.c_str(), "%d,%d,%d,%d", &x, &y, &w, &h) != 4)
        return {};
    return QRect(x, y, w, h);
}

bool IsHidden(const QRect& r)
{
    // As in SkinLayout::IsHiddenPlacement, only the corner decides, whatever the size.
    return r.x() == 1 && r.y() == 1;
}

// One skinned window: its layout file, the keys it places and skins, the keys it only places, and
// the window-sized state pictures its buttons are cut from.
struct WindowCase {
    const char* layout;
    std::vector<std::string> buttons;
    std::vector<std::string> placed;
    std::vector<const char*> statePictures;
};

std::vector<WindowCase> Windows()
{
    // Main's buttons are every keyboard key and G-key, followed by kMainButtons. Composite's two
    // lists come from model::composite.
    return {
        {"Main.ini",
         Joined(MainKeyButtons(), kMainButtons),
         kMainPlaced,
         {"main_normal.jpg", "main_over.jpg", "main_down.jpg", "main_disable.jpg", "main_color0.jpg",
          "main_color1.jpg"}},
        {"Profile.ini",
         kProfileButtons,
         kProfilePlaced,
         {"Profile_normal.jpg", "Profile_over.jpg", "Profile_down.jpg"}},
        {"Composite.ini",
         CompositeKeys(true),
         CompositeKeys(false),
         {"key_normal.jpg", "key_over.jpg", "key_down.jpg", "macro_normal.jpg", "macro_over.jpg", "macro_down.jpg",
          "macro_disable.jpg", "macro2_normal.jpg", "macro2_over.jpg", "macro2_down.jpg", "macro2_disable.jpg",
          "media_normal.jpg", "media_over.jpg", "media_down.jpg", "function_normal.jpg", "function_over.jpg",
          "function_down.jpg"}},
    };
}

} // namespace

class SkinFolderTest : public QObject {
    Q_OBJECT

private:
    // One folder serves the whole class: initTestCase writes it once, and the tests read their
    // files from it.
    QTemporaryDir m_dir;

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Each call opens the layout file afresh and returns the IniFile by value.
    storage::IniFile Layout(const char* name) const { return storage::IniFile(Path(name).toStdString()); }
    // QImage chooses a reader from the file content, so a missing or undecodable file gives a null
    // image, which the tests check for.
    QImage Picture(const QString& name) const { return QImage(Path(name)); }

    QImage Background(const char* layout) const
    {
        // The background is the picture named by [SCREEN] Main; if nothing loads, it is a null
        // QImage.
        return Picture(QString::fromStdString(Layout(layout).GetString("SCREEN", "Main", "")));
    }

private slots:
    // Runs once before the tests. If the folder cannot be made or the generator reports a failure,
    // the whole class stops.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // WriteSkinFolder returns what it failed to write. An empty list means the folder was
        // written in full.
        const QStringList failed = skingen::WriteSkinFolder(skingen::DescribeSkins(), m_dir.path());
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
    }

    // Every control a window places is in its layout file: a missing one would come out hidden and disabled.
    void everyLayoutKeyIsPresentAndVisible()
    {
        for (const WindowCase& window : Windows()) {
            const storage::IniFile ini = Layout(window.layout);
            // A missing key scans as 1,1,1,1 and a malformed one as an empty rect. Both fail,
            // since the corner must not be 1,1 and width and height must exceed 1.
            for (const std::string& key : Joined(window.buttons, window.placed)) {
                const QRect r = ReadRect(ini, "BUTTONINFO", key);
                QVERIFY2(!IsHidden(r) && r.width() > 1 && r.height() > 1,
                         qPrintable(QStringLiteral("%1: %2").arg(window.layout, QString::fromStdString(key))));
            }
            // Each window needs both a background name and a mask name.
            QVERIFY2(!ini.GetString("SCREEN", "Main", "").empty(), window.layout);
            QVERIFY2(!ini.GetString("SCREEN", "Mask", "").empty(), window.layout);
        }
        // No made-up web address: without one the program opens its own help page.
        QCOMPARE(Layout("Main.ini").GetString("SCREEN", "Link", "<missing>"), std::string("<missing>"));
    }

    // Image buttons lie inside their window and never share pixels, so no button shows part of another.
    void buttonsLieInsideTheWindowAndDoNotOverlap()
    {
        for (const WindowCase& window : Windows()) {
            const storage::IniFile ini = Layout(window.layout);
            // The client area is the background picture's size, the size SkinnedDialog takes on
            // LoadSkin.
            const QRect client(QPoint(0, 0), Background(window.layout).size());
            QVERIFY2(!client.isEmpty(), window.layout);
            std::vector<std::pair<std::string, QRect>> rects;
            // Only the image buttons go into the overlap list.
            for (const std::string& key : window.buttons)
                rects.emplace_back(key, ReadRect(ini, "BUTTONINFO", key));
            for (const std::string& key : window.placed)
                QVERIFY2(client.contains(ReadRect(ini, "BUTTONINFO", key)), key.c_str());
            for (std::size_t i = 0; i < rects.size(); ++i) {
                QVERIFY2(client.contains(rects[i].second), rects[i].first.c_str());
                // Each pair is checked once, with j after i, so n buttons give n(n-1)/2 checks.
                for (std::size_t j = i + 1; j < rects.size(); ++j) {
                    QVERIFY2(!rects[i].second.intersects(rects[j].second),
                             qPrintable(QStringLiteral("%1 overlaps %2 in %3")
                                            .arg(QString::fromStdString(rects[i].first),
                                                 QString::fromStdString(rects[j].first), window.layout)));
                }
            }
        }
    }

    // The drawn keyboard is a standard full-size ISO board: key widths in units of a letter key's pitch, as read
    // from the layout file the program uses (a button is its cell less one pixel on each side).
    void keyWidthsFollowTheIsoBoard_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<double>("units");
        QTest::addColumn<int>("rows");
        // code is the key whose layout rectangle is checked, units its width in letter pitches,
        // and rows its height in rows.
        QTest::newRow("space bar 6.25u") << 0x039 << 6.25 << 1;
        QTest::newRow("left Ctrl 1.25u") << 0x01D << 1.25 << 1;
        QTest::newRow("left Win 1.25u") << 0x15B << 1.25 << 1;
        QTest::newRow("left Alt 1.25u") << 0x038 << 1.25 << 1;
        QTest::newRow("Alt Gr 1.25u") << 0x138 << 1.25 << 1;
        QTest::newRow("right Win 1.25u") << 0x15C << 1.25 << 1;
        QTest::newRow("menu 1.25u") << 0x15D << 1.25 << 1;
        QTest::newRow("right Ctrl 1.25u") << 0x11D << 1.25 << 1;
        QTest::newRow("left Shift 1.25u (ISO)") << 0x02A << 1.25 << 1;
        QTest::newRow("key beside left Shift 1u") << 0x056 << 1.0 << 1;
        QTest::newRow("right Shift 2.75u") << 0x036 << 2.75 << 1;
        QTest::newRow("Backspace 2u") << 0x00E << 2.0 << 1;
        QTest::newRow("Tab 1.5u") << 0x00F << 1.5 << 1;
        QTest::newRow("Caps Lock 1.75u") << 0x03A << 1.75 << 1;
        QTest::newRow("Enter stem 1.25u, two rows") << 0x01C << 1.25 << 2;
        QTest::newRow("keypad 0 2u") << 0x052 << 2.0 << 1;
        QTest::newRow("keypad plus two rows") << 0x04E << 1.0 << 2;
    }

    void keyWidthsFollowTheIsoBoard()
    {
        QFETCH(int, code);
        QFETCH(double, units);
        QFETCH(int, rows);
        const storage::IniFile main = Layout("Main.ini");
        const QRect letter = ReadRect(main, "BUTTONINFO", "KEY_01E");
        // A button is its cell less one pixel on each side, so the pitch is width + 2. For
        // example, a 38-pixel letter gives a 40-pixel unit.
        const int unit = letter.width() + 2;
        // Letter cells are square.
        QCOMPARE(letter.height() + 2, unit);
        const QRect r = ReadRect(main, "BUTTONINFO", model::KeyLayoutKey(static_cast<model::KeyCode>(code)));
        // With a 40-pixel unit, the 6.25u space bar must be qRound(6.25 * 40) - 2 = 248 pixels
        // wide.
        QCOMPARE(r.width() + 2, qRound(units * unit));
        // A two-row key spans both cells, including the gap between them: 2 * 40 - 2 = 78 pixels.
        QCOMPARE(r.height() + 2, rows * unit);
    }

    // The bottom row of the main block spans the same 15 units as the number row, so the space bar, Shift and
    // Enter all end flush at the right edge.
    void rowsOfTheMainBlockEndFlush()
    {
        const storage::IniFile main = Layout("Main.ini");
        const auto rect = [&main](model::KeyCode code) {
            return ReadRect(main, "BUTTONINFO", model::KeyLayoutKey(code));
        };
        // right() is the last pixel column, so an equal right() means an equal right edge.
        const int right = rect(0x00E).right();                  // Backspace
        for (const model::KeyCode code : {0x01C, 0x036, 0x11D}) // Enter, right Shift, right Ctrl
            QCOMPARE(rect(code).right(), right);
        QCOMPARE(rect(0x01D).left(), rect(0x029).left()); // left Ctrl under the key left of 1
    }

    // The ISO Enter is painted as an inverted L: a 1.5u top row over a 1.25u stem two rows high, flush on the
    // right; its clickable rectangle is the stem. No painted cap may cover another, and every cap lies on the
    // keyboard body.
    void enterIsAnInvertedLAndCapsDoNotOverlap()
    {
        // Works on DescribeSkins directly, where each element carries its painted cap parts beside
        // its clickable rect.
        const skingen::WindowSkin main = skingen::DescribeSkins().main;
        const int unit = skingen::kKeyUnit;
        const skingen::Element* enter = main.Find(model::KeyLayoutKey(0x01C));
        QVERIFY(enter != nullptr);
        // Enter's cap has two parts: the top row first, then the stem.
        QCOMPARE(enter->cap.size(), std::size_t{2});
        const QRect top = enter->cap[0];
        const QRect stem = enter->cap[1];
        QCOMPARE(stem, enter->rect);
        // Integer arithmetic: with a 40-pixel unit, the top row is 40 * 3 / 2 - 2 = 58 wide and
        // the stem 40 * 5 / 4 - 2 = 48.
        QCOMPARE(top.width() + 2, unit * 3 / 2);
        QCOMPARE(stem.width() + 2, unit * 5 / 4);
        QCOMPARE(top.height() + 2, unit);
        QCOMPARE(stem.height() + 2, 2 * unit);
        QCOMPARE(top.top(), stem.top());
        QCOMPARE(top.right(), stem.right());
        QVERIFY(top.left() < stem.left());
        // the top row starts where the top letter row's last key ends
        const skingen::Element* bracket = main.Find(model::KeyLayoutKey(0x01B));
        QVERIFY(bracket != nullptr);
        // The bracket's cell ends one pixel past its rect, and the next cell starts one pixel
        // later. Its button then starts at right() + 3.
        QCOMPARE(top.left(), bracket->rect.right() + 3);

        std::vector<std::pair<std::string, QRect>> parts;
        // Only KeyCap elements are checked. Each needs at least one part, and every part must lie
        // on keyboardArea.
        for (const skingen::Element& e : main.elements) {
            if (e.look != skingen::Look::KeyCap)
                continue;
            QVERIFY2(!e.cap.empty(), e.key.c_str());
            for (const QRect& part : e.cap) {
                QVERIFY2(main.keyboardArea.contains(part), e.key.c_str());
                parts.emplace_back(e.key, part);
            }
        }
        for (std::size_t i = 0; i < parts.size(); ++i) {
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                // Parts of one key may overlap, as Enter's top and stem do, so only parts of
                // different keys are compared.
                if (parts[i].first != parts[j].first)
                    QVERIFY2(!parts[i].second.intersects(parts[j].second),
                             qPrintable(QString::fromStdString(parts[i].first + " covers " + parts[j].first)));
            }
        }
    }

    // The top row of the Enter is drawn in the pictures: the quarter unit left of the stem shows a key cap, not
    // the keyboard body it would show with a plain rectangular Enter.
    void enterTopRowIsPaintedLeftOfTheStem()
    {
        const skingen::WindowSkin main = skingen::DescribeSkins().main;
        const skingen::Element* enter = main.Find(model::KeyLayoutKey(0x01C));
        QVERIFY(enter != nullptr && enter->cap.size() == 2);
        const QImage normal = Picture(QStringLiteral("main_normal.jpg"));
        // The ear point is the centre of the part of the top row left of the stem: halfway between
        // the two left edges, and halfway down the top row.
        const QPoint ear(enter->cap[0].left() + (enter->cap[1].left() - enter->cap[0].left()) / 2,
                         enter->cap[0].top() + enter->cap[0].height() / 2);
        // bottom() + 1 and bottom() + 2 are the two-pixel gap under the top row, where the
        // keyboard body shows.
        const QPoint body(ear.x(), enter->cap[0].bottom() + 2); // the gap between the rows
        const auto lightness = [&normal](QPoint at) { return QColor(normal.pixel(at)).lightness(); };
        // A margin of 15 lightness steps keeps JPEG noise on a plain body from passing as a cap.
        QVERIFY2(lightness(ear) > lightness(body) + 15,
                 qPrintable(QStringLiteral("%1 vs %2").arg(lightness(ear)).arg(lightness(body))));
    }

    // The state pictures are cut at the buttons' window coordinates, so each must have the window's size; the
    // mask must match the background and be pure black and white (it is read with a tolerance of 0).
    void picturesHaveTheWindowSizeAndTheMaskIsExact()
    {
        for (const WindowCase& window : Windows()) {
            // The background sets the size that every other picture must match.
            const QImage background = Background(window.layout);
            QVERIFY2(!background.isNull(), window.layout);
            for (const char* name : window.statePictures) {
                const QImage picture = Picture(QString::fromLatin1(name));
                QVERIFY2(!picture.isNull(), name);
                // The names come from WindowCase, so a picture a window loads but the generator
                // skipped fails here as null.
                QCOMPARE(picture.size(), background.size());
            }
            // The mask is the picture named by [SCREEN] Mask.
            const QImage mask = Picture(QString::fromStdString(Layout(window.layout).GetString("SCREEN", "Mask", "")));
            QCOMPARE(mask.size(), background.size());
            for (int y = 0; y < mask.height(); ++y) {
                for (int x = 0; x < mask.width(); ++x) {
                    // Alpha is masked off. Only pure white and pure black may appear, since the
                    // region builder treats any non-white pixel as inside.
                    const QRgb px = mask.pixel(x, y) & 0xFFFFFF;
                    if (px != 0xFFFFFF && px != 0)
                        QFAIL(qPrintable(
                            QStringLiteral("%1: grey mask pixel at %2,%3").arg(window.layout).arg(x).arg(y)));
                }
            }
            QCOMPARE(mask.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu); // rounded corner outside
            QCOMPARE(mask.pixel(mask.width() / 2, mask.height() / 2) & 0xFFFFFF, 0u);
        }
    }

    // A button whose state pictures look the same under it would give no feedback.
    void statesLookDifferentUnderAButton_data()
    {
        // Each row lists the state pictures that must all differ pairwise under that button's
        // rectangle; the set depends on the kind of control.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("pictures");
        QTest::newRow("key A") << "Main.ini"
                               << "KEY_01E" << QStringList{"main_normal.jpg",  "main_over.jpg",   "main_down.jpg",
                                                           "main_disable.jpg", "main_color0.jpg", "main_color1.jpg"};
        QTest::newRow("G-key") << "Main.ini"
                               << "FUNC_G9" << QStringList{"main_normal.jpg",  "main_over.jpg",   "main_down.jpg",
                                                           "main_disable.jpg", "main_color0.jpg", "main_color1.jpg"};
        QTest::newRow("report rate") << "Main.ini"
                                     << "FUNC_REPORT2"
                                     << QStringList{"main_normal.jpg", "main_over.jpg", "main_down.jpg",
                                                    "main_disable.jpg"};
        QTest::newRow("lock light") << "Main.ini"
                                    << "LOCK_CAPS" << QStringList{"main_normal.jpg", "main_over.jpg"};
        QTest::newRow("flip indicator") << "Main.ini"
                                        << "FLIP_0" << QStringList{"main_normal.jpg", "main_disable.jpg"};
        QTest::newRow("profile manager") << "Profile.ini"
                                         << "FUNC_ADD"
                                         << QStringList{"Profile_normal.jpg", "Profile_over.jpg", "Profile_down.jpg"};
        QTest::newRow("editor page") << "Composite.ini"
                                     << "CONTROL_MEDIA"
                                     << QStringList{"key_normal.jpg", "key_over.jpg", "key_down.jpg",
                                                    "macro2_disable.jpg"};
        QTest::newRow("macro step") << "Composite.ini"
                                    << "FUNC_MACRO_UP"
                                    << QStringList{"macro_normal.jpg", "macro_over.jpg", "macro_down.jpg",
                                                   "macro_disable.jpg"};
    }

    void statesLookDifferentUnderAButton()
    {
        QFETCH(QString, layout);
        QFETCH(QString, key);
        QFETCH(QStringList, pictures);
        // layout is turned into Latin-1 because Layout takes a char pointer. The rectangle is read
        // as the windows read it.
        const QRect r = ReadRect(Layout(layout.toLatin1().constData()), "BUTTONINFO", key.toStdString());
        std::vector<QImage> cuts;
        for (const QString& name : pictures)
            cuts.push_back(Picture(name).copy(r).convertToFormat(QImage::Format_RGB32));
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            for (std::size_t j = i + 1; j < cuts.size(); ++j)
                QVERIFY2(cuts[i] != cuts[j], qPrintable(pictures[int(i)] + QStringLiteral(" = ") + pictures[int(j)]));
        }
    }

    // Bitmaps are shown whole in their control, so each has its control's size.
    void lightingBitmapsHaveTheirControlsSize()
    {
        struct Row {
            QStringList files;
            const char* control;
        };
        // brightness is 0.bmp to 4.bmp, speed is 5.bmp to 9.bmp, and progress is jdt1.bmp to
        // jdt10.bmp.
        QStringList brightness, speed, progress, presets;
        for (int i = 0; i < 5; ++i) {
            brightness << QStringLiteral("%1.bmp").arg(i);
            speed << QStringLiteral("%1.bmp").arg(5 + i);
        }
        for (int i = 1; i <= 10; ++i)
            progress << QStringLiteral("jdt%1.bmp").arg(i);
        // Each row pairs a control with the bitmaps shown in it. A bitmap shown in several
        // controls, such as sjsup.bmp, appears in each of their rows.
        const std::vector<Row> rows{
            {brightness, "CONTROL_LightSlider"},
            {speed, "CONTROL_SpeedSlider"},
            {progress, "CONTROL_JDTStatic"},
            {{"user1up.bmp", "user1down.bmp"}, "CONTROL_USERgjStaPic1"},
            {{"user2up.bmp", "user2down.bmp"}, "CONTROL_USERgjStaPic2"},
            {{"sjsup.bmp", "sjsdown.bmp"}, "CONTROL_HXsjsStaPic"},
            {{"sjsup.bmp", "sjsdown.bmp"}, "CONTROL_FYSJSStaPic"},
            {{"hong.bmp", "hongok.bmp"}, "CONTROL_HONGPIC"},
            {{"huang.bmp", "huangok.bmp"}, "CONTROL_HUANGPIC"},
            {{"lv.bmp", "lvok.bmp"}, "CONTROL_LVPIC"},
            {{"lan.bmp", "lanok.bmp"}, "CONTROL_LANPIC"},
            // the direction pictures are moved between three places of the same size
            {{"kuosan.bmp", "kuosandown.bmp", "leftup.bmp", "leftdown.bmp", "upup.bmp", "updown.bmp"},
             "CONTROL_BLFXLStaPic"},
            {{"julong.bmp", "julongdown.bmp", "rightup.bmp", "rightdown.bmp", "downup.bmp", "downdown.bmp"},
             "CONTROL_BLFXRStaPic"},
            {{"leftup.bmp"}, "CONTROL_BLFXLStaPic2"},
            {{"downup.bmp"}, "CONTROL_BLFXRStaPic3"},
            {{"dengup.bmp", "dengdown.bmp"}, "CONTROL_DengStaPic"},
            {{"Color1.bmp", "Color8.bmp"}, "CONTROL_Color1"},
            {{"logo_mask.bmp"}, "CONTROL_Network"},
        };
        const storage::IniFile main = Layout("Main.ini");
        for (const Row& row : rows) {
            // Only the size of the control's rectangle matters here; its position is not checked.
            const QSize size = ReadRect(main, "BUTTONINFO", row.control).size();
            for (const QString& file : row.files) {
                const QImage picture = Picture(file);
                QVERIFY2(!picture.isNull(), qPrintable(file));
                QVERIFY2(picture.size() == size, qPrintable(file + QStringLiteral(" vs ") + row.control));
            }
        }
        // 10.bmp to 25.bmp only have to load; their sizes are not compared with any control.
        for (int i = 10; i <= 25; ++i)
            QVERIFY(!Picture(QStringLiteral("%1.bmp").arg(i)).isNull());
    }

    // The arrows cut a cell of their own size out of Arrow.jpg at each picture offset.
    void arrowOffsetsLieInsideTheArrowPicture()
    {
        const storage::IniFile main = Layout("Main.ini");
        const QImage arrows = Picture(QStringLiteral("Arrow.jpg"));
        QVERIFY(!arrows.isNull());
        // Both arrows share one cell size, and each offset's cell must fit wholly inside
        // Arrow.jpg.
        const QSize cell = ReadRect(main, "BUTTONINFO", "LEFT_ARROW").size();
        QCOMPARE(ReadRect(main, "BUTTONINFO", "RIGHT_ARROW").size(), cell);
        for (const char* base : {"UP_ARROW_LEFT", "DOWN_ARROW_LEFT", "UP_ARROW_RIGHT", "DOWN_ARROW_RIGHT"}) {
            // Only the first offset of each direction, the key with suffix 1, is checked.
            const std::string key = std::string(base) + "1";
            // Offsets come from [BUTTONINFO2]. Only their corner is used, combined with the arrow
            // cell's size.
            const QRect offset = ReadRect(main, "BUTTONINFO2", key);
            QVERIFY2(!IsHidden(offset), key.c_str());
            QVERIFY2(arrows.rect().contains(QRect(offset.topLeft(), cell)), key.c_str());
        }
    }
};

QTEST_MAIN(SkinFolderTest)
#include "SkinFolderTest.moc"
