#pragma once

#include <filesystem>

#include "storage/PathTable.h"

namespace keyvane::app {

// Starts the companion agent.
class AgentLauncher {
public:
    // Starts `agent` detached, with no arguments, directly (no shell sees the path), when it is an executable
    // regular file; otherwise does nothing. What becomes of the agent is not followed. True when started.
    static bool Start(const std::filesystem::path& agent);
    // The agent beside the program.
    static bool Start(const storage::PathTable& paths) { return Start(paths.AgentExecutable()); }
};

} // namespace keyvane::app
