// SPDX-License-Identifier: BSD-2-Clause
// The pause at the end, on a pseudo-terminal: it waits for one key press
// after its prompt, with no Enter and no echo, and leaves the terminal's modes
// as they were before, whether it ends by a key, by Ctrl-C or by a signal from
// outside, and also while the program is stopped by Ctrl-Z.
#include "child_process.hpp"

#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include <sys/resource.h>

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

using drilltest::Child;
using drilltest::Ending;
using drilltest::Millis;

namespace {

const std::string kPausePrompt = "Press any key to continue . . . ";
const std::string kWholeAttemptAndReply = "0 0 0 0 0 0 0 0 0 0 1\n";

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

// Waits, bounded, until the terminal's modes are as the test wants them.
bool ModesBecome(int fd, const std::function<bool(const termios &)> &wanted)
{
    for (int i = 0; i < 500; ++i) {
        if (wanted(ModesOf(fd)))
            return true;
        usleep(10000);
    }
    return false;
}

bool OneKeyMode(const termios &modes)
{
    return (modes.c_lflag & (ICANON | ECHO)) == 0;
}

// Starts the drill on a terminal whose modes are a little off the defaults,
// so that a restore to defaults would show; types a whole attempt, the reply
// and anything else ahead, and waits for the pause. Returns the modes from
// before.
termios StartAndReachThePause(Child &child, const std::string &typed = kWholeAttemptAndReply)
{
    termios modes = ModesOf(child.TerminalFd());
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    modes.c_cc[VERASE] = 0x08;
    EXPECT_EQ(tcsetattr(child.TerminalFd(), TCSANOW, &modes), 0);
    const termios before = ModesOf(child.TerminalFd());

    child.Send(typed);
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

// A key at the pause, and what was typed ahead of it: keys typed before the
// prompt appeared must not end the pause.
struct PauseKey {
    std::string ahead;
    std::string key;
};

void PrintTo(const PauseKey &k, std::ostream *out)
{
    *out << "ahead " << testing::PrintToString(k.ahead) << ", key " << testing::PrintToString(k.key);
}

class KeyAtThePause : public testing::TestWithParam<PauseKey> {};

TEST_P(KeyAtThePause, EndsThePauseWithoutEnterOrEchoAndRestoresTheTerminal)
{
    Child child = Child::OnTerminal({SHUMEZIMI_PROGRAM});
    const termios before = StartAndReachThePause(child, kWholeAttemptAndReply + GetParam().ahead);
    ASSERT_TRUE(child.StillRunningAfter(Millis(300))) << "the pause did not wait for a key";
    ASSERT_TRUE(ModesBecome(child.TerminalFd(), OneKeyMode));

    child.Send(GetParam().key);
    const Ending ending = child.Finish(Millis(5000));
    ASSERT_FALSE(ending.timedOut) << "one key without Enter did not end the pause";
    EXPECT_TRUE(ending.exited);
    EXPECT_EQ(ending.code, 0);
    EXPECT_EQ(AfterThePrompt(child), "\r\n");
    EXPECT_TRUE(SameModes(ModesOf(child.TerminalFd()), before));
    EXPECT_EQ(UnreadInput(child.TerminalFd()), "") << "part of the key was left for the shell";
}

// Ctrl-S and Ctrl-Q are keys too, not flow control; typed-ahead Enters and
// a half-typed line are dropped before the prompt.
INSTANTIATE_TEST_SUITE_P(Keys, KeyAtThePause,
                         testing::Values(PauseKey{"", "x"}, PauseKey{"", " "}, PauseKey{"", "\x1b[A"},
                                         PauseKey{"", "\x13"}, PauseKey{"", "\x11"}, PauseKey{"", "\x16"},
                                         PauseKey{"\n", "x"}, PauseKey{"\n\n", "\r"},
                                         PauseKey{"abc", "x"}));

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

INSTANTIATE_TEST_SUITE_P(FromOutside, SignalAtThePause, testing::Values(SIGTERM, SIGHUP, SIGQUIT));

// SIGQUIT would leave a core file behind.
class NoCoreFiles : public testing::Environment {
public:
    void SetUp() override
    {
        const rlimit none{0, 0};
        ASSERT_EQ(setrlimit(RLIMIT_CORE, &none), 0);
    }
};
const testing::Environment *const kNoCoreFiles = testing::AddGlobalTestEnvironment(new NoCoreFiles);

TEST(Pause, ASignalIgnoredBeforeTheDrillStartedStaysIgnored)
{
    Child child = Child::OnTerminal({"/bin/sh", "-c", "trap '' HUP; exec \"$0\"", SHUMEZIMI_PROGRAM});
    const termios before = StartAndReachThePause(child);
    ASSERT_TRUE(ModesBecome(child.TerminalFd(), OneKeyMode));
    child.Signal(SIGHUP);
    ASSERT_TRUE(child.StillRunningAfter(Millis(300))) << "an ignored SIGHUP ended the pause";
    child.Send("x");
    const Ending ending = child.Finish(Millis(5000));
    ASSERT_FALSE(ending.timedOut);
    EXPECT_TRUE(ending.exited);
    EXPECT_EQ(ending.code, 0);
    EXPECT_TRUE(SameModes(ModesOf(child.TerminalFd()), before));
}

// Input from the terminal and output into a pipe: the learner is still at the
// keyboard, so the pause is still there.
TEST(Pause, OutputIntoAPipeKeepsThePause)
{
    Child child = Child::OnTerminal({"/bin/sh", "-c", "{ \"$0\"; echo \"drill=$?\"; } | cat", SHUMEZIMI_PROGRAM});
    const termios before = StartAndReachThePause(child);
    ASSERT_TRUE(child.StillRunningAfter(Millis(300))) << "the pause did not wait for a key";
    child.Send("x");
    const Ending ending = child.Finish(Millis(5000));
    ASSERT_FALSE(ending.timedOut);
    EXPECT_NE(AfterThePrompt(child).find("drill=0"), std::string::npos) << child.Output();
    EXPECT_TRUE(SameModes(ModesOf(child.TerminalFd()), before));
}

TEST(Pause, EndOfInputOnATerminalGivesNoPause)
{
    Child child = Child::OnTerminal({SHUMEZIMI_PROGRAM});
    ASSERT_TRUE(child.ReadUntilContains(" = ", Millis(5000)));
    child.Send("\x04");
    const Ending ending = child.Finish(Millis(5000));
    ASSERT_FALSE(ending.timedOut) << "the drill waited after end of input";
    EXPECT_TRUE(ending.exited);
    EXPECT_EQ(ending.code, 0);
    const std::string &out = child.Output();
    EXPECT_EQ(out.find(kPausePrompt), std::string::npos);
    const std::string farewell = "\r\nFaliminderit!\r\n";
    ASSERT_GE(out.size(), farewell.size());
    EXPECT_EQ(out.substr(out.size() - farewell.size()), farewell) << out;
}

// Ctrl-Z at the pause under a shell with job control: while the drill is
// stopped the terminal is as it was before, and after fg the pause waits for
// one key again, unechoed and without Enter. The shell edits no lines of its
// own (--noediting), so the modes seen while the drill is stopped are the
// ones the drill left.
TEST(Pause, CtrlZStopsWithTheTerminalRestoredAndFgGoesOnWaitingForOneKey)
{
    Child shell = Child::OnTerminal({"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"},
                                    {"PS1=$ ", "HISTFILE=/dev/null"});
    ASSERT_TRUE(shell.ReadUntilContains("$ ", Millis(5000))) << shell.Output();
    const termios before = ModesOf(shell.TerminalFd());

    // Quoted for the shell: the program's path may hold a space.
    shell.Send("'" + std::string(SHUMEZIMI_PROGRAM) + "'\n");
    ASSERT_TRUE(shell.ReadUntilContains(" = ", Millis(5000))) << shell.Output();
    shell.Send(kWholeAttemptAndReply);
    ASSERT_TRUE(shell.ReadUntilContains(kPausePrompt, Millis(5000))) << shell.Output();
    ASSERT_TRUE(ModesBecome(shell.TerminalFd(), OneKeyMode));

    std::size_t mark = shell.Output().size();
    shell.Send("\x1a");
    ASSERT_TRUE(shell.ReadUntilContains("Stopped", Millis(5000), mark)) << shell.Output();
    ASSERT_TRUE(shell.ReadUntilContains("$ ", Millis(5000), mark)) << shell.Output();
    EXPECT_TRUE(SameModes(ModesOf(shell.TerminalFd()), before)) << "the drill stopped with the terminal in its own mode";

    mark = shell.Output().size();
    shell.Send("fg\n");
    ASSERT_TRUE(ModesBecome(shell.TerminalFd(), OneKeyMode)) << "after fg the one-key mode was not set again";
    ASSERT_TRUE(shell.StillRunningAfter(Millis(200)));
    mark = shell.Output().size();
    shell.Send("x");
    ASSERT_TRUE(shell.ReadUntilContains("$ ", Millis(5000), mark)) << "one key did not end the pause: " << shell.Output();
    EXPECT_EQ(shell.Output().substr(mark).find('x'), std::string::npos) << "the key was echoed";
    EXPECT_TRUE(SameModes(ModesOf(shell.TerminalFd()), before));

    mark = shell.Output().size();
    shell.Send("echo drill=$?\n");
    EXPECT_TRUE(shell.ReadUntilContains("drill=0", Millis(5000), mark)) << shell.Output();
    shell.Send("exit\n");
    const Ending ending = shell.Finish(Millis(5000));
    EXPECT_FALSE(ending.timedOut);
}
