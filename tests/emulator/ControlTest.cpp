// The control language, and the keyvane-emulator program driven from outside as a script would.
#include "HostSide.h"

#include "TestPaths.h"
#include "emulator/ControlCommands.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared here so that posix_spawn can pass this process's environment on to each spawned
// emulator.
extern char** environ;

namespace keyvane::emulator::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each line must be refused with a non-empty reason. Together they cover an empty line, an unknown
// word, missing or extra arguments, and values out of range such as 256, 0x10000, -1 or a non-hex
// digit.
TEST(EmulatorControl, RefusesMalformedCommands)
{
    TempRoot root;
    EmulatorOptions options;
    options.root = root.Path();
    Emulator emulator(options);
    const auto before = emulator.DeviceInfo();
    // The 33-entry modes list is refused alongside the empty and non-numeric entries.
    for (const char* line :
         {"", "frobnicate", "profile 3", "profile", "set-profile 256", "notify 0x10000", "notify 12ab", "capacity 256",
          "capacity -1", "modes 1,,2", "modes x",
          "modes 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,"
          "31,32,33",
          "drop -1", "delay 1", "short 1 0", "short 1 64", "short 1", "status 0x100", "status 0xFF -2", "stall maybe",
          "plug now", "bad-count 1"}) {
        SCOPED_TRACE(line);
        const ControlReply reply = RunControlCommand(emulator, line);
        EXPECT_FALSE(reply.ok);
        EXPECT_FALSE(reply.text.empty()) << "a reason is given";
    }
    // A refused command leaves no trace: the device info still equals the copy taken before the
    // first line ran, and the keyboard stays unplugged.
    EXPECT_EQ(emulator.DeviceInfo(), before);
    EXPECT_FALSE(emulator.IsPlugged());
}

TEST(EmulatorControl, CommandsChangeTheKeyboard)
{
    TempRoot root;
    EmulatorOptions options;
    options.root = root.Path();
    Emulator emulator(options);
    // Fails the test with the reply text when a command is refused. It returns the text so that
    // queries such as bad-count and log can be compared.
    auto run = [&](const std::string& line) {
        const ControlReply reply = RunControlCommand(emulator, line);
        EXPECT_TRUE(reply.ok) << line << ": " << reply.text;
        return reply.text;
    };
    run("capacity 2");
    // Byte 11 of the device info carries the capacity, and a capacity of 2 goes with a 256-byte
    // macro area.
    EXPECT_EQ(emulator.DeviceInfo()[11], 2);
    EXPECT_EQ(emulator.MacroArea().size(), 256u);
    // "modes 6,1,0x14" lands as bytes 6, 1 and 20 at offsets 12 to 14, with the hex value read as
    // 20. Offset 15 and everything after it stay zero.
    run("modes 6,1,0x14");
    const auto info = emulator.DeviceInfo();
    EXPECT_EQ(std::vector<uint8_t>(info.begin() + 12, info.begin() + 16), (std::vector<uint8_t>{6, 1, 20, 0}));
    EXPECT_TRUE(std::all_of(info.begin() + 15, info.end(), [](uint8_t b) { return b == 0; }));
    // Taken while unplugged, set-profile only changes byte 10, because there is no consumer node
    // yet.
    run("set-profile 2");
    EXPECT_EQ(emulator.DeviceInfo()[10], 2);

    // Plugging creates the folders. Index 0 is the command interface and index 1 the consumer
    // interface.
    run("plug");
    HostNode command(emulator.DeviceFolders().at(0));
    HostNode consumer(emulator.DeviceFolders().at(1));
    // Unlike set-profile, profile also sends a press report 0x02,0x04 on the consumer node,
    // followed by an all-zero release.
    run("profile 1");
    EXPECT_EQ(emulator.DeviceInfo()[10], 1);
    EXPECT_EQ(consumer.Receive(), (Bytes{0x02, 0x04, 0, 0}));
    EXPECT_EQ(consumer.Receive(), (Bytes{0, 0, 0, 0}));
    // The notify value arrives low byte first: 0x1810 is sent as 0x10 then 0x18.
    run("notify 0x1810");
    EXPECT_EQ(consumer.Receive(), (Bytes{0x10, 0x18, 0, 0}));

    // Flipping one bit of byte 2 spoils an otherwise valid info request. It still gets a 64-byte
    // answer, and the bad-request counter goes to 1.
    Bytes bad = Request(0x03, 44, 0);
    bad[2] ^= 1;
    ASSERT_EQ(Exchange(command, bad).size(), 64u);
    EXPECT_EQ(run("bad-count"), "1\n");
    // Each request is logged as one line: 64 bytes as 128 hex digits plus a newline, which makes
    // 129 characters.
    const std::string log = run("log");
    EXPECT_EQ(log.size(), 129u) << "one line of 64 bytes in hex";
    // The logged request starts with report id 04 and has command 03 at byte 3. Bytes 1 and 2 are
    // copied from the log itself, so they are not checked.
    EXPECT_EQ(log.substr(0, 8), "04" + std::string(log.substr(2, 4)) + "03");
    run("clear-log");
    EXPECT_EQ(run("log"), "");
    // The dump marks each section with a bracketed name, and every name listed must appear.
    const std::string dump = run("dump");
    for (const char* section :
         {"[device-info]", "[lighting-2]", "[key-table-0]", "[default-key-table]", "[macro-area]", "[key-colours]"})
        EXPECT_NE(dump.find(section), std::string::npos) << section;
    run("unplug");
    EXPECT_FALSE(emulator.IsPlugged());
}

