#pragma once

#include "device/HidInterface.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace keyvane::device {

// The keyboard's command interface with what every exchange on it needs: the connected flag (written by the
// presence monitor, read by every command), the device lock (one request with its answer at a time; taken
// after the model lock and the send lock), the device layout values and the exchange time-outs.
class DeviceChannel {
public:
    static constexpr uint32_t kDefaultWriteTimeoutMs = 1000;
    static constexpr uint32_t kDefaultReadTimeoutMs = 300;

    bool IsConnected() const { return m_connected.load(); }
    void SetConnected(bool connected) { m_connected.store(connected); }

    HidInterface& CommandInterface() { return m_commandInterface; }
    std::mutex& DeviceLock() { return m_deviceLock; }

    // 126 keys / 378-byte key tables until a keyboard is recognised; 0x0C45:0x7672 keeps those values, any
    // other recognised keyboard has 128 keys and 512-byte key tables.
    int KeyCount() const { return m_keyCount.load(); }
    int KeyTableSize() const { return m_keyTableSize.load(); }
    void SetLayoutFromIds(uint16_t vendorId, uint16_t productId);

    uint32_t WriteTimeoutMs() const { return m_writeTimeoutMs.load(); }
    uint32_t ReadTimeoutMs() const { return m_readTimeoutMs.load(); }
    void SetTimeouts(uint32_t writeTimeoutMs, uint32_t readTimeoutMs);

private:
    std::atomic<bool> m_connected{false};
    HidInterface m_commandInterface;
    std::mutex m_deviceLock;
    std::atomic<int> m_keyCount{126};
    std::atomic<int> m_keyTableSize{378};
    std::atomic<uint32_t> m_writeTimeoutMs{kDefaultWriteTimeoutMs};
    std::atomic<uint32_t> m_readTimeoutMs{kDefaultReadTimeoutMs};
};

} // namespace keyvane::device
