// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
// The pause at the end, on a pseudo-terminal: after a settle time it waits for
// one key press after its prompt, with no Enter and no echo, and leaves the
// terminal's modes as they were before, whether it ends by a key, by Ctrl-C or
// by signals from outside however close together, and also while the program
// is stopped by Ctrl-Z or sent to the background by a shell.
#include "child_process.hpp"
#include "drill_texts.hpp"
#include "ending_checks.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

using drilltest::Child;
using drilltest::Ending;
using drilltest::ExitedWith;
using drilltest::kPausePrompt;
using drilltest::KilledBy;
using drilltest::Millis;
using drilltest::OnPipes;
using drilltest::Visible;

namespace {

const std::string kWholeAttemptAndReply = "0 0 0 0 0 0 0 0 0 0 1\n";
// The farewell as a terminal shows it, with its line ends as CR LF.
const std::string kFarewellShown = "Faliminderit!\r\n";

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

// Sets the terminal's modes a little off the defaults, so that a restore to
// defaults would show, and returns them.
termios SetModesOffTheDefaults(int terminal)
{
    termios modes = ModesOf(terminal);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    modes.c_cc[VERASE] = 0x08;
    EXPECT_EQ(tcsetattr(terminal, TCSANOW, &modes), 0);
    return ModesOf(terminal);
}

// Starts the drill on a terminal with modes off the defaults; types a whole
// attempt, the reply and anything else ahead, and waits for the pause.
// Returns the modes from before.
termios StartAndReachThePause(Child &child, const std::string &typed = kWholeAttemptAndReply)
{
    const termios before = SetModesOffTheDefaults(child.TerminalFd());
    child.Send(typed);
    EXPECT_TRUE(child.ReadUntilContains(kPausePrompt, Millis(5000))) << child.Describe();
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

// What the terminal showed after the farewell line.
std::string AfterTheFarewell(const Child &child)
{
    const std::size_t at = child.Output().find(kFarewellShown);
    return at == std::string::npos ? "(no farewell)" : child.Output().substr(at + kFarewellShown.size());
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
    ASSERT_TRUE(child.StillRunningAfter(Millis(300))) << "the pause did not wait for a key: " << child.Describe();
    ASSERT_TRUE(ModesBecome(child.TerminalFd(), OneKeyMode));

    child.Send(GetParam().key);
    const Ending ending = child.Finish(Millis(5000));
    ASSERT_FALSE(ending.timedOut) << "one key without Enter did not end the pause: " << child.Describe();
    EXPECT_TRUE(ExitedWith(child, ending, 0));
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

// A key typed soon after the reply, while the farewell settles: neither echoed
// nor counted. The pause still waits a second later, and a key then ends it.
struct LateKey {
    Millis after;  // after the reply was typed
    std::string key;
};

void PrintTo(const LateKey &k, std::ostream *out)
{
    *out << testing::PrintToString(k.key) << " " << k.after.count() << " ms after the reply";
}

class KeyInTheSettleTime : public testing::TestWithParam<LateKey> {};

TEST_P(KeyInTheSettleTime, IsDroppedUnseenAndThePauseWaits)
{
    Child child = Child::OnTerminal({SHUMEZIMI_PROGRAM});
    const termios before = SetModesOffTheDefaults(child.TerminalFd());
    child.Send("0 0 0 0 0 0 0 0 0 0\n");
    ASSERT_TRUE(child.ReadUntilContains("Wanna try again?", Millis(5000))) << child.Describe();
    child.Send("1\r");
    usleep(static_cast<useconds_t>(GetParam().after.count() * 1000));
    child.Send(GetParam().key);
    ASSERT_TRUE(child.StillRunningAfter(Millis(1000))) << "the key ended the pause: " << child.Describe();
    ASSERT_TRUE(ModesBecome(child.TerminalFd(), OneKeyMode));

    child.Send("x");
    const Ending ending = child.Finish(Millis(5000));
    EXPECT_TRUE(ExitedWith(child, ending, 0));
    EXPECT_EQ(AfterTheFarewell(child), kPausePrompt + "\r\n") << "the key was echoed, or the pause was not there";
    EXPECT_TRUE(SameModes(ModesOf(child.TerminalFd()), before));
    EXPECT_EQ(UnreadInput(child.TerminalFd()), "");
}

INSTANTIATE_TEST_SUITE_P(DoubleTapped, KeyInTheSettleTime,
                         testing::Values(LateKey{Millis(5), "\r"}, LateKey{Millis(100), "\r"},
                                         LateKey{Millis(150), " "}));

// The farewell shows at once and the prompt only after the settle time, also
// when output goes into a pipe and only input is the terminal.
class SettleTime : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(SettleTime, FollowsTheFarewellWhichShowsAtOnce)
{
    Child child = Child::OnTerminal(GetParam());
    child.Send(kWholeAttemptAndReply);
    ASSERT_TRUE(child.ReadUntilContains(kFarewellShown, Millis(5000))) << child.Describe();
    const auto farewell = std::chrono::steady_clock::now();
    EXPECT_EQ(AfterTheFarewell(child), "") << "the prompt came with the farewell";
    ASSERT_TRUE(child.ReadUntilContains(kPausePrompt, Millis(5000))) << child.Describe();
    const auto waited = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - farewell);
    EXPECT_GE(waited.count(), 150) << "ms from the farewell to the prompt";
    EXPECT_LE(waited.count(), 1000) << "ms from the farewell to the prompt";
    child.Send("x");
    EXPECT_TRUE(ExitedWith(child, child.Finish(Millis(5000)), 0));
}

INSTANTIATE_TEST_SUITE_P(Outputs, SettleTime,
                         testing::Values(std::vector<std::string>{SHUMEZIMI_PROGRAM},
                                         std::vector<std::string>{"/bin/sh", "-c", "\"$0\" | cat",
                                                                  SHUMEZIMI_PROGRAM}),
                         [](const testing::TestParamInfo<std::vector<std::string>> &info) {
                             return info.param.size() == 1 ? std::string("OnTheTerminal")
                                                           : std::string("IntoAPipe");
                         });

// A signal handled during the settle time (SIGCONT, as a shell's fg sends it)
// cuts the sleep short; the rest of the settle time must still pass, and only
// the rest: wherever the signal falls, the prompt comes about 300 ms after the
// farewell (a settle time begun anew after a signal 200 ms into it would bring
// it at 500 ms), and an Enter typed after the signal but within the settle
// time is dropped.
struct SignalInTheSettleTime {
    Millis signal;  // after the farewell
    Millis enter;   // after the farewell; 0 for none
};

void PrintTo(const SignalInTheSettleTime &s, std::ostream *out)
{
    *out << "SIGCONT " << s.signal.count() << " ms after the farewell";
    if (s.enter.count() > 0)
        *out << ", Enter at " << s.enter.count() << " ms";
}

class SettleTimeAfterASignal : public testing::TestWithParam<SignalInTheSettleTime> {};

TEST_P(SettleTimeAfterASignal, GoesOnForItsRestOnly)
{
    Child child = Child::OnTerminal({SHUMEZIMI_PROGRAM});
    child.Send(kWholeAttemptAndReply);
    ASSERT_TRUE(child.ReadUntilContains(kFarewellShown, Millis(5000))) << child.Describe();
    const auto farewell = std::chrono::steady_clock::now();
    usleep(static_cast<useconds_t>(GetParam().signal.count() * 1000));
    child.Signal(SIGCONT);
    if (GetParam().enter.count() > 0) {
        usleep(static_cast<useconds_t>((GetParam().enter - GetParam().signal).count() * 1000));
        child.Send("\r");
    }
    ASSERT_TRUE(child.ReadUntilContains(kPausePrompt, Millis(5000))) << child.Describe();
    const auto waited = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - farewell);
    EXPECT_GE(waited.count(), 250) << "ms from the farewell to the prompt";
    EXPECT_LT(waited.count(), 450) << "ms from the farewell to the prompt: the signal began the settle time anew";
    ASSERT_TRUE(child.StillRunningAfter(Millis(500))) << "the Enter in the settle time ended the pause: "
                                                      << child.Describe();
    child.Send("x");
    EXPECT_TRUE(ExitedWith(child, child.Finish(Millis(5000)), 0));
    EXPECT_EQ(AfterTheFarewell(child), kPausePrompt + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Sigcont, SettleTimeAfterASignal,
                         testing::Values(SignalInTheSettleTime{Millis(50), Millis(150)},
                                         SignalInTheSettleTime{Millis(200), Millis(0)}));

TEST(Pause, CtrlCEndsTheProgramAndRestoresTheTerminal)
{
    Child child = Child::OnTerminal({SHUMEZIMI_PROGRAM});
    const termios before = StartAndReachThePause(child);
    child.StillRunningAfter(Millis(100));
    child.Send("\x03");
    const Ending ending = child.Finish(Millis(5000));
    EXPECT_TRUE(KilledBy(child, ending, SIGINT));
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
    EXPECT_TRUE(KilledBy(child, ending, GetParam()));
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

// Signals sent a few microseconds apart, to drills at the pause: however they
// interleave with the handlers, the program ends as the first ending signal
// says (or, with none, by a key) and leaves the terminal as it found it. With
// no shell around, a stop is not carried out (the drill's process group has
// no parent in its session), but the handlers all run.
struct SignalRace {
    std::vector<int> signals;  // 0 stands for a key typed at that point
    int endsBy;                // the signal that ends the drill, or 0 for a key
};

void PrintTo(const SignalRace &race, std::ostream *out)
{
    for (int signal : race.signals)
        *out << (signal == 0 ? "key" : sigabbrev_np(signal)) << ", ";
    *out << "ends by " << (race.endsBy == 0 ? "a key" : sigabbrev_np(race.endsBy));
}

class SignalsCloseTogether : public testing::TestWithParam<SignalRace> {};

TEST_P(SignalsCloseTogether, LeaveTheTerminalAsFound)
{
    // Every run waits for the settle time, so the drills run side by side.
    const int runs = 40;
    const SignalRace &race = GetParam();
    // In an instrumented build, LeakSanitizer's check at exit stops the
    // program's thread with ptrace and can hang when a SIGCONT comes then;
    // leaks are not what this test is about.
    const char *sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck =
        "ASAN_OPTIONS=" + (sanitizer != nullptr ? std::string(sanitizer) + ":" : std::string()) + "detect_leaks=0";
    std::vector<Child> children;
    std::vector<termios> before;
    children.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        children.push_back(Child::OnTerminal({SHUMEZIMI_PROGRAM}, {noLeakCheck}));
        before.push_back(SetModesOffTheDefaults(children.back().TerminalFd()));
        children.back().Send(kWholeAttemptAndReply);
    }
    for (Child &child : children)
        ASSERT_TRUE(child.ReadUntilContains(kPausePrompt, Millis(5000))) << child.Describe();
    for (int i = 0; i < runs; ++i) {
        // From none to 100 microseconds between two signals.
        const auto gap = std::chrono::microseconds(i * 100 / runs);
        for (std::size_t at = 0; at < race.signals.size(); ++at) {
            if (at > 0) {
                const auto until = std::chrono::steady_clock::now() + gap;
                while (std::chrono::steady_clock::now() < until) {
                }
            }
            if (race.signals[at] == 0)
                children[i].Send("x");
            else
                children[i].Signal(race.signals[at]);
        }
    }
    for (int i = 0; i < runs; ++i) {
        SCOPED_TRACE("run " + std::to_string(i) + ", " + std::to_string(i * 100 / runs) + " us apart");
        Child &child = children[i];
        if (race.endsBy == 0 && child.StillRunningAfter(Millis(50)))
            child.Send("x");
        const Ending ending = child.Finish(Millis(5000));
        if (race.endsBy == 0)
            EXPECT_TRUE(ExitedWith(child, ending, 0));
        else
            EXPECT_TRUE(KilledBy(child, ending, race.endsBy));
        EXPECT_TRUE(SameModes(ModesOf(child.TerminalFd()), before[i])) << child.Describe();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mixes, SignalsCloseTogether,
    testing::Values(SignalRace{{SIGINT, SIGTSTP}, SIGINT}, SignalRace{{SIGQUIT, SIGTSTP}, SIGQUIT},
                    SignalRace{{SIGTERM, SIGTSTP}, SIGTERM}, SignalRace{{SIGHUP, SIGTSTP}, SIGHUP},
                    SignalRace{{SIGTSTP, SIGINT}, SIGINT}, SignalRace{{SIGCONT, SIGTERM}, SIGTERM},
                    SignalRace{{SIGTERM, SIGCONT}, SIGTERM}, SignalRace{{SIGTSTP, SIGCONT, SIGHUP}, SIGHUP},
                    SignalRace{{SIGTSTP, SIGTSTP, SIGCONT}, 0}, SignalRace{{0, SIGCONT}, 0},
                    SignalRace{{0, SIGTSTP, SIGCONT}, 0}));

TEST(Pause, ASignalIgnoredBeforeTheDrillStartedStaysIgnored)
{
    Child child = Child::OnTerminal({"/bin/sh", "-c", "trap '' HUP; exec \"$0\"", SHUMEZIMI_PROGRAM});
    const termios before = StartAndReachThePause(child);
    ASSERT_TRUE(ModesBecome(child.TerminalFd(), OneKeyMode));
    child.Signal(SIGHUP);
    ASSERT_TRUE(child.StillRunningAfter(Millis(300))) << "an ignored SIGHUP ended the pause: " << child.Describe();
    child.Send("x");
    const Ending ending = child.Finish(Millis(5000));
    EXPECT_TRUE(ExitedWith(child, ending, 0));
    EXPECT_TRUE(SameModes(ModesOf(child.TerminalFd()), before));
}

// The terminal hangs up while the pause reads its key, with SIGHUP ignored:
// a read error, said on standard error (here a pipe).
TEST(Pause, AHangUpIsAReadError)
{
    Child child = Child::OnTerminal({"/bin/sh", "-c", "trap '' HUP; exec \"$0\"", SHUMEZIMI_PROGRAM}, {},
                                    OnPipes{false, true});
    StartAndReachThePause(child);
    // Once the prompt is there, the key is being read.
    ASSERT_TRUE(child.StillRunningAfter(Millis(200))) << child.Describe();
    child.HangUp();
    const Ending ending = child.Finish(Millis(5000));
    EXPECT_TRUE(ExitedWith(child, ending, 1));
    EXPECT_EQ(child.Errors(), "shumezimi: read error: Input/output error\n");
}

// Input from the terminal and output into a pipe: the learner is still at the
// keyboard, so the pause is still there.
TEST(Pause, OutputIntoAPipeKeepsThePause)
{
    Child child = Child::OnTerminal({"/bin/sh", "-c", "{ \"$0\"; echo \"drill=$?\"; } | cat", SHUMEZIMI_PROGRAM});
    const termios before = StartAndReachThePause(child);
    ASSERT_TRUE(child.StillRunningAfter(Millis(300))) << "the pause did not wait for a key: " << child.Describe();
    child.Send("x");
    const Ending ending = child.Finish(Millis(5000));
    ASSERT_FALSE(ending.timedOut) << child.Describe();
    EXPECT_NE(AfterThePrompt(child).find("drill=0"), std::string::npos) << Visible(child.Output());
    EXPECT_TRUE(SameModes(ModesOf(child.TerminalFd()), before));
}

TEST(Pause, EndOfInputOnATerminalGivesNoPause)
{
    Child child = Child::OnTerminal({SHUMEZIMI_PROGRAM});
    ASSERT_TRUE(child.ReadUntilContains(" = ", Millis(5000)));
    child.Send("\x04");
    const Ending ending = child.Finish(Millis(5000));
    ASSERT_FALSE(ending.timedOut) << "the drill waited after end of input: " << child.Describe();
    EXPECT_TRUE(ExitedWith(child, ending, 0));
    const std::string &out = child.Output();
    EXPECT_EQ(out.find(kPausePrompt), std::string::npos);
    const std::string farewell = "\r\n" + kFarewellShown;
    ASSERT_GE(out.size(), farewell.size());
    EXPECT_EQ(out.substr(out.size() - farewell.size()), farewell) << Visible(out);
}

// The drill under an interactive shell with job control, at the pause. The
// shells edit no lines of their own, so the modes seen while the drill is
// stopped or in the background are the ones the drill left.
class JobShell : public testing::TestWithParam<std::vector<std::string>> {
protected:
    void SetUp() override
    {
        shell_.emplace(Child::OnTerminal(GetParam(), {"PS1=$ ", "HISTFILE=/dev/null", "ENV="}));
        ASSERT_TRUE(shell_->ReadUntilContains("$ ", Millis(5000))) << shell_->Describe();
        before_ = ModesOf(Shell().TerminalFd());
    }

    Child &Shell() { return *shell_; }

    // Starts the drill from the shell and brings it to the pause.
    void RunToThePause()
    {
        // Quoted for the shell: the program's path may hold a space.
        Shell().Send("'" + std::string(SHUMEZIMI_PROGRAM) + "'\n");
        ASSERT_TRUE(Shell().ReadUntilContains(" = ", Millis(5000))) << Shell().Describe();
        Shell().Send(kWholeAttemptAndReply);
        ASSERT_TRUE(Shell().ReadUntilContains(kPausePrompt, Millis(5000))) << Shell().Describe();
        ASSERT_TRUE(ModesBecome(Shell().TerminalFd(), OneKeyMode));
    }

    // Types keys and waits for the shell's prompt after what they printed.
    void TypeForTheShell(const std::string &keys, const std::string &printed)
    {
        const std::size_t mark = Shell().Output().size();
        Shell().Send(keys);
        ASSERT_TRUE(Shell().ReadUntilContains(printed, Millis(5000), mark)) << Shell().Describe();
        ASSERT_TRUE(Shell().ReadUntilContains("$ ", Millis(5000), mark)) << Shell().Describe();
    }

    // Ctrl-Z: the drill stops, with the terminal as it was before.
    void StopWithCtrlZ(const std::string &keys = "\x1a")
    {
        TypeForTheShell(keys, "Stopped");
        EXPECT_TRUE(SameModes(ModesOf(Shell().TerminalFd()), before_)) << "the drill stopped in its own mode";
    }

    // fg: the pause waits for one key again, unechoed and without Enter.
    void ContinueWithFg()
    {
        Shell().Send("fg\n");
        ASSERT_TRUE(ModesBecome(Shell().TerminalFd(), OneKeyMode)) << "one-key mode did not come back";
        ASSERT_TRUE(Shell().StillRunningAfter(Millis(200)));
    }

    // bg: the drill goes on in the background, where it leaves the terminal
    // alone, and stops as soon as it reads.
    void SendToTheBackground()
    {
        Shell().Send("bg\n");
        ASSERT_TRUE(Shell().StillRunningAfter(Millis(300)));
        EXPECT_TRUE(SameModes(ModesOf(Shell().TerminalFd()), before_)) << "the drill in the background set its mode";
    }

    // One key ends the pause, unechoed, and the drill's status is 0.
    void EndWithAKey()
    {
        const std::size_t mark = Shell().Output().size();
        Shell().Send("x");
        ASSERT_TRUE(Shell().ReadUntilContains("$ ", Millis(5000), mark)) << "one key did not end the pause: "
                                                                         << Shell().Describe();
        EXPECT_EQ(Shell().Output().substr(mark).find('x'), std::string::npos) << "the key was echoed";
        EXPECT_TRUE(SameModes(ModesOf(Shell().TerminalFd()), before_));
        TypeForTheShell("echo drill=$?\n", "drill=0");
    }

    // The drill's process id: the shell's one child.
    pid_t DrillPid()
    {
        const std::string children = "/proc/" + std::to_string(Shell().Pid()) + "/task/" +
                                     std::to_string(Shell().Pid()) + "/children";
        std::FILE *list = std::fopen(children.c_str(), "r");
        int pid = -1;
        if (list != nullptr) {
            if (std::fscanf(list, "%d", &pid) != 1)
                pid = -1;
            std::fclose(list);
        }
        return pid;
    }

    void TearDown() override
    {
        Shell().Send("exit\n");
        EXPECT_FALSE(Shell().Finish(Millis(5000)).timedOut) << Shell().Describe();
    }

    std::optional<Child> shell_;
    termios before_{};
};

TEST_P(JobShell, CtrlZStopsWithTheTerminalRestoredAndFgGoesOnWaitingForOneKey)
{
    RunToThePause();
    StopWithCtrlZ();
    ContinueWithFg();
    EndWithAKey();
}

TEST_P(JobShell, CtrlZAndFgTwice)
{
    RunToThePause();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("round " + std::to_string(i + 1));
        StopWithCtrlZ();
        ContinueWithFg();
    }
    EndWithAKey();
}

// Two Ctrl-Z in one go stop the drill once: one fg resumes the wait.
TEST_P(JobShell, TwoCtrlZAtOnceNeedOneFg)
{
    RunToThePause();
    StopWithCtrlZ("\x1a\x1a");
    ContinueWithFg();
    EndWithAKey();
}

// Two SIGTSTPs a few microseconds apart, sent from outside, stop the drill
// once: one fg resumes the wait, and it is not stopped again. Round after
// round at the same pause, with the gap growing.
TEST_P(JobShell, TwoStopSignalsCloseTogetherNeedOneFg)
{
    RunToThePause();
    const pid_t drill = DrillPid();
    ASSERT_GT(drill, 0) << "the drill is not a child of the shell";
    const int rounds = 60;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(round * 60 / rounds) + " us apart");
        std::size_t mark = Shell().Output().size();
        kill(drill, SIGTSTP);
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(round * 60 / rounds);
        while (std::chrono::steady_clock::now() < until) {
        }
        kill(drill, SIGTSTP);
        ASSERT_TRUE(Shell().ReadUntilContains("Stopped", Millis(5000), mark)) << Shell().Describe();
        ASSERT_TRUE(Shell().ReadUntilContains("$ ", Millis(5000), mark)) << Shell().Describe();
        mark = Shell().Output().size();
        Shell().Send("fg\n");
        ASSERT_TRUE(ModesBecome(Shell().TerminalFd(), OneKeyMode)) << "one-key mode did not come back";
        ASSERT_TRUE(Shell().StillRunningAfter(Millis(30)));
        ASSERT_EQ(Shell().Output().find("Stopped", mark), std::string::npos)
            << "stopped again after one fg: " << Shell().Describe();
    }
    EndWithAKey();
}