// ---- the program ----

struct Ran {
    int status = -1; // exit status, or -1 when it did not exit normally
    // Everything the child wrote to standard output before its pipe closed or the read timed out.
    std::string out;
};

std::string program()
{
    return keyvane::TestBinDir() + "/keyvane-emulator";
}

// Starts args[0] by path, with no PATH search, and passes args as argv along with this
// environment. The child's stdout goes to a pipe whose read end is returned through stdoutFd.
// Returns -1 if the pipe or the spawn fails; on a spawn failure the read end is still handed back.
pid_t spawn(const std::vector<std::string>& args, int* stdoutFd)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    // The child drops its copy of the read end, so only the parent holds it.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    // Closing the parent's write end matters. Once the child exits, read then returns 0 and
    // readOutput stops, instead of polling until its time-out.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    *stdoutFd = pipeFds[0];
    return pid;
}

// Reads until end of output, or until `until` appears in it; gives up after the time-out.
std::string readOutput(int fd, const std::string& until = {}, std::chrono::milliseconds timeout = 20s)
{
    std::string out;
    const auto end = std::chrono::steady_clock::now() + timeout;
    // An empty `until` means read to end of file.
    while (std::chrono::steady_clock::now() < end && (until.empty() || out.find(until) == std::string::npos)) {
        pollfd p{fd, POLLIN, 0};
        // poll waits 100 ms at a time, so the deadline is rechecked even while the child says
        // nothing.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A return of 0 is end of file. An error also ends the read, and whatever was gathered is
        // returned.
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// Blocks until pid ends. Returns the exit code, or -1 when waitpid fails or the child did not exit
// normally, for example when it was killed by a signal.
int waitExit(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Drains all output before reaping the child, so a child that fills the pipe cannot stall the
// wait. If the spawn fails, status stays -1 and out stays empty.
Ran run(const std::vector<std::string>& args)
{
    Ran ran;
    int fd = -1;
    const pid_t pid = spawn(args, &fd);
    if (pid < 0)
        return ran;
    ran.out = readOutput(fd);
    ::close(fd);
    ran.status = waitExit(pid);
    return ran;
}

TEST(EmulatorProgram, ServeAndCtlEndToEnd)
{
    TempRoot root;
    const std::string dir = root.Path().string();
    int serveOut = -1;
    const pid_t server = spawn(
        {program(), "serve", "--root", dir, "--name", "e2e", "--model", "5063", "--capacity", "4", "--modes", "1,6,20"},
        &serveOut);
    ASSERT_GT(server, 0);
    // The server prints "ready" once it is set up. Waiting for it keeps the file checks below from
    // racing the server.
    const std::string ready = readOutput(serveOut, "ready\n");
    ASSERT_EQ(ready, "ready\n");

    EXPECT_TRUE(fs::exists(root.Path() / "e2e-if0" / "node"));
    EXPECT_TRUE(fs::exists(root.Path() / "e2e-if1" / "node"));
    // The control socket, a hidden file named after the device, is readable and writable by its
    // owner only.
    EXPECT_EQ(fs::status(root.Path() / ".e2e.control").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Every ctl call is a separate process that reaches the running server by root and name.
    const auto ctl = [&](std::vector<std::string> words) {
        std::vector<std::string> args = {program(), "ctl", "--root", dir, "--name", "e2e"};
        args.insert(args.end(), words.begin(), words.end());
        return run(args);
    };

    HostNode command(root.Path() / "e2e-if0");
    HostNode consumer(root.Path() / "e2e-if1");
    // The device info starts at byte 8 of the answer. So answer byte 19 is info byte 11
    // (capacity), and answer bytes 20 to 23 are info bytes 12 to 15 (modes).
    const Bytes info = Exchange(command, Request(0x03, 44, 0));
    ASSERT_EQ(info.size(), 64u);
    EXPECT_EQ(info[8 + 11], 4) << "--capacity";
    EXPECT_EQ(std::vector<uint8_t>(info.begin() + 20, info.begin() + 24), (std::vector<uint8_t>{1, 6, 20, 0}));
    EXPECT_EQ(ReadChunked(command, 0x0F, 0, 512).value_or(Bytes{}).size(), 512u) << "the 128-key model";

    EXPECT_EQ(ctl({"notify", "0x0401"}).status, 0);
    EXPECT_EQ(consumer.Receive(), (Bytes{0x01, 0x04, 0, 0}));

    // After "drop 1" the next request gets no answer within 300 ms. The malformed request after it
    // is answered, with status 0xFF in byte 7.
    EXPECT_EQ(ctl({"drop", "1"}).status, 0);
    ASSERT_TRUE(command.Send(Request(0x01, 0, 0)));
    EXPECT_FALSE(command.Receive(300ms));
    Bytes bad = Request(0x02, 0, 0);
    bad[1] ^= 1;
    EXPECT_EQ(Exchange(command, bad).at(7), 0xFF);

    const Ran count = ctl({"bad-count"});
    EXPECT_EQ(count.status, 0);
    EXPECT_EQ(count.out, "1\n");
    const Ran log = ctl({"log"});
    EXPECT_EQ(log.status, 0);
    EXPECT_EQ(std::count(log.out.begin(), log.out.end(), '\n'), 1 + 10 + 1 + 1) << log.out;

    const Ran unknown = ctl({"frobnicate"});
    // An unknown command makes ctl exit with 1 and print nothing on stdout.
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");

    // Unplugging closes the host's connection and removes the folder. Plugging recreates the node.
    EXPECT_EQ(ctl({"unplug"}).status, 0);
    EXPECT_TRUE(command.WaitClosed());
    EXPECT_FALSE(fs::exists(root.Path() / "e2e-if0"));
    EXPECT_EQ(ctl({"plug"}).status, 0);
    EXPECT_TRUE(fs::exists(root.Path() / "e2e-if0" / "node"));

    // On SIGTERM the server exits with 0, removes its folders and control socket, and after that
    // ctl exits with 2.
    ASSERT_EQ(::kill(server, SIGTERM), 0);
    EXPECT_EQ(waitExit(server), 0);
    ::close(serveOut);
    EXPECT_FALSE(fs::exists(root.Path() / "e2e-if0")) << "unplugged on the way out";
    EXPECT_FALSE(fs::exists(root.Path() / ".e2e.control"));
    EXPECT_EQ(ctl({"bad-count"}).status, 2) << "nothing to reach any more";
}

TEST(EmulatorProgram, StartsUnpluggedAndRefusesASecondServer)
{
    TempRoot root;
    const std::string dir = root.Path().string();
    int serveOut = -1;
    // With --unplugged no folder exists until a ctl plug. With no --name, the folders are named
    // kx7.
    const pid_t server = spawn({program(), "serve", "--root", dir, "--shared-node", "--unplugged"}, &serveOut);
    ASSERT_GT(server, 0);
    ASSERT_EQ(readOutput(serveOut, "ready\n"), "ready\n");
    EXPECT_FALSE(fs::exists(root.Path() / "kx7-if0"));

    // A second server on the same root and name exits with 1.
    const Ran second = run({program(), "serve", "--root", dir, "--unplugged"});
    EXPECT_EQ(second.status, 1) << "the control socket is in use";

    EXPECT_EQ(run({program(), "ctl", "--root", dir, "plug"}).status, 0);
    EXPECT_TRUE(fs::exists(root.Path() / "kx7-if0" / "node"));
    EXPECT_FALSE(fs::exists(root.Path() / "kx7-if1")) << "one shared node";

    ASSERT_EQ(::kill(server, SIGINT), 0);
    EXPECT_EQ(waitExit(server), 0);
    ::close(serveOut);
    EXPECT_FALSE(fs::exists(root.Path() / "kx7-if0"));
}

TEST(EmulatorProgram, HelpDescribesTheCommands)
{
    // ctl --help exits with 0 and mentions each of the commands listed.
    const Ran help = run({program(), "ctl", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"profile", "notify", "delay", "status", "stall", "dump"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

} // namespace
} // namespace keyvane::emulator::test
