/*
 * Keeps the keyboard's factory key table, its device information block and the macro capacity
 * derived from that block, all under one mutex, and fills them from a CommandLink when a
 * connection is made. ReadKeyboardDefaults reads the table first and then the block. Each read
 * that succeeds replaces the stored value; each read that fails leaves the previous value and
 * makes the result false.
 */
#include "device/KeyboardDefaults.h"

#include "device/CommandLink.h"
#include "i18n/Prompts.h"
#include "i18n/TextKeys.h"

#include <algorithm>
#include <vector>

namespace keyvane::device {

void KeyboardDefaults::SetDefaultKeyTable(std::span<const std::uint8_t> table)
{
    // The copy starts zero-filled and takes at most 512 bytes, so a 378-byte table leaves bytes
    // 378 to 511 zero and a longer buffer is cut. It is built before locking, so the lock covers
    // only the assignment.
    DefaultKeyTable copy{};
    std::copy_n(table.begin(), std::min(table.size(), copy.size()), copy.begin());
    std::lock_guard lock(m_lock);
    m_table = copy;
    m_fromKeyboard = true;
}

bool KeyboardDefaults::HasKeyboardTable() const
{
    std::lock_guard lock(m_lock);
    return m_fromKeyboard;
}

DefaultKeyTable KeyboardDefaults::Table() const
{
    std::lock_guard lock(m_lock);
    return m_table;
}

void KeyboardDefaults::SetDeviceInfo(const DeviceInfoBlock& block)
{
    std::lock_guard lock(m_lock);
    m_info = block;
    // The capacity is recomputed from the block, which replaces any value set earlier through
    // SetMacroCapacity.
    m_capacity = MacroCapacityOf(block);
}

std::optional<DeviceInfoBlock> KeyboardDefaults::DeviceInfo() const
{
    std::lock_guard lock(m_lock);
    return m_info;
}

int KeyboardDefaults::MacroCapacity() const
{
    std::lock_guard lock(m_lock);
    return m_capacity;
}

void KeyboardDefaults::SetMacroCapacity(int bytes)
{
    std::lock_guard lock(m_lock);
    m_capacity = std::max(bytes, 0);
}

void KeyboardDefaults::Clear()
{
    std::lock_guard lock(m_lock);
    m_table = {};
    m_fromKeyboard = false;
    m_info.reset();
    m_capacity = 0;
}

bool ReadKeyboardDefaults(CommandLink& link, KeyboardDefaults& defaults, i18n::Prompts& prompts)
{
    bool complete = true;
    const int tableSize = link.KeyTableSize();
    // The table is read only for a size from 1 to 512; a size of 0, a negative size or a size
    // above 512 shows the prompt instead.
    if (tableSize > 0 && static_cast<std::size_t>(tableSize) <= kDefaultKeyTableBytes) {
        std::vector<std::uint8_t> table(static_cast<std::size_t>(tableSize));
        // Only a return of exactly 1 counts as success.
        if (link.ReadDefaultKeyTable(table) == 1) {
            defaults.SetDefaultKeyTable(table);
        } else {
            prompts.Show(i18n::keys::kMainDefaultMatrixPrompt);
            complete = false;
        }
    } else {
        prompts.Show(i18n::keys::kMainDefaultMatrixPrompt);
        complete = false;
    }
    // The device information is read even when the table read failed, so one failure does not
    // prevent the other read.
    DeviceInfoBlock info{};
    if (link.ReadDeviceInfo(info) == 1)
        defaults.SetDeviceInfo(info);
    else
        complete = false;
    return complete;
}

} // namespace keyvane::device
