// keyvane-emulator: serves an emulated keyboard through a device folder and takes commands on a control socket.
#include "emulator/ControlCommands.h"
#include "emulator/ControlServer.h"
#include "emulator/Emulator.h"
#include "emulator/PrivateFiles.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

using namespace keyvane::emulator;

namespace {

// Self-pipe for stopping: the signal handler writes to the write end and server.Run watches the
// read end. Both ends are -1 until pipe2 succeeds.
int g_stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    // write is async-signal-safe. Because the pipe is non-blocking, a full pipe drops the byte
    // instead of stalling the handler, and the result is ignored.
    [[maybe_unused]] ssize_t n = ::write(g_stopPipe[1], &byte, 1);
}

std::filesystem::path controlPath(const std::string& explicitPath, const std::string& root, const std::string& name)
{
    if (!explicitPath.empty())
        return explicitPath;
    // For example, root /tmp/kb and name kx7 give /tmp/kb/.kx7.control.
    return std::filesystem::path(root) / ("." + name + ".control");
}

int serve(const std::string& root, const std::string& modelText, const std::string& name, bool sharedNode,
          std::optional<int> capacity, const std::string& modes, bool unplugged, const std::string& control)
{
    EmulatorOptions options;
    options.root = root;
    options.name = name;
    options.sharedNode = sharedNode;
    // Any text other than "5063" selects the 7672 model; the option check admits only these two.
    options.model = modelText == "5063" ? Model::Kx7_320F_5063 : Model::Kx7_0C45_7672;

    // The pipe exists before the handlers are installed, so the handler never writes to -1.
    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("pipe");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // With SIGPIPE ignored, writing to a control client that has gone away returns an error
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        // The root is made private before the Emulator creates its device folders inside it.
        MakePrivateFolder(options.root);
        Emulator emulator(options);
        // Startup capacity and modes go through the same command handler as the control socket, so
        // they are checked the same way. A refused value aborts startup with its reply text as the
        // message.
        if (capacity) {
            const ControlReply reply = RunControlCommand(emulator, "capacity " + std::to_string(*capacity));
            if (!reply.ok)
                throw std::runtime_error(reply.text);
        }
        if (!modes.empty()) {
            const ControlReply reply = RunControlCommand(emulator, "modes " + modes);
            if (!reply.ok)
                throw std::runtime_error(reply.text);
        }
        // The control socket exists before the keyboard is plugged in, and "ready" follows both. A
        // client that sees "ready" can therefore connect, and it finds the devices unless
        // --unplugged was given.
        ControlServer server(emulator, controlPath(control, root, name));
        if (!unplugged)
            emulator.Plug();
        std::cout << "ready" << std::endl;
        // Returns once a stop signal has written to the pipe; the keyboard is then unplugged
        // before exit.
        server.Run(g_stopPipe[0]);
        emulator.Unplug();
    } catch (const std::exception& error) {
        std::cerr << "keyvane-emulator: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

// Joins the words with single spaces and exits 2 when the emulator was not reached, 1 when it
// refused the command, and 0 after printing the reply as sent.
int control(const std::string& root, const std::string& name, const std::string& controlOption,
            const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + word;
    const ControlResult result = SendControlCommand(controlPath(controlOption, root, name), line);
    if (!result.reached) {
        std::cerr << "keyvane-emulator: " << result.text << "\n";
        return 2;
    }
    if (!result.ok) {
        std::cerr << "keyvane-emulator: " << result.text << "\n";
        return 1;
    }
    std::cout << result.text << std::flush;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Emulated keyboard for testing: serves the keyboard's HID interfaces as a device folder "
                 "(the folder KEYVANE_HID_ROOT names) and takes commands on a control socket."};
    app.require_subcommand(1);

    // name defaults to "kx7", so the default control socket is ROOT/.kx7.control.
    std::string root, name = "kx7", model = "7672", modes, controlOption;
    bool sharedNode = false, unplugged = false;
    std::optional<int> capacity;

    CLI::App* serveCommand = app.add_subcommand("serve", "Serve one keyboard until SIGINT or SIGTERM; prints "
                                                         "\"ready\" once its devices exist.");
    serveCommand->add_option("--root", root, "Folder holding the device folders")->required();
    serveCommand->add_option("--model", model, "Keyboard model: 7672 (126 keys) or 5063 (128 keys)")
        ->check(CLI::IsMember({"7672", "5063"}));
    serveCommand->add_option("--name", name, "Prefix of the device folders and of the control socket");
    serveCommand->add_flag("--shared-node", sharedNode, "One node holding both collections");
    // The range 0–255 keeps the value within one byte of capacity units.
    serveCommand->add_option("--capacity", capacity, "Macro capacity in units of 128 bytes")->check(CLI::Range(0, 255));
    serveCommand->add_option("--modes", modes, "Lighting mode list, e.g. 1,2,3,6,20");
    serveCommand->add_flag("--unplugged", unplugged, "Start with the keyboard unplugged");
    serveCommand->add_option("--control", controlOption, "Control socket (default ROOT/.NAME.control)");

    std::vector<std::string> words;
    CLI::App* ctlCommand = app.add_subcommand("ctl", "Send one command to a running emulator and print its reply.");
    ctlCommand->add_option("--root", root, "Folder given to serve");
    ctlCommand->add_option("--name", name, "Name given to serve");
    ctlCommand->add_option("--control", controlOption, "Control socket (default ROOT/.NAME.control)");
    // Takes every remaining word, so the command's own arguments need no quoting.
    ctlCommand->add_option("command", words, "The command and its arguments")->required();
    ctlCommand->footer(std::string("Commands:\n") + ControlCommandSummary());

    CLI11_PARSE(app, argc, argv);

    if (serveCommand->parsed())
        return serve(root, model, name, sharedNode, capacity, modes, unplugged, controlOption);
    // With neither option, controlPath would give a path relative to the current folder, so ctl
    // refuses to guess.
    if (root.empty() && controlOption.empty()) {
        std::cerr << "keyvane-emulator: ctl needs --root or --control\n";
        return 2;
    }
    return control(root, name, controlOption, words);
}
