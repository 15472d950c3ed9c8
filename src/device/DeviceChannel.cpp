/*
 * Keeps the layout values and time-outs in atomics and builds the keyboard lock's timing from
 * them. The destructor settles the answers still owed while it holds the device lock.
 */
#include "device/DeviceChannel.h"

namespace keyvane::device {

DeviceChannel::~DeviceChannel()
{
    std::lock_guard lock(m_deviceLock);
    m_keyboardLock.SettleOwedAnswers(LockTiming());
}

KeyboardLock::Timing DeviceChannel::LockTiming() const
{
    const uint32_t read = m_readTimeoutMs.load();
    // The third value is the read time-out times the attempts, e.g. 300 ms × 4 = 1200 ms.
    return {m_lockWaitMs.load(), read, read * static_cast<uint32_t>(kTransactAttempts)};
}

void DeviceChannel::SetLayoutFromIds(uint16_t vendorId, uint16_t productId)
{
    const bool small = vendorId == 0x0C45 && productId == 0x7672;
    m_keyCount.store(small ? 126 : 128);
    m_keyTableSize.store(small ? 378 : 512);
}

void DeviceChannel::SetTimeouts(uint32_t writeTimeoutMs, uint32_t readTimeoutMs)
{
    m_writeTimeoutMs.store(writeTimeoutMs);
    m_readTimeoutMs.store(readTimeoutMs);
}

} // namespace keyvane::device
