#pragma once

#include "emulator/Emulator.h"

#include <string>

namespace keyvane::emulator {

struct ControlReply {
    bool ok = false;
    std::string text; // the output on success (may be empty), the reason on failure
};

// Carries out one line of the control language on an emulator, for example "delay 2 500" or "notify 0x0401".
ControlReply RunControlCommand(Emulator& emulator, const std::string& line);

// One line per command, for --help and the "help" command.
const char* ControlCommandSummary();

} // namespace keyvane::emulator
