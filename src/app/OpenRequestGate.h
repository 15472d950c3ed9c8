#pragma once

#include <chrono>
#include <functional>

#include <QObject>
#include <QTimer>

namespace keyvane::app {

// Passes another start's open request on to the main window, but not before the presence monitor's first scan
// has decided whether the keyboard is there: until then "no keyboard reported" does not mean "no keyboard", and
// opening would put up the no-device prompt in front of a keyboard that is about to be found. A request made
// earlier is held and passed on once the scan is done. Requests that come while one is held, or while the window
// is still handling one (its prompt may be up), are folded into it: they would bring up the same window.
class OpenRequestGate : public QObject {
    Q_OBJECT
public:
    // `scanDone` tells whether the first scan is over (from any thread's point of view; it is only read here);
    // `open` brings the window up.
    OpenRequestGate(std::function<bool()> scanDone, std::function<void()> open, QObject* parent = nullptr);

    // Opens now, or once the first scan is done.
    void Request();
    bool IsHolding() const { return m_held; }
    // Forgets a held request (the program is ending).
    void Close();

    static constexpr std::chrono::milliseconds kPollInterval{20};

private:
    void release();

    std::function<bool()> m_scanDone;
    std::function<void()> m_open;
    QTimer m_poll;
    bool m_held = false;
    bool m_opening = false;
    bool m_closed = false;
};

} // namespace keyvane::app
