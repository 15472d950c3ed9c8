#pragma once

#include "emulator/Emulator.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace keyvane::emulator {

// The control socket of a running emulator: a Unix stream socket, readable by its owner only. A client sends
// one command line; the answer is "ok" or "error: REASON" on the first line, followed by the command's output,
// and the server closes the connection.
class ControlServer {
public:
    // Binds the socket; throws when it cannot, or when another server is already listening at that path.
    ControlServer(Emulator& emulator, std::filesystem::path socketPath);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Serves clients one after the other until stopFd becomes readable.
    void Run(int stopFd);

private:
    void serveClient(int fd);

    Emulator& m_emulator;
    std::filesystem::path m_path;
    int m_listenFd = -1;
};

struct ControlResult {
    bool reached = false; // the server was reached and answered
    bool ok = false;      // the command succeeded
    std::string text;     // its output, or the reason of the failure
};

ControlResult SendControlCommand(const std::filesystem::path& socketPath, const std::string& line,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace keyvane::emulator
