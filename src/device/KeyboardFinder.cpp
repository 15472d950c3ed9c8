#include "device/KeyboardFinder.h"

#include <array>

namespace keyvane::device {

namespace {

constexpr std::array<KeyboardModel, 2> kKeyboards{{
    {0x0C45, 0x7672, 126, 378},
    {0x320F, 0x5063, 128, 512},
}};

struct RoleSpec {
    uint16_t usagePage;
    uint16_t usage;
    bool wantRead;
    bool wantWrite;
};

constexpr RoleSpec specOf(InterfaceRole role)
{
    return role == InterfaceRole::Command ? RoleSpec{0xFF1C, 0x92, true, true} : RoleSpec{0x000C, 0x0001, true, false};
}

} // namespace

const KeyboardModel* RecognisedKeyboard(uint16_t vendorId, uint16_t productId)
{
    for (const auto& model : kKeyboards) {
        if (model.vendorId == vendorId && model.productId == productId) {
            return &model;
        }
    }
    return nullptr;
}

bool IsKeyboardInterface(HidInterface& hid, const std::string& path, InterfaceRole role)
{
    if (!RecognisedKeyboard(HidInterface::VendorIdOfPath(path), HidInterface::ProductIdOfPath(path))) {
        return false;
    }
    const RoleSpec spec = specOf(role);
    if (!hid.Open(path, spec.wantRead, spec.wantWrite, true, false)) {
        return false;
    }
    const auto& attributes = hid.Attributes();
    const auto& caps = hid.Caps();
    if (!RecognisedKeyboard(attributes.vendorId, attributes.productId) || caps.usagePage != spec.usagePage ||
        caps.usage != spec.usage) {
        hid.Close();
        return false;
    }
    return true;
}

bool ConnectFirstKeyboard(DeviceChannel& channel)
{
    HidInterface& hid = channel.CommandInterface();
    channel.SetConnected(false);
    if (!hid.Enumerate()) {
        return false;
    }
    bool found = false;
    while (const std::string* path = hid.NextPath()) {
        if (IsKeyboardInterface(hid, *path, InterfaceRole::Command)) {
            channel.SetLayoutFromIds(hid.Attributes().vendorId, hid.Attributes().productId);
            channel.SetConnected(true);
            found = true;
            break;
        }
    }
    hid.ReleasePathList();
    return found;
}

} // namespace keyvane::device
