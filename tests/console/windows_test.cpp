// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
// The 32-bit Windows build, run under Wine. Over pipes the transcript must be
// the same as on Linux but for Windows' CR LF line ends, and at the end the
// command interpreter's own PAUSE must run. On a pseudo-terminal, where Wine
// gives the exe a real console, the keys typed before PAUSE's prompt, and in
// the settle time after the farewell, must not end PAUSE.
#include "ending_checks.hpp"
#include "session.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

using drilltest::Child;
using drilltest::Ending;
using drilltest::ExitedWith;
using drilltest::kWinePausePrompt;
using drilltest::Millis;
using drilltest::Question;
using drilltest::Session;
using drilltest::Visible;

namespace {

// Wine's first start in a new prefix sets it up, which takes a while.
const Millis kWineBound(120000);

// A fresh Wine prefix in a temporary folder, shared by all the tests of this
// run and removed at the end.
class FreshWinePrefix : public testing::Environment {
public:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "shumezimi-wine-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        prefix_ = pattern;
        setenv("WINEPREFIX", prefix_.c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        Child boot = Child::OverPipes({WINE_PROGRAM, "wineboot", "--init"});
        const Ending ending = boot.Finish(kWineBound);
        ASSERT_FALSE(ending.timedOut) << "Wine did not set up its prefix in time";
        ASSERT_EQ(ending.code, 0) << boot.Errors();
    }

    void TearDown() override
    {
        Child stop = Child::OverPipes({WINESERVER_PROGRAM, "-k"});
        stop.Finish(Millis(30000));
        std::error_code ignored;
        std::filesystem::remove_all(prefix_, ignored);
    }

private:
    std::string prefix_;
};

Session WindowsSession()
{
    return Session({WINE_PROGRAM, SHUMEZIMI_WINDOWS_PROGRAM}, {}, "\r\n", kWineBound);
}

// What Wine's console shows on a terminal, without its escape sequences: it
// hides and shows the cursor, clears to the end of the line, and moves the
// cursor forward over a trailing blank instead of writing it.
std::string ShownOnTheTerminal(const std::string &raw)
{
    std::string shown;
    for (std::size_t at = 0; at < raw.size(); ++at) {
        if (raw.compare(at, 2, "\x1b[") != 0) {
            shown += raw[at];
            continue;
        }
        std::size_t end = at + 2;
        while (end < raw.size() && (raw[end] < '@' || raw[end] > '~'))
            ++end;
        if (end < raw.size() && raw[end] == 'C') {
            const std::string count = raw.substr(at + 2, end - at - 2);
            shown += std::string(count.empty() ? 1 : std::stoul(count), ' ');
        }
        at = end;
    }
    return shown;
}

}  // namespace

TEST(Windows, FullSessionWithReplayEndsWithTheInterpretersPause)
{
    Session s = WindowsSession();
    s.Attempt(7);
    s.Type("0\n");
    s.Expect("\n");
    s.Attempt(10);
    s.Type("1\n");
    s.Farewell();
    // The interpreter's own prompt, as Wine words it, and nothing after it.
    EXPECT_EQ(s.Finish(), kWinePausePrompt);
}

TEST(Windows, TextAndNumbersOutOfRangeAtAQuestion)
{
    Session s = WindowsSession();
    const Question q = s.Ask();
    s.Type("abc 12\r\n");
    s.AskedForNumber();
    const Question again = s.QuestionLine();
    EXPECT_EQ(again, q);
    s.Type("99999999999\n");
    s.Wrong(q);
    for (int i = 1; i < 10; ++i)
        s.Answer(s.Ask(), true);
    s.Score(9);
    s.ReplayPrompt();
    s.Type("-1\n");
    s.Farewell();
    EXPECT_EQ(s.Finish(), kWinePausePrompt);
}

TEST(Windows, EndOfInputAtAQuestionEndsWithoutPause)
{
    Session s = WindowsSession();
    s.Answer(s.Ask(), true);
    s.Ask();
    s.Process().CloseInput();
    s.Farewell();
    s.End();
}

// An input that cannot be read (a folder) stops the drill with the read
// error, rather than being waited for.
TEST(Windows, AnInputThatCannotBeReadIsAReadError)
{
    Child child = Child::OverPipes({"/bin/sh", "-c", "exec \"$0\" \"$1\" </", WINE_PROGRAM, SHUMEZIMI_WINDOWS_PROGRAM});
    // The prefix is set up by now: a drill that waited would not end.
    const Ending ending = child.Finish(Millis(30000));
    ASSERT_TRUE(ExitedWith(child, ending, 1)) << "output: " << Visible(child.Output());
    EXPECT_EQ(child.Errors(), "shumezimi: read error: Invalid argument\r\n");
    EXPECT_EQ(child.Output().substr(0, 11), "Zgjidhe :\r\n");
}

