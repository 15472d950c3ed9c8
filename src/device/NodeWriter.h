#pragma once

#include "device/HidSystem.h"

#include <cstdint>
#include <memory>
#include <span>

namespace keyvane::device {

// Runs the write() calls of one hidraw node on a thread of its own. A kernel's write of an output report waits for
// the device (usbhid: up to 5 s), whatever the descriptor's O_NONBLOCK says, and poll() cannot tell beforehand:
// some kernels never report POLLOUT on a hidraw node. So the caller waits here for the write's completion with a
// time-out and a cancel descriptor, and may give up on a write that is still blocked; the write goes on alone on a
// duplicate of the node's descriptor, which stays valid however the caller closes its own.
//
// One Write at a time. Destruction never waits for a blocked write: the thread finishes it and then ends.
class NodeWriter {
public:
    enum class Result { Written, Failed, TimedOut, Cancelled };

    NodeWriter();
    ~NodeWriter();
    NodeWriter(const NodeWriter&) = delete;
    NodeWriter& operator=(const NodeWriter&) = delete;

    // Writes `report` on `fd` through `system`. A write the kernel still blocks from an earlier call is waited for
    // first, within the same time-out. `cancelFd` readable ends the wait with Cancelled.
    Result Write(HidSystem& system, int fd, std::span<const uint8_t> report, uint32_t timeoutMs, int cancelFd,
                 size_t& transferred);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace keyvane::device
