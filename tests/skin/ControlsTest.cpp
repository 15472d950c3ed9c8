/*
 * Exercises the skinned controls (ImageButton, BitmapSlider, ColourPicker, ColouredLabel and
 * HyperLink) through their setters and synthetic input events, reading back what they paint with
 * grab(). Every test picture carries a tag in its blue channel, so TagOf can tell which picture a
 * control drew. ColourDialogs replaces the colour dialog with a queued answer and UrlOpener
 * replaces the system opener with a handler. cleanup resets both after each test function, so
 * neither carries over into the next.
 */
#include <QFrame>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include "SkinFixture.h"
#include "skin/BitmapSlider.h"
#include "skin/ColourDialogs.h"
#include "skin/ColourPicker.h"
#include "skin/ColouredLabel.h"
#include "skin/HyperLink.h"
#include "skin/ImageButton.h"
#include "skin/UrlOpener.h"

using namespace keyvane::skin;

namespace {

// Each picture the button can choose gets its own blue value, so a grabbed pixel names its source
// picture.
enum Tag { kNormal = 10, kOver = 20, kPressed = 30, kDisabled = 40, kChecked = 50, kColourClear = 60, kColourSet = 70 };

QImage Picture(int tag)
{
    // A 64 × 64 picture from SkinFixture tagged with `tag`.
    return SkinFixture::Coordinates(64, 64, tag);
}

int TagOf(QWidget& widget, QPoint at = QPoint(5, 5))
{
    // The blue channel of the grabbed pixel, which is the tag of the picture drawn there.
    return qBlue(widget.grab().toImage().pixel(at));
}

void Hover(QWidget& widget, bool over)
{
    // Enter and Leave events drive the hover state without a real pointer.
    if (over) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&widget, &leave);
    }
}

QWheelEvent Wheel(int delta)
{
    // Only the vertical angle delta is set; 120 is one notch.
    return QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

} // namespace

class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void imageButtonChoosesItsPictureInOrder_data();
    void imageButtonChoosesItsPictureInOrder();
    void newPicturesClearHoverAndPress();
    void colourLevelIsHeldAt100WhenOn_data();
    void colourLevelIsHeldAt100WhenOn();
    void colourFrameReplacesThePicture();
    void afterDrawIsToldWhetherTheNormalPictureWasUsed();
    void sliderKeys_data();
    void sliderKeys();
    void sliderWheelStepsOnePerNotch();
    void sliderClickAndDrag();
    void sliderPositionAndRangeAreHeld();
    void colourPickerNoneShowsTheAutomaticColour();
    void colourPickerReportsOnlyUserChoices();
    void colourPickerOtherButtonGoesThroughTheSeam();
    void colouredLabelLeavesTheBackgroundAlone();
    void hyperLinkOpensOnlyWebAndHelpPages_data();
    void hyperLinkOpensOnlyWebAndHelpPages();
};

void ControlsTest::cleanup()
{
    UrlOpener::SetHandler(nullptr);
    ColourDialogs::ResetForTests();
}

void ControlsTest::imageButtonChoosesItsPictureInOrder_data()
{
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("colourState");
    QTest::addColumn<bool>("lightFlag");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("over");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("tag");
    // The rows fix the priority as disabled, colour state, pressed, over, checked, then normal.
    // lightFlag only chooses between the two colour-state pictures.
    QTest::newRow("nothing: normal") << false << false << false << false << false << false << int(kNormal);
    QTest::newRow("checked") << false << false << false << false << false << true << int(kChecked);
    QTest::newRow("over beats checked") << false << false << false << false << true << true << int(kOver);
    QTest::newRow("pressed beats over") << false << false << false << true << true << true << int(kPressed);
    QTest::newRow("colour state beats pressed, flag clear")
        << false << true << false << true << true << true << int(kColourClear);
    QTest::newRow("colour state, flag set") << false << true << true << false << false << false << int(kColourSet);
    QTest::newRow("disabled beats everything") << true << true << true << true << true << true << int(kDisabled);
    QTest::newRow("disabled alone") << true << false << false << false << false << false << int(kDisabled);
}

