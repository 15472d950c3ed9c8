/*
 * Exercises three parts of the skinned windows. RegionFromMask turns a black-and-white mask into a
 * window region. SkinnedDialog loads the background and mask named in a layout file and places
 * child widgets at layout rectangles. ImageButton paints the part of a state picture that lies
 * under it for its current state. Coordinates pictures carry a per-state tag in the blue channel,
 * so a grab tells which picture and which pixel was painted. Each dialog case writes its own skin
 * folder, points the dialog at it with SetLayoutFile, then calls LoadSkin or the placing methods.
 */
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QtTest>

#include "SkinFixture.h"
#include "skin/ImageButton.h"
#include "skin/MaskRegion.h"
#include "skin/SkinnedDialog.h"

using keyvane::skin::ImageButton;
using keyvane::skin::RegionFromMask;
using keyvane::skin::SkinnedDialog;
using keyvane::skin::StatePictures;

namespace {

// In a mask, white lies outside the window and any other colour lies inside.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

// Tags of the state pictures (blue channel of SkinFixture::Coordinates).
enum Tag { kNormal = 10, kOver = 20, kPressed = 30, kDisabled = 40, kChecked = 50 };

// All the pictures have one size, so a placement cuts each at the same spot; they differ only in
// the blue tag.
StatePictures CoordinatePictures(int width, int height)
{
    return StatePictures{
        SkinFixture::Coordinates(width, height, kNormal), SkinFixture::Coordinates(width, height, kOver),
        SkinFixture::Coordinates(width, height, kPressed), SkinFixture::Coordinates(width, height, kDisabled),
        SkinFixture::Coordinates(width, height, kChecked)};
}

// The region a mask gives, pixel by pixel, to compare the run-building against.
QRegion SlowRegion(const QImage& mask)
{
    QRegion region;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if ((mask.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                region += QRect(x, y, 1, 1);
    return region;
}

QRgb PixelOf(QWidget& widget, QPoint at)
{
    // grab renders the widget offscreen, so the pixel is exactly what its paint code drew, without
    // showing a window.
    return widget.grab().toImage().pixel(at);
}

// StartMove is overridden to count calls instead of moving, so the press test needs no move by the
// window system.
class MoveCountingDialog : public SkinnedDialog {
public:
    int moves = 0;

protected:
    bool StartMove() override
    {
        ++moves;
        return true;
    }
};

} // namespace

class SkinnedDialogTest : public QObject {
    Q_OBJECT
private slots:
    void maskRegion_data();
    void maskRegion();
    void maskRegionMatchesPixelByPixel();
    void loadSkinSizesAndShapesTheWindow();
    void maskOfOtherDimensionsUsesTheOverlap_data();
    void maskOfOtherDimensionsUsesTheOverlap();
    void allWhiteMaskHidesTheWholeWindow();
    void translucentWindowIsTransparentOutsideTheMask();
    void missingPicturesLeaveTheWindowAsItWas();
    void placeAndSkinCutsTheStatePicturesAtThePlace();
    void placementAtOneOneDisablesTheButton_data();
    void placementAtOneOneDisablesTheButton();
    void missingPictureLeavesAButtonWithoutPicture();
    void moveOnlyKeepsTheSize();
    void pressAnywhereStartsAMove();
};

void SkinnedDialogTest::maskRegion_data()
{
    QTest::addColumn<QImage>("mask");
    QTest::addColumn<QRegion>("expected");

    QImage onePixel = SkinFixture::Plain(8, 6, kWhite);
    onePixel.setPixel(3, 2, kBlack);
    QImage nearWhite = SkinFixture::Plain(4, 4, kWhite);
    // 0xFFFEFFFF is one red step short of white. With tolerance 0 it already counts as inside.
    nearWhite.setPixel(1, 1, 0xFFFEFFFF);
    QImage twoRuns = SkinFixture::Plain(10, 3, kWhite);
    for (int y = 0; y < 3; ++y) {
        twoRuns.setPixel(1, y, kBlack);
        twoRuns.setPixel(2, y, kBlack);
        twoRuns.setPixel(6, y, kBlack);
    }
    // Fully transparent white: alpha 0 must not make the pixel count as inside.
    QImage transparentWhite(4, 4, QImage::Format_ARGB32);
    transparentWhite.fill(0x00FFFFFF);

    QTest::newRow("all white: empty") << SkinFixture::Plain(5, 5, kWhite) << QRegion();
    QTest::newRow("all black: the whole mask") << SkinFixture::Plain(5, 4, kBlack) << QRegion(0, 0, 5, 4);
    QTest::newRow("one black pixel: 1 x 1 at that pixel") << onePixel << QRegion(3, 2, 1, 1);
    QTest::newRow("almost white is inside (tolerance 0)") << nearWhite << QRegion(1, 1, 1, 1);
    // Columns 1–2 and column 6 are black on every row, so the region is two bands, each 3 rows
    // high.
    QTest::newRow("runs repeated over rows") << twoRuns << (QRegion(1, 0, 2, 3) + QRegion(6, 0, 1, 3));
    QTest::newRow("alpha is ignored") << transparentWhite << QRegion();
    QTest::newRow("null mask") << QImage() << QRegion();
}

void SkinnedDialogTest::maskRegion()
{
    QFETCH(QImage, mask);
    QFETCH(QRegion, expected);
    QCOMPARE(RegionFromMask(mask), expected);
}

void SkinnedDialogTest::maskRegionMatchesPixelByPixel()
{
    // Blobs and noise: bands that start, end and change in every way.
    QImage mask = SkinFixture::Plain(61, 47, kWhite);
    // A fixed seed keeps the noisy mask the same on every run.
    QRandomGenerator random(4711);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            // Blobs form diagonal stripes of 7 x 5 cells. A 1-in-10 draw flips a pixel against its
            // stripe, and inside pixels are black or mid grey, both of which are non-white.
            const bool blob = (x / 7 + y / 5) % 3 == 0;
            if (blob != (random.bounded(10) == 0))
                mask.setPixel(x, y, random.bounded(2) ? kBlack : 0xFF808080);
        }
    QCOMPARE(RegionFromMask(mask), SlowRegion(mask));
    // Given a size, only the top-left 30 x 20 of the mask counts.
    const QRegion cut = RegionFromMask(mask, QSize(30, 20));
    QCOMPARE(cut, SlowRegion(mask) & QRegion(0, 0, 30, 20));
}

void SkinnedDialogTest::loadSkinSizesAndShapesTheWindow()
{
    SkinFixture skin;
    skin.WritePicture("back.jpg", SkinFixture::Coordinates(60, 40, 1));
    QImage mask = SkinFixture::Plain(60, 40, kBlack);
    for (int x = 0; x < 60; ++x)
        mask.setPixel(x, 0, kWhite); // the top row is cut away
    skin.WritePicture("mask.bmp", mask);
    const QString layout = skin.WriteFile("Main.ini", "[SCREEN]\nMain=back.jpg\nMask=mask.bmp\n");

    SkinnedDialog dialog;
    // The dialog is frameless from construction, before any skin is loaded.
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    dialog.SetLayoutFile(layout);
    dialog.LoadSkin();
    QVERIFY(!dialog.IsBusy());
    QCOMPARE(dialog.size(), QSize(60, 40));
    QVERIFY(dialog.HasShape());
    // Row 0 of the mask is white, so the shape is the 60 x 39 rectangle below it. The same region
    // becomes the widget mask.
    QCOMPARE(dialog.Shape(), QRegion(0, 1, 60, 39));
    QCOMPARE(dialog.mask(), QRegion(0, 1, 60, 39));

    // The window paints its background unchanged.
    const QImage painted = dialog.grab().toImage();
    // Background pixel (30, 20) has red 30 and green 20. A tolerance of 8 covers JPEG loss.
    QVERIFY(qAbs(qRed(painted.pixel(30, 20)) - 30) <= 8);
    QVERIFY(qAbs(qGreen(painted.pixel(30, 20)) - 20) <= 8);
}

void SkinnedDialogTest::maskOfOtherDimensionsUsesTheOverlap_data()
{
    QTest::addColumn<QSize>("maskSize");
    QTest::addColumn<QRegion>("expected");
    // The window always takes the background's 60 x 40. The all-black mask counts only where it
    // overlaps the window.
    QTest::newRow("larger mask is cut to the window") << QSize(100, 90) << QRegion(0, 0, 60, 40);
    QTest::newRow("smaller mask leaves the rest outside") << QSize(20, 10) << QRegion(0, 0, 20, 10);
    QTest::newRow("wider but lower") << QSize(80, 5) << QRegion(0, 0, 60, 5);
}

void SkinnedDialogTest::maskOfOtherDimensionsUsesTheOverlap()
{
    QFETCH(QSize, maskSize);
    QFETCH(QRegion, expected);
    SkinFixture skin;
    skin.WritePicture("back.bmp", SkinFixture::Plain(60, 40, 0xFF336699));
    skin.WritePicture("mask.bmp", SkinFixture::Plain(maskSize.width(), maskSize.height(), kBlack));
    SkinnedDialog dialog;
    dialog.SetLayoutFile(skin.WriteFile("Main.ini", "[SCREEN]\nMain=back.bmp\nMask=mask.bmp\n"));
    dialog.LoadSkin();
    QCOMPARE(dialog.size(), QSize(60, 40));
    QCOMPARE(dialog.Shape(), expected);
}

void SkinnedDialogTest::allWhiteMaskHidesTheWholeWindow()
{
    SkinFixture skin;
    skin.WritePicture("back.bmp", SkinFixture::Plain(30, 20, 0xFF336699));
    skin.WritePicture("mask.bmp", SkinFixture::Plain(30, 20, kWhite));
    SkinnedDialog dialog;
    dialog.SetLayoutFile(skin.WriteFile("Main.ini", "[SCREEN]\nMain=back.bmp\nMask=mask.bmp\n"));
    dialog.LoadSkin();
    QVERIFY(dialog.HasShape());
    QVERIFY(dialog.Shape().isEmpty());
    // An empty mask would mean "no mask" to Qt: the window must still have one that covers none of it.
    QVERIFY(!dialog.mask().isEmpty());
    // The mask that is set lies wholly outside the window's rectangle, so it hides every pixel.
    QVERIFY(dialog.mask().intersected(dialog.rect()).isEmpty());
}

void SkinnedDialogTest::translucentWindowIsTransparentOutsideTheMask()
{
    // Where the window system does not cut the window to its mask, the transparency outside it is the shape.
    SkinFixture skin;
    skin.WritePicture("back.bmp", SkinFixture::Plain(30, 20, 0xFF336699));
    QImage mask = SkinFixture::Plain(30, 20, kBlack);
    for (int x = 0; x < 30; ++x)
        mask.setPixel(x, 0, kWhite); // the top row
    mask.setPixel(29, 19, kWhite);   // and a corner are cut away
    skin.WritePicture("mask.bmp", mask);
    SkinnedDialog dialog;
    dialog.setAttribute(Qt::WA_TranslucentBackground, true);
    dialog.SetLayoutFile(skin.WriteFile("Main.ini", "[SCREEN]\nMain=back.bmp\nMask=mask.bmp\n"));
    dialog.LoadSkin();

    const QImage painted = dialog.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The whole top row and corner (29, 19) are white in the mask. Their neighbours (0, 1), (28,
    // 19) and (29, 18) lie just inside and keep the exact background colour, since BMP is
    // lossless.
    for (const QPoint outside : {QPoint(0, 0), QPoint(15, 0), QPoint(29, 0), QPoint(29, 19)})
        QCOMPARE(qAlpha(painted.pixel(outside)), 0);
    for (const QPoint inside : {QPoint(0, 1), QPoint(15, 10), QPoint(28, 19), QPoint(29, 18)})
        QCOMPARE(painted.pixel(inside), QRgb(0xFF336699));
}

void SkinnedDialogTest::missingPicturesLeaveTheWindowAsItWas()
{
    SkinFixture skin;
    // Starts like a JPEG, then holds text, so the header looks right but decoding fails.
    skin.WriteFile("broken.jpg", "\xFF\xD8\xFF\xE0 not really");
    // Four ways to fail: no keys, absent files, undecodable files, and no layout file at all. Each
    // must leave the size, the mask and the background untouched.
    const QStringList layouts = {
        skin.WriteFile("NoKeys.ini", "[SCREEN]\n"),
        skin.WriteFile("Missing.ini", "[SCREEN]\nMain=gone.jpg\nMask=gone.bmp\n"),
        skin.WriteFile("Broken.ini", "[SCREEN]\nMain=broken.jpg\nMask=broken.jpg\n"),
        skin.Path("NoFile.ini"),
    };
    for (const QString& layout : layouts) {
        SkinnedDialog dialog;
        dialog.resize(123, 45);
        dialog.SetLayoutFile(layout);
        dialog.LoadSkin();
        QCOMPARE(dialog.size(), QSize(123, 45));
        QVERIFY(!dialog.HasShape());
        QVERIFY(dialog.mask().isEmpty());
        QVERIFY(dialog.Background().isNull());
        // Painting must cope with a null background.
        dialog.grab(); // paints without a background
    }
}

void SkinnedDialogTest::placeAndSkinCutsTheStatePicturesAtThePlace()
{
    SkinFixture skin;
    SkinnedDialog dialog;
    dialog.SetLayoutFile(skin.WriteFile("Main.ini", "[BUTTONINFO]\nKEY_01E=10,20,30,40\n"));
    auto* button = new ImageButton(&dialog);
    // The pictures are window-sized, 100 x 100. PlaceAndSkin sets the geometry from KEY_01E and
    // gives the button only the 30 x 40 cut at (10, 20).
    const QRect placed = dialog.PlaceAndSkin(button, "KEY_01E", CoordinatePictures(100, 100));
    QCOMPARE(placed, QRect(10, 20, 30, 40));
    QCOMPARE(button->geometry(), QRect(10, 20, 30, 40));
    QVERIFY(button->isEnabled());
    QCOMPARE(button->Pictures().normal.size(), QSize(30, 40)); // only its own part is kept

    struct Case {
        const char* state;
        std::function<void()> enter;
        int tag;
    };
    // States are not reset between cases. So the pressed picture must show while the button is
    // still hovered, and the disabled picture while it is still down.
    const Case cases[] = {
        {"normal", [] {}, kNormal},
        {"over",
         [&] {
             // A synthetic enter event marks the button as hovered without moving a real cursor.
             QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
             QCoreApplication::sendEvent(button, &enter);
         },
         kOver},
        {"pressed", [&] { button->setDown(true); }, kPressed},
        {"disabled", [&] { button->setEnabled(false); }, kDisabled},
    };
    for (const Case& c : cases) {
        c.enter();
        // Pixel (0, 0) of the button is pixel (10, 20) of the picture; its far corner (39, 59).
        QCOMPARE(PixelOf(*button, QPoint(0, 0)) & 0xFFFFFF, qRgb(10, 20, c.tag) & 0xFFFFFF);
        QCOMPARE(PixelOf(*button, QPoint(29, 39)) & 0xFFFFFF, qRgb(39, 59, c.tag) & 0xFFFFFF);
    }
}

// A placement at x = 1 and y = 1 marks a hidden control: the button is still placed there, but
// disabled.
void SkinnedDialogTest::placementAtOneOneDisablesTheButton_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("1,1,5,5 gives a disabled 5 x 5 button")
        << QByteArray("KEY_01E=1,1,5,5") << QRect(1, 1, 5, 5) << false;
    QTest::newRow("a missing key gives a disabled 1 x 1 button")
        << QByteArray("OTHER=10,10,10,10") << QRect(1, 1, 1, 1) << false;
    QTest::newRow("only x at 1 stays enabled") << QByteArray("KEY_01E=1,2,5,5") << QRect(1, 2, 5, 5) << true;
    // The width of -5 from the layout becomes 0 when applied as geometry, while the height stays
    // 5.
    QTest::newRow("a negative size is placed as empty") << QByteArray("KEY_01E=4,4,-5,5") << QRect(4, 4, 0, 5) << true;
}

void SkinnedDialogTest::placementAtOneOneDisablesTheButton()
{
    QFETCH(QByteArray, ini);
    QFETCH(QRect, geometry);
    QFETCH(bool, enabled);
    SkinFixture skin;
    SkinnedDialog dialog;
    dialog.SetLayoutFile(skin.WriteFile("Main.ini", "[BUTTONINFO]\n" + ini + "\n"));
    auto* button = new ImageButton(&dialog);
    dialog.PlaceAndSkin(button, "KEY_01E", CoordinatePictures(50, 50));
    QCOMPARE(button->geometry().topLeft(), geometry.topLeft());
    QCOMPARE(button->size(), geometry.size());
    QCOMPARE(button->isEnabled(), enabled);
}

void SkinnedDialogTest::missingPictureLeavesAButtonWithoutPicture()
{
    SkinFixture skin;
    // A hundred bytes of 'x' are no picture, so SkinPicture gives null for this file just as for
    // the absent main_normal.jpg.
    skin.WriteFile("main_over.jpg", QByteArray(100, 'x'));
    SkinnedDialog dialog;
    dialog.SetLayoutFile(skin.WriteFile("Main.ini", "[BUTTONINFO]\nKEY_01E=10,20,30,40\n"));
    StatePictures pictures{dialog.SkinPicture("main_normal.jpg"), dialog.SkinPicture("main_over.jpg"), {}, {}, {}};
    QVERIFY(pictures.normal.isNull());
    QVERIFY(pictures.over.isNull());
    auto* button = new ImageButton(&dialog);
    dialog.PlaceAndSkin(button, "KEY_01E", pictures);
    // Missing pictures do not disable the button.
    QVERIFY(button->isEnabled());
    QVERIFY(button->PictureOf(button->CurrentFace()).isNull());
    // Painting with a null picture must not fail.
    button->grab();

    // A picture smaller than the button's place draws what it has and no more.
    button->SetPictures(QPoint(10, 20), CoordinatePictures(20, 30));
    const QImage painted = button->grab().toImage();
    QCOMPARE(painted.pixel(9, 9) & 0xFFFFFF, qRgb(19, 29, kNormal) & 0xFFFFFF);
}

void SkinnedDialogTest::moveOnlyKeepsTheSize()
{
    SkinFixture skin;
    SkinnedDialog dialog;
    dialog.SetLayoutFile(skin.WriteFile("Main.ini", "[BUTTONINFO]\nCONTROL_DIR=10,20,300,400\n"));
    QWidget label(&dialog);
    label.setGeometry(0, 0, 7, 8);
    // MoveOnly takes only the corner from CONTROL_DIR and keeps the widget's 7 x 8 size. Place
    // then applies all four numbers.
    dialog.MoveOnly(&label, "CONTROL_DIR");
    QCOMPARE(label.geometry(), QRect(10, 20, 7, 8));
    dialog.Place(&label, "CONTROL_DIR");
    QCOMPARE(label.geometry(), QRect(10, 20, 300, 400));
}

void SkinnedDialogTest::pressAnywhereStartsAMove()
{
    MoveCountingDialog dialog;
    dialog.resize(50, 50);
    // A left press at any point, here (40, 30), starts one move. The release and the right press
    // start no other.
    QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(40, 30));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(40, 30));
    QTest::mousePress(&dialog, Qt::RightButton, {}, QPoint(5, 5));
    QCOMPARE(dialog.moves, 1);
}

QTEST_MAIN(SkinnedDialogTest)
#include "SkinnedDialogTest.moc"
