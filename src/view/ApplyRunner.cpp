#include "view/ApplyRunner.h"

#include "model/SkinControls.h"
#include "model/WorkingConfig.h"
#include "skin/GuiThread.h"

#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <system_error>

namespace keyvane::view {

namespace ids = model::main_window;

ApplyRunner::ApplyRunner(std::function<model::DeviceImageContext()> context, QLabel* picture,
                         std::function<QImage(int)> frame, QObject* parent)
    : QObject(parent), m_context(std::move(context)), m_picture(picture), m_frame(std::move(frame)),
      m_timer(new QTimer(this))
{
    static_assert(std::tuple_size_v<decltype(m_frames)> == ids::kProgressFrameCount);
    m_timer->setObjectName(QString::number(ids::kApplyProgressTimer));
    m_timer->setInterval(ids::kApplyProgressInterval);
    connect(m_timer, &QTimer::timeout, this, [this] { showFrame((m_frameShown + 1) % ids::kProgressFrameCount); });
}

ApplyRunner::~ApplyRunner()
{
    // The window may be half gone: no signals, no messages, nothing marked; only the worker is waited for.
    if (m_worker.joinable())
        m_worker.join();
}

QString ApplyRunner::ProgressFrameFile(int frame)
{
    return QStringLiteral("jdt%1.bmp").arg(frame + 1);
}

bool ApplyRunner::Start(bool allProfiles)
{
    if (m_running)
        return false;
    model::DeviceImageContext context = m_context();
    // Saving the file and taking the snapshot are short and need the model lock: they stay on this thread.
    const transfer::ApplyTicket ticket = transfer::PrepareApply(context, allProfiles);
    if (!ticket.pending)
        return false;

    m_ticket = ticket;
    m_sendResult = 0;
    m_windowContext.emplace(context);
    m_workerContext.emplace(model::DeviceImageContext{
        context.config, context.link, context.defaults, m_messages, context.texts, context.profileFile, {}, {}});
    m_running = true;
    for (int i = 0; i < ids::kProgressFrameCount; ++i)
        m_frames[static_cast<std::size_t>(i)] = m_frame ? QPixmap::fromImage(m_frame(i)) : QPixmap();
    showFrame(0);
    if (m_picture)
        m_picture->show();
    m_timer->start();
    emit RunningChanged(true);
    emit Started();

    auto send = [this] {
        m_sendResult = transfer::SendApplySnapshot(*m_workerContext, m_ticket);
        // Back on the window's thread. The destructor joins this thread, so the runner is still there to take it.
        skin::GuiThread::Post(this, [this] { complete(true); });
    };
    try {
        m_worker = std::thread(send);
    } catch (const std::system_error&) {
        send(); // no thread to be had: send here rather than not at all
    }
    return true;
}

int ApplyRunner::ApplyAndWait(bool allProfiles)
{
    if (!m_running && !Start(allProfiles))
        return NothingPending;
    int result = Failed;
    QEventLoop loop;
    const QMetaObject::Connection finished = connect(this, &ApplyRunner::Finished, &loop, [&](int r) {
        result = r;
        loop.quit();
    });
    if (m_running)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(finished);
    return result;
}

void ApplyRunner::Wait()
{
    complete(false);
}

void ApplyRunner::complete(bool showMessages)
{
    if (!m_running)
        return; // Wait() got here first
    if (m_worker.joinable())
        m_worker.join();
    m_running = false;
    m_timer->stop();
    if (m_picture)
        m_picture->hide();

    const bool applied = transfer::FinishApply(m_windowContext->config, m_ticket, m_sendResult);
    i18n::Prompts& boxes = m_windowContext->prompts;
    m_workerContext.reset();
    m_windowContext.reset();
    // Taken before Finished, whose receivers may start the next Apply.
    const DeferredPrompts::Messages messages = m_messages.Take();
    emit RunningChanged(false);
    emit Finished(applied ? Applied : Failed);
    if (showMessages)
        DeferredPrompts::ShowAll(messages, boxes);
}

void ApplyRunner::showFrame(int frame)
{
    m_frameShown = frame;
    if (m_picture)
        m_picture->setPixmap(m_frames[static_cast<std::size_t>(frame)]);
}

} // namespace keyvane::view
