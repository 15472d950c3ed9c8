/*
 * Checks how SkinLayout reads layout files and how SkinPictures loads pictures. Each case writes
 * its own files into a fresh SkinFixture folder and builds a SkinLayout on the written path. It
 * then compares what Rect, Offset, Screen and PicturePath give. The picture cases feed encoded,
 * truncated or patched bytes to SkinPictures::Read and expect either a picture of the right size
 * or a null one.
 */
#include <QBuffer>
#include <QtEndian>
#include <QtTest>

#include "SkinFixture.h"
#include "skin/SkinLayout.h"
#include "skin/SkinPictures.h"

using keyvane::skin::SkinLayout;
using keyvane::skin::SkinPictures;

namespace {

// Encodes in memory so the data rows can cut or patch the bytes before writing them. Quality 100
// keeps the JPEG loss small.
QByteArray Encoded(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format, 100);
    return bytes;
}

} // namespace

class SkinLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void rectangleIsReadAsTheScanFormatReadsIt_data();
    void rectangleIsReadAsTheScanFormatReadsIt();
    void missingKeyOrFileGivesTheHiddenPlacement();
    void keysAreFoundAsProfileStringsFindThem();
    void offsetAndScreenKeys();
    void picturePathStaysInTheLayoutFolder_data();
    void picturePathStaysInTheLayoutFolder();
    void utf16LayoutFileIsRead();
    void picturesLoadOrComeBackNull_data();
    void picturesLoadOrComeBackNull();
    void cacheSharesOnePicture();
};

// Each row follows a "%d,%d,%d,%d" scan: fields are read in order, and the first one that fails to
// parse stops the scan, leaving that field and every later field at 0.
void SkinLayoutTest::rectangleIsReadAsTheScanFormatReadsIt_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("four numbers") << "10,20,30,40" << QRect(10, 20, 30, 40);
    // The default value has five fields. The scan takes four, and the trailing x is never looked
    // at.
    QTest::newRow("the default with its trailing x") << "1,1,1,1,x" << QRect(1, 1, 1, 1);
    QTest::newRow("text straight after the fourth number is ignored") << "10,20,30,40abc" << QRect(10, 20, 30, 40);
    QTest::newRow("blanks before a number are skipped") << "10, 20,\t30, 40" << QRect(10, 20, 30, 40);
    QTest::newRow("signs are read") << "-5,+7,30,40" << QRect(-5, 7, 30, 40);
    // %d skips blanks before a number, but the comma in the format must match at once. The blank
    // after 10 stops the scan, giving x = 10 and 0 for the rest.
    QTest::newRow("a blank before a comma stops the scan") << "10 ,20,30,40" << QRect(10, 0, 0, 0);
    QTest::newRow("two numbers leave the size at zero") << "10,20" << QRect(10, 20, 0, 0);
    QTest::newRow("an empty field stops the scan") << "10,,30,40" << QRect(10, 0, 0, 0);
    QTest::newRow("another separator stops the scan") << "10;20;30;40" << QRect(10, 0, 0, 0);
    // %d reads the leading 0, then the comma expected next meets the x. Only x is set, and it is
    // 0.
    QTest::newRow("hex is read up to the x") << "0x10,20,30,40" << QRect(0, 0, 0, 0);
    QTest::newRow("no number at all") << "abc" << QRect(0, 0, 0, 0);
    QTest::newRow("a present but empty value") << "" << QRect(0, 0, 0, 0);
    QTest::newRow("a lone sign is no number") << "10,-,30,40" << QRect(10, 0, 0, 0);
    // Overlong numbers are held at the limit rather than wrapped: twenty nines become 16777215,
    // and -99999999999 becomes -16777215.
    QTest::newRow("a huge number is held at the widget limit")
        << "99999999999999999999,1,-99999999999,5" << QRect(16777215, 1, -16777215, 5);
}

// Each field is compared on its own, so a failure names the one the scan got wrong, including
// negative widths.
void SkinLayoutTest::rectangleIsReadAsTheScanFormatReadsIt()
{
    QFETCH(QString, value);
    QFETCH(QRect, expected);
    SkinFixture skin;
    // The key is put in [BUTTONINFO], the section Rect reads.
    const QString path = skin.WriteFile("Main.ini", "[BUTTONINFO]\nKEY_01E=" + value.toUtf8() + "\n");
    const QRect rect = SkinLayout(path).Rect("KEY_01E");
    QCOMPARE(rect.x(), expected.x());
    QCOMPARE(rect.y(), expected.y());
    QCOMPARE(rect.width(), expected.width());
    QCOMPARE(rect.height(), expected.height());
}

