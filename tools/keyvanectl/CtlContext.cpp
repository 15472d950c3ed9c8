/*
 * Builds what the keyboard commands share: paths from the process environment, a language file
 * chosen from the product key and the system locale, stderr prompts, and a device channel. Connect
 * opens the first recognised keyboard and records whether a failure was an access problem. Check
 * turns device results into stderr messages and notes when it has already reported a busy
 * keyboard, so the destructor prints that only once.
 */
#include "keyvanectl/CtlContext.h"

#include "device/KeyboardFinder.h"
#include "i18n/Language.h"
#include "i18n/TextFormat.h"
#include "keyvanectl/Cli.h"
#include "keyvanectl/DevicesCommand.h"
#include "storage/ProductKey.h"

#include <ostream>

namespace keyvane::ctl {

void StderrPrompts::Show(std::string_view textKey, const std::vector<std::string>& args)
{
    m_err << i18n::FormatTextOf(m_texts, textKey, args) << '\n';
}

bool StderrPrompts::Ask(std::string_view textKey, const std::vector<std::string>& args)
{
    // Nothing is read from the user: the question is printed together with its answer, and the
    // --yes flag is returned as that answer.
    m_err << i18n::FormatTextOf(m_texts, textKey, args) << (m_yes ? " [yes: --yes given]\n" : " [no: use --yes]\n");
    return m_yes;
}

CtlContext::CtlContext(std::ostream& err, bool yes)
    : m_err(err), m_paths(storage::PathEnvironment::FromProcess())
{
    storage::ProductKey productKey(m_paths);
    const uint32_t languageId = i18n::LanguageIdentifier(productKey, i18n::SystemLocale::FromEnvironment());
    m_language = std::make_unique<i18n::LanguageFile>(i18n::LanguageFile::ForIdentifier(m_paths.DataFolder(), languageId));
    m_prompts = std::make_unique<StderrPrompts>(*m_language, err, yes);
}

CtlContext::~CtlContext()
{
    // Only reports a busy keyboard that Check has not already reported.
    if (m_channel.FoundBusy() && !m_busyReported) {
        m_err << "keyvanectl: the keyboard is busy (another program is using it)\n";
    }
}

bool CtlContext::Connect()
{
    if (device::ConnectFirstKeyboard(m_channel)) {
        return true;
    }
    // ReportNoKeyboard prints the message itself; only its exit status is kept, so that NoAccess
    // can tell a refused keyboard from an absent one.
    m_noAccess = ReportNoKeyboard(m_err) == kExitNoAccess;
    return false;
}

bool CtlContext::Check(int result, std::string_view what)
{
    if (result == device::kResultSuccess) {
        return true;
    }
    // A busy keyboard can hide behind a folded result: the channel remembers it.
    if (result == device::kResultBusy || m_channel.FoundBusy()) {
        m_err << "keyvanectl: " << what << " failed: the keyboard is busy (another program is using it)\n";
        // Tells the destructor that the busy keyboard has already been reported.
        m_busyReported = true;
        return false;
    }
    m_err << "keyvanectl: " << what << " failed (result " << result << ")\n";
    return false;
}

} // namespace keyvane::ctl
