#include "emulator/Firmware.h"

#include "emulator/DefaultKeyTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace keyvane::emulator {

namespace {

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
    const uint8_t head[10] = {0x4B, 0x58, 0x37, 0x01, 0x05, static_cast<uint8_t>(model.keyCount), 0x03, 0, 0, 0};
    std::copy(std::begin(head), std::end(head), m_deviceInfo.begin());
    m_deviceInfo[10] = 0;
    m_deviceInfo[11] = kDefaultCapacityUnits;
    for (uint8_t mode = 1; mode <= 20; ++mode)
        m_deviceInfo[11 + mode] = mode;

    for (std::size_t p = 0; p < kProfiles; ++p)
        std::copy(std::begin(kFactoryLighting[p]), std::end(kFactoryLighting[p]),
                  m_lighting.begin() + static_cast<std::ptrdiff_t>(p * kLightingBlockSize));
    for (std::size_t p = 0; p < kProfiles; ++p)
        std::copy(m_defaultKeyTable.begin(), m_defaultKeyTable.end(),
                  m_keyTables.begin() + static_cast<std::ptrdiff_t>(p * m_defaultKeyTable.size()));

    // An empty macro area: marker 0x55AA, size 16, no macros, names flag 0.
    resizeMacroArea();
    const uint8_t emptyArea[16] = {0xAA, 0x55, 16, 0};
    std::copy_n(emptyArea, std::min(m_macroArea.size(), sizeof emptyArea), m_macroArea.begin());
}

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

Firmware::Result Firmware::Handle(const uint8_t* request, std::size_t size)
{
    Result result;
    auto reject = [&](uint8_t status) {
        result.answer = StatusAnswer(request, size, status);
        result.rejected = true;
        return result;
    };

    if (size != kReportSize || request[0] != kCommandReportId)
        return reject(kStatusBadReport);
    const uint16_t checksum = static_cast<uint16_t>(request[1] | (request[2] << 8));
    if (checksum != ReportChecksum(request))
        return reject(kStatusBadReport);
    const uint8_t command = request[3];
    const std::size_t length = request[4];
    const std::size_t address = static_cast<std::size_t>(request[5] | (request[6] << 8));
    if (length > kMaxPayload)
        return reject(kStatusBadReport);

    result.answer = StatusAnswer(request, size, kStatusOk);
    uint8_t* out = result.answer.data() + kPayloadOffset;
    const uint8_t* payload = request + kPayloadOffset;

    auto readFrom = [&](const uint8_t* area, std::size_t areaSize) {
        if (!withinArea(address, length, areaSize))
            return false;
        std::copy_n(area + address, length, out);
        return true;
    };
    auto writeTo = [&](uint8_t* area, std::size_t areaSize) {
        if (!withinArea(address, length, areaSize))
            return false;
        std::copy_n(payload, length, area + address);
        return true;
    };

    bool done = true;
    switch (command) {
    case kCmdBegin:
        m_inTransaction = true;
        break;
    case kCmdEnd:
        m_inTransaction = false;
        break;
    case kCmdReadDeviceInfo:
        done = readFrom(m_deviceInfo.data(), m_deviceInfo.size());
        break;
    case kCmdWriteDeviceInfo: {
        const uint8_t oldUnits = m_deviceInfo[11];
        done = writeTo(m_deviceInfo.data(), m_deviceInfo.size());
        if (done && m_deviceInfo[11] != oldUnits)
            resizeMacroArea();
        break;
    }
    case kCmdReadLighting:
        // The answer always carries a whole payload of 56 bytes; what lies past the three blocks reads as 0.
        done = withinArea(address, length, kLightingReadSpan);
        for (std::size_t i = 0; done && i < kMaxPayload; ++i)
            out[i] = address + i < m_lighting.size() ? m_lighting[address + i] : 0;
        break;
    case kCmdWriteLighting:
        done = writeTo(m_lighting.data(), m_lighting.size());
        break;
    case kCmdReadKeyTable:
        done = readFrom(m_keyTables.data(), m_keyTables.size());
        break;
    case kCmdWriteKeyTable:
        done = writeTo(m_keyTables.data(), m_keyTables.size());
        break;
    case kCmdReadMacroArea:
        done = readFrom(m_macroArea.data(), m_macroArea.size());
        break;
    case kCmdWriteMacroArea:
        done = writeTo(m_macroArea.data(), m_macroArea.size());
        break;
    case kCmdReadDefaultKeyTable:
        done = readFrom(m_defaultKeyTable.data(), m_defaultKeyTable.size());
        break;
    case kCmdWriteKeyColours:
        done = writeTo(m_keyColours.data(), m_keyColours.size());
        break;
    default:
        done = false;
        break;
    }
    if (!done)
        return reject(kStatusRejected);
    SealReport(result.answer);
    return result;
}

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
    for (std::size_t i = 12; i < kDeviceInfoSize; ++i)
        m_deviceInfo[i] = i - 12 < modes.size() ? modes[i - 12] : 0;
}

std::vector<uint8_t> Firmware::KeyTable(std::size_t profile) const
{
    const std::size_t size = static_cast<std::size_t>(m_model.keyTableSize);
    if (profile >= kProfiles)
        return {};
    const auto begin = m_keyTables.begin() + static_cast<std::ptrdiff_t>(profile * size);
    return {begin, begin + static_cast<std::ptrdiff_t>(size)};
}

void Firmware::SetKeyTable(std::size_t profile, const std::vector<uint8_t>& table)
{
    const std::size_t size = static_cast<std::size_t>(m_model.keyTableSize);
    if (profile >= kProfiles)
        return;
    const std::size_t n = std::min(size, table.size());
    std::copy_n(table.begin(), n, m_keyTables.begin() + static_cast<std::ptrdiff_t>(profile * size));
    std::fill_n(m_keyTables.begin() + static_cast<std::ptrdiff_t>(profile * size + n), size - n, 0);
}

void Firmware::SetMacroArea(const std::vector<uint8_t>& area)
{
    const std::size_t n = std::min(m_macroArea.size(), area.size());
    std::copy_n(area.begin(), n, m_macroArea.begin());
    std::fill(m_macroArea.begin() + static_cast<std::ptrdiff_t>(n), m_macroArea.end(), 0);
}

void Firmware::SetLightingArea(const std::vector<uint8_t>& area)
{
    const std::size_t n = std::min(m_lighting.size(), area.size());
    std::copy_n(area.begin(), n, m_lighting.begin());
    std::fill(m_lighting.begin() + static_cast<std::ptrdiff_t>(n), m_lighting.end(), 0);
}

void Firmware::resizeMacroArea()
{
    m_macroArea.resize(static_cast<std::size_t>(m_deviceInfo[11]) * 128, 0);
}

std::string Firmware::Dump() const
{
    char head[128];
    std::snprintf(head, sizeof head, "model %04X:%04X keys %d key-table %d active-profile %u capacity %u\n",
                  static_cast<unsigned>(m_model.vendorId), static_cast<unsigned>(m_model.productId), m_model.keyCount,
                  m_model.keyTableSize, static_cast<unsigned>(m_deviceInfo[10]),
                  static_cast<unsigned>(m_deviceInfo[11]) * 128);
    std::string out = head;
    appendSection(out, "device-info", {m_deviceInfo.begin(), m_deviceInfo.end()});
    for (std::size_t p = 0; p < kProfiles; ++p) {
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
