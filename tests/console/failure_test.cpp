// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
// Read and write errors: an output that cannot be written and an input that
// cannot be read stop the drill at once with one line on standard error and
// status 1, while input that is merely not ready yet is waited for.
#include "ending_checks.hpp"
#include "session.hpp"

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using drilltest::Child;
using drilltest::Ending;
using drilltest::ExitedWith;
using drilltest::KilledBy;
using drilltest::Millis;
using drilltest::OnPipes;
using drilltest::Session;

namespace {

// The drill started by the shell with one of its standard streams redirected.
Child Redirected(const std::string &redirection)
{
    return Child::OverPipes({"/bin/sh", "-c", "exec \"$0\" " + redirection, SHUMEZIMI_PROGRAM});
}

struct BrokenStream {
    std::string redirection;
    std::string message;  // what standard error must say
    bool asksFirst;       // whether the first question reaches the output
};

void PrintTo(const BrokenStream &stream, std::ostream *out)
{
    *out << stream.redirection;
}

}  // namespace

class BrokenStreamTest : public testing::TestWithParam<BrokenStream> {};

TEST_P(BrokenStreamTest, StopsAtOnceWithTheErrorAndStatusOne)
{
    const BrokenStream &stream = GetParam();
    Child child = Redirected(stream.redirection);
    child.Send("0 0 0 0 0 0 0 0 0 0\n0\n0 0 0 0 0 0 0 0 0 0\n1\n");
    const Ending ending = child.Finish(Millis(5000));
    ASSERT_TRUE(ExitedWith(child, ending, 1)) << "output: " << child.Output();
    EXPECT_EQ(child.Errors(), stream.message);
    if (stream.asksFirst) {
        ASSERT_EQ(child.Output().size(), 18u) << child.Output();
        EXPECT_EQ(child.Output().substr(0, 10), "Zgjidhe :\n");
        EXPECT_EQ(child.Output().substr(15), " = ");
    } else {
        EXPECT_EQ(child.Output(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BrokenStreamTest,
    testing::Values(BrokenStream{">/dev/full", "shumezimi: write error: No space left on device\n", false},
                    BrokenStream{">&-", "shumezimi: write error: Bad file descriptor\n", false},
                    BrokenStream{"</", "shumezimi: read error: Is a directory\n", true},
                    BrokenStream{"<&-", "shumezimi: read error: Bad file descriptor\n", true}));

// A reader that goes away while endless answers keep coming: with SIGPIPE
// ignored the drill must stop by itself with status 1, not write on forever.
TEST(ReaderGoesAway, WithBrokenPipesIgnoredTheDrillEndsWithStatusOne)
{
    Child child = Child::OverPipes({"/bin/sh", "-c", "trap '' PIPE; exec \"$0\"", SHUMEZIMI_PROGRAM});
    ASSERT_TRUE(child.ReadUntilContains(" = ", Millis(5000)));
    child.CloseOutput();
    std::string answers;
    for (int i = 0; i < 100000; ++i)
        answers += "0 ";
    child.Send(answers);
    const Ending ending = child.Finish(Millis(5000));
    ASSERT_TRUE(ExitedWith(child, ending, 1)) << "the drill went on writing into a broken pipe?";
    EXPECT_EQ(child.Errors(), "shumezimi: write error: Broken pipe\n");
}

// The reader goes away and then input ends: the only writes left are the
// line end and the farewell, whose failure must still give status 1.
TEST(ReaderGoesAway, ThenEndOfInputStillGivesTheWriteError)
{
    Child child = Child::OverPipes({"/bin/sh", "-c", "trap '' PIPE; exec \"$0\"", SHUMEZIMI_PROGRAM});
    ASSERT_TRUE(child.ReadUntilContains(" = ", Millis(5000)));
    child.CloseOutput();
    child.CloseInput();
    const Ending ending = child.Finish(Millis(5000));
    ASSERT_TRUE(ExitedWith(child, ending, 1));
    EXPECT_EQ(child.Errors(), "shumezimi: write error: Broken pipe\n");
}

// Output on a terminal that goes away while the drill waits for the tenth
// answer, which then comes on a pipe (with SIGHUP ignored, as under nohup):
// the feedback, the score line and the replay prompt all end in line ends,
// each written as it ends, so the failed write shows in the stream's error
// state rather than in a flush. The drill must stop at once, not go on to
// wait for a reply.
TEST(TerminalGoesAway, WhileAnswersComeOnAPipeTheDrillEndsWithStatusOne)
{
    Child child = Child::OnTerminal({"/bin/sh", "-c", "trap '' HUP; exec \"$0\"", SHUMEZIMI_PROGRAM}, {},
                                    OnPipes{true, true});
    child.Send("0 0 0 0 0 0 0 0 0\n");
    std::size_t at = 0;
    for (int question = 1; question <= 10; ++question) {
        ASSERT_TRUE(child.ReadUntilContains("Zgjidhe :", Millis(5000), at)) << "question " << question << ": "
                                                                            << child.Describe();
        at = child.Output().find("Zgjidhe :", at) + 1;
    }
    ASSERT_TRUE(child.ReadUntilContains(" = ", Millis(5000), at)) << child.Describe();
    child.HangUp();
    child.Send("0\n");
    const Ending ending = child.Finish(Millis(3000));
    ASSERT_TRUE(ExitedWith(child, ending, 1));
    EXPECT_EQ(child.Errors(), "shumezimi: write error: Input/output error\n");
}

// A write error that the file system reports only when standard output is
// closed, at either normal end of the drill, is a write error too.
class ErrorAtClose : public testing::TestWithParam<std::string> {};

TEST_P(ErrorAtClose, IsAWriteErrorWithStatusOne)
{
    // Preloaded by name, with its folder on the library path: LD_PRELOAD splits at spaces.
    Session s({SHUMEZIMI_PROGRAM}, drilltest::PreloadEnvironment(FAILING_CLOSE_LIBRARY));
    s.Answer(s.Ask(), true);
    s.Ask();
    s.Type(GetParam());
    s.Process().CloseInput();
    const Ending ending = s.Process().Finish(Millis(5000));
    ASSERT_TRUE(ExitedWith(s.Process(), ending, 1));
    EXPECT_EQ(s.Process().Errors(), "shumezimi: write error: Input/output error\n");
    EXPECT_EQ(s.Process().Output().substr(s.Process().Output().size() - 14), "Faliminderit!\n");
}

// The last eight answers and the reply 1, or end of input at the second question.
INSTANTIATE_TEST_SUITE_P(Ends, ErrorAtClose, testing::Values("0 0 0 0 0 0 0 0 0\n1\n", ""));

TEST(ReaderGoesAway, WithBrokenPipesAtTheirDefaultTheDrillDiesBySigpipe)
{
    Child child = Child::OverPipes({SHUMEZIMI_PROGRAM});
    ASSERT_TRUE(child.ReadUntilContains(" = ", Millis(5000)));
    child.CloseOutput();
    child.Send("0 0 0 0 0 0 0 0 0 0\n0\n");
    const Ending ending = child.Finish(Millis(5000));
    EXPECT_TRUE(KilledBy(child, ending, SIGPIPE));
}

// Input that is not ready when the drill first reads it is waited for: the
// whole session then runs exactly as with a blocking input.
TEST(NonBlockingInput, IsWaitedForAndNothingTypedIsLost)
{
    Session s(Child::OverPipes({SHUMEZIMI_PROGRAM}, {}, true));
    const drilltest::Question first = s.Ask();
    ASSERT_TRUE(s.Process().StillRunningAfter(Millis(300))) << "the drill did not wait for its input";
    s.Answer(first, true);
    for (int i = 1; i < 10; ++i) {
        const drilltest::Question q = s.Ask();
        s.Process().StillRunningAfter(Millis(i == 5 ? 200 : 0));
        s.Answer(q, i < 6);
    }
    s.Score(6);
    s.ReplayPrompt();
    s.Type("0\n");
    s.Expect("\n");
    s.Type("0 0 0 0 0 0 0 0 0 0 ");
    s.Type("yes\n1\n");
    s.Score(s.QuestionsAnsweredWithZeros());
    s.ReplayPrompt();
    s.AskedForNumber();
    s.ReplayPromptAgain();
    s.Farewell();
    s.End();
}

// Input waited for and then ended: end of input as at any read.
TEST(NonBlockingInput, WaitedForAndThenEndedSaysGoodbye)
{
    Session s(Child::OverPipes({SHUMEZIMI_PROGRAM}, {}, true));
    s.Answer(s.Ask(), true);
    s.Ask();
    ASSERT_TRUE(s.Process().StillRunningAfter(Millis(300))) << "the drill did not wait for its input";
    s.Process().CloseInput();
    s.Farewell();
    s.End();
}

// The wait for input that is not ready yet sleeps: it does not spin.
TEST(NonBlockingInput, TheWaitUsesAlmostNoProcessorTime)
{
    Session s(Child::OverPipes({SHUMEZIMI_PROGRAM}, {}, true));
    s.Ask();
    ASSERT_TRUE(s.Process().StillRunningAfter(Millis(500))) << "the drill did not wait for its input";
    s.Process().CloseInput();
    s.Farewell();
    s.End();
    const Ending ending = s.Process().Finish(Millis(5000));
    EXPECT_LT(ending.cpu.count(), 100) << "milliseconds of processor time for a whole run with a wait of 500 ms";
}
