/*
 * Encodes the keyboard's 64-byte command reports and runs them over a DeviceChannel. Each public
 * command checks its arguments, then builds its request either once (simpleCommand) or once per
 * 56-byte chunk (chunked). Every request passes through exchange into DeviceTransact, which holds
 * the device lock and the keyboard lock and retries unanswered attempts. A transport result other
 * than success is returned unchanged; otherwise the answer's status byte decides the result. Begin
 * and End bracket a series of commands, and End belongs on the thread that called Begin.
 */
#include "device/CommandProtocol.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace keyvane::device {

namespace {

constexpr uint32_t kAddressSpace = 0x10000;

// Writes id, command, length and address, copies the payload over bytes 8.. without clearing what lies
// beyond it, and stores the checksum.
void stampRequest(Report& request, uint8_t code, uint8_t length, uint16_t address, std::span<const uint8_t> payload)
{
    request[0] = kCommandReportId;
    request[3] = code;
    request[4] = length;
    // The address goes in little-endian order: for example, 0x0302 gives 0x02 in byte 5 and 0x03
    // in byte 6.
    request[5] = static_cast<uint8_t>(address & 0xFF);
    request[6] = static_cast<uint8_t>(address >> 8);
    request[7] = 0;
    // A payload longer than 56 bytes is cut to 56, so the length byte can claim more than was
    // copied.
    std::copy_n(payload.begin(), std::min(payload.size(), kMaxPayload), request.begin() + kPayloadOffset);
    // The sum covers only bytes 3 to 63, so writing it into bytes 1 and 2 afterwards does not
    // change it.
    const uint16_t sum = RequestChecksum(request);
    request[1] = static_cast<uint8_t>(sum & 0xFF);
    request[2] = static_cast<uint8_t>(sum >> 8);
}

int statusResult(const Report& answer)
{
    switch (answer[kStatusOffset]) {
    case 0xFF: return kResultStatusFF;
    case 0xFE: return kResultStatusFE;
    default: return kResultSuccess;
    }
}

// One request and the status of its answer; the answer is zeroed first, so nothing of an earlier exchange shows.
int exchange(DeviceChannel& channel, const Report& request, Report& answer)
{
    answer.fill(0);
    size_t transferred = 0;
    const int result =
        DeviceTransact(channel, request.data(), request.size(), answer.data(), answer.size(), transferred);
    // A failed transport result is passed through; only an answered exchange is judged by status
    // byte 7, and any status other than 0xFF or 0xFE counts as success.
    return result == kResultSuccess ? statusResult(answer) : result;
}

int simpleCommand(DeviceChannel& channel, uint8_t code, uint8_t length, uint16_t address,
                  std::span<const uint8_t> payload, Report& answer)
{
    const Report request = BuildRequest(code, length, address, payload);
    return exchange(channel, request, answer);
}

// Moves `total` bytes in 56-byte chunks at base + offset. The request is zeroed once, so the payload bytes
// beyond a short last chunk of a write still hold the previous chunk's bytes (the checksum covers them).
int chunked(DeviceChannel& channel, uint8_t code, uint32_t base, size_t total, const uint8_t* source,
            uint8_t* destination)
{
    // The range must end within the 16-bit address space, so every chunk address fits the cast
    // below. For example, base 1024 with 512 bytes ends at 1536 and passes.
    if (base + total > kAddressSpace) {
        return kResultBadArgument;
    }
    Report request{};
    Report answer{};
    for (size_t offset = 0; offset < total; offset += kMaxPayload) {
        // Full 56-byte chunks, then the remainder. For 378 bytes this gives six chunks of 56 (336
        // bytes) and a last chunk of 42.
        const size_t length = offset + kMaxPayload < total ? kMaxPayload : total - offset;
        const auto address = static_cast<uint16_t>(base + offset);
        const std::span<const uint8_t> payload =
            source ? std::span<const uint8_t>(source + offset, length) : std::span<const uint8_t>();
        stampRequest(request, code, static_cast<uint8_t>(length), address, payload);
        const int result = exchange(channel, request, answer);
        // The first failing chunk ends the transfer, and any later chunks are never sent.
        if (result != kResultSuccess) {
            return result;
        }
        if (destination) {
            // Only the chunk's own length is copied out of the answer payload.
            std::memcpy(destination + offset, answer.data() + kPayloadOffset, length);
        }
    }
    return kResultSuccess;
}

bool validProfile(int profile)
{
    return profile >= 0 && profile < kProfileCount;
}

bool fitsShortRequest(size_t length, int address)
{
    return length <= kMaxPayload && address >= 0 && static_cast<uint32_t>(address) < kAddressSpace;
}

} // namespace