void SkinLayoutTest::missingKeyOrFileGivesTheHiddenPlacement()
{
    SkinFixture skin;
    const QString path = skin.WriteFile("Main.ini", "[BUTTONINFO]\nKEY_01E=10,20,30,40\n");
    // KEY_01F is absent, so Rect falls back to the default 1,1,1,1.
    const QRect missingKey = SkinLayout(path).Rect("KEY_01F");
    QCOMPARE(missingKey, QRect(1, 1, 1, 1));
    QVERIFY(SkinLayout::IsHiddenPlacement(missingKey));
    // A layout file that does not exist gives the same fallback, and so does a SkinLayout built
    // with no path.
    QCOMPARE(SkinLayout(skin.Path("Nothing.ini")).Rect("KEY_01E"), QRect(1, 1, 1, 1));
    QVERIFY(!SkinLayout(skin.Path("Nothing.ini")).IsLoaded());
    QCOMPARE(SkinLayout().Rect("KEY_01E"), QRect(1, 1, 1, 1));

    // Only the corner decides: x and y both 1 is hidden whatever the size, and either one off 1 is
    // not.
    QVERIFY(SkinLayout::IsHiddenPlacement(QRect(1, 1, 5, 5)));
    QVERIFY(!SkinLayout::IsHiddenPlacement(QRect(1, 2, 1, 1)));
    QVERIFY(!SkinLayout::IsHiddenPlacement(QRect(2, 1, 1, 1)));
}

void SkinLayoutTest::keysAreFoundAsProfileStringsFindThem()
{
    SkinFixture skin;
    // Covers CRLF line ends, lower-case section and key names, blanks around =, a duplicate key, a
    // quoted value, and a second section with the same name.
    const QString path = skin.WriteFile("Main.ini", "[buttonInfo]\r\n"
                                                    "key_01e = 10,20,30,40\r\n"
                                                    "KEY_01E=50,60,70,80\r\n"
                                                    "QUOTED=\"3,4,5,6\"\r\n"
                                                    "[BUTTONINFO]\r\n"
                                                    "LATER=7,7,7,7\r\n");
    const SkinLayout layout(path);
    QCOMPARE(layout.Rect("KEY_01E"), QRect(10, 20, 30, 40)); // names ignore case, the first key wins
    // The surrounding quotes are dropped before the scan.
    QCOMPARE(layout.Rect("QUOTED"), QRect(3, 4, 5, 6));
    QCOMPARE(layout.Rect("LATER"), QRect(1, 1, 1, 1)); // a repeated section is not read
}

void SkinLayoutTest::offsetAndScreenKeys()
{
    SkinFixture skin;
    // The Link value holds colons and slashes, and it must come back whole.
    const QString path = skin.WriteFile("Main.ini", "[SCREEN]\nMain=back.bmp\nLink=https://example.org/\n"
                                                    "[BUTTONINFO2]\nUP_ARROW_LEFT1=5,6,100,100\n"
                                                    "[BUTTONINFO]\nUP_ARROW_LEFT1=9,9,9,9\n");
    const SkinLayout layout(path);
    // Offset reads [BUTTONINFO2], not the key of the same name in [BUTTONINFO], and keeps only the
    // first two numbers.
    QCOMPARE(layout.Offset("UP_ARROW_LEFT1"), QPoint(5, 6));
    // A missing offset key gives 1,1, the corner of the hidden default.
    QCOMPARE(layout.Offset("UP_ARROW_LEFT2"), QPoint(1, 1));
    QCOMPARE(layout.Screen("Main"), QString("back.bmp"));
    QCOMPARE(layout.Screen("MAIN"), QString("back.bmp"));
    QCOMPARE(layout.Screen("Mask"), QString());
    QCOMPARE(layout.Screen("Link"), QString("https://example.org/"));
    // An empty picture name maps to no path at all, not to the folder itself.
    QCOMPARE(layout.PicturePath(layout.Screen("Mask")), QString());
}

void SkinLayoutTest::picturePathStaysInTheLayoutFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // file name inside the folder, empty for none
    QTest::newRow("plain name") << "back.bmp"
                                << "back.bmp";
    QTest::newRow("a name in another case finds the file") << "BACK.BMP"
                                                           << "back.bmp";
    QTest::newRow("a missing file keeps its name") << "gone.bmp"
                                                   << "gone.bmp";
    QTest::newRow("a climbing name stays in the folder") << "../../etc/passwd"
                                                         << "passwd";
    QTest::newRow("a backslash path keeps the last part") << "Skins\\back.bmp"
                                                          << "back.bmp";
    QTest::newRow("an absolute path keeps the last part") << "/tmp/back.bmp"
                                                          << "back.bmp";
    QTest::newRow("no name") << ""
                             << "";
    QTest::newRow("parent folder alone") << ".."
                                         << "";
}

