#pragma once

#include "device/HidInterface.h"
#include "device/KeyboardLock.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace keyvane::device {

// The keyboard's command interface with what every exchange on it needs: the connected flag (written by the
// presence monitor, read by every command), the device lock (one request with its answer at a time within this
// process; taken after the model lock and the send lock, and before the keyboard lock), the keyboard lock (other
// programs, and the answers still owed), the device layout values and the time-outs.
class DeviceChannel {
public:
    static constexpr uint32_t kDefaultWriteTimeoutMs = 1000;
    static constexpr uint32_t kDefaultReadTimeoutMs = 300;
    static constexpr uint32_t kDefaultLockWaitMs = 3000; // longer than that, the keyboard is busy
    static constexpr int kTransactAttempts = 4;          // writes of one request before an exchange gives up

    DeviceChannel() = default;
    // Waits for the answers still owed before the command interface closes, so they cannot reach the next program.
    ~DeviceChannel();
    DeviceChannel(const DeviceChannel&) = delete;
    DeviceChannel& operator=(const DeviceChannel&) = delete;

    bool IsConnected() const { return m_connected.load(); }
    void SetConnected(bool connected) { m_connected.store(connected); }

    HidInterface& CommandInterface() { return m_commandInterface; }
    std::mutex& DeviceLock() { return m_deviceLock; }
    KeyboardLock& Keyboard() { return m_keyboardLock; } // only with the device lock held
    KeyboardLock::Timing LockTiming() const;
    // True once any command found the keyboard held by another program for longer than the lock wait.
    bool FoundBusy() const { return m_keyboardLock.FoundBusy(); }

    // 126 keys / 378-byte key tables until a keyboard is recognised; 0x0C45:0x7672 keeps those values, any
    // other recognised keyboard has 128 keys and 512-byte key tables.
    int KeyCount() const { return m_keyCount.load(); }
    int KeyTableSize() const { return m_keyTableSize.load(); }
    void SetLayoutFromIds(uint16_t vendorId, uint16_t productId);

    uint32_t WriteTimeoutMs() const { return m_writeTimeoutMs.load(); }
    uint32_t ReadTimeoutMs() const { return m_readTimeoutMs.load(); }
    void SetTimeouts(uint32_t writeTimeoutMs, uint32_t readTimeoutMs);
    uint32_t LockWaitMs() const { return m_lockWaitMs.load(); }
    void SetLockWaitMs(uint32_t waitMs) { m_lockWaitMs.store(waitMs); }

private:
    std::atomic<bool> m_connected{false};
    HidInterface m_commandInterface;
    std::mutex m_deviceLock;
    KeyboardLock m_keyboardLock{m_commandInterface};
    std::atomic<int> m_keyCount{126};
    std::atomic<int> m_keyTableSize{378};
    std::atomic<uint32_t> m_writeTimeoutMs{kDefaultWriteTimeoutMs};
    std::atomic<uint32_t> m_readTimeoutMs{kDefaultReadTimeoutMs};
    std::atomic<uint32_t> m_lockWaitMs{kDefaultLockWaitMs};
};

} // namespace keyvane::device
