#pragma once

// The keyboard's three-byte description of what one key does, as it appears in key tables (and, without its type
// byte, in macro steps):
//   [0,0,0] nothing          [1,1,mask] pointer button (1 left, 2 right, 4 middle)   [1,5,1 / 0xFF] wheel up / down
//   [2,1,bits] modifier key  [2,2,usage] keyboard key    [3,lo,hi] consumer usage    [4,lo,hi] system control
//   [5,1,pos] play macro     [5,2,0] stop the macro      [5,5,n] keyboard function   [6,0xA2,n] G-key n

#include "model/KeyCatalogue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace keyvane::model {

inline constexpr std::uint8_t kActionNone = 0;
inline constexpr std::uint8_t kActionPointer = 1;
inline constexpr std::uint8_t kActionKeyboard = 2;
inline constexpr std::uint8_t kActionConsumer = 3;
inline constexpr std::uint8_t kActionSystem = 4;
inline constexpr std::uint8_t kActionMacro = 5;
inline constexpr std::uint8_t kActionGKey = 6;

// Forms (byte 1) of the pointer, keyboard, macro and G-key actions.
inline constexpr std::uint8_t kPointerButton = 1;
inline constexpr std::uint8_t kPointerWheel = 5;
inline constexpr std::uint8_t kKeyboardModifier = 1;
inline constexpr std::uint8_t kKeyboardUsage = 2;
inline constexpr std::uint8_t kMacroPlay = 1;
inline constexpr std::uint8_t kMacroStop = 2;
inline constexpr std::uint8_t kMacroFunction = 5;
inline constexpr std::uint8_t kGKeyMarker = 0xA2;
inline constexpr std::uint8_t kHighestGKeyNumber = 18;

// Wheel steps (byte 2 of a wheel action).
inline constexpr std::uint8_t kWheelStepUp = 0x01;
inline constexpr std::uint8_t kWheelStepDown = 0xFF;

// The three bytes as the keyboard stores them. Byte 1 (`form`) says which action of its type it is, byte 2
// (`operand`) what it acts on; consumer and system actions carry a 16-bit usage across both instead. Build
// actions with the named makers and read them with the accessor of their type.
struct DeviceKeyAction {
    static constexpr std::size_t kSize = 3;

    std::uint8_t type = kActionNone;
    std::uint8_t form = 0;
    std::uint8_t operand = 0;

    static constexpr DeviceKeyAction PointerButton(std::uint8_t mask) { return {kActionPointer, kPointerButton, mask}; }
    static constexpr DeviceKeyAction Wheel(std::uint8_t step) { return {kActionPointer, kPointerWheel, step}; }
    static constexpr DeviceKeyAction Modifier(std::uint8_t bits) { return {kActionKeyboard, kKeyboardModifier, bits}; }
    static constexpr DeviceKeyAction KeyboardKey(std::uint8_t usage)
    {
        return {kActionKeyboard, kKeyboardUsage, usage};
    }
    static constexpr DeviceKeyAction Consumer(std::uint16_t usage) { return withUsage(kActionConsumer, usage); }
    static constexpr DeviceKeyAction System(std::uint16_t usage) { return withUsage(kActionSystem, usage); }
    static constexpr DeviceKeyAction PlayMacro(std::uint8_t position) { return {kActionMacro, kMacroPlay, position}; }
    static constexpr DeviceKeyAction StopMacro() { return {kActionMacro, kMacroStop, 0}; }
    static constexpr DeviceKeyAction KeyboardFunction(std::uint8_t number)
    {
        return {kActionMacro, kMacroFunction, number};
    }
    static constexpr DeviceKeyAction GKey(std::uint8_t number) { return {kActionGKey, kGKeyMarker, number}; }

    // Pointer buttons: 1 left, 2 right, 4 middle.
    constexpr std::uint8_t ButtonMask() const { return operand; }
    // Wheel actions: kWheelStepUp or kWheelStepDown.
    constexpr std::uint8_t WheelStep() const { return operand; }
    // Modifier keys: the HID modifier bits.
    constexpr std::uint8_t ModifierBits() const { return operand; }
    // Keyboard keys: the HID keyboard usage (the key's device code).
    constexpr std::uint8_t KeyUsage() const { return operand; }
    // Consumer and system actions: the 16-bit usage.
    constexpr std::uint16_t Usage() const { return static_cast<std::uint16_t>(operand << 8 | form); }
    // Play-macro actions: the macro's position in the macro area.
    constexpr std::uint8_t MacroPosition() const { return operand; }
    // Keyboard functions: the function number 0-10.
    constexpr std::uint8_t FunctionNumber() const { return operand; }
    // G-key actions: the G-key number 1-18.
    constexpr std::uint8_t GKeyNumber() const { return operand; }

    friend constexpr bool operator==(const DeviceKeyAction&, const DeviceKeyAction&) = default;

private:
    static constexpr DeviceKeyAction withUsage(std::uint8_t type, std::uint16_t usage)
    {
        return {type, static_cast<std::uint8_t>(usage), static_cast<std::uint8_t>(usage >> 8)};
    }
};

// The action at `position` of a key table (position i occupies bytes 3i .. 3i + 2); nullopt when the table does
// not hold all three bytes.
std::optional<DeviceKeyAction> ActionAt(std::span<const std::uint8_t> table, std::size_t position);
void StoreAction(std::span<std::uint8_t> table, std::size_t position, DeviceKeyAction action);

// The key an action stands for: pointer buttons and wheel steps give their catalogue codes, keyboard keys and
// modifier masks the key of their usage or lowest modifier bit, consumer and system usages the key that carries
// them, [6,0xA2,n] G-key n (1-18). Every other action, a G-key number outside 1-18 included, gives 0.
KeyCode KeyCodeOfAction(DeviceKeyAction action);

// The action that makes a key act as `target` (a single-key assignment): modifiers as [2,1,bit], pointer buttons
// and wheel steps as type 1, every other key as [2,2,d] with its keyboard device code, or d = 0 when the key is
// not on the keyboard page (consumer, system and office keys, unknown codes).
DeviceKeyAction ActionOfSingleKey(std::uint32_t target);

} // namespace keyvane::model
