// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
// End-to-end tests of the drill over pipes: every transcript is checked byte
// for byte while the test answers the questions as they appear.
#include "session.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using drilltest::Question;
using drilltest::Session;

namespace {

const std::vector<std::string> kProgram = {SHUMEZIMI_PROGRAM};

// The program with its clock pinned to the given second, so that its
// questions follow from that seed.
Session PinnedSession(long seconds)
{
    std::vector<std::string> env = drilltest::PreloadEnvironment(FIXED_CLOCK_LIBRARY);
    env.push_back("SHUMEZIMI_TEST_TIME=" + std::to_string(seconds));
    return Session(kProgram, env);
}

// The ten questions an attempt seeded with this second asks: the first draw
// of each question is its first factor, the second draw its second.
std::vector<Question> QuestionsSeededWith(long seconds)
{
    std::srand(static_cast<unsigned>(seconds));
    std::vector<Question> questions;
    for (int i = 0; i < 10; ++i) {
        const int num = std::rand() % 10;
        const int num2 = std::rand() % 10;
        questions.push_back(Question{num, num2});
    }
    return questions;
}

}  // namespace

// Every number of right answers, 0 to 10, against its grade mark. The right
// answers are spread over the attempt rather than coming first.
class GradeBand : public testing::TestWithParam<int> {};

TEST_P(GradeBand, ScoreLineShowsRightAnswersOutOfTenAndTheMark)
{
    const int correct = GetParam();
    Session s(kProgram);
    for (int i = 0; i < 10; ++i)
        s.Answer(s.Ask(), (i * 7) % 10 < correct);
    s.Score(correct);
    s.ReplayPrompt();
    s.Type("1\n");
    s.Farewell();
    s.End();
}

INSTANTIATE_TEST_SUITE_P(AllCounts, GradeBand, testing::Range(0, 11));

TEST(Drill, ReplyZeroStartsAFreshAttemptWithTalliesAtZero)
{
    Session s(kProgram);
    s.Attempt(10);
    s.Type("  \n\t0\n");
    s.Expect("\n");
    s.Attempt(3);
    s.Type("1\n");
    s.Farewell();
    s.End();
}

class EndingReply : public testing::TestWithParam<std::string> {};

TEST_P(EndingReply, EndsTheDrillLikeOne)
{
    Session s(kProgram);
    s.Attempt(6);
    s.Type(GetParam());
    s.Farewell();
    s.End();
}

INSTANTIATE_TEST_SUITE_P(Replies, EndingReply,
                         testing::Values("1\n", "2\n", "-1\n", "7\n", "10\n", "   \n\n  1\n", "+1\n",
                                         "99999999999\n", "-2147483649\n", "4294967296\n",
                                         "18446744073709551616\n"));

TEST(Drill, AnswerFormsAreReadAsWholeNumbers)
{
    // A clock second whose questions have a non-zero product first, for "+",
    // a zero product fourth, for "-0", and a non-zero product fifth, for "-"
    // before the right digits.
    long seconds = 1000;
    for (;;) {
        const std::vector<Question> questions = QuestionsSeededWith(seconds);
        if (questions[0].Product() != 0 && questions[3].Product() == 0 && questions[4].Product() != 0)
            break;
        ++seconds;
    }
    Session s = PinnedSession(seconds);

    Question q = s.Ask();
    ASSERT_NE(q.Product(), 0);
    s.Type("+" + std::to_string(q.Product()) + "\n");
    s.Right(q);

    q = s.Ask();
    s.Type("00" + std::to_string(q.Product()) + "\n");
    s.Right(q);

    q = s.Ask();
    s.Type("  \t\n\n \r\n" + std::to_string(q.Product()) + "\r\n");
    s.Right(q);

    q = s.Ask();
    ASSERT_EQ(q.Product(), 0);
    s.Type("-0\n");
    s.Right(q, "0");

    // The right digits with a minus before them: wrong, but for a zero product.
    int correct = 4;
    for (int i = 4; i < 10; ++i) {
        q = s.Ask();
        s.Type("-" + std::to_string(q.Product()) + "\n");
        if (q.Product() == 0) {
            s.Right(q, "0");
            ++correct;
        } else {
            s.Wrong(q);
        }
    }
    s.Score(correct);
    s.ReplayPrompt();
    s.Type("1\n");
    s.Farewell();
    s.End();
}

