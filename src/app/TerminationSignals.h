#pragma once

#include <QObject>

class QSocketNotifier;

namespace keyvane::app {

// SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C in a terminal) become a signal on the main thread's
// event loop, so the program runs its exit sequence and leaves no socket, lock or semaphore behind. One object
// per process.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void Terminated();

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace keyvane::app
