/*
 * Holds the window's open callback until the first presence scan is done, polling every 20 ms
 * while a request is held. Three flags fold duplicate requests into one and stop everything after
 * Close.
 */
#include "app/OpenRequestGate.h"

#include <QPointer>

namespace keyvane::app {

OpenRequestGate::OpenRequestGate(std::function<bool()> scanDone, std::function<void()> open, QObject* parent)
    : QObject(parent), m_scanDone(std::move(scanDone)), m_open(std::move(open)), m_poll(this)
{
    m_poll.setInterval(kPollInterval);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (m_scanDone()) {
            m_poll.stop();
            release();
        }
    });
}

void OpenRequestGate::Request()
{
    if (m_closed || m_held || m_opening) {
        return;
    }
    // When the scan is already over, the timer is skipped and the window opens at once.
    if (!m_scanDone()) {
        m_held = true;
        m_poll.start();
        return;
    }
    m_held = true;
    release();
}

void OpenRequestGate::release()
{
    if (!m_held || m_closed) {
        return;
    }
    m_held = false;
    m_opening = true;
    // m_open may destroy the gate, and the guard keeps m_opening from being written after that.
    const QPointer<OpenRequestGate> self(this);
    m_open(); // may run a prompt's event loop; requests meanwhile are folded into this one
    if (self) {
        m_opening = false;
    }
}

void OpenRequestGate::Close()
{
    m_closed = true;
    m_held = false;
    m_poll.stop();
}

} // namespace keyvane::app