void ControlsTest::imageButtonChoosesItsPictureInOrder()
{
    QFETCH(bool, disabled);
    QFETCH(bool, colourState);
    QFETCH(bool, lightFlag);
    QFETCH(bool, pressed);
    QFETCH(bool, over);
    QFETCH(bool, checked);
    QFETCH(int, tag);
    ImageButton button;
    button.resize(20, 20);
    // The offset (3, 4) moves the place where the pictures are cut.
    button.SetPictures(QPoint(3, 4),
                       {Picture(kNormal), Picture(kOver), Picture(kPressed), Picture(kDisabled), Picture(kChecked)});
    button.SetColourStatePictures(Picture(kColourClear), Picture(kColourSet), colourState, lightFlag);
    button.SetChecked(checked);
    Hover(button, over);
    button.setDown(pressed);
    button.setEnabled(!disabled);
    QCOMPARE(TagOf(button), tag);
    // The colour-state pictures are cut at the same place as the others.
    QCOMPARE(button.grab().toImage().pixel(5, 5) & 0xFFFFFF, qRgb(8, 9, tag) & 0xFFFFFF);
}

void ControlsTest::newPicturesClearHoverAndPress()
{
    ImageButton button;
    button.resize(20, 20);
    Hover(button, true);
    button.setDown(true);
    // Setting pictures resets hover and press, so the button shows the normal picture until
    // hovered again. The empty images leave the disabled and checked entries unused.
    button.SetPicturesWithoutOffset({Picture(kNormal), Picture(kOver), Picture(kPressed), {}, {}});
    QVERIFY(!button.IsOver());
    QVERIFY(!button.isDown());
    QCOMPARE(TagOf(button), int(kNormal));
    Hover(button, true);
    QCOMPARE(TagOf(button), int(kOver));
    Hover(button, false);
    QCOMPARE(TagOf(button), int(kNormal));
}

void ControlsTest::colourLevelIsHeldAt100WhenOn_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("stored");
    // While on, the level is capped at 100, so 150 becomes 100. While off, 150 is stored as it is,
    // and 50 passes in either state.
    QTest::newRow("above 100 and on") << 150 << true << 100;
    QTest::newRow("above 100 and off is kept") << 150 << false << 150;
    QTest::newRow("100 and on") << 100 << true << 100;
    QTest::newRow("the key buttons' 50") << 50 << true << 50;
}

void ControlsTest::colourLevelIsHeldAt100WhenOn()
{
    QFETCH(int, level);
    QFETCH(bool, on);
    QFETCH(int, stored);
    ImageButton button;
    button.SetColour(QColor(255, 0, 0), level, on);
    QCOMPARE(button.ColourLevel(), stored);
    QCOMPARE(button.ColourFrameOn(), on);
}

void ControlsTest::colourFrameReplacesThePicture()
{
    ImageButton button;
    button.resize(20, 20);
    button.SetPicturesWithoutOffset({Picture(kNormal), {}, {}, {}, {}});
    // With the frame on, points (1, 1), (2, 10) and (18, 18) of the 20 × 20 button take the
    // colour. The corner (0, 0) and the centre do not, and no picture is drawn inside.
    button.SetColour(QColor(0, 200, 0), 50, true);
    const QImage framed = button.grab().toImage();
    QCOMPARE(framed.pixel(1, 1) & 0xFFFFFF, 0x00C800u);
    QCOMPARE(framed.pixel(2, 10) & 0xFFFFFF, 0x00C800u);
    QCOMPARE(framed.pixel(18, 18) & 0xFFFFFF, 0x00C800u);
    QVERIFY((framed.pixel(0, 0) & 0xFFFFFF) != 0x00C800u);
    QVERIFY((framed.pixel(10, 10) & 0xFFFFFF) != 0x00C800u); // hollow
    QVERIFY(qBlue(framed.pixel(10, 10)) != kNormal);         // and no picture inside
    // Clearing a key: frame off, the picture is back.
    button.SetColour(QColor(0, 200, 0), 50, false);
    QCOMPARE(TagOf(button, QPoint(10, 10)), int(kNormal));
}

