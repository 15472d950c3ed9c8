#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace keyvane::editor {

// Sees every key event of the program while the editor captures keys (the single-key page, the recorder): an
// application-wide event filter, plus a keyboard grab on the editor's window held only while that window is the
// active one, so that keys the desktop would keep for itself (the Super keys) reach the program, and the
// keyboard is given back to the desktop as soon as the user switches to another window. A Wayland client cannot
// take the keyboard from the compositor: there the grab only keeps the keys within the program, the capture sees
// them while the editor's window has the focus, and shortcuts the compositor keeps for itself never arrive.
//
// Every key press and release is reported once, with its native scan code (the Linux key code + 8 on X11 and
// Wayland); the swallow callback decides whether the program's widgets still see it. While capturing, shortcut
// overrides are accepted, so that no shortcut of the program takes a key before it is reported.
class KeyEventFilter : public QObject {
    Q_OBJECT
public:
    using SwallowFunction = std::function<bool(unsigned nativeScanCode, bool release, bool autoRepeat)>;

    explicit KeyEventFilter(QObject* parent = nullptr);
    ~KeyEventFilter() override;

    // Starts capturing for `window` (which must stay alive while capturing; its destruction stops it). Starting
    // again moves the capture to the new window.
    void Start(QWidget* window);
    // Stops capturing and gives the keyboard back.
    void Stop();
    bool IsActive() const { return m_active; }
    // The keyboard grab is held (the window is active).
    bool HoldsGrab() const { return m_grabbing; }

    // Decides for each reported event whether it is swallowed; without a callback nothing is swallowed. It is
    // asked right after KeyEvent was emitted for the same event, so one of the two is enough to act on a key
    // (the recorder's HandleKey both records and decides).
    void SetSwallow(SwallowFunction swallow) { m_swallow = std::move(swallow); }

signals:
    void KeyEvent(unsigned nativeScanCode, bool release, bool autoRepeat);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void grab();
    void release();

    QPointer<QWidget> m_window;
    SwallowFunction m_swallow;
    bool m_active = false;
    bool m_grabbing = false;
    // The key event last reported and the widget it was reported for: an event nobody accepts travels up to the
    // parent widgets, and passes this filter again on each of them.
    const QEvent* m_lastEvent = nullptr;
    QPointer<QWidget> m_lastReceiver;
};

} // namespace keyvane::editor
