#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRegion>

#include <array>
#include <functional>

#include "skin/StatePictures.h"

namespace keyvane::skin {

// A push button drawn from pictures: one picture per state (normal, mouse over, pressed, disabled, checked),
// of which it shows the area at its source offset. Key buttons also have a colour state (two pictures chosen
// by the light flag) and a colour frame that replaces the picture with a frame in a key's colour.
class ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    // The picture a button shows, in the order in which the states are examined.
    enum class Face { Disabled, ColourState, Pressed, Over, Checked, Normal };
    enum TextState { kTextNormal, kTextOver, kTextPressed, kTextDisabled, kTextChecked, kTextStateCount };

    // Called after the button has drawn itself; `normalPicture` tells whether the normal picture was used.
    using AfterDraw = std::function<void(ImageButton& button, QPainter& painter, bool normalPicture)>;

    explicit ImageButton(QWidget* parent = nullptr);

    // The pictures with the offset of the button's area in them. Clears the over and pressed states.
    void SetPictures(QPoint offset, const StatePictures& pictures, bool redraw = true);
    // The pictures when they are exactly the button's own size (offset 0, 0).
    void SetPicturesWithoutOffset(const StatePictures& pictures, bool redraw = true);
    const StatePictures& Pictures() const { return m_pictures; }
    QPoint SourceOffset() const { return m_offset; }

    // Colour-state pictures: `flagClear` and `flagSet` are shown (by the light flag) while `colourState` is on.
    void SetColourStatePictures(const QImage& flagClear, const QImage& flagSet, bool colourState, bool lightFlag,
                                bool redraw = true);
    bool ColourState() const { return m_colourState; }
    bool LightFlag() const { return m_lightFlag; }

    // The colour frame. When it is on, a level above 100 is kept as 100. Redraws unless told not to (a caller
    // that recolours many buttons at once repaints their common area itself).
    void SetColour(const QColor& colour, int level, bool on, bool redraw = true);
    QColor FrameColour() const { return m_frameColour; }
    int ColourLevel() const { return m_colourLevel; }
    bool ColourFrameOn() const { return m_colourFrameOn; }

    void SetChecked(bool checked, bool redraw = true);
    bool Checked() const { return m_checked; }
    bool IsOver() const { return m_over; }

    // Text drawn over the picture, in the colour of the state, with weight normal or bold.
    void SetTextStyle(bool bold, int pointSize, const QString& face,
                      const std::array<QColor, kTextStateCount>& colours);
    void SetTextAlignment(Qt::Alignment alignment)
    {
        m_alignment = alignment;
        update();
    }
    void SetTextMargins(const QMargins& margins)
    {
        m_textMargins = margins;
        update();
    }
    const std::array<QColor, kTextStateCount>& TextColours() const { return m_textColours; }
    Qt::Alignment TextAlignment() const { return m_alignment; }

    void SetAfterDraw(AfterDraw callback) { m_afterDraw = std::move(callback); }

    // Shapes the button by a mask picture (white outside), as windows are shaped.
    void SetShape(const QImage& mask);

    // The picture chosen for the current state.
    Face CurrentFace() const;
    // The picture of a face (null when the button has none for it).
    QImage PictureOf(Face face) const;

    static constexpr const char* kDefaultFontFace = "Tahoma Unicode MS";
    // The outline that shows keyboard focus.
    static inline const QColor kFocusColour{0xFF, 0x82, 0x00};
    static constexpr int kDefaultFontSize = 8;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    StatePictures m_pictures;
    QPoint m_offset;
    QImage m_colourClear;
    QImage m_colourSet;
    bool m_colourState = false;
    bool m_lightFlag = false;
    QColor m_frameColour = QColor(0, 0, 0);
    int m_colourLevel = 0;
    bool m_colourFrameOn = false;
    bool m_checked = false;
    bool m_over = false;
    bool m_bold = false;
    std::array<QColor, kTextStateCount> m_textColours;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    QMargins m_textMargins;
    AfterDraw m_afterDraw;
};

} // namespace keyvane::skin
