/*
 * Holds the emulated keyboard's firmware state and answers 64-byte command reports against it.
 * Handle validates a request (size, report id, checksum, length), finds its command in kCommands,
 * and applies it to the span returned by that entry's area accessor as a read, a whole-payload
 * read, a write or a transaction marker. Every answer is built by StatusAnswer and sealed last.
 * The macro area's size follows device information byte 11 times 128, so the paths here that can
 * change that byte (a Write command, SetDeviceInfo, SetMacroCapacityUnits) resize it afterwards.
 * Dump and HexDump render all areas as text.
 */
#include "emulator/Firmware.h"

#include "emulator/DefaultKeyTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace keyvane::emulator {

namespace {

// True when the range [address, address+length) fits in an area of areaSize bytes; subtracting
// instead of adding avoids overflow. Example: area 378, address 370, length 10 gives 10 <= 8,
// which is false; a zero length at address == areaSize passes.
bool withinArea(std::size_t address, std::size_t length, std::size_t areaSize)
{
    return address <= areaSize && length <= areaSize - address;
}

void appendSection(std::string& out, const std::string& title, const std::vector<uint8_t>& bytes)
{
    out += "[" + title + "] " + std::to_string(bytes.size()) + " bytes\n";
    out += HexDump(bytes);
}

// Factory lighting: one block per profile. The profiles differ so that a block read from the wrong address
// shows; byte 8 carries the value the restore-defaults block writes, byte 15 the report-rate index.
constexpr uint8_t kFactoryLighting[Firmware::kProfiles][12] = {
    {6, 4, 2, 0, 255, 255, 255, 255, 8, 0, 0, 0},
    {1, 4, 2, 255, 1, 255, 0, 0, 8, 0, 0, 0},
    {4, 3, 3, 0, 0, 0, 126, 255, 8, 0, 0, 0},
};

} // namespace

// Prints 16 bytes per line after a hex offset. A run of full rows each equal to the row before is
// shown as a single '*' line, but the row that ends the data is always printed, so the dump shows
// where the data stops.
std::string HexDump(const std::vector<uint8_t>& bytes)
{
    std::string out;
    bool repeating = false;
    for (std::size_t offset = 0; offset < bytes.size(); offset += 16) {
        const std::size_t n = std::min<std::size_t>(16, bytes.size() - offset);
        if (offset >= 16 && n == 16 && offset + 16 < bytes.size() &&
            std::memcmp(&bytes[offset], &bytes[offset - 16], 16) == 0) {
            if (!repeating)
                out += "*\n";
            repeating = true;
            continue;
        }
        repeating = false;
        // Room for a five-character offset prefix, sixteen " xx" groups and the terminator.
        char line[8 + 16 * 3 + 2];
        int used = std::snprintf(line, sizeof line, "%04zx:", offset);
        for (std::size_t i = 0; i < n; ++i)
            used += std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), " %02x",
                                  static_cast<unsigned>(bytes[offset + i]));
        out += line;
        out += '\n';
    }
    return out;
}

Firmware::Firmware(ModelInfo model)
    : m_model(model), m_lighting(kLightingSize, 0),
      m_keyTables(kProfiles * static_cast<std::size_t>(model.keyTableSize), 0),
      m_defaultKeyTable(FactoryKeyTable(model)), m_keyColours(kKeyColourSize, 0xFF)
{
    // Bytes 0-9 are the fixed head, with the model's key count at byte 5. Byte 10 is the value
    // Dump reports as the active profile, byte 11 the macro capacity in 128-byte units, and bytes
    // 12-31 the mode list 1..20.
    const uint8_t head[10] = {0x4B, 0x58, 0x37, 0x01, 0x05, static_cast<uint8_t>(model.keyCount), 0x03, 0, 0, 0};
    std::copy(std::begin(head), std::end(head), m_deviceInfo.begin());
    m_deviceInfo[10] = 0;
    m_deviceInfo[11] = kDefaultCapacityUnits;
    for (uint8_t mode = 1; mode <= 20; ++mode)
        m_deviceInfo[11 + mode] = mode;

    // Each profile's block starts with its 12 factory bytes; the rest of the block stays zero from
    // the constructor's initialisation.
    for (std::size_t p = 0; p < kProfiles; ++p)
        std::copy(std::begin(kFactoryLighting[p]), std::end(kFactoryLighting[p]),
                  m_lighting.begin() + static_cast<std::ptrdiff_t>(p * kLightingBlockSize));
    // Every profile starts out as a copy of the factory key table.
    for (std::size_t p = 0; p < kProfiles; ++p)
        std::copy(m_defaultKeyTable.begin(), m_defaultKeyTable.end(),
                  m_keyTables.begin() + static_cast<std::ptrdiff_t>(p * m_defaultKeyTable.size()));

    // An empty macro area: marker 0x55AA, size 16, no macros, names flag 0.
    resizeMacroArea();
    const uint8_t emptyArea[16] = {0xAA, 0x55, 16, 0};
    // The area was sized from byte 11 just above; the min keeps a capacity of 0 from writing into
    // an empty vector.
    std::copy_n(emptyArea, std::min(m_macroArea.size(), sizeof emptyArea), m_macroArea.begin());
}