// After bg, fg brings the one-key mode back.
TEST_P(JobShell, BgLeavesTheTerminalAloneAndFgBringsThePauseBack)
{
    RunToThePause();
    StopWithCtrlZ();
    SendToTheBackground();
    ContinueWithFg();
    EndWithAKey();
}

// A job sent to the background at the pause, and stopped there for input,
// ends as soon as it is killed and continued (bash's kill continues it by
// itself, dash's does not): it does not stop again to set the terminal.
TEST_P(JobShell, BgThenKillEndsTheJob)
{
    RunToThePause();
    StopWithCtrlZ();
    SendToTheBackground();
    const std::size_t mark = Shell().Output().size();
    TypeForTheShell("kill %1; kill -CONT %1 2>/dev/null; sleep 0.3; jobs; echo listed-$((6*7))\n", "listed-42");
    const std::string after = Shell().Output().substr(mark);
    EXPECT_NE(after.find("Terminated"), std::string::npos) << Visible(after);
    EXPECT_EQ(after.find("Stopped"), std::string::npos) << Visible(after);
    EXPECT_TRUE(SameModes(ModesOf(Shell().TerminalFd()), before_));
}

INSTANTIATE_TEST_SUITE_P(Shells, JobShell,
                         testing::Values(std::vector<std::string>{"/bin/bash", "--norc", "--noprofile",
                                                                  "--noediting", "-i"},
                                         std::vector<std::string>{"/bin/dash", "-i"}),
                         [](const testing::TestParamInfo<std::vector<std::string>> &info) {
                             return info.param[0] == "/bin/bash" ? std::string("bash") : std::string("dash");
                         });
