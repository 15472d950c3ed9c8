#pragma once

// The configuration the user edits: the assignment table (ConfigBlock), the macro library shared by all profiles
// and the texts of program and text-block assignments; the snapshot that Apply sends; the cached current profile;
// and the changed flag (the main window's Apply) with the revision that tells edits apart.
//
// Locks, taken in this order where nested: the model lock (everything of the working configuration), then the
// send lock (the snapshot), then the device lock inside the command link. Both locks are re-entrant. Every
// operation below takes the lock it needs; the accessors that hand out references (Block, Macros, Texts) leave
// that to the caller, who holds ModelLock() for as long as the reference is used.

#include "model/MacroRecord.h"
#include "model/AssignmentTexts.h"
#include "model/ConfigBlock.h"
#include "model/KeyAssignment.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace keyvane::device {
class CommandLink;
}

namespace keyvane::model {

// What Apply sends: a copy of the block with its file header rewritten and the text offsets filled in, a copy of
// the macro library and the packed text area.
struct SentConfig {
    std::unique_ptr<ConfigBlock> block;
    std::vector<model::MacroRecord> macros;
    std::vector<std::uint8_t> textArea;
};

inline constexpr int kNoProfile = -1;
// Byte of the device-information block that holds the active on-board profile.

class WorkingConfig {
public:
    explicit WorkingConfig(device::CommandLink* link = nullptr);
    WorkingConfig(const WorkingConfig&) = delete;
    WorkingConfig& operator=(const WorkingConfig&) = delete;

    std::recursive_mutex& ModelLock() const { return m_modelLock; }
    std::recursive_mutex& SendLock() const { return m_sendLock; }

    void SetCommandLink(device::CommandLink* link);

    // ---- the whole configuration -------------------------------------------------------------------------
    // Releases texts, macros and block, then installs NewEmptyConfig with no macros and no texts.
    void InstallEmptyConfig();
    // Installs a block (the previous one is freed).
    void InstallBlock(std::unique_ptr<ConfigBlock> block);
    // Installs a library; the caller keeps it within 100 macros.
    void InstallMacros(std::vector<model::MacroRecord> library);

    void ReleaseTexts();
    void ReleaseMacros();
    void ReleaseBlock();

    bool HasBlock() const;
    // The working block, nullptr after ReleaseBlock. Caller holds ModelLock().
    ConfigBlock* Block() { return m_block.get(); }
    const ConfigBlock* Block() const { return m_block.get(); }
    // Caller holds ModelLock().
    const std::vector<model::MacroRecord>& Macros() const { return m_macros; }
    AssignmentTexts& Texts() { return m_texts; }
    const AssignmentTexts& Texts() const { return m_texts; }

    // ---- assignment records ------------------------------------------------------------------------------
    // Record profile x 512 + slot; an all-zero record when there is no block or the address is outside the
    // table (profile 0-3, slot 0-511).
    KeyAssignment AssignmentAt(int profile, int slot) const;
    // Replaces the whole record (all 16 bytes), releasing the record's old text; for kinds 3 and 6 with a text,
    // stores a copy of the text. Marks the configuration changed. False when there is no block or the address is
    // outside the table (nothing changes), or when the text could not be stored (the record is stored without it).
    bool SetAssignment(int profile, int slot, const KeyAssignment& record,
                       std::optional<std::u16string_view> text = std::nullopt);
    // Flips the light word of record profile x 512 + index between 0 and 1 (index: key-button position 0-104, or
    // g + 9 x bank for a G-key). Marks the configuration changed.
    bool ToggleLight(int profile, int index);
    // Zeroes the records of the 105 key buttons (by their slots) and of the nine G-keys of `bank` in `profile`,
    // releasing their texts. Marks the configuration changed.
    void ResetProfile(int profile, unsigned bank = 0);

    // ---- macro library -----------------------------------------------------------------------------------
    std::size_t MacroCount() const;
    // Position of the macro with this id; 0 when there is none.
    int MacroPosition(std::uint32_t id) const;
    // Id of the macro at this position; 0 when the position is negative or too large.
    std::uint16_t MacroIdAt(int position) const;

    // ---- profiles ----------------------------------------------------------------------------------------
    static constexpr int ProfileCount() { return static_cast<int>(kProfileCount); }
    // The cached current profile; with an empty cache, reads the device-information block and caches its byte 10.
    // -1 when the read fails (or there is no command link).
    int CurrentProfile();
    // Ignored for p < 0. Reads the device-information block, sets byte 10 to p and writes it back: on success
    // the cache holds p, on a failed write it is emptied. Nothing changes when the read fails. Returns the result
    // code of the last command (1 on success).
    int SetCurrentProfile(int p);
    // Empties the cache (keyboard removed).
    void ForgetCurrentProfile() { m_currentProfile.store(kNoProfile); }
    int CachedProfile() const { return m_currentProfile.load(); }

    // ---- changed flag and revision -----------------------------------------------------------------------
    // The revision counts the edits: every operation that changes the configuration (the edits above, a block,
    // library or texts installed or released, MarkChanged) moves it on, under the model lock. Code that edits
    // through Block() or Texts() calls MarkChanged. An Apply that sends from another thread notes the revision
    // with its snapshot and afterwards clears the flag only when the revision is still the same, so that an edit
    // made while it was sending stays pending.
    bool IsChanged() const { return m_changed.load(); }
    // Takes the model lock; moves the revision on and sets the flag.
    void MarkChanged();
    void MarkUnchanged() { SetChanged(false); }
    std::uint64_t Revision() const { return m_revision.load(); }
    // Under the model lock: clears the flag when the revision is still `revision`. False (the flag left as it
    // is) when the configuration was changed since.
    bool MarkUnchangedIfRevision(std::uint64_t revision);
    // Called with the new state whenever the flag changes, on the thread that changed it (which may hold the
    // model lock).
    void SetChangedListener(std::function<void(bool)> listener);

    // ---- the Apply snapshot ------------------------------------------------------------------------------
    // Under the model lock and then the send lock: drops the previous snapshot and copies the block (file header
    // rewritten from the macro count and text total), the macro library and the packed texts. False, with the
    // snapshot left empty, when there is no block or memory runs out.
    bool TakeSnapshot();
    // The snapshot; caller holds SendLock().
    const SentConfig& Snapshot() const { return m_snapshot; }
    void ReleaseSnapshot();

private:
    void SetChanged(bool changed);
    // Caller holds the model lock.
    void Touch() { m_revision.fetch_add(1); }

    mutable std::recursive_mutex m_modelLock;
    mutable std::recursive_mutex m_sendLock;

    std::atomic<device::CommandLink*> m_link{nullptr};

    std::unique_ptr<ConfigBlock> m_block;
    std::vector<model::MacroRecord> m_macros;
    AssignmentTexts m_texts;

    SentConfig m_snapshot;

    std::atomic<int> m_currentProfile{kNoProfile};
    std::atomic<bool> m_changed{false};
    std::atomic<std::uint64_t> m_revision{0};
    std::mutex m_listenerLock;
    std::function<void(bool)> m_changedListener;
};

} // namespace keyvane::model