// Echoes bytes 3-6 only as far as the request reaches, so a short or empty request gets zeros
// there. The data bytes stay zero, and the checksum is sealed over the finished report.
Report Firmware::StatusAnswer(const uint8_t* request, std::size_t size, uint8_t status)
{
    Report answer{};
    answer[0] = kCommandReportId;
    for (std::size_t i = 3; i <= 6 && i < size; ++i)
        answer[i] = request[i];
    answer[7] = status;
    SealReport(answer);
    return answer;
}

// What each command does, and to which area.
const Firmware::CommandEntry Firmware::kCommands[] = {
    {kCmdBegin, Access::BeginTransaction, nullptr},
    {kCmdEnd, Access::EndTransaction, nullptr},
    {kCmdReadDeviceInfo, Access::Read, &Firmware::deviceInfoArea},
    {kCmdWriteDeviceInfo, Access::Write, &Firmware::deviceInfoArea},
    {kCmdReadLighting, Access::ReadWholePayload, &Firmware::lightingArea},
    {kCmdWriteLighting, Access::Write, &Firmware::lightingArea},
    {kCmdReadKeyTable, Access::Read, &Firmware::keyTableArea},
    {kCmdWriteKeyTable, Access::Write, &Firmware::keyTableArea},
    {kCmdReadMacroArea, Access::Read, &Firmware::macroArea},
    {kCmdWriteMacroArea, Access::Write, &Firmware::macroArea},
    {kCmdReadDefaultKeyTable, Access::Read, &Firmware::defaultKeyTableArea},
    {kCmdWriteKeyColours, Access::Write, &Firmware::keyColourArea},
};

// Checks run in order. Wrong size or report id, a bad checksum, or a length above kMaxPayload each
// give kStatusBadReport. An unknown command or an out-of-area range gives kStatusRejected. Every
// reject sets result.rejected and changes no state.
Firmware::Result Firmware::Handle(const uint8_t* request, std::size_t size)
{
    Result result;
    auto reject = [&](uint8_t status) {
        result.answer = StatusAnswer(request, size, status);
        result.rejected = true;
        return result;
    };

    // Size is tested first, so request[0] is never read from a buffer of the wrong size.
    if (size != kReportSize || request[0] != kCommandReportId)
        return reject(kStatusBadReport);
    const uint16_t checksum = static_cast<uint16_t>(request[1] | (request[2] << 8));
    if (checksum != ReportChecksum(request))
        return reject(kStatusBadReport);
    const uint8_t command = request[3];
    const std::size_t length = request[4];
    // Little-endian: bytes 5-6 of 0x2A 0x00 give address 42.
    const std::size_t address = static_cast<std::size_t>(request[5] | (request[6] << 8));
    if (length > kMaxPayload)
        return reject(kStatusBadReport);

    const CommandEntry* entry = nullptr;
    for (const CommandEntry& candidate : kCommands)
        if (candidate.code == command)
            entry = &candidate;
    if (!entry)
        return reject(kStatusRejected);

    // The OK answer is prepared before the switch so that reads can fill its payload; a later
    // reject replaces it entirely.
    result.answer = StatusAnswer(request, size, kStatusOk);
    uint8_t* out = result.answer.data() + kPayloadOffset;
    const uint8_t* payload = request + kPayloadOffset;
    // Transaction entries have no area and get an empty span.
    const std::span<uint8_t> area = entry->area ? (this->*entry->area)() : std::span<uint8_t>();
    switch (entry->access) {
    // Begin and End only set the flag; no case checks it, so writes are carried out outside a pair
    // too.
    case Access::BeginTransaction:
        m_inTransaction = true;
        break;
    case Access::EndTransaction:
        m_inTransaction = false;
        break;
    case Access::Read:
        if (!withinArea(address, length, area.size()))
            return reject(kStatusRejected);
        std::copy_n(area.begin() + static_cast<std::ptrdiff_t>(address), length, out);
        break;
    case Access::ReadWholePayload:
        // The answer always carries a whole payload of 56 bytes; what lies past the area reads as 0.
        if (!withinArea(address, length, area.size() + kMaxPayload))
            return reject(kStatusRejected);
        for (std::size_t i = 0; i < kMaxPayload; ++i)
            out[i] = address + i < area.size() ? area[address + i] : 0;
        break;
    case Access::Write:
        if (!withinArea(address, length, area.size()))
            return reject(kStatusRejected);
        // Payload bytes past length are ignored. The macro-size check after the copy runs for
        // every write, whatever its area; vector resize keeps the bytes below the new size and
        // zero-fills any growth.
        std::copy_n(payload, length, area.begin() + static_cast<std::ptrdiff_t>(address));
        // A new capacity in the device information resizes the macro area.
        if (m_macroArea.size() != static_cast<std::size_t>(m_deviceInfo[11]) * 128)
            resizeMacroArea();
        break;
    }
    // Sealed after the payload is filled, so the checksum covers a read's data.
    SealReport(result.answer);
    return result;
}

