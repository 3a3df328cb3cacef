// SPDX-License-Identifier: BSD-2-Clause
// The pause at the end, on a pseudo-terminal: it waits for one key press, with
// no Enter and no echo, and leaves the terminal's modes as they were before,
// whether it ends by a key, by Ctrl-C or by a signal from outside.
#include "child_process.hpp"

#include <csignal>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

using drilltest::Child;
using drilltest::Ending;
using drilltest::Millis;

namespace {

const std::string kPausePrompt = "Press any key to continue . . . ";

termios ModesOf(int fd)
{
    termios modes{};
    EXPECT_EQ(tcgetattr(fd, &modes), 0);
    return modes;
}

::testing::AssertionResult SameModes(const termios &a, const termios &b)
{
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag)
        return ::testing::AssertionFailure() << "flags differ: lflag " << std::hex << a.c_lflag << " vs "
                                             << b.c_lflag << ", iflag " << a.c_iflag << " vs " << b.c_iflag;
    if (std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) != 0)
        return ::testing::AssertionFailure() << "control characters differ";
    return ::testing::AssertionSuccess();
}

// Starts the drill on a terminal whose modes are a little off the defaults,
// so that a restore to defaults would show; types a whole attempt and the
// reply ahead, and waits for the pause. Returns the modes from before.
termios StartAndReachThePause(Child &child)
{
    termios modes = ModesOf(child.TerminalFd());
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    modes.c_cc[VERASE] = 0x08;
    EXPECT_EQ(tcsetattr(child.TerminalFd(), TCSANOW, &modes), 0);
    const termios before = ModesOf(child.TerminalFd());

    child.Send("0 0 0 0 0 0 0 0 0 0 1\n");
    EXPECT_TRUE(child.ReadUntilContains(kPausePrompt, Millis(5000))) << child.Output();
    return before;
}

// What is still waiting in the terminal's input after the program has ended.
std::string UnreadInput(int terminal)
{
    termios raw = ModesOf(terminal);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(terminal, TCSANOW, &raw);
    std::string unread;
    char buffer[64];
    ssize_t n;
    while ((n = read(terminal, buffer, sizeof buffer)) > 0)
        unread.append(buffer, static_cast<std::size_t>(n));
    return unread;
}

std::string AfterThePrompt(const Child &child)
{
    const std::size_t at = child.Output().find(kPausePrompt);
    return at == std::string::npos ? "" : child.Output().substr(at + kPausePrompt.size());
}

}  // namespace

class KeyAtThePause : public testing::TestWithParam<std::string> {};

TEST_P(KeyAtThePause, EndsThePauseWithoutEnterOrEchoAndRestoresTheTerminal)
{
    Child child = Child::OnTerminal({SHUMEZIMI_PROGRAM});
    const termios before = StartAndReachThePause(child);
    ASSERT_TRUE(child.StillRunningAfter(Millis(300))) << "the pause did not wait for a key";

    child.Send(GetParam());
    const Ending ending = child.Finish(Millis(5000));
    ASSERT_FALSE(ending.timedOut) << "one key without Enter did not end the pause";
    EXPECT_TRUE(ending.exited);
    EXPECT_EQ(ending.code, 0);
    EXPECT_EQ(AfterThePrompt(child), "\r\n");
    EXPECT_TRUE(SameModes(ModesOf(child.TerminalFd()), before));
    EXPECT_EQ(UnreadInput(child.TerminalFd()), "") << "part of the key was left for the shell";
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyAtThePause, testing::Values("x", " ", "\x1b[A"));

TEST(Pause, CtrlCEndsTheProgramAndRestoresTheTerminal)
{
    Child child = Child::OnTerminal({SHUMEZIMI_PROGRAM});
    const termios before = StartAndReachThePause(child);
    child.StillRunningAfter(Millis(100));
    child.Send("\x03");
    const Ending ending = child.Finish(Millis(5000));
    ASSERT_FALSE(ending.timedOut);
    EXPECT_TRUE(ending.signaled);
    EXPECT_EQ(ending.signal, SIGINT);
    EXPECT_TRUE(SameModes(ModesOf(child.TerminalFd()), before));
}

class SignalAtThePause : public testing::TestWithParam<int> {};

TEST_P(SignalAtThePause, EndsTheProgramAndRestoresTheTerminal)
{
    Child child = Child::OnTerminal({SHUMEZIMI_PROGRAM});
    const termios before = StartAndReachThePause(child);
    child.StillRunningAfter(Millis(100));
    child.Signal(GetParam());
    const Ending ending = child.Finish(Millis(5000));
    ASSERT_FALSE(ending.timedOut);
    EXPECT_TRUE(ending.signaled);
    EXPECT_EQ(ending.signal, GetParam());
    EXPECT_TRUE(SameModes(ModesOf(child.TerminalFd()), before));
}

INSTANTIATE_TEST_SUITE_P(FromOutside, SignalAtThePause, testing::Values(SIGTERM, SIGHUP));
