#include "transfer/ApplyCommand.h"

#include "i18n/Prompts.h"
#include "i18n/TextKeys.h"
#include "transfer/ImageSender.h"
#include "model/WorkingConfig.h"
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

bool ApplyChanges(DeviceImageContext& context, ApplyProgress* progress)
{
    ProgressScope scope(progress);
    if (!context.config.IsChanged())
        return false;
    std::lock_guard lock(context.config.ModelLock());
    const bool saved = transfer::SaveToProfileFile(context.config, context.profileFile, false);
    const bool sent = TakeSnapshotAndSend(context, false) == 1;
    if (saved && sent)
        context.config.MarkUnchanged();
    return saved && sent;
}

bool ResetToDefault(DeviceImageContext& context, const std::function<void()>& afterReset, ApplyProgress* progress)
{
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
    ApplyChanges(context, progress);
    return true;
}

} // namespace keyvane::transfer