// Replaces all 44 bytes, then refits the macro area to the new byte 11.
void Firmware::SetDeviceInfo(const std::array<uint8_t, kDeviceInfoSize>& block)
{
    m_deviceInfo = block;
    resizeMacroArea();
}

void Firmware::SetMacroCapacityUnits(uint8_t units)
{
    m_deviceInfo[11] = units;
    resizeMacroArea();
}

void Firmware::SetModeList(const std::vector<uint8_t>& modes)
{
    // Bytes 12-43 take the modes in order; extra entries are dropped and missing ones become 0.
    for (std::size_t i = 12; i < kDeviceInfoSize; ++i)
        m_deviceInfo[i] = i - 12 < modes.size() ? modes[i - 12] : 0;
}

std::vector<uint8_t> Firmware::KeyTable(std::size_t profile) const
{
    const std::size_t size = static_cast<std::size_t>(m_model.keyTableSize);
    // A profile past kProfiles yields an empty vector.
    if (profile >= kProfiles)
        return {};
    const auto begin = m_keyTables.begin() + static_cast<std::ptrdiff_t>(profile * size);
    return {begin, begin + static_cast<std::ptrdiff_t>(size)};
}

void Firmware::SetKeyTable(std::size_t profile, const std::vector<uint8_t>& table)
{
    const std::size_t size = static_cast<std::size_t>(m_model.keyTableSize);
    // Out-of-range profiles are ignored; a short table is zero-padded to the model's key-table
    // size and a long one truncated.
    if (profile >= kProfiles)
        return;
    const std::size_t n = std::min(size, table.size());
    std::copy_n(table.begin(), n, m_keyTables.begin() + static_cast<std::ptrdiff_t>(profile * size));
    std::fill_n(m_keyTables.begin() + static_cast<std::ptrdiff_t>(profile * size + n), size - n, 0);
}

void Firmware::SetMacroArea(const std::vector<uint8_t>& area)
{
    // The area keeps its capacity-derived size: input beyond it is dropped and the remainder
    // zero-filled.
    const std::size_t n = std::min(m_macroArea.size(), area.size());
    std::copy_n(area.begin(), n, m_macroArea.begin());
    std::fill(m_macroArea.begin() + static_cast<std::ptrdiff_t>(n), m_macroArea.end(), 0);
}

void Firmware::SetLightingArea(const std::vector<uint8_t>& area)
{
    // The lighting area keeps its size: input beyond it is dropped and the remainder zero-filled.
    const std::size_t n = std::min(m_lighting.size(), area.size());
    std::copy_n(area.begin(), n, m_lighting.begin());
    std::fill(m_lighting.begin() + static_cast<std::ptrdiff_t>(n), m_lighting.end(), 0);
}

void Firmware::resizeMacroArea()
{
    // Units of 128 bytes: 4 units give 512 bytes. 0 units give an empty area, in which every
    // nonzero-length range is rejected.
    m_macroArea.resize(static_cast<std::size_t>(m_deviceInfo[11]) * 128, 0);
}

std::string Firmware::Dump() const
{
    char head[128];
    // The header shows byte 10 as the active profile and the capacity in bytes, not units.
    std::snprintf(head, sizeof head, "model %04X:%04X keys %d key-table %d active-profile %u capacity %u\n",
                  static_cast<unsigned>(m_model.vendorId), static_cast<unsigned>(m_model.productId), m_model.keyCount,
                  m_model.keyTableSize, static_cast<unsigned>(m_deviceInfo[10]),
                  static_cast<unsigned>(m_deviceInfo[11]) * 128);
    std::string out = head;
    appendSection(out, "device-info", {m_deviceInfo.begin(), m_deviceInfo.end()});
    for (std::size_t p = 0; p < kProfiles; ++p) {
        // Lighting is dumped one kLightingBlockSize block per profile.
        const auto begin = m_lighting.begin() + static_cast<std::ptrdiff_t>(p * kLightingBlockSize);
        appendSection(out, "lighting-" + std::to_string(p),
                      {begin, begin + static_cast<std::ptrdiff_t>(kLightingBlockSize)});
    }
    for (std::size_t p = 0; p < kProfiles; ++p)
        appendSection(out, "key-table-" + std::to_string(p), KeyTable(p));
    appendSection(out, "default-key-table", m_defaultKeyTable);
    appendSection(out, "macro-area", m_macroArea);
    appendSection(out, "key-colours", m_keyColours);
    return out;
}

} // namespace keyvane::emulator
