#include "editor/KeyEventFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace keyvane::editor {

KeyEventFilter::KeyEventFilter(QObject* parent) : QObject(parent) {}

KeyEventFilter::~KeyEventFilter()
{
    Stop();
}

void KeyEventFilter::Start(QWidget* window)
{
    if (m_active)
        Stop();
    if (!window || !QCoreApplication::instance())
        return;
    m_window = window;
    m_active = true;
    m_lastEvent = nullptr;
    m_lastReceiver = nullptr;
    QCoreApplication::instance()->installEventFilter(this);
    connect(window, &QObject::destroyed, this, &KeyEventFilter::Stop);
    if (window->isActiveWindow())
        grab();
}

void KeyEventFilter::Stop()
{
    if (!m_active)
        return;
    release();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = nullptr;
    m_active = false;
    m_lastEvent = nullptr;
    m_lastReceiver = nullptr;
}

void KeyEventFilter::grab()
{
    if (!m_window || m_grabbing)
        return;
    m_window->grabKeyboard();
    m_grabbing = true;
}

void KeyEventFilter::release()
{
    if (!m_grabbing)
        return;
    m_grabbing = false;
    if (m_window && QWidget::keyboardGrabber() == m_window)
        m_window->releaseKeyboard();
}

bool KeyEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_active)
        return false;
    const QEvent::Type type = event->type();

    if (watched == m_window) {
        if (type == QEvent::WindowActivate)
            grab();
        else if (type == QEvent::WindowDeactivate)
            release();
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    // Key events reach the window system's window first and are then sent on to the widget; the widget's copy
    // is the one that counts.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);

    if (type == QEvent::ShortcutOverride) {
        // Accepting the override keeps the key away from the program's shortcuts: it arrives as a key press.
        key->accept();
        return true;
    }

    // An event that was passed on and that nobody accepted travels to the parent widgets; it was reported once.
    if (event == m_lastEvent && m_lastReceiver && widget != m_lastReceiver && widget->isAncestorOf(m_lastReceiver))
        return false;
    m_lastEvent = event;
    m_lastReceiver = widget;

    const unsigned scanCode = key->nativeScanCode();
    const bool released = type == QEvent::KeyRelease;
    const bool repeat = key->isAutoRepeat();
    QPointer<KeyEventFilter> self(this);
    emit KeyEvent(scanCode, released, repeat);
    if (!self || !m_active)
        return false;
    if (m_swallow && m_swallow(scanCode, released, repeat)) {
        // Accepted, so that it does not travel on to the parent widgets either.
        key->accept();
        return true;
    }
    return false;
}

} // namespace keyvane::editor
