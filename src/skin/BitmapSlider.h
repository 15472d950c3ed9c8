#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

namespace keyvane::skin {

// A slider whose whole face is one picture, chosen by its position (or replaced by the owner). It tells its owner
// the new position after a click, while dragging, on the arrow, page, Home and End keys and on every wheel step
// (up +1, down -1), each time with the position already held within the range.
class BitmapSlider : public QWidget {
    Q_OBJECT
public:
    explicit BitmapSlider(QWidget* parent = nullptr);

    // The control identifier reported with every move.
    void SetControlId(int id) { m_controlId = id; }
    int ControlId() const { return m_controlId; }

    // A reversed range is put in order; the position is held within the new range.
    void SetRange(int minimum, int maximum);
    int Minimum() const { return m_minimum; }
    int Maximum() const { return m_maximum; }
    // Held within the range; does not report a move.
    void SetPosition(int position);
    int Position() const { return m_position; }
    void SetPageStep(int step) { m_pageStep = step > 0 ? step : 1; }
    int PageStep() const { return m_pageStep; }

    // One picture per position, from the minimum up; the face follows the position.
    void SetPositionPictures(const QList<QImage>& pictures);
    // Replaces the face until the position changes (or for good when there are no position pictures).
    void SetPicture(const QImage& picture);
    QImage Face() const;

signals:
    void SliderMoved(int controlId, int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int PositionAt(int x) const;
    void MoveTo(int position);

    int m_controlId = 0;
    int m_minimum = 0;
    int m_maximum = 4;
    int m_position = 0;
    int m_pageStep = 1;
    int m_wheelRemainder = 0;
    bool m_dragging = false;
    QList<QImage> m_positionPictures;
    QImage m_picture;
};

} // namespace keyvane::skin
