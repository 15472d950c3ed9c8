// Injected faults, seen from the host's side of the command node.
#include "HostSide.h"
#include "emulator/ControlCommands.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>

namespace keyvane::emulator::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kQuiet = 300ms; // how long "no answer" is watched for

// The first two requests are written into the lighting area but get no answer. The third, an info
// request, gets the first answer, and all three are logged.
TEST(EmulatorFaults, DroppedAnswersAreStillCarriedOut)
{
    PluggedKeyboard keyboard;
    keyboard.emulator.DropNextAnswers(2);
    ASSERT_TRUE(keyboard.command.Send(Request(0x06, 1, 1, {3})));
    ASSERT_TRUE(keyboard.command.Send(Request(0x06, 1, 2, {1})));
    EXPECT_FALSE(keyboard.command.Receive(kQuiet));
    const Bytes answer = Exchange(keyboard.command, Request(0x03, 44, 0));
    ASSERT_EQ(answer.size(), 64u);
    // Byte 3 of an answer echoes the request's command byte.
    EXPECT_EQ(answer[3], 0x03) << "the third request is answered, and it is the first answer";
    EXPECT_EQ(keyboard.emulator.LightingArea()[1], 3);
    EXPECT_EQ(keyboard.emulator.LightingArea()[2], 1);
    EXPECT_EQ(keyboard.emulator.RequestLog().size(), 3u);
}

TEST(EmulatorFaults, DelayedAnswerArrivesAfterALaterOne)
{
    PluggedKeyboard keyboard;
    const auto delay = 1500ms;
    // Only the next answer is held back, here by 1.5 s.
    keyboard.emulator.DelayNextAnswers(1, delay);
    const auto sent = Clock::now();
    ASSERT_TRUE(keyboard.command.Send(Request(0x03, 44, 0)));
    EXPECT_FALSE(keyboard.command.Receive(200ms));

    // The host retries with another request: its answer comes first, the late one after it.
    const Bytes prompt = Exchange(keyboard.command, Request(0x01, 0, 0));
    ASSERT_EQ(prompt.size(), 64u);
    EXPECT_EQ(prompt[3], 0x01);
    // Waits the delay plus a margin. Byte 7 of the late answer must be 0x01, the status seen on
    // normal answers in these tests.
    const auto late = keyboard.command.Receive(delay + 5s);
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(late->at(3), 0x03);
    EXPECT_EQ(late->at(7), 0x01);
    // A 100 ms slack absorbs clock granularity between the send and the arrival.
    EXPECT_GE(Clock::now() - sent, delay - 100ms);
    EXPECT_FALSE(keyboard.command.Receive(kQuiet)) << "each answer once";
}

TEST(EmulatorFaults, ShortAnswersAreCutAndCarriedOut)
{
    PluggedKeyboard keyboard;
    // "short 2 5" cuts the next two answers to 5 bytes and leaves the third at its full 64. Each
    // one still begins with report id 4.
    ASSERT_TRUE(RunControlCommand(keyboard.emulator, "short 2 5").ok);
    const Bytes write = Request(0x06, 2, 0, {7, 8});
    for (std::size_t expected : {5u, 5u, 64u}) {
        const Bytes answer = Exchange(keyboard.command, write);
        EXPECT_EQ(answer.size(), expected);
        ASSERT_FALSE(answer.empty());
        EXPECT_EQ(answer[0], 4);
    }
    EXPECT_EQ(keyboard.emulator.LightingArea()[0], 7) << "a request whose answer is cut is still carried out";
}

// AnswerStatus lets `skip` requests pass, then gives the status to the next one only. Skip 0 hits
// the first write and skip 2 hits the third. Every other write is answered 0x01 and lands at
// lighting offset 10+i.
TEST(EmulatorFaults, InjectedStatusHitsTheCountedRequestOnly)
{
    struct Case {
        uint8_t status;
        int skip;
    };
    for (const Case c : {Case{0xFF, 0}, Case{0xFE, 0}, Case{0xFE, 2}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(c.status) << " skip " << c.skip);
        PluggedKeyboard keyboard;
        keyboard.emulator.AnswerStatus(c.status, c.skip);
        for (int i = 0; i < 4; ++i) {
            const Bytes answer = Exchange(keyboard.command, Request(0x06, 1, static_cast<uint16_t>(10 + i), {7}));
            ASSERT_EQ(answer.size(), 64u);
            const bool hit = i == c.skip;
            EXPECT_EQ(answer[7], hit ? c.status : 0x01) << "request " << i;
            EXPECT_EQ(keyboard.emulator.LightingArea()[10 + static_cast<std::size_t>(i)], hit ? 0 : 7)
                << "a refused write does not land";
        }
        // Injected refusals leave the bad-request counter at zero.
        EXPECT_EQ(keyboard.emulator.BadRequestCount(), 0u) << "injected refusals are not bad requests";
    }
}