uint16_t RequestChecksum(const Report& request)
{
    // The sum may exceed 16 bits; the cast keeps only its low 16 bits.
    unsigned sum = 0;
    for (size_t i = 3; i < request.size(); ++i) {
        sum += request[i];
    }
    return static_cast<uint16_t>(sum);
}

Report BuildRequest(uint8_t code, uint8_t length, uint16_t address, std::span<const uint8_t> payload)
{
    Report request{};
    stampRequest(request, code, length, address, payload);
    return request;
}

int DeviceTransact(DeviceChannel& channel, const uint8_t* request, size_t requestLength, uint8_t* answer,
                   size_t answerLength, size_t& transferred)
{
    transferred = 0;
    // Returns before any lock is taken, so an absent keyboard never waits for the keyboard lock.
    if (!channel.IsConnected()) {
        return kResultNoDevice;
    }
    // The request is copied into a zeroed full report, so a shorter request is sent padded with
    // zeros and a longer one is cut to 64 bytes.
    Report out{};
    std::copy_n(request, std::min(requestLength, out.size()), out.begin());
    // An answer may come shorter than a whole report: it counts when it carries the header and the bytes the request
    // asked for (its length field); the rest of the answer buffer keeps what the caller put there.
    const size_t needed = std::min({answerLength, kReportSize, kPayloadOffset + std::min<size_t>(out[4], kMaxPayload)});

    HidInterface& hid = channel.CommandInterface();
    // The device lock is held across all attempts, so no other thread's request can fall between a
    // retry and its answer.
    std::lock_guard lock(channel.DeviceLock());
    KeyboardLock& keyboard = channel.Keyboard();
    const KeyboardLock::Timing timing = channel.LockTiming();
    if (!keyboard.Acquire(timing)) {
        return kResultBusy;
    }
    // Hold releases the keyboard lock on every return below, including the early write failure.
    struct Hold {
        KeyboardLock& keyboard;
        const KeyboardLock::Timing& timing;
        ~Hold() { keyboard.Release(timing); }
    } hold{keyboard, timing};

    // Answers still owed from earlier transactions are taken off first, so they cannot be mistaken
    // for this request's answer.
    keyboard.SettleOwedAnswers(timing);
    for (int attempt = 0; attempt < kTransactAttempts; ++attempt) {
        // Anything queued now is a late answer to an earlier attempt, or a report nobody asked for.
        keyboard.AnswersArrived(hid.DiscardPendingInput());
        size_t written = 0;
        // A write failure ends the transaction at once, without further attempts.
        if (!hid.Write(out.data(), out.size(), written, channel.WriteTimeoutMs())) {
            return kResultWriteFailed;
        }
        // The keyboard lock counts each request written against the answers that arrive; a request
        // left unanswered is what SettleOwedAnswers waits for next time.
        keyboard.RequestWritten();
        if (hid.Read(answer, answerLength, transferred, channel.ReadTimeoutMs())) {
            keyboard.AnswersArrived(1);
            // A read that succeeds but falls short of needed still counts as an arrived answer and
            // leads to another attempt.
            if (transferred >= needed) {
                return kResultSuccess;
            }
        }
        transferred = 0; // a short answer counts for nothing
    }
    // All attempts ran out without an answer long enough.
    return kResultNoDevice;
}

int Begin(DeviceChannel& channel)
{
    if (!channel.IsConnected()) {
        return kResultNoDevice;
    }
    {
        std::lock_guard lock(channel.DeviceLock());
        if (!channel.Keyboard().BeginTransaction(channel.LockTiming())) {
            return kResultBusy;
        }
    }
    Report answer{};
    return simpleCommand(channel, kCmdBegin, 0, 0, {}, answer);
}

