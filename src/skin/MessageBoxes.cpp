/*
 * Shows message boxes through one process-wide state guarded by a mutex: a queue of test answers,
 * an optional test handler, a log and a list of open boxes. Present is the single path for every
 * box: it refuses duplicates, logs, then takes a queued answer, the handler's answer or a real
 * modal box run on the application's thread. CloseMatching marks open entries closed and ends
 * their boxes, whether they are still being built, being handled or on screen.
 */
#include "skin/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <list>
#include <mutex>

#include "i18n/TextFormat.h"
#include "skin/GuiThread.h"
#include "skin/PromptSeam.h"

namespace keyvane::skin {

namespace {

// A box on screen (or being answered by a test's handler): what it says, and the widget when it is shown.
struct OpenBox {
    MessageBoxes::Record record;
    QPointer<QMessageBox> box;
    // Set by CloseMatching, possibly before box is filled in, in which case Present skips showing
    // the box.
    bool closed = false;
};

struct SeamState {
    std::mutex mutex;
    std::deque<MessageBoxes::Answer> answers;
    std::function<MessageBoxes::Answer(const MessageBoxes::Record&)> handler;
    std::vector<MessageBoxes::Record> log;
    // A std::list, so the entry iterator held by Present stays valid while other entries are added
    // or removed.
    std::list<OpenBox> open;
};

SeamState& State()
{
    static SeamState state;
    return state;
}

bool SameMessage(const MessageBoxes::Record& a, const MessageBoxes::Record& b)
{
    // The text key and warning flag are not compared, so two boxes with the same caption, text and
    // question flag count as one.
    return a.question == b.question && a.title == b.title && a.text == b.text;
}

// Closes the boxes that `match` selects; runs on the GUI thread.
void CloseMatching(const std::function<bool(const MessageBoxes::Record&)>& match)
{
    // The boxes are collected under the lock and ended after it is released, so Qt's code does not
    // run with the mutex held.
    std::vector<QPointer<QMessageBox>> boxes;
    {
        std::lock_guard lock(State().mutex);
        for (OpenBox& open : State().open) {
            if (!match(open.record))
                continue;
            open.closed = true;
            if (open.box)
                boxes.push_back(open.box);
        }
    }
    for (const QPointer<QMessageBox>& box : boxes) {
        // Ending with the Escape button's result makes a question answer No and any other box Ok,
        // matching closedAnswer in Present.
        if (box)
            box->done(box->escapeButton() == box->button(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok);
    }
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
    // Only Yes gives true; a No, a close or a duplicate gives false.
    return Present(m_parent, record, {}) == Answer::Yes;
}

void MessageBoxes::Dismiss(std::string_view textKey)
{
    const std::string key(textKey);
    GuiThread::Run(GuiThread::Application(),
                   [key] { CloseMatching([&key](const Record& record) { return record.textKey == key; }); });
}

void MessageBoxes::Info(QWidget* parent, const QString& title, const QString& text, const QString& okText)
{
    Present(parent, Record{{}, title, text, false}, okText);
}

void MessageBoxes::Error(QWidget* parent, const QString& title, const QString& text)
{
    Present(parent, Record{{}, title, text, false, true}, {});
}

void MessageBoxes::CloseAll()
{
    GuiThread::Run(GuiThread::Application(), [] { CloseMatching([](const Record&) { return true; }); });
}

std::size_t MessageBoxes::OpenBoxes()
{
    std::lock_guard lock(State().mutex);
    return static_cast<std::size_t>(
        std::count_if(State().open.begin(), State().open.end(), [](const OpenBox& open) { return !open.closed; }));
}

MessageBoxes::Answer MessageBoxes::Present(QWidget* parent, const Record& record, const QString& okText)
{
    SeamState& state = State();
    // The answer given when a box is closed without a choice or is not shown because it is already
    // open.
    const Answer closedAnswer = record.question ? Answer::No : Answer::Ok;
    std::function<Answer(const Record&)> handler;
    std::list<OpenBox>::iterator entry;
    {
        std::lock_guard lock(state.mutex);
        for (OpenBox& open : state.open) {
            if (!open.closed && SameMessage(open.record, record)) {
                // Already on screen: bring it forward instead of stacking a second copy.
                QPointer<QMessageBox> box = open.box;
                GuiThread::Run(GuiThread::Application(), [box] {
                    if (box) {
                        box->raise();
                        box->activateWindow();
                    }
                });
                // The duplicate is neither logged nor entered as a new open box.
                return closedAnswer;
            }
        }
        state.log.push_back(record);
        // A queued answer is used before the handler, and the box never enters the open list, so
        // OpenBoxes does not count it.
        if (!state.answers.empty()) {
            const Answer answer = state.answers.front();
            state.answers.pop_front();
            return answer;
        }
        handler = state.handler;
        if (!handler && PromptSeam::IsStrict()) {
            // fails below, outside the lock
        } else {
            // Entering the box before it exists lets CloseAll and Dismiss reach it while it is
            // being built or handled.
            entry = state.open.insert(state.open.end(), OpenBox{record, {}, false});
        }
    }
    if (!handler && PromptSeam::IsStrict())
        PromptSeam::FailUnanswered(QStringLiteral("message box \"%1\" (%2)")
                                       .arg(QString::fromStdString(record.textKey), record.text.left(80)));
    auto forget = [&state, entry] {
        std::lock_guard lock(state.mutex);
        state.open.erase(entry);
    };
    if (handler) {
        // The handler runs outside the lock, so it may itself call CloseAll, Dismiss or OpenBoxes.
        // A close during the handler replaces its answer with closedAnswer.
        const Answer answer = handler(record);
        bool closed = false;
        {
            std::lock_guard lock(state.mutex);
            closed = entry->closed;
        }
        forget();
        return closed ? closedAnswer : answer;
    }

    Answer answer = closedAnswer;
    QPointer<QWidget> owner(parent);
    // Blocking until the box is closed keeps record, okText and answer, all captured by reference,
    // alive for the box's whole life.
    GuiThread::RunAndWait(GuiThread::Application(), [&] {
        QMessageBox box(record.question  ? QMessageBox::Question
                        : record.warning ? QMessageBox::Warning
                                         : QMessageBox::Information,
                        record.title, record.text, QMessageBox::NoButton, owner.data());
        if (record.question) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Ok);
            if (!okText.isEmpty())
                box.button(QMessageBox::Ok)->setText(okText);
        }
        bool closedBefore = false;
        {
            // Storing the widget and reading the flag in one locked step means a close either
            // lands first, so the box is skipped, or comes later and finds the widget to end.
            std::lock_guard lock(state.mutex);
            entry->box = &box;
            closedBefore = entry->closed;
        }
        if (closedBefore)
            return;
        const int result = box.exec();
        // Only questions change the answer; any other box keeps Ok.
        if (record.question)
            answer = result == QMessageBox::Yes ? Answer::Yes : Answer::No;
    });
    forget();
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
    State().open.clear();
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
