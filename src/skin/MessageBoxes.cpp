#include "skin/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <deque>
#include <mutex>

#include "i18n/TextFormat.h"
#include "skin/PromptSeam.h"

namespace keyvane::skin {

namespace {

struct SeamState {
    std::mutex mutex;
    std::deque<MessageBoxes::Answer> answers;
    std::function<MessageBoxes::Answer(const MessageBoxes::Record&)> handler;
    std::vector<MessageBoxes::Record> log;
};

SeamState& State()
{
    static SeamState state;
    return state;
}

// Runs `work` on the thread of the application object and waits for it, so that a box asked for by a worker
// thread is still shown by the GUI thread.
template <typename Work> void OnGuiThread(Work work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

} // namespace

MessageBoxes::MessageBoxes(const i18n::TextSource& texts, QWidget* parent, QString title)
    : m_texts(texts), m_parent(parent), m_title(std::move(title))
{}

void MessageBoxes::Show(std::string_view textKey, const std::vector<std::string>& args)
{
    Record record{std::string(textKey), m_title, QString::fromStdString(i18n::FormatTextOf(m_texts, textKey, args)),
                  false};
    Present(m_parent, record, {});
}

bool MessageBoxes::Ask(std::string_view textKey, const std::vector<std::string>& args)
{
    Record record{std::string(textKey), m_title, QString::fromStdString(i18n::FormatTextOf(m_texts, textKey, args)),
                  true};
    return Present(m_parent, record, {}) == Answer::Yes;
}

void MessageBoxes::Info(QWidget* parent, const QString& title, const QString& text, const QString& okText)
{
    Present(parent, Record{{}, title, text, false}, okText);
}

MessageBoxes::Answer MessageBoxes::Present(QWidget* parent, const Record& record, const QString& okText)
{
    SeamState& state = State();
    std::function<Answer(const Record&)> handler;
    {
        std::lock_guard lock(state.mutex);
        state.log.push_back(record);
        if (!state.answers.empty()) {
            const Answer answer = state.answers.front();
            state.answers.pop_front();
            return answer;
        }
        handler = state.handler;
    }
    if (handler)
        return handler(record);
    if (PromptSeam::IsStrict())
        PromptSeam::FailUnanswered(QStringLiteral("message box \"%1\" (%2)")
                                       .arg(QString::fromStdString(record.textKey), record.text.left(80)));

    Answer answer = record.question ? Answer::No : Answer::Ok;
    QPointer<QWidget> owner(parent);
    OnGuiThread([&] {
        QMessageBox box(record.question ? QMessageBox::Question : QMessageBox::Information, record.title, record.text,
                        QMessageBox::NoButton, owner.data());
        if (record.question) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
            if (!okText.isEmpty())
                box.button(QMessageBox::Ok)->setText(okText);
        }
        const int result = box.exec();
        if (record.question)
            answer = result == QMessageBox::Yes ? Answer::Yes : Answer::No;
    });
    return answer;
}

void MessageBoxes::SetNextAnswer(Answer answer)
{
    std::lock_guard lock(State().mutex);
    State().answers.push_back(answer);
}

void MessageBoxes::SetAnswerHandler(std::function<Answer(const Record&)> handler)
{
    std::lock_guard lock(State().mutex);
    State().handler = std::move(handler);
}

void MessageBoxes::ResetForTests()
{
    std::lock_guard lock(State().mutex);
    State().answers.clear();
    State().handler = nullptr;
    State().log.clear();
}

std::vector<MessageBoxes::Record> MessageBoxes::TakeLog()
{
    std::lock_guard lock(State().mutex);
    std::vector<Record> log;
    log.swap(State().log);
    return log;
}

std::size_t MessageBoxes::PendingAnswers()
{
    std::lock_guard lock(State().mutex);
    return State().answers.size();
}

} // namespace keyvane::skin