int End(DeviceChannel& channel)
{
    const Report request = BuildRequest(kCmdEnd, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Report answer{};
    const int result = exchange(channel, request, answer);
    // Let go even when the keyboard went away meanwhile: the hold was taken by this thread's Begin.
    std::lock_guard lock(channel.DeviceLock());
    // The transaction hold is ended even when the End exchange failed, and the exchange's result
    // is still returned.
    channel.Keyboard().EndTransaction(channel.LockTiming());
    return result;
}

int ReadDeviceInfo(DeviceChannel& channel, DeviceInfoBlock& block)
{
    Report answer{};
    const int result = simpleCommand(channel, kCmdReadDeviceInfo, static_cast<uint8_t>(block.size()), 0, {}, answer);
    if (result == kResultSuccess) {
        // Only block.size() bytes of the payload are copied, and only after success, so a failed
        // read leaves the block unchanged.
        std::copy_n(answer.begin() + kPayloadOffset, block.size(), block.begin());
    }
    return result;
}

int WriteDeviceInfo(DeviceChannel& channel, const DeviceInfoBlock& block)
{
    Report answer{};
    return simpleCommand(channel, kCmdWriteDeviceInfo, static_cast<uint8_t>(block.size()), 0, block, answer);
}

int ReadLightingBytes(DeviceChannel& channel, std::span<uint8_t, 56> out, int length, int address)
{
    // A negative length is rejected before the cast to size_t, where it would otherwise become a
    // very large value.
    if (length < 0 || !fitsShortRequest(static_cast<size_t>(length), address)) {
        return kResultBadArgument;
    }
    Report answer{};
    const int result = simpleCommand(channel, kCmdReadLightingBytes, static_cast<uint8_t>(length),
                                     static_cast<uint16_t>(address), {}, answer);
    if (result == kResultSuccess) {
        // All 56 payload bytes are copied whatever length was asked for, so bytes beyond that
        // length hold whatever the answer carried there.
        std::copy_n(answer.begin() + kPayloadOffset, out.size(), out.begin());
    }
    return result;
}

int WriteLightingBytes(DeviceChannel& channel, std::span<const uint8_t> data, int address)
{
    if (!fitsShortRequest(data.size(), address)) {
        return kResultBadArgument;
    }
    Report answer{};
    return simpleCommand(channel, kCmdWriteLightingBytes, static_cast<uint8_t>(data.size()),
                         static_cast<uint16_t>(address), data, answer);
}

int ReadKeyTable(DeviceChannel& channel, std::span<uint8_t> out, int profile)
{
    if (!validProfile(profile)) {
        return kResultBadProfile;
    }
    const auto size = static_cast<size_t>(channel.KeyTableSize());
    if (out.size() < size) {
        return kResultBadArgument;
    }
    // Profiles lie back to back from address 0. For example, profile 2 starts at 2 × 378 = 756 or
    // at 2 × 512 = 1024.
    return chunked(channel, kCmdReadKeyTable, static_cast<uint32_t>(profile * size), size, nullptr, out.data());
}

int WriteKeyTable(DeviceChannel& channel, std::span<const uint8_t> table, int profile)
{
    if (!validProfile(profile)) {
        return kResultBadProfile;
    }
    const auto size = static_cast<size_t>(channel.KeyTableSize());
    if (table.size() < size) {
        return kResultBadArgument;
    }
    return chunked(channel, kCmdWriteKeyTable, static_cast<uint32_t>(profile * size), size, table.data(), nullptr);
}

int ReadMacroArea(DeviceChannel& channel, std::span<uint8_t> out)
{
    // The size of the buffer decides the number of bytes read from address 0; a buffer larger than
    // 0x10000 bytes gets kResultBadArgument from chunked.
    return chunked(channel, kCmdReadMacroArea, 0, out.size(), nullptr, out.data());
}

int WriteMacroArea(DeviceChannel& channel, std::span<const uint8_t> area)
{
    return chunked(channel, kCmdWriteMacroArea, 0, area.size(), area.data(), nullptr);
}

int ReadDefaultKeyTable(DeviceChannel& channel, std::span<uint8_t> out)
{
    const auto size = static_cast<size_t>(channel.KeyTableSize());
    if (out.size() < size) {
        return kResultBadArgument;
    }
    // Unlike ReadKeyTable, this takes no profile and always reads from address 0.
    return chunked(channel, kCmdReadDefaultKeyTable, 0, size, nullptr, out.data());
}

int WriteKeyColours(DeviceChannel& channel, std::span<const uint8_t> data, int keyIndex)
{
    // Each key takes three bytes at keyIndex × 3. The index is capped at 0xFFFF / 3 = 21845, whose
    // address 65535 is the largest that fits 16 bits, and this check comes before the
    // multiplication.
    if (keyIndex < 0 || keyIndex > 0xFFFF / 3 || !fitsShortRequest(data.size(), keyIndex * 3)) {
        return kResultBadArgument;
    }
    Report answer{};
    return simpleCommand(channel, kCmdWriteKeyColours, static_cast<uint8_t>(data.size()),
                         static_cast<uint16_t>(keyIndex * 3), data, answer);
}

} // namespace keyvane::device