void ControlsTest::afterDrawIsToldWhetherTheNormalPictureWasUsed()
{
    ImageButton button;
    button.resize(10, 10);
    QList<bool> calls;
    // The callback gets the button, the painter and whether the normal picture was used: true for
    // the first, unchecked paint and false once checked.
    button.SetAfterDraw([&](ImageButton& b, QPainter&, bool normal) {
        QCOMPARE(&b, &button);
        calls << normal;
    });
    button.grab();
    button.SetChecked(true);
    button.grab();
    QCOMPARE(calls, (QList<bool>{true, false}));
}

void ControlsTest::sliderKeys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    // From position 2 in range 0 to 4, each arrow and page key moves by one step, and Home and End
    // jump to the ends.
    QTest::newRow("left") << 2 << int(Qt::Key_Left) << 1;
    QTest::newRow("down") << 2 << int(Qt::Key_Down) << 1;
    QTest::newRow("right") << 2 << int(Qt::Key_Right) << 3;
    QTest::newRow("up") << 2 << int(Qt::Key_Up) << 3;
    QTest::newRow("page up") << 2 << int(Qt::Key_PageUp) << 3;
    QTest::newRow("page down") << 2 << int(Qt::Key_PageDown) << 1;
    QTest::newRow("home") << 3 << int(Qt::Key_Home) << 0;
    QTest::newRow("end") << 1 << int(Qt::Key_End) << 4;
    // At either end the key still emits SliderMoved once, with the unchanged position.
    QTest::newRow("right at the top stays and reports") << 4 << int(Qt::Key_Right) << 4;
    QTest::newRow("left at the bottom stays and reports") << 0 << int(Qt::Key_Left) << 0;
}

void ControlsTest::sliderKeys()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    BitmapSlider slider;
    // SliderMoved carries the control id first and the position second.
    slider.SetControlId(1172);
    slider.SetRange(0, 4);
    slider.SetPosition(start);
    QSignalSpy moved(&slider, &BitmapSlider::SliderMoved);
    QTest::keyClick(&slider, static_cast<Qt::Key>(key));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved[0][0].toInt(), 1172);
    QCOMPARE(moved[0][1].toInt(), expected);
    QCOMPARE(slider.Position(), expected);

    QTest::keyClick(&slider, Qt::Key_A); // other keys do nothing
    QCOMPARE(moved.count(), 1);
}

void ControlsTest::sliderWheelStepsOnePerNotch()
{
    BitmapSlider slider;
    slider.SetRange(0, 4);
    slider.SetPosition(2);
    QSignalSpy moved(&slider, &BitmapSlider::SliderMoved);
    struct Step {
        int delta;
        QList<int> reported;
    };
    // Deltas are summed and one step is taken per full 120. From 2: +120 gives 3, -120 gives 2,
    // and +240 gives 3 and 4. +60 then -60 cancel, and -50 with -70 add up to -120, stepping from
    // 4 to 3.
    const Step steps[] = {
        {120, {3}},    // up one
        {-120, {2}},   // down one
        {240, {3, 4}}, // two notches, two reports
        {120, {4}},    // at the top it stays and still reports
        {60, {}},      // half a notch waits for its other half
        {-60, {}},     //   which here cancels it
        {-50, {}},
        {-70, {3}},
        {-2000000000, {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Step& step : steps) {
        moved.clear();
        QWheelEvent wheel = Wheel(step.delta);
        QCoreApplication::sendEvent(&slider, &wheel);
        QList<int> reported;
        for (const auto& args : moved)
            reported << args[1].toInt();
        QCOMPARE(reported, step.reported);
    }
}

void ControlsTest::sliderClickAndDrag()
{
    BitmapSlider slider;
    slider.SetControlId(7);
    slider.SetRange(0, 4);
    // On a width of 101, the expected positions match x × 4 / 100 rounded: x 37 gives 1.48 and so
    // 1, and x 38 gives 1.52 and so 2. Points at -30 and 400 land on the ends.
    slider.resize(101, 10);
    QSignalSpy moved(&slider, &BitmapSlider::SliderMoved);
    const struct {
        int x;
        int position;
    } clicks[] = {{0, 0}, {100, 4}, {50, 2}, {37, 1}, {38, 2}, {-30, 0}, {400, 4}};
    for (const auto& click : clicks) {
        moved.clear();
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(click.x, 5));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(click.x, 5));
        // A press and a release together report once.
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved[0][1].toInt(), click.position);
    }

    moved.clear();
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(0, 5));
    // Dragging from 0 to 100 in steps of 5 reports each position once as it is reached, not on
    // every move event.
    for (int x = 0; x <= 100; x += 5) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 5), QPointF(x, 5), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &move);
    }
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(100, 5));
    QList<int> reported;
    for (const auto& args : moved)
        reported << args[1].toInt();
    QCOMPARE(reported, (QList<int>{0, 1, 2, 3, 4}));

    // Moving without the button pressed reports nothing.
    moved.clear();
    QMouseEvent hover(QEvent::MouseMove, QPointF(0, 5), QPointF(0, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&slider, &hover);
    QCOMPARE(moved.count(), 0);
}

