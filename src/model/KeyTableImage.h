#pragma once

// Key tables: per profile, one three-byte key action per key position of the keyboard (the transfer length,
// 378 or 512 bytes, holds length / 3 positions). Built from the assignment records on Apply, and turned back into
// records when the keyboard is read.

#include "model/ConfigBlock.h"
#include "model/DeviceKeyAction.h"
#include "model/KeyAssignment.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace keyvane::model {

inline constexpr std::size_t kMaxKeyTableSize = 512;

// The records of one profile block.
using ProfileRecords = std::span<const KeyAssignment, kRecordsPerProfile>;
using MutableProfileRecords = std::span<KeyAssignment, kRecordsPerProfile>;
ProfileRecords RecordsOfProfile(const ConfigBlock& block, std::size_t profile);
MutableProfileRecords RecordsOfProfile(ConfigBlock& block, std::size_t profile);

// The action that a record writes at a position whose default action is `defaultAction`:
//   kinds 0 and 3 (and unknown kinds)  the default action
//   kinds 1 and 6                      [0,0,0]
//   kind 2                             ActionOfSingleKey(value)
//   kind 4                             [5,1, position of the macro] (macroPosition(value))
//   kind 5                             [5,2,0]
//   kind 7                             [3, usage low, usage high] of the multimedia entry; the default action for a
//                                      value outside the list
//   kind 8                             [5,5,value]; the default action for a value above 255
DeviceKeyAction ActionOfAssignment(const KeyAssignment& record, DeviceKeyAction defaultAction,
                                   const std::function<std::uint8_t(std::uint32_t)>& macroPosition);

// The key table of one profile: the first `transferLength` bytes of the default table (zero beyond it), then every
// position whose default action names a key (KeyCodeOfAction != 0) rewritten from the record of that key's slot.
std::vector<std::uint8_t> BuildKeyTableImage(std::span<const std::uint8_t> defaultTable, std::size_t transferLength,
                                             ProfileRecords records,
                                             const std::function<std::uint8_t(std::uint32_t)>& macroPosition);

// The record read back from a key action that differs from the position's default (kind and value; the record's
// other words are left to the caller):
//   [5,1,b] kind 4 with macro id b + 1 (kind 1 when b is not below `macroCount`), [5,2,x] kind 5, [5,5,b] kind 8,
//   [3,lo,hi] kind 7 when the usage is in the multimedia list, pointer actions kind 2 with their code (value 0 for
//   a pointer action without a key), [2,2,u] kind 2 when the usage names a key, [2,1,m] kind 2 with the key of
//   the lowest modifier bit; everything else kind 1 (disabled).
struct ReadBackAssignment {
    std::uint16_t kind = kKindDisabled;
    std::uint32_t value = 0;
    bool known = false; // false when the action was not understood and the key reads back as disabled
};
ReadBackAssignment AssignmentOfAction(DeviceKeyAction action, std::size_t macroCount);

// Fills the records of one profile from the keyboard's key table: each position whose action differs from the
// default and whose default action names a key sets that key's record. Positions beyond either table are ignored.
// Returns the number of positions whose action was not understood (they read back as disabled).
std::size_t ReadKeyTableInto(std::span<const std::uint8_t> defaultTable, std::span<const std::uint8_t> keyboardTable,
                             std::size_t macroCount, MutableProfileRecords records);

} // namespace keyvane::model
