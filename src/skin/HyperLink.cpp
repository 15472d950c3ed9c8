/*
 * A clickable label: a left-button release inside it, or Return, Enter or Space while it has
 * focus, calls Open, which hands the stored address to UrlOpener and emits Opened with its result.
 */
#include "skin/HyperLink.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "skin/UrlOpener.h"

namespace keyvane::skin {

HyperLink::HyperLink(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setTextFormat(Qt::PlainText);
}

void HyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    // Checking the release point lets the user cancel by dragging off the label before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Open();
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void HyperLink::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Open();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void HyperLink::Open()
{
    emit Opened(UrlOpener::Open(m_url));
}

} // namespace keyvane::skin
