/*
 * A slider drawn entirely from images: its face is an explicit picture if one is set, otherwise
 * the position picture at index position minus minimum. Clicks and drags turn an x coordinate into
 * a position with PositionAt, keys and the wheel step from the current position, and every one of
 * them goes through MoveTo, which clamps through SetPosition and then emits SliderMoved with the
 * control id. SetPosition alone changes the state without a signal. An explicit picture is dropped
 * as soon as the position changes, but only while position pictures exist.
 */
#include "skin/BitmapSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace keyvane::skin {

namespace {
constexpr int kWheelStep = 120;    // one notch of a wheel, in eighths of a degree
constexpr int kMaxWheelSteps = 32; // a larger turn in one event is taken as this many steps
} // namespace

BitmapSlider::BitmapSlider(QWidget* parent) : QWidget(parent)
{
    // StrongFocus lets both Tab and a click give it the keyboard, which keyPressEvent needs.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground, true);
}

void BitmapSlider::SetRange(int minimum, int maximum)
{
    // A reversed range is put in order: SetRange(10, 2) gives 2 .. 10.
    m_minimum = std::min(minimum, maximum);
    m_maximum = std::max(minimum, maximum);
    // Clamps the current position into the new range; if that moves it, the explicit picture is
    // dropped as in any other change, and no signal is sent.
    SetPosition(m_position);
}

void BitmapSlider::SetPosition(int position)
{
    const int held = std::clamp(position, m_minimum, m_maximum);
    // With no position pictures the explicit picture is the only face, so it stays whatever the
    // position.
    if (held != m_position && !m_positionPictures.isEmpty())
        m_picture = QImage();
    m_position = held;
    update();
}

void BitmapSlider::SetPositionPictures(const QList<QImage>& pictures)
{
    m_positionPictures = pictures;
    // Clearing the explicit picture makes the new list show at once.
    m_picture = QImage();
    update();
}

void BitmapSlider::SetPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

QImage BitmapSlider::Face() const
{
    // The explicit picture wins; with no position pictures it is returned even when null.
    if (!m_picture.isNull() || m_positionPictures.isEmpty())
        return m_picture;
    // Range -2 .. 2 at position 0 gives index 2. A list shorter than the range gives a null face,
    // and paintEvent then draws nothing.
    const qsizetype index = static_cast<qsizetype>(m_position) - m_minimum;
    return index >= 0 && index < m_positionPictures.size() ? m_positionPictures[index] : QImage();
}

void BitmapSlider::paintEvent(QPaintEvent*)
{
    const QImage face = Face();
    if (face.isNull())
        return;
    QPainter painter(this);
    // Drawn unscaled at the top-left corner; a larger picture is cut off at the widget's edge.
    painter.drawImage(QPoint(0, 0), face);
}

int BitmapSlider::PositionAt(int x) const
{
    const long long span = static_cast<long long>(m_maximum) - m_minimum;
    // A zero span or a one-pixel width would divide by zero below.
    if (span <= 0 || width() <= 1)
        return m_minimum;
    // Each position owns an equal share of the width, centred on its mark.
    const long long scaled = static_cast<long long>(std::clamp(x, 0, width() - 1)) * span * 2 + (width() - 1);
    // Rounds to the nearest mark. Width 101, range 0 .. 4: marks lie 25 pixels apart; x = 12 gives
    // (96 + 100) / 200 = 0 and x = 13 gives (104 + 100) / 200 = 1, so the boundary falls halfway
    // at 12.5.
    return static_cast<int>(m_minimum + scaled / (2LL * (width() - 1)));
}

void BitmapSlider::MoveTo(int position)
{
    SetPosition(position);
    // Reports the clamped position, not the argument.
    emit SliderMoved(m_controlId, m_position);
}

void BitmapSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    MoveTo(PositionAt(event->position().toPoint().x()));
    event->accept();
}

void BitmapSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int position = PositionAt(event->position().toPoint().x());
    // While dragging only a real change is reported, whereas the press itself always reports.
    if (position != m_position)
        MoveTo(position);
    event->accept();
}

void BitmapSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void BitmapSlider::keyPressEvent(QKeyEvent* event)
{
    // Positions are computed in 64 bits so that a step at the edge of int's range cannot overflow.
    const long long position = m_position;
    long long target;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        target = position - 1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        target = position + 1;
        break;
    case Qt::Key_PageDown:
        target = position - m_pageStep;
        break;
    case Qt::Key_PageUp:
        target = position + m_pageStep;
        break;
    case Qt::Key_Home:
        target = m_minimum;
        break;
    case Qt::Key_End:
        target = m_maximum;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Clamped in 64 bits before narrowing to int; Home, End or a step at a limit still report the
    // unchanged position.
    MoveTo(static_cast<int>(std::clamp<long long>(target, m_minimum, m_maximum)));
    event->accept();
}

void BitmapSlider::wheelEvent(QWheelEvent* event)
{
    // Fine-grained wheels and touchpads deliver parts of a notch; they add up to whole steps.
    m_wheelRemainder =
        static_cast<int>(std::clamp<long long>(static_cast<long long>(m_wheelRemainder) + event->angleDelta().y(),
                                               -kMaxWheelSteps * kWheelStep, kMaxWheelSteps * kWheelStep));
    while (m_wheelRemainder >= kWheelStep) {
        m_wheelRemainder -= kWheelStep;
        // At the maximum this reports the same position again rather than skipping the report.
        MoveTo(m_position < m_maximum ? m_position + 1 : m_maximum);
    }
    while (m_wheelRemainder <= -kWheelStep) {
        m_wheelRemainder += kWheelStep;
        MoveTo(m_position > m_minimum ? m_position - 1 : m_minimum);
    }
    event->accept();
}

} // namespace keyvane::skin
