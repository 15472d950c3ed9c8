/*
 * Keeps the edited configuration (assignment block, macro library and assignment texts) behind the
 * recursive model lock. Each mutation calls Touch to move the revision on, and record edits also
 * call MarkChanged, which raises the changed flag and tells the listener. The current profile is
 * read from the keyboard through the command link and cached in an atomic, so no model lock is
 * needed for it. TakeSnapshot copies everything Apply sends under the model lock and then the send
 * lock, and MarkUnchangedIfRevision later clears the flag only if no edit came in meanwhile.
 */
#include "model/WorkingConfig.h"

#include "device/CommandLink.h"
#include "model/KeyButtons.h"
#include "model/KeyCatalogue.h"

#include <array>
#include <new>

namespace keyvane::model {

WorkingConfig::WorkingConfig(device::CommandLink* link) : m_link(link) {}

void WorkingConfig::SetCommandLink(device::CommandLink* link)
{
    // The link is atomic because the profile methods read it without taking any lock.
    m_link.store(link);
}

// ---- the whole configuration -------------------------------------------------------------------------------

void WorkingConfig::InstallEmptyConfig()
{
    // Each Release call takes the model lock again, which works because it is recursive. Each one
    // also touches, so one call moves the revision on four times.
    std::lock_guard lock(m_modelLock);
    ReleaseTexts();
    ReleaseMacros();
    ReleaseBlock();
    m_block = std::make_unique<ConfigBlock>(NewEmptyConfig());
    Touch();
}

void WorkingConfig::InstallBlock(std::unique_ptr<ConfigBlock> block)
{
    std::lock_guard lock(m_modelLock);
    m_block = std::move(block);
    Touch();
}

void WorkingConfig::InstallMacros(std::vector<model::MacroRecord> library)
{
    std::lock_guard lock(m_modelLock);
    m_macros = std::move(library);
    Touch();
}

void WorkingConfig::ReleaseTexts()
{
    std::lock_guard lock(m_modelLock);
    m_texts.ReleaseAll();
    Touch();
}

void WorkingConfig::ReleaseMacros()
{
    std::lock_guard lock(m_modelLock);
    // Swapping with an empty vector frees the capacity as well. A plain clear would keep up to 100
    // records of 32 512 bytes allocated.
    std::vector<model::MacroRecord>().swap(m_macros);
    Touch();
}

void WorkingConfig::ReleaseBlock()
{
    std::lock_guard lock(m_modelLock);
    m_block.reset();
    Touch();
}

bool WorkingConfig::HasBlock() const
{
    std::lock_guard lock(m_modelLock);
    return m_block != nullptr;
}

// ---- assignment records ------------------------------------------------------------------------------------

KeyAssignment WorkingConfig::AssignmentAt(int profile, int slot) const
{
    std::lock_guard lock(m_modelLock);
    if (!m_block || !IsRecordAddress(profile, slot))
        return {};
    return m_block->records[RecordIndex(profile, slot)];
}

bool WorkingConfig::SetAssignment(int profile, int slot, const KeyAssignment& record,
                                  std::optional<std::u16string_view> text)
{
    std::lock_guard lock(m_modelLock);
    if (!m_block || !IsRecordAddress(profile, slot))
        return false;
    const std::size_t index = RecordIndex(profile, slot);
    // The old text is released before the record is overwritten, so no stale text stays attached
    // to the index. If storing the new text fails, the record is still replaced and has no text.
    m_texts.Release(index);
    m_block->records[index] = record;
    bool stored = true;
    // A text passed for a kind without text is dropped, and the record is left with none.
    if (KindHasText(record.kind) && text)
        stored = m_texts.Set(index, *text);
    MarkChanged();
    return stored;
}

bool WorkingConfig::ToggleLight(int profile, int index)
{
    std::lock_guard lock(m_modelLock);
    if (!m_block || !IsRecordAddress(profile, index))
        return false;
    std::uint32_t& light = m_block->records[RecordIndex(profile, index)].light;
    // Any non-zero word counts as lit. For example, 5 becomes 0 and 0 becomes 1.
    light = light == 0 ? 1 : 0;
    MarkChanged();
    return true;
}

void WorkingConfig::ResetProfile(int profile, unsigned bank)
{
    std::lock_guard lock(m_modelLock);
    // Slot 0 is used here only to check that the profile is in range and that a block exists.
    if (!m_block || !IsRecordAddress(profile, 0))
        return;
    auto reset = [&](std::size_t slot) {
        // Buttons or G-keys whose slot is 0 or beyond the profile's table are skipped, so they
        // never touch another profile's records.
        if (slot == 0 || slot >= kRecordsPerProfile)
            return;
        const std::size_t index = RecordIndex(profile, slot);
        m_texts.Release(index);
        m_block->records[index] = KeyAssignment{};
    };
    for (const KeyButton& button : KeyButtonTable())
        reset(SlotOfCode(button.key));
    for (unsigned g = 0; g < kGKeysPerBank; ++g)
        reset(GKeySlot(g, bank));
    MarkChanged();
}

// ---- macro library -----------------------------------------------------------------------------------------

std::size_t WorkingConfig::MacroCount() const
{
    std::lock_guard lock(m_modelLock);
    return m_macros.size();
}

int WorkingConfig::MacroPosition(std::uint32_t id) const
{
    std::lock_guard lock(m_modelLock);
    for (std::size_t i = 0; i < m_macros.size(); ++i)
        if (m_macros[i].id == id)
            return static_cast<int>(i);
    // When no id matches, this falls back to position 0, which is the first macro.
    return 0;
}

std::uint16_t WorkingConfig::MacroIdAt(int position) const
{
    std::lock_guard lock(m_modelLock);
    if (position < 0 || static_cast<std::size_t>(position) >= m_macros.size())
        return 0;
    return m_macros[static_cast<std::size_t>(position)].id;
}

// ---- profiles ----------------------------------------------------------------------------------------------

int WorkingConfig::CurrentProfile()
{
    // This fast path reads only the atomic cache and takes no lock.
    const int cached = m_currentProfile.load();
    if (cached != kNoProfile)
        return cached;
    device::CommandLink* link = m_link.load();
    if (!link)
        return kNoProfile;
    device::DeviceInfoBlock info{};
    if (link->ReadDeviceInfo(info) != 1)
        return kNoProfile;
    // A byte that names no profile is not kept: it reads as "no current profile" until the keyboard says better.
    const std::optional<int> profile = device::ActiveProfileOf(info);
    if (!profile)
        return kNoProfile;
    m_currentProfile.store(*profile);
    return *profile;
}

int WorkingConfig::SetCurrentProfile(int p)
{
    device::CommandLink* link = m_link.load();
    // Returns 0 without reading the device, and the cache is left as it was.
    if (p < 0 || !link)
        return 0;
    device::DeviceInfoBlock info{};
    const int read = link->ReadDeviceInfo(info);
    if (read != 1)
        return read;
    device::SetActiveProfileOf(info, p);
    const int written = link->WriteDeviceInfo(info);
    // A failed write empties the cache, so the next CurrentProfile asks the keyboard again instead
    // of trusting p.
    m_currentProfile.store(written == 1 ? p : kNoProfile);
    return written;
}

// ---- changed flag and revision -----------------------------------------------------------------------------

void WorkingConfig::MarkChanged()
{
    // The revision and the flag move together under the model lock, so that MarkUnchangedIfRevision never clears
    // the flag of an edit it did not see.
    std::lock_guard lock(m_modelLock);
    // Both steps run under the same lock as MarkUnchangedIfRevision. A concurrent check therefore
    // sees either neither step or both.
    Touch();
    SetChanged(true);
}

bool WorkingConfig::MarkUnchangedIfRevision(std::uint64_t revision)
{
    std::lock_guard lock(m_modelLock);
    if (m_revision.load() != revision)
        return false;
    SetChanged(false);
    return true;
}

void WorkingConfig::SetChangedListener(std::function<void(bool)> listener)
{
    std::lock_guard lock(m_listenerLock);
    m_changedListener = std::move(listener);
}

void WorkingConfig::SetChanged(bool changed)
{
    // The exchange means the listener hears only real transitions. Ten MarkChanged calls in a row
    // notify it once.
    if (m_changed.exchange(changed) == changed)
        return;
    std::function<void(bool)> listener;
    {
        std::lock_guard lock(m_listenerLock);
        // The listener is copied and then called outside the non-recursive listener lock. That way
        // a listener that calls SetChangedListener cannot deadlock.
        listener = m_changedListener;
    }
    if (listener)
        listener(changed);
}

// ---- the Apply snapshot ------------------------------------------------------------------------------------

void WorkingConfig::ReleaseSnapshot()
{
    // TakeSnapshot calls this while already holding the send lock, which works because that lock
    // is recursive.
    std::lock_guard lock(m_sendLock);
    m_snapshot.textArea = {};
    m_snapshot.macros = {};
    m_snapshot.block.reset();
}

bool WorkingConfig::TakeSnapshot()
{
    // The model lock is taken before the send lock, the documented order, so threads that nest
    // them cannot deadlock.
    std::lock_guard modelLock(m_modelLock);
    std::lock_guard sendLock(m_sendLock);
    ReleaseSnapshot();
    if (!m_block)
        return false;
    try {
        // The header rewrite and the text offsets from Pack go into this copy, not into the
        // working block.
        auto block = std::make_unique<ConfigBlock>(*m_block);
        if (!block->RewriteFileHeader(m_macros.size(), m_texts.Total()))
            return false;
        std::vector<model::MacroRecord> library = m_macros;
        std::vector<std::uint8_t> textArea = m_texts.Pack(*block);
        // Nothing is moved in until every copy has succeeded, so the snapshot is either complete
        // or empty.
        m_snapshot.block = std::move(block);
        m_snapshot.macros = std::move(library);
        m_snapshot.textArea = std::move(textArea);
    } catch (const std::bad_alloc&) {
        ReleaseSnapshot();
        return false;
    }
    return true;
}

} // namespace keyvane::model