// The reply, and keys typed with it or soon after it on the console.
struct KeysAfterTheReply {
    std::string reply;  // typed at the replay prompt
    Millis after;       // how long after the reply
    std::string key;    // the next key, if any
};

void PrintTo(const KeysAfterTheReply &keys, std::ostream *out)
{
    *out << testing::PrintToString(keys.reply) << ", then " << testing::PrintToString(keys.key) << " "
         << keys.after.count() << " ms later";
}

// Waits, bounded, until Wine's console has set the terminal to hand it each
// key as it comes; before that, the terminal would turn Enter into a line feed.
bool TakesKeysOneByOne(const Child &child)
{
    for (int i = 0; i < 1000; ++i) {
        termios modes{};
        if (tcgetattr(child.TerminalFd(), &modes) == 0 && (modes.c_lflag & ICANON) == 0 &&
            (modes.c_iflag & ICRNL) == 0)
            return true;
        usleep(10000);
    }
    return false;
}

// Types the first answer's 0 until Wine's console shows it: under load, keys
// typed while the console is still setting the terminal up can be dropped.
// A 0 taken twice is still the answer 0.
bool FirstKeyTaken(Child &child)
{
    for (int i = 0; i < 10; ++i) {
        const std::size_t from = child.Output().size();
        child.Send("0");
        if (child.ReadUntilContains("0", Millis(1000), from))
            return true;
    }
    return false;
}

// Starts the exe under Wine on a terminal, at its first question, with the
// first answer's 0 taken. Now and then Wine's console takes no key typed on
// the terminal at all, however long it is given (seen in about one start in
// twenty); such a start is given up and made again, three times at most.
std::optional<Child> StartedTakingKeys()
{
    std::optional<Child> child;
    for (int start = 0; start < 3; ++start) {
        child.reset();
        child.emplace(Child::OnTerminal({WINE_PROGRAM, SHUMEZIMI_WINDOWS_PROGRAM}));
        // The blank after "=" shows as a move of the cursor.
        EXPECT_TRUE(child->ReadUntilContains(" =", kWineBound)) << child->Describe();
        EXPECT_TRUE(TakesKeysOneByOne(*child)) << child->Describe();
        if (FirstKeyTaken(*child))
            return child;
        std::printf("Wine's console took no key; starting it again: %s\n", child->Describe().c_str());
    }
    return std::nullopt;
}

class OnAConsole : public testing::TestWithParam<KeysAfterTheReply> {};

TEST_P(OnAConsole, PauseWaitsForAKeyPressedAfterItsPrompt)
{
    std::optional<Child> started = StartedTakingKeys();
    ASSERT_TRUE(started.has_value()) << "Wine's console took no key in three starts";
    Child &child = *started;
    child.Send(" 0 0 0 0 0 0 0 0 0\r");
    ASSERT_TRUE(child.ReadUntilContains("Wanna try again?", Millis(10000))) << child.Describe();
    child.Send(GetParam().reply);
    usleep(static_cast<useconds_t>(GetParam().after.count() * 1000));
    child.Send(GetParam().key);
    ASSERT_TRUE(child.StillRunningAfter(Millis(1500))) << "a key typed ahead ended PAUSE: " << child.Describe();

    child.Send("x");
    const Ending ending = child.Finish(Millis(10000));
    EXPECT_TRUE(ExitedWith(child, ending, 0));
    const std::string shown = ShownOnTheTerminal(child.Output());
    const std::size_t farewell = shown.find("Faliminderit!");
    ASSERT_NE(farewell, std::string::npos) << Visible(shown);
    EXPECT_EQ(shown.substr(farewell), "Faliminderit!\r\r\n" + kWinePausePrompt) << "raw: " << Visible(child.Output());
}

INSTANTIATE_TEST_SUITE_P(Keys, OnAConsole,
                         testing::Values(KeysAfterTheReply{"1\r\r", Millis(0), ""},
                                         KeysAfterTheReply{"1\r", Millis(30), "\r"},
                                         KeysAfterTheReply{"1\r", Millis(100), "\r"}));

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new FreshWinePrefix);
    return RUN_ALL_TESTS();
}