TEST(Drill, AnswersTypedAheadAreTakenInTurn)
{
    Session s(kProgram);
    s.Type("0 0 0 0 0\n0 0 0 0 0 1\n");
    s.Score(s.QuestionsAnsweredWithZeros());
    s.ReplayPrompt();
    s.Farewell();
    s.End();
}

TEST(Drill, ReplyOnTheLineOfTheTenthAnswerIsTakenWithoutWaiting)
{
    Session s(kProgram);
    for (int i = 0; i < 9; ++i)
        s.Answer(s.Ask(), true);
    const Question q = s.Ask();
    s.Type(std::to_string(q.Product()) + " 1\n");
    s.Right(q);
    s.Score(10);
    s.ReplayPrompt();
    s.Farewell();
    s.End();
}

TEST(Drill, EveryAttemptIsSeededFromTheClockAndDrawsNumFirst)
{
    const long seconds = 1700000000;
    const std::vector<Question> want = QuestionsSeededWith(seconds);
    Session s = PinnedSession(seconds);
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const Question &expected : want) {
            const Question q = s.Ask();
            EXPECT_EQ(q, expected) << "attempt " << attempt;
            s.Answer(q, true);
        }
        s.Score(10);
        s.ReplayPrompt();
        s.Type(attempt == 0 ? "0\n" : "1\n");
        if (attempt == 0)
            s.Expect("\n");
    }
    s.Farewell();
    s.End();
}

// Text that does not start a whole number, at a question: the rest of the line
// is dropped, the same question is asked again, and nothing is counted.
class TextAtQuestion : public testing::TestWithParam<std::string> {};

TEST_P(TextAtQuestion, AsksTheSameQuestionAgain)
{
    Session s(kProgram);
    const Question q = s.Ask();
    s.Type(GetParam());
    s.AskedForNumber();
    const Question again = s.QuestionLine();
    EXPECT_EQ(again, q);
    s.Type(std::to_string(q.Product()) + "\n");
    s.Right(q);
    for (int i = 1; i < 10; ++i)
        s.Answer(s.Ask(), true);
    s.Score(10);
    s.ReplayPrompt();
    s.Type("1\n");
    s.Farewell();
    s.End();
}

INSTANTIATE_TEST_SUITE_P(NotANumber, TextAtQuestion,
                         testing::Values("abc\n", "-\n", "+x\n", "#\n", "yes\n", "- 5\n", "abc 12 13\n",
                                         std::string("\0\n", 2), "\xc3\xab\n", "  x\r\n", "x\r", "abc 12\r",
                                         "-\r", "+\r"));

// Input whose lines end with a CR alone: after text that is not a number only
// that line is dropped, and the answers on the following lines still count.
TEST(Drill, CarriageReturnsAloneEndLinesToo)
{
    Session s(kProgram);
    const Question q = s.Ask();
    s.Type("x\r" + std::to_string(q.Product()) + "\r");
    s.AskedForNumber();
    EXPECT_EQ(s.QuestionLine(), q);
    s.Right(q);
    for (int i = 1; i < 10; ++i) {
        const Question next = s.Ask();
        s.Type(std::to_string(next.Product()) + "\r");
        s.Right(next);
    }
    s.Score(10);
    s.ReplayPrompt();
    s.Type("yes\r1\r");
    s.AskedForNumber();
    s.ReplayPromptAgain();
    s.Farewell();
    s.End();
}

// The character that ends a number is left for the next read: the text after
// a right answer meets the next question, which asks for a number again.
class TextAfterANumber : public testing::TestWithParam<std::string> {};