void ControlsTest::sliderPositionAndRangeAreHeld()
{
    BitmapSlider slider;
    QSignalSpy moved(&slider, &BitmapSlider::SliderMoved);
    // Reversed bounds are put in order.
    slider.SetRange(4, 0);
    QCOMPARE(slider.Minimum(), 0);
    QCOMPARE(slider.Maximum(), 4);
    slider.SetPosition(9);
    QCOMPARE(slider.Position(), 4);
    slider.SetPosition(-5);
    QCOMPARE(slider.Position(), 0);
    slider.SetPosition(3);
    // Shrinking the range pulls position 3 down to the new maximum, 2.
    slider.SetRange(0, 2);
    QCOMPARE(slider.Position(), 2);
    QCOMPARE(moved.count(), 0); // the program's own changes are not reported

    // The face follows the position; a replaced face holds until the position changes.
    slider.SetPositionPictures({Picture(0), Picture(1), Picture(2)});
    QCOMPARE(qBlue(slider.Face().pixel(0, 0)), 2);
    slider.SetPicture(Picture(9));
    QCOMPARE(qBlue(slider.Face().pixel(0, 0)), 9);
    slider.SetPosition(1);
    QCOMPARE(qBlue(slider.Face().pixel(0, 0)), 1);
}

void ControlsTest::colourPickerNoneShowsTheAutomaticColour()
{
    ColourPicker picker;
    // Colours are 0x00BBGGRR values; while no colour is set, the automatic colour is shown.
    picker.SetAutomaticColour(0x00FF00);
    const struct {
        std::int64_t set;
        std::int64_t colour;
        keyvane::lighting::Colour shown;
    } cases[] = {
        {ColourPicker::kNoColour, ColourPicker::kNoColour, 0x00FF00},
        {0x0000FF, 0x0000FF, 0x0000FF},
        {0x1000000, ColourPicker::kNoColour, 0x00FF00}, // not a colour
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        picker.SetColour(c.set);
        QCOMPARE(picker.Colour(), c.colour);
        QCOMPARE(picker.ShownColour(), c.shown);
    }
    picker.resize(20, 20);
    picker.SetColour(ColourPicker::kNoColour);
    QCOMPARE(picker.grab().toImage().pixel(10, 10) & 0xFFFFFF, 0x00FF00u);
    picker.SetColour(0x0000FF); // red in 0x00BBGGRR
    QCOMPARE(picker.grab().toImage().pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
}

void ControlsTest::colourPickerReportsOnlyUserChoices()
{
    ColourPicker picker;
    // Five choices in two columns fill rows of two, which puts the third cell, colourCell2, at row
    // 1, column 0.
    picker.SetChoices({0x000001, 0x000002, 0x000003, 0x000004, 0x000005});
    picker.SetColumns(2);
    QSignalSpy clicked(&picker, &ColourPicker::clicked);
    // A colour set by code does not emit clicked.
    picker.SetColour(0x123456);
    QCOMPARE(clicked.count(), 0);

    picker.resize(20, 20);
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(picker.Popup() && picker.Popup()->isVisible());
    QCOMPARE(clicked.count(), 0); // opening the popup is no choice
    auto* grid = qobject_cast<QGridLayout*>(picker.Popup()->layout());
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    auto* cell = picker.Popup()->findChild<QToolButton*>("colourCell2");
    QVERIFY(cell);
    grid->getItemPosition(grid->indexOf(cell), &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(row, 1);
    QCOMPARE(column, 0);
    // Choosing a cell sets its colour, emits clicked once and hides the popup.
    cell->click();
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(picker.Colour(), std::int64_t(0x000003));
    QVERIFY(!picker.Popup()->isVisible());
}

void ControlsTest::colourPickerOtherButtonGoesThroughTheSeam()
{
    ColourPicker picker;
    picker.EnableOtherButton("Other...");
    picker.SetColour(0x000010);
    QSignalSpy clicked(&picker, &ColourPicker::clicked);
    picker.OpenPopup();
    auto* other = picker.Popup()->findChild<QPushButton*>("otherButton");
    QVERIFY(other);

    // SetNextColour queues the result of the next colour dialog without showing one. nullopt acts
    // as a cancel: the colour stays and nothing is emitted.
    ColourDialogs::SetNextColour(std::nullopt); // cancelled
    other->click();
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(picker.Colour(), std::int64_t(0x000010));

    ColourDialogs::SetNextColour(QColor(1, 2, 3));
    picker.OpenPopup();
    other->click();
    QCOMPARE(clicked.count(), 1);
    // QColor(1, 2, 3) is red 1, green 2 and blue 3, stored as 0x030201 in 0x00BBGGRR.
    QCOMPARE(picker.Colour(), std::int64_t(0x030201));
}

void ControlsTest::colouredLabelLeavesTheBackgroundAlone()
{
    QWidget parent;
    parent.resize(100, 40);
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(200, 0, 0));
    parent.setPalette(palette);
    auto* label = new ColouredLabel(&parent);
    label->setGeometry(0, 0, 100, 40);
    // A blue background is set, yet the parent's red shows at the label's corner, so only the text
    // is painted.
    label->SetBackgroundColour(QColor(0, 0, 255));
    label->SetTextColour(QColor(0, 255, 0));
    label->SetFontHeight(30);
    label->SetText("WWWW");
    const QImage painted = parent.grab().toImage();
    QCOMPARE(painted.pixel(99, 39) & 0xFFFFFF, 0xC80000u); // the parent shows through
    bool textDrawn = false;
    // Finding any strongly green pixel shows that the text was drawn in the text colour.
    for (int x = 0; x < 100 && !textDrawn; ++x)
        for (int y = 0; y < 40 && !textDrawn; ++y)
            textDrawn = qGreen(painted.pixel(x, y)) > 200 && qRed(painted.pixel(x, y)) < 50;
    QVERIFY(textDrawn);
}

void ControlsTest::hyperLinkOpensOnlyWebAndHelpPages_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    // Only http, https and the local help page are passed on. Other local files, other schemes,
    // script links and the empty URL are refused.
    QTest::newRow("https") << "https://example.org/keyboards" << true;
    QTest::newRow("http") << "http://example.org/" << true;
    QTest::newRow("local help page") << "file:///usr/share/keyvane/Help/index.html" << true;
    QTest::newRow("a local program") << "file:///usr/bin/xterm" << false;
    QTest::newRow("a desktop entry") << "file:///tmp/run.desktop" << false;
    QTest::newRow("another scheme") << "ftp://example.org/" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("empty") << "" << false;
}

void ControlsTest::hyperLinkOpensOnlyWebAndHelpPages()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    QList<QUrl> handed;
    // The handler stands in for the system opener and records each URL it is given.
    UrlOpener::SetHandler([&](const QUrl& u) {
        handed << u;
        return true;
    });
    HyperLink link;
    link.setText("example");
    link.resize(80, 20);
    link.SetUrl(QUrl(url));
    QSignalSpy done(&link, &HyperLink::Opened);
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(10, 10));
    // Opened fires once per click and reports whether the URL was opened.
    QCOMPARE(done.count(), 1);
    QCOMPARE(done[0][0].toBool(), opened);
    QCOMPARE(handed.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(handed[0], QUrl(url));
}

QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
