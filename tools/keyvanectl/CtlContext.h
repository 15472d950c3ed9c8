#pragma once

#include "device/CommandProtocol.h"
#include "device/DeviceChannel.h"
#include "i18n/LanguageFile.h"
#include "i18n/Prompts.h"
#include "storage/PathTable.h"

#include <iosfwd>
#include <memory>

namespace keyvane::ctl {

// Messages the desktop program shows in message boxes, printed on stderr with their language text. Yes/No
// questions are answered by the --yes flag (No without it).
class StderrPrompts final : public i18n::Prompts {
public:
    StderrPrompts(const i18n::TextSource& texts, std::ostream& err, bool yes) : m_texts(texts), m_err(err), m_yes(yes)
    {
    }
    void Show(std::string_view textKey, const std::vector<std::string>& args) override;
    bool Ask(std::string_view textKey, const std::vector<std::string>& args) override;

private:
    const i18n::TextSource& m_texts;
    std::ostream& m_err;
    bool m_yes;
};

// What every command that talks to the keyboard needs: the paths, the language texts, the prompts and the
// device channel with its command link.
class CtlContext {
public:
    CtlContext(std::ostream& err, bool yes);
    // Says that the keyboard was busy when a command gave up because of it without saying so itself.
    ~CtlContext();
    CtlContext(const CtlContext&) = delete;
    CtlContext& operator=(const CtlContext&) = delete;

    const storage::PathTable& Paths() const { return m_paths; }
    const i18n::TextSource& Texts() const { return *m_language; }
    i18n::Prompts& Prompts() { return *m_prompts; }
    device::DeviceChannel& Channel() { return m_channel; }
    device::CommandLink& Link() { return m_link; }

    // Opens the first recognised keyboard; prints a message and returns false when there is none.
    bool Connect();
    // Prints "<what> failed (result N)" for a device result other than success, or that the keyboard is busy when
    // another program held it too long; true when it was a success.
    bool Check(int result, std::string_view what);
    // True when Connect found a keyboard that this user may not open.
    bool NoAccess() const { return m_noAccess; }
    std::ostream& Err() { return m_err; }

private:
    std::ostream& m_err;
    storage::PathTable m_paths;
    std::unique_ptr<i18n::LanguageFile> m_language;
    std::unique_ptr<StderrPrompts> m_prompts;
    device::DeviceChannel m_channel;
    bool m_busyReported = false;
    bool m_noAccess = false;
    device::ChannelCommandLink m_link{m_channel};
};

} // namespace keyvane::ctl