TEST_P(TextAfterANumber, IsLeftForTheNextRead)
{
    Session s(kProgram);
    const Question first = s.Ask();
    s.Type(std::to_string(first.Product()) + GetParam());
    s.Right(first);
    const Question second = s.Ask();
    s.AskedForNumber();
    EXPECT_EQ(s.QuestionLine(), second);
    s.Answer(second, false);
    for (int i = 2; i < 10; ++i)
        s.Answer(s.Ask(), false);
    s.Score(1);
    s.ReplayPrompt();
    s.Type("1\n");
    s.Farewell();
    s.End();
}

INSTANTIATE_TEST_SUITE_P(Texts, TextAfterANumber, testing::Values("abc 5\n", "x5\n", "a2\n"));

TEST(Drill, TextAtTheReplayPromptAsksAgain)
{
    Session s(kProgram);
    s.Attempt(7);
    s.Type("yes\n");
    s.AskedForNumber();
    s.ReplayPromptAgain();
    s.Type("-\n");
    s.AskedForNumber();
    s.ReplayPromptAgain();
    s.Type("0\n");
    s.Expect("\n");
    s.Attempt(2);
    s.Type("1\n");
    s.Farewell();
    s.End();
}

class OutOfRangeAnswer : public testing::TestWithParam<std::string> {};

TEST_P(OutOfRangeAnswer, IsAWrongAnswerAndAllItsDigitsAreRead)
{
    Session s(kProgram);
    const Question q = s.Ask();
    s.Type(GetParam());
    s.Wrong(q);
    // Were any digits left over, this question would take them without waiting.
    const Question next = s.Ask();
    s.Type(std::to_string(next.Product()) + "\n");
    s.Right(next);
    for (int i = 2; i < 10; ++i)
        s.Answer(s.Ask(), true);
    s.Score(9);
    s.ReplayPrompt();
    s.Type("1\n");
    s.Farewell();
    s.End();
}

INSTANTIATE_TEST_SUITE_P(BeyondThirtyTwoBits, OutOfRangeAnswer,
                         testing::Values("99999999999\n", "-2147483649\n", "2147483648\n",
                                         "123456789012345678901234567890\n", "-99999999999999999999\n"));

TEST(EndOfInput, AtTheFirstQuestion)
{
    Session s(kProgram);
    s.Ask();
    s.Process().CloseInput();
    s.Farewell();
    s.End();
}

TEST(EndOfInput, AtAQuestionEndsWithoutAScoreLine)
{
    Session s(kProgram);
    for (int i = 0; i < 3; ++i)
        s.Answer(s.Ask(), true);
    s.Ask();
    s.Process().CloseInput();
    s.Farewell();
    s.End();
}

TEST(EndOfInput, AtTheReplayPrompt)
{
    Session s(kProgram);
    s.Attempt(4);
    s.Process().CloseInput();
    s.Farewell();
    s.End();
}

TEST(EndOfInput, RightAfterTextThatIsNotANumber)
{
    Session s(kProgram);
    const Question q = s.Ask();
    s.Type("abc");
    s.Process().CloseInput();
    s.AskedForNumber();
    EXPECT_EQ(s.QuestionLine(), q);
    s.Farewell();
    s.End();
}

TEST(EndOfInput, RightAfterTextAtTheReplayPrompt)
{
    Session s(kProgram);
    s.Attempt(8);
    s.Type("nein");
    s.Process().CloseInput();
    s.AskedForNumber();
    s.ReplayPromptAgain();
    s.Farewell();
    s.End();
}

TEST(EndOfInput, AfterAnAnswerWithNoLineEnd)
{
    Session s(kProgram);
    const Question q = s.Ask();
    s.Type(std::to_string(q.Product()));
    s.Process().CloseInput();
    s.Right(q);
    s.Ask();
    s.Farewell();
    s.End();
}

TEST(EndOfInput, AfterASignWithNoDigits)
{
    Session s(kProgram);
    const Question q = s.Ask();
    s.Type("-");
    s.Process().CloseInput();
    s.AskedForNumber();
    EXPECT_EQ(s.QuestionLine(), q);
    s.Farewell();
    s.End();
}
