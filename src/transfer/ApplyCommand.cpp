/*
 * Runs the main window's Apply and Default commands over the working configuration. PrepareApply
 * saves the profile file under the model lock and takes a snapshot with its revision, and
 * SendApplySnapshot sends through SendImages. FinishApply then marks the configuration unchanged
 * only when it was saved and sent. ApplyChanges runs these three steps inside a ProgressScope, and
 * ResetToDefault asks, resets the current profile and then applies.
 */
#include "transfer/ApplyCommand.h"

#include "device/CommandProtocol.h"
#include "i18n/Prompts.h"
#include "i18n/TextKeys.h"
#include "model/WorkingConfig.h"
#include "transfer/ImageSender.h"
#include "transfer/ProfileFile.h"

#include <mutex>

namespace keyvane::transfer {

using model::DeviceImageContext;

namespace {

// Hides the progress picture however the command ends.
class ProgressScope {
public:
    explicit ProgressScope(ApplyProgress* progress) : m_progress(progress)
    {
        if (m_progress)
            m_progress->ApplyStarted();
    }
    // The destructor runs on every way out of ApplyChanges, including its early return without
    // changes, so ApplyFinished follows every ApplyStarted.
    ~ProgressScope()
    {
        if (m_progress)
            m_progress->ApplyFinished();
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    ApplyProgress* m_progress;
};

} // namespace

ApplyTicket PrepareApply(DeviceImageContext& context, bool allProfiles)
{
    ApplyTicket ticket;
    ticket.allProfiles = allProfiles;
    std::lock_guard lock(context.config.ModelLock());
    // Without changes the ticket keeps pending and snapshot false, so SendApplySnapshot returns 0
    // and FinishApply returns false.
    if (!context.config.IsChanged())
        return ticket;
    ticket.pending = true;
    // The snapshot is taken even when saving fails, so the send may still run while FinishApply
    // reports failure.
    ticket.saved = transfer::SaveToProfileFile(context.config, context.profileFile, false);
    // The revision is read under the same lock as the snapshot, so it matches what is sent.
    ticket.revision = context.config.Revision();
    ticket.snapshot = context.config.TakeSnapshot();
    return ticket;
}

int SendApplySnapshot(DeviceImageContext& context, const ApplyTicket& ticket)
{
    if (!ticket.snapshot)
        return 0;
    // SendImages sends whatever snapshot the configuration holds; success maps to 1 and any other
    // code to 0.
    return SendImages(context, ticket.allProfiles) == device::kResultSuccess ? 1 : 0;
}

bool FinishApply(model::WorkingConfig& config, const ApplyTicket& ticket, int sendResult)
{
    // For example, a file that was saved but a send that failed gives false, and the configuration
    // stays changed for the next Apply.
    const bool applied = ticket.pending && ticket.saved && sendResult == 1;
    if (applied)
        config.MarkUnchangedIfRevision(ticket.revision);
    return applied;
}

bool ApplyChanges(DeviceImageContext& context, ApplyProgress* progress)
{
    ProgressScope scope(progress);
    // With no changes the command returns before taking the lock, and the scope still ends the
    // progress.
    if (!context.config.IsChanged())
        return false;
    std::lock_guard lock(context.config.ModelLock());
    const ApplyTicket ticket = PrepareApply(context);
    return FinishApply(context.config, ticket, SendApplySnapshot(context, ticket));
}

bool ResetProfileToDefault(DeviceImageContext& context, const std::function<void()>& afterReset)
{
    // On No nothing in the configuration is touched.
    if (!context.prompts.Ask(i18n::keys::kMainPromptDefault))
        return false;
    const int profile = context.config.CurrentProfile();
    {
        std::lock_guard lock(context.config.ModelLock());
        context.config.ResetProfile(profile);
        context.config.MarkChanged();
    }
    if (afterReset)
        afterReset();
    return true;
}

bool ResetToDefault(DeviceImageContext& context, const std::function<void()>& afterReset, ApplyProgress* progress)
{
    if (!ResetProfileToDefault(context, afterReset))
        return false;
    // The Apply's result is not checked; once the user says Yes the result is true.
    ApplyChanges(context, progress);
    return true;
}

} // namespace keyvane::transfer
