/*
 * Wraps Qt's open and save dialogs behind a queue of prepared file names. Each request is first
 * recorded as the last request, then answered from the queue if it holds a name, otherwise the
 * real dialog is shown after PromptSeam's strict check. The queue and the last request share one
 * process-wide state guarded by a mutex. FilterFromPipes turns pipe-separated filter texts into
 * Qt's ";;" form.
 */
#include "skin/FileDialogs.h"

#include <QFileDialog>
#include <QStringList>

#include <deque>
#include <mutex>
#include <optional>

#include "skin/PromptSeam.h"

namespace keyvane::skin {

namespace {

struct SeamState {
    std::mutex mutex;
    std::deque<QString> names;
    FileDialogs::Request last;
};

SeamState& State()
{
    static SeamState state;
    return state;
}

// The queued name, or nullopt when the dialog must really be shown.
std::optional<QString> Queued(const FileDialogs::Request& request)
{
    SeamState& state = State();
    std::lock_guard lock(state.mutex);
    // Recorded even when the queue answers, so tests can check the caption, folder and filter of
    // every dialog.
    state.last = request;
    if (state.names.empty())
        return std::nullopt;
    // A queued empty name is returned as it is and reads as a cancel.
    QString name = state.names.front();
    state.names.pop_front();
    return name;
}

} // namespace

QString FileDialogs::GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                     const QString& filter)
{
    if (auto name = Queued(Request{caption, folder, filter, false}))
        return *name;
    if (PromptSeam::IsStrict())
        PromptSeam::FailUnanswered(QStringLiteral("open dialog \"%1\"").arg(caption));
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString FileDialogs::GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                     const QString& filter, const QString& defaultSuffix)
{
    if (auto name = Queued(Request{caption, folder, filter, true}))
        return *name;
    if (PromptSeam::IsStrict())
        PromptSeam::FailUnanswered(QStringLiteral("save dialog \"%1\"").arg(caption));
    // A dialog object rather than the static call, so the default suffix can be set.
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(defaultSuffix);
    // A cancel or an empty selection gives an empty name, as the open dialog does.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString FileDialogs::FilterFromPipes(std::string_view pipes)
{
    // "Profiles|*.prf;*.bak|All|*||" splits into "Profiles", "*.prf;*.bak", "All", "*", "", "",
    // which become "Profiles (*.prf *.bak);;All (*)".
    const QStringList parts =
        QString::fromUtf8(pipes.data(), static_cast<qsizetype>(pipes.size())).split(QLatin1Char('|'));
    QStringList filters;
    // Reads pairs only, so a trailing text without its pattern is dropped: "A|*.a|B" yields just
    // the entry for A.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            pattern = pattern.trimmed();
        // Removes parts that were only spaces, such as the one after "*.a; ".
        patterns.removeAll(QString());
        if (text.isEmpty() && patterns.isEmpty())
            break; // the closing "||"
        // Qt reads the patterns from the last parentheses, so a text that shows its patterns loses them in
        // favour of the real ones.
        const qsizetype open = text.lastIndexOf(QLatin1Char('('));
        // "Text (*.txt)" becomes "Text" before the real patterns are appended; a text whose last
        // bracket is not at its end is kept whole.
        if (open >= 0 && text.endsWith(QLatin1Char(')')))
            text = text.left(open).trimmed();
        // The trim matters for an empty text: " (*.a)" becomes "(*.a)".
        filters << QStringLiteral("%1 (%2)").arg(text, patterns.join(QLatin1Char(' '))).trimmed();
    }
    return filters.join(QStringLiteral(";;"));
}

void FileDialogs::SetNextFileName(const QString& fileName)
{
    std::lock_guard lock(State().mutex);
    State().names.push_back(fileName);
}

FileDialogs::Request FileDialogs::LastRequest()
{
    std::lock_guard lock(State().mutex);
    return State().last;
}

void FileDialogs::ResetForTests()
{
    std::lock_guard lock(State().mutex);
    State().names.clear();
    State().last = {};
}

} // namespace keyvane::skin
