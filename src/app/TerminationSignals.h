#pragma once

#include <QObject>

class QSocketNotifier;

namespace keyvane::app {

// SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C in a terminal) become a signal on the main thread's
// event loop, so the program runs its exit sequence and leaves no socket, lock or semaphore behind.
//
// The handler is installed by Install(), first thing in main(): a signal that comes while the program is still
// starting (the instance socket may already be there) is kept in a pipe and ends the program through its exit
// sequence as soon as the event loop runs; a start still looking for the running instance asks Received() and
// gives up. One watcher object per process.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Routes the three signals into the pipe. Call before any thread exists, so that none of them can meet the
    // default action; calling it again does nothing. False when the pipe could not be made.
    static bool Install();
    // True once one of the signals has arrived since Install().
    static bool Received();

    // Watches the pipe (installing first when needed). Signals that arrived before it existed are reported too.
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts the default actions back and closes the pipe.
    ~TerminationSignals() override;

signals:
    void Terminated();

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace keyvane::app
