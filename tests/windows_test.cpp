// SPDX-License-Identifier: BSD-2-Clause
// The 32-bit Windows build, run under Wine over pipes: the transcript must be
// the same as on Linux but for Windows' CR LF line ends, and at the end the
// command interpreter's own PAUSE must run.
#include "session.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

using drilltest::Child;
using drilltest::Ending;
using drilltest::Millis;
using drilltest::Question;
using drilltest::Session;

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
    // The interpreter's own prompt; its wording differs between Windows and Wine.
    EXPECT_EQ(s.Finish().rfind("Press any key to continue", 0), 0u);
}

TEST(Windows, TextAndNumbersOutOfRangeAtAQuestion)
{
    Session s = WindowsSession();
    const Question q = s.Ask();
    s.Type("abc 12\r\n");
    s.AskedForNumber();
    const Question again = s.QuestionLine();
    EXPECT_EQ(q.num * 10 + q.num2, again.num * 10 + again.num2);
    s.Type("99999999999\n");
    s.Wrong(q);
    for (int i = 1; i < 10; ++i)
        s.Answer(s.Ask(), true);
    s.Score(9);
    s.ReplayPrompt();
    s.Type("-1\n");
    s.Farewell();
    EXPECT_EQ(s.Finish().rfind("Press any key to continue", 0), 0u);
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

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new FreshWinePrefix);
    return RUN_ALL_TESTS();
}