TEST(EmulatorFaults, StrayAnswerArrivesUnasked)
{
    PluggedKeyboard keyboard;
    HostNode consumer(keyboard.emulator.DeviceFolders().at(1));
    // The stray answer is sent before any request. It carries report id 4 but neither echoes the
    // coming command 0x03 nor carries an error status. The real answer follows it, and only one
    // request is logged.
    keyboard.emulator.SendStrayAnswer();
    // A host that takes the next report as its answer gets the stray one first.
    ASSERT_TRUE(keyboard.command.Send(Request(0x03, 44, 0)));
    const auto stray = keyboard.command.Receive();
    ASSERT_TRUE(stray.has_value());
    ASSERT_EQ(stray->size(), 64u);
    EXPECT_EQ(stray->at(0), 4);
    EXPECT_NE(stray->at(3), 0x03);
    EXPECT_NE(stray->at(7), 0xFF);
    EXPECT_NE(stray->at(7), 0xFE);
    const auto answer = keyboard.command.Receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->at(3), 0x03);
    EXPECT_EQ(keyboard.emulator.RequestLog().size(), 1u);
    EXPECT_FALSE(consumer.Receive(kQuiet)) << "nothing on the consumer node";
}

TEST(EmulatorFaults, StallFillsTheHostQueueUntilWritesBlock)
{
    PluggedKeyboard keyboard;
    const int fd = keyboard.command.Fd();
    const int small = 1; // the kernel rounds this up to its minimum, so a few reports fill the queue
    ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    // Non-blocking, so a full queue shows up as EAGAIN rather than hanging the test.
    ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK), 0);

    keyboard.emulator.StallRequests(true);
    const Bytes request = Request(0x01, 0, 0);
    int queued = 0;
    const auto giveUp = Clock::now() + 10s;
    // The 10 s deadline and the 100,000 cap stop the loop if writes never block.
    while (Clock::now() < giveUp && queued < 100'000) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        const ssize_t n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        if (n < 0) {
            ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
            break;
        }
        ++queued;
    }
    ASSERT_GT(queued, 0);
    ASSERT_LT(queued, 100'000) << "writes must start to block";
    // While stalled, no request is answered or logged.
    EXPECT_FALSE(keyboard.command.Receive(kQuiet));
    EXPECT_TRUE(keyboard.emulator.RequestLog().empty());

    keyboard.emulator.StallRequests(false);
    // Once the stall ends, each queued request gets one answer and one log entry.
    for (int i = 0; i < queued; ++i)
        ASSERT_TRUE(keyboard.command.Receive(5s).has_value()) << "answer " << i;
    EXPECT_EQ(keyboard.emulator.RequestLog().size(), static_cast<std::size_t>(queued));
}

// Closing a second connection mid-stall must drop ConnectionCount from 2 back to 1 within 5 s,
// polled every 10 ms. Afterwards the first connection is still answered.
TEST(EmulatorFaults, HostLeavingDuringAStallIsNoticed)
{
    PluggedKeyboard keyboard;
    keyboard.emulator.StallRequests(true);
    {
        HostNode host(keyboard.emulator.DeviceFolders().at(0));
        ASSERT_TRUE(host.Send(Request(0x01, 0, 0)));
        ASSERT_EQ(keyboard.emulator.ConnectionCount(), 2);
    }
    const auto end = Clock::now() + 5s;
    while (keyboard.emulator.ConnectionCount() != 1 && Clock::now() < end)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(keyboard.emulator.ConnectionCount(), 1);
    keyboard.emulator.StallRequests(false);
    EXPECT_EQ(Exchange(keyboard.command, Request(0x02, 0, 0)).at(3), 0x02);
}

} // namespace
} // namespace keyvane::emulator::test
