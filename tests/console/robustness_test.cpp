// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
// The drill under random input and under a long typed-ahead stream: it must
// always end by itself, with status 0, nothing on standard error, bounded
// output and a well-formed transcript that ends with the farewell.
#include "child_process.hpp"
#include "ending_checks.hpp"
#include "transcript_reader.hpp"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

using drilltest::Child;
using drilltest::CheckTranscript;
using drilltest::Ending;
using drilltest::ExitedWith;
using drilltest::Millis;
using drilltest::TranscriptCheck;

namespace {

// Streams are seeded one after another from a base seed, so that a failing
// stream can be replayed alone: SHUMEZIMI_RANDOM_SEED=<its seed> with
// SHUMEZIMI_RANDOM_STREAMS=1.
unsigned long FromEnvironment(const char *name, unsigned long fallback)
{
    const char *value = std::getenv(name);
    return value != nullptr ? std::strtoul(value, nullptr, 10) : fallback;
}

std::string Digits(std::mt19937 &rng, int count)
{
    std::uniform_int_distribution<int> digit('0', '9');
    std::string digits;
    for (int i = 0; i < count; ++i)
        digits += static_cast<char>(digit(rng));
    return digits;
}

// One piece of a random stream: numbers of every form, signs, letters,
// blanks, line ends, NUL bytes, bytes above 127, or a very long line.
std::string RandomPiece(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> small(0, 99);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> high(128, 255);
    const int k = kind(rng);
    if (k < 30)
        return std::to_string(small(rng) % 3 == 0 ? 0 : small(rng));
    if (k < 38) {
        const char *const signs[] = {"+", "-", "-0", "+0", "--1", "+-2"};
        return signs[small(rng) % 6] + (small(rng) % 2 ? std::to_string(small(rng)) : std::string());
    }
    if (k < 46) {
        std::string word;
        for (int n = small(rng) % 5 + 1; n > 0; --n)
            word += static_cast<char>(letter(rng));
        return word;
    }
    if (k < 60) {
        const char *const blanks[] = {" ", "  ", "\t", " \t ", "\v", "\f"};
        return blanks[small(rng) % 6];
    }
    if (k < 80) {
        const char *const ends[] = {"\n", "\r\n", "\n\n\n", "\r", "\n \n"};
        return ends[small(rng) % 5];
    }
    if (k < 84)
        return std::string(static_cast<std::size_t>(small(rng) % 3 + 1), '\0');
    if (k < 88) {
        std::string bytes;
        for (int n = small(rng) % 3 + 1; n > 0; --n)
            bytes += static_cast<char>(high(rng));
        return bytes;
    }
    if (k < 97)
        return (small(rng) % 2 ? "-" : "") + Digits(rng, 20);
    // A line of many thousands of characters: digits, letters or a mix.
    const int length = 5000 + small(rng) * 200;
    std::string line;
    const int flavour = small(rng) % 3;
    for (int i = 0; i < length; ++i)
        line += flavour == 0 ? static_cast<char>('0' + i % 10)
                : flavour == 1 ? static_cast<char>(letter(rng))
                               : " 7a\t"[i % 4];
    return line + "\n";
}

// A random stream; a third of them are cut off in the middle of a number.
std::string RandomStream(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> pieces(0, 400);
    std::string stream;
    for (int n = pieces(rng); n > 0; --n)
        stream += RandomPiece(rng);
    if (pieces(rng) % 3 == 0)
        stream += (pieces(rng) % 2 ? "-" : "") + Digits(rng, pieces(rng) % 12 + 1);
    return stream;
}

}  // namespace

TEST(RandomInput, EveryStreamEndsByItselfWithAWellFormedTranscript)
{
    const unsigned long base = FromEnvironment("SHUMEZIMI_RANDOM_SEED", 20261220);
    const unsigned long streams = FromEnvironment("SHUMEZIMI_RANDOM_STREAMS", 300);
    // How much of the drill the streams reached, to show that they exercise it.
    int scored = 0;
    int retried = 0;
    int promptRetried = 0;
    int endedInAttempt = 0;
    for (unsigned long seed = base; seed < base + streams; ++seed) {
        std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
        const std::string stream = RandomStream(rng);
        SCOPED_TRACE("stream seed " + std::to_string(seed) + ", " + std::to_string(stream.size()) + " bytes");

        Child child = Child::OverPipes({SHUMEZIMI_PROGRAM});
        child.Send(stream);
        child.CloseInput();
        const Ending ending = child.Finish(Millis(10000));
        ASSERT_TRUE(ExitedWith(child, ending, 0)) << "the program did not end by itself with status 0";
        ASSERT_EQ(child.Errors(), "");
        // Each byte of input can cause at most a request and a question again,
        // or a feedback line and the next question.
        ASSERT_LE(child.Output().size(), 100 * stream.size() + 1000);
        ASSERT_GE(child.Output().size(), 14u);
        ASSERT_EQ(child.Output().substr(child.Output().size() - 14), "Faliminderit!\n");
        const TranscriptCheck check = CheckTranscript(child.Output());
        ASSERT_EQ(check.error, "");

        for (const drilltest::AttemptRecord &attempt : check.attempts) {
            scored += attempt.scored ? 1 : 0;
            for (const drilltest::AskedQuestion &q : attempt.questions)
                retried += q.retries > 0 ? 1 : 0;
        }
        promptRetried += check.promptRetries;
        endedInAttempt += check.attempts.back().scored ? 0 : 1;
    }
    if (streams >= 100) {
        std::printf("streams reached %d score lines, %d questions asked again, %d prompts asked again, "
                    "%d ends inside an attempt\n", scored, retried, promptRetried, endedInAttempt);
        EXPECT_GT(scored, 20);
        EXPECT_GT(retried, 100);
        EXPECT_GT(promptRetried, 5);
        EXPECT_GT(endedInAttempt, 20);
    }
}

TEST(Soak, TwentyThousandTypedAheadAttemptsAreAllScoredRight)
{
    const int attempts = 20000;
    std::string stream;
    for (int i = 1; i <= attempts; ++i)
        stream += i < attempts ? "0 0 0 0 0 0 0 0 0 0\n0\n" : "0 0 0 0 0 0 0 0 0 0\n1\n";

    Child child = Child::OverPipes({SHUMEZIMI_PROGRAM});
    child.Send(stream);
    child.CloseInput();
    const Ending ending = child.Finish(Millis(120000));
    ASSERT_TRUE(ExitedWith(child, ending, 0));
    ASSERT_EQ(child.Errors(), "");

    const TranscriptCheck check = CheckTranscript(child.Output());
    ASSERT_EQ(check.error, "");
    ASSERT_EQ(check.attempts.size(), static_cast<std::size_t>(attempts));
    for (std::size_t i = 0; i < check.attempts.size(); ++i) {
        const drilltest::AttemptRecord &attempt = check.attempts[i];
        ASSERT_TRUE(attempt.scored) << "attempt " << i;
        int zeroProducts = 0;
        for (const drilltest::AskedQuestion &q : attempt.questions) {
            // Every answer was 0, so exactly the questions with a zero product were right.
            ASSERT_EQ(q.right, q.num * q.num2 == 0) << "attempt " << i;
            zeroProducts += q.num * q.num2 == 0 ? 1 : 0;
        }
        ASSERT_EQ(attempt.score, zeroProducts) << "attempt " << i;
    }
}
