/*
 * Converts between the three-byte key actions and catalogue key codes, and reads and writes
 * actions in a key table. KeyCodeOfAction dispatches on the type byte, handing pointer actions to
 * pointerCode and the rest to catalogue usage lookups. ActionOfSingleKey goes the other way, using
 * the same five local pointer codes, so a pointer key round-trips to the same action.
 */
#include "model/DeviceKeyAction.h"

namespace keyvane::model {

namespace {

constexpr KeyCode kWheelUp = 0x161;
constexpr KeyCode kWheelDown = 0x162;
constexpr KeyCode kLeftButton = 0x171;
constexpr KeyCode kRightButton = 0x172;
constexpr KeyCode kMiddleButton = 0x173;

KeyCode pointerCode(DeviceKeyAction action)
{
    if (action.form == kPointerButton) {
        // Only single-button masks map to a key; a combined mask such as 3 gives kNoKey.
        switch (action.ButtonMask()) {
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
    // A wheel step other than up or down falls through to kNoKey.
    if (action.form == kPointerWheel) {
        if (action.WheelStep() == kWheelStepUp)
            return kWheelUp;
        if (action.WheelStep() == kWheelStepDown)
            return kWheelDown;
    }
    return kNoKey;
}

} // namespace

std::optional<DeviceKeyAction> ActionAt(std::span<const std::uint8_t> table, std::size_t position)
{
    // Positions are counted by whole actions, so a 10-byte table has positions 0-2 and its last
    // byte is never addressed.
    if (position >= table.size() / DeviceKeyAction::kSize)
        return std::nullopt;
    const std::uint8_t* p = table.data() + position * DeviceKeyAction::kSize;
    return DeviceKeyAction{p[0], p[1], p[2]};
}

void StoreAction(std::span<std::uint8_t> table, std::size_t position, DeviceKeyAction action)
{
    // An out-of-range position is ignored and the table stays unchanged.
    if (position >= table.size() / DeviceKeyAction::kSize)
        return;
    std::uint8_t* p = table.data() + position * DeviceKeyAction::kSize;
    p[0] = action.type;
    p[1] = action.form;
    p[2] = action.operand;
}

KeyCode KeyCodeOfAction(DeviceKeyAction action)
{
    switch (action.type) {
    case kActionPointer:
        return pointerCode(action);
    case kActionKeyboard:
        if (action.form == kKeyboardUsage)
            return CodeOfUsage({kPageKeyboard, action.KeyUsage()});
        // Any form other than kKeyboardUsage is read as a modifier mask.
        return CodeOfModifierMask(action.ModifierBits());
    case kActionConsumer:
        return CodeOfUsage({kPageConsumer, action.Usage()});
    case kActionSystem:
        return CodeOfUsage({kPageSystem, action.Usage()});
    case kActionGKey:
        // Only the numbers of real G-keys: any other byte would name a code that lands on an unrelated slot.
        if (action.form == kGKeyMarker && action.GKeyNumber() >= 1 && action.GKeyNumber() <= kHighestGKeyNumber)
            return static_cast<KeyCode>(kFirstGKeyCode - 1 + action.GKeyNumber());
        return kNoKey;
    default:
        return kNoKey;
    }
}

DeviceKeyAction ActionOfSingleKey(std::uint32_t target)
{
    // A target that does not fit a 16-bit key code becomes [2,2,0].
    if (target > 0xFFFF)
        return DeviceKeyAction::KeyboardKey(0);
    const auto code = static_cast<KeyCode>(target);
    // Modifiers are tested first so a modifier key always becomes [2,1,bit], never a
    // keyboard-usage action.
    if (const std::uint8_t bit = ModifierBitOfCode(code); bit != 0)
        return DeviceKeyAction::Modifier(bit);
    switch (code) {
    case kWheelUp:
        return DeviceKeyAction::Wheel(kWheelStepUp);
    case kWheelDown:
        return DeviceKeyAction::Wheel(kWheelStepDown);
    case kLeftButton:
        return DeviceKeyAction::PointerButton(1);
    case kRightButton:
        return DeviceKeyAction::PointerButton(2);
    case kMiddleButton:
        return DeviceKeyAction::PointerButton(4);
    default:
        break;
    }
    const UsagePair usage = UsageOfCode(code);
    const auto device = usage.page == kPageKeyboard ? static_cast<std::uint8_t>(usage.usage) : std::uint8_t{0};
    return DeviceKeyAction::KeyboardKey(device);
}

} // namespace keyvane::model