void SkinLayoutTest::picturePathStaysInTheLayoutFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    SkinFixture skin;
    // back.bmp exists so that the case-insensitive lookup has a file to find. gone.bmp does not.
    skin.WritePicture("back.bmp", SkinFixture::Plain(2, 2, 0xFF000000));
    // The layout's sections do not matter here: PicturePath uses only the folder the layout file
    // lies in.
    const SkinLayout layout(skin.WriteFile("Main.ini", "[SCREEN]\n"));
    const QString path = layout.PicturePath(name);
    if (expected.isEmpty())
        QCOMPARE(path, QString());
    else
        QCOMPARE(path, QDir(layout.Folder()).filePath(expected));
}

void SkinLayoutTest::utf16LayoutFileIsRead()
{
    SkinFixture skin;
    const QString text = QStringLiteral("[SCREEN]\r\nMain=fond\u00e9.bmp\r\n[BUTTONINFO]\r\nKEY_01E=10,20,30,40\r\n");
    // FF FE is the UTF-16 little-endian byte order mark. Each character then follows low byte
    // first, so the é only comes back if the file is decoded as UTF-16.
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    const SkinLayout layout(skin.WriteFile("Main.ini", bytes));
    QCOMPARE(layout.Rect("KEY_01E"), QRect(10, 20, 30, 40));
    QCOMPARE(layout.Screen("Main"), QStringLiteral("fond\u00e9.bmp"));
}

void SkinLayoutTest::picturesLoadOrComeBackNull_data()
{
    const QImage picture = SkinFixture::Coordinates(40, 30, 7);
    const QByteArray jpeg = Encoded(picture, "JPEG");
    const QByteArray png = Encoded(picture, "PNG");
    const QByteArray bmp = Encoded(picture, "BMP");
    QByteArray hugeBmp = bmp;
    // Offsets 18 and 22 hold the width and height in the BMP info header. After the patch the
    // header claims 100000 x 100000, while the pixel data is still 40 x 30.
    qToLittleEndian<qint32>(100000, hugeBmp.data() + 18);
    qToLittleEndian<qint32>(100000, hugeBmp.data() + 22);

    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("expected"); // invalid for a null picture
    QTest::newRow("jpeg") << "a.jpg" << jpeg << QSize(40, 30);
    QTest::newRow("png") << "a.png" << png << QSize(40, 30);
    QTest::newRow("bmp") << "a.bmp" << bmp << QSize(40, 30);
    // The picture is read by its content, not by its suffix.
    QTest::newRow("a png named .jpg is still read") << "a.jpg" << png << QSize(40, 30);
    QTest::newRow("empty file") << "a.jpg" << QByteArray() << QSize();
    QTest::newRow("garbage") << "a.jpg" << QByteArray("this is no picture at all, just text\n") << QSize();
    QTest::newRow("jpeg cut in the middle") << "a.jpg" << jpeg.left(jpeg.size() / 2) << QSize();
    // Dropping the last two bytes removes the JPEG end-of-image marker.
    QTest::newRow("jpeg without its end marker") << "a.jpg" << jpeg.left(jpeg.size() - 2) << QSize();
    QTest::newRow("png cut in the middle") << "a.png" << png.left(png.size() / 2) << QSize();
    QTest::newRow("bmp cut in the middle") << "a.bmp" << bmp.left(bmp.size() / 2) << QSize();
    // Twenty bytes end inside the width field, which starts at offset 18.
    QTest::newRow("bmp cut in its header") << "a.bmp" << bmp.left(20) << QSize();
    QTest::newRow("bmp claiming 100000 x 100000 pixels") << "a.bmp" << hugeBmp << QSize();
}

void SkinLayoutTest::picturesLoadOrComeBackNull()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, expected);
    SkinFixture skin;
    const QImage picture = SkinPictures::Read(skin.WriteFile(name, bytes));
    // An invalid QSize in the row marks the cases that must give a null picture.
    if (!expected.isValid()) {
        QVERIFY(picture.isNull());
        return;
    }
    QCOMPARE(picture.size(), expected);
    // Pixel (25, 5) of a Coordinates picture has red 25. A tolerance of 8 leaves room for JPEG
    // loss.
    QVERIFY(qAbs(qRed(picture.pixel(25, 5)) - 25) <= 8); // a lossy picture stays close
}

void SkinLayoutTest::cacheSharesOnePicture()
{
    SkinFixture skin;
    const QString path = skin.WritePicture("a.bmp", SkinFixture::Plain(4, 4, 0xFF102030));
    SkinPictures pictures;
    const QImage first = pictures.Get(path);
    // With the file gone, the second Get can only come from the cache. The equal cacheKey shows it
    // is the same shared image, not a new decode.
    QFile::remove(path);
    const QImage second = pictures.Get(path);
    QVERIFY(!second.isNull());
    QCOMPARE(second.cacheKey(), first.cacheKey());
    // A missing file and an empty path both give a null picture.
    QVERIFY(pictures.Get(skin.Path("missing.bmp")).isNull());
    QVERIFY(pictures.Get(QString()).isNull());
}

QTEST_MAIN(SkinLayoutTest)
#include "SkinLayoutTest.moc"
