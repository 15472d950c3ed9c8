#include "model/DeviceKeyAction.h"

namespace keyvane::model {

namespace {

constexpr KeyCode kWheelUp = 0x161;
constexpr KeyCode kWheelDown = 0x162;
constexpr KeyCode kLeftButton = 0x171;
constexpr KeyCode kRightButton = 0x172;
constexpr KeyCode kMiddleButton = 0x173;

KeyCode pointerCode(std::uint8_t a, std::uint8_t b)
{
    if (a == kPointerButton) {
        switch (b) {
        case 1:
            return kLeftButton;
        case 2:
            return kRightButton;
        case 4:
            return kMiddleButton;
        default:
            return kNoKey;
        }
    }
    if (a == kPointerWheel) {
        if (b == 0x01)
            return kWheelUp;
        if (b == 0xFF)
            return kWheelDown;
    }
    return kNoKey;
}

} // namespace

std::optional<DeviceKeyAction> ActionAt(std::span<const std::uint8_t> table, std::size_t position)
{
    if (position >= table.size() / DeviceKeyAction::kSize)
        return std::nullopt;
    const std::uint8_t* p = table.data() + position * DeviceKeyAction::kSize;
    return DeviceKeyAction{p[0], p[1], p[2]};
}

void StoreAction(std::span<std::uint8_t> table, std::size_t position, DeviceKeyAction action)
{
    if (position >= table.size() / DeviceKeyAction::kSize)
        return;
    std::uint8_t* p = table.data() + position * DeviceKeyAction::kSize;
    p[0] = action.type;
    p[1] = action.a;
    p[2] = action.b;
}

KeyCode KeyCodeOfAction(DeviceKeyAction action)
{
    const auto word = static_cast<std::uint16_t>(action.b << 8 | action.a);
    switch (action.type) {
    case kActionPointer:
        return pointerCode(action.a, action.b);
    case kActionKeyboard:
        if (action.a == kKeyboardUsage)
            return CodeOfUsage({kPageKeyboard, action.b});
        return CodeOfModifierMask(action.b);
    case kActionConsumer:
        return CodeOfUsage({kPageConsumer, word});
    case kActionSystem:
        return CodeOfUsage({kPageSystem, word});
    case kActionGKey:
        // Only the numbers of real G-keys: any other byte would name a code that lands on an unrelated slot.
        if (action.a == kGKeyMarker && action.b >= 1 && action.b <= kHighestGKeyNumber)
            return static_cast<KeyCode>(kFirstGKeyCode - 1 + action.b);
        return kNoKey;
    default:
        return kNoKey;
    }
}

DeviceKeyAction ActionOfSingleKey(std::uint32_t target)
{
    if (target > 0xFFFF)
        return {kActionKeyboard, kKeyboardUsage, 0};
    const auto code = static_cast<KeyCode>(target);
    if (const std::uint8_t bit = ModifierBitOfCode(code); bit != 0)
        return {kActionKeyboard, kKeyboardModifier, bit};
    switch (code) {
    case kWheelUp:
        return {kActionPointer, kPointerWheel, 0x01};
    case kWheelDown:
        return {kActionPointer, kPointerWheel, 0xFF};
    case kLeftButton:
        return {kActionPointer, kPointerButton, 1};
    case kRightButton:
        return {kActionPointer, kPointerButton, 2};
    case kMiddleButton:
        return {kActionPointer, kPointerButton, 4};
    default:
        break;
    }
    const UsagePair usage = UsageOfCode(code);
    const auto device = usage.page == kPageKeyboard ? static_cast<std::uint8_t>(usage.usage) : std::uint8_t{0};
    return {kActionKeyboard, kKeyboardUsage, device};
}

} // namespace keyvane::model
