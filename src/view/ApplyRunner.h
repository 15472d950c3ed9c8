#pragma once

#include "model/DeviceImageContext.h"
#include "transfer/ApplyCommand.h"
#include "view/DeferredPrompts.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>
#include <thread>

class QLabel;
class QTimer;

namespace keyvane::view {

// The main window's Apply, run so that the window stays alive: the profile file is saved and the snapshot taken
// on the window's thread, then the device work (Begin, macro area, key table, End: several hundred exchanges
// with a full macro area) runs on a worker thread under the send lock, while the progress picture turns through
// its ten frames every 50 ms (timer 1050). The worker takes no model lock, so the window can go on painting and
// handling events; an edit made meanwhile keeps the configuration marked changed, because the configuration is
// marked unchanged only when it still holds the revision that was sent.
//
// One Apply at a time. The messages the send asks for (EXTRA_MACRO_TOO_LONG, EXTRA_PROFILE_SPACE_TIGHT) are kept
// and shown through the window's prompts on the window's thread, after Finished. Lives on the window's thread;
// every member is called there.
class ApplyRunner : public QObject {
    Q_OBJECT

public:
    // What Finished reports.
    enum Result {
        Failed = 0,         // not saved or not sent; the configuration stays marked changed
        Applied = 1,        // saved and sent (marked unchanged unless edited meanwhile)
        NothingPending = 2, // no unsent changes: nothing was saved or sent (only from ApplyAndWait)
    };

    // `context` gives the image context of the window (called on the window's thread at every Start; its prompts
    // are the window's boxes). `picture` is the progress picture (may be null), `frame` gives frame 0-9 of it.
    ApplyRunner(std::function<model::DeviceImageContext()> context, QLabel* picture,
                std::function<QImage(int frame)> frame, QObject* parent = nullptr);
    // Waits for a running Apply's worker; emits nothing (call Wait() first to have it finished properly).
    ~ApplyRunner() override;

    // Starts an Apply. False, with no signal, while one runs or when there are no unsent changes; otherwise
    // Started (and RunningChanged(true)) are emitted before it returns and Finished follows from the event loop.
    // With `allProfiles` the key tables of all three profiles are sent (after a Restore), else the current one's.
    bool Start(bool allProfiles = false);
    // Starts an Apply (or joins the running one) and waits for its end in a local event loop that takes no user
    // input: the picture turns and the window paints, but nothing can be edited. For callers that must continue
    // only once the keyboard holds the changes (switching profiles with "apply the changes first"). Returns the
    // Result.
    int ApplyAndWait(bool allProfiles = false);
    // For the exit sequence: waits for a running Apply to end, then finishes it at once (Finished is emitted,
    // its messages are dropped). Close the command interface first to make a running Apply fail at once.
    void Wait();
    bool IsRunning() const { return m_running; }

    QTimer* ProgressTimer() const { return m_timer; }
    // The skin picture of frame `frame` (0-9): "jdt1.bmp" .. "jdt10.bmp".
    static QString ProgressFrameFile(int frame);

signals:
    // On the window's thread. While running, the window takes no edits: it disables Apply, the profile buttons,
    // the key buttons (editor), Default and the backup/restore menu.
    void Started();
    void RunningChanged(bool running);
    // After the configuration's changed flag is settled; the result is a Result.
    void Finished(int result);

private:
    void complete(bool showMessages);
    void showFrame(int frame);

    std::function<model::DeviceImageContext()> m_context;
    QPointer<QLabel> m_picture;
    std::function<QImage(int)> m_frame;
    std::array<QPixmap, 10> m_frames;
    int m_frameShown = 0;
    QTimer* m_timer = nullptr;

    bool m_running = false;
    std::optional<model::DeviceImageContext> m_windowContext; // the window's prompts and configuration
    std::optional<model::DeviceImageContext> m_workerContext; // the same, with the kept messages as prompts
    DeferredPrompts m_messages;
    transfer::ApplyTicket m_ticket;
    int m_sendResult = 0; // written by the worker, read after it was joined
    std::thread m_worker;
};

} // namespace keyvane::view
