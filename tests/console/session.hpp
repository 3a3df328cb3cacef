// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
// A drill session driven by a test: it reads the transcript as the program
// writes it, checks every byte against the texts the learner must see, and
// answers each question by plan. Any difference throws, which fails the test
// with the place where the transcript went wrong.
#pragma once

#include "child_process.hpp"
#include "drill_texts.hpp"

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace drilltest {

// A question as the drill asked it.
struct Question {
    int num = 0;
    int num2 = 0;
    int Product() const { return num * num2; }
};

inline bool operator==(const Question &a, const Question &b)
{
    return a.num == b.num && a.num2 == b.num2;
}

// Shown in failure messages as the drill shows it.
inline std::ostream &operator<<(std::ostream &out, const Question &q)
{
    return out << FactorsText(q.num, q.num2);
}

class Session {
public:
    // Starts the program over pipes. lineEnd is what a newline of the program's
    // text stream becomes on the pipe.
    explicit Session(const std::vector<std::string> &argv, const std::vector<std::string> &env = {},
                     std::string lineEnd = "\n", Millis bound = Millis(5000))
        : child_(Child::OverPipes(argv, env)), lineEnd_(std::move(lineEnd)), bound_(bound)
    {
    }
    // Drives a child that the test has started itself.
    explicit Session(Child child, std::string lineEnd = "\n", Millis bound = Millis(5000))
        : child_(std::move(child)), lineEnd_(std::move(lineEnd)), bound_(bound)
    {
    }

    // Checks that the transcript goes on with exactly this text.
    void Expect(const std::string &text)
    {
        const std::string want = OnTheWire(text);
        child_.ReadAtLeast(seen_ + want.size(), bound_);
        const std::string got = child_.Output().substr(seen_, want.size());
        if (got != want)
            throw std::runtime_error("transcript differs after " + std::to_string(seen_) + " bytes:\n  expected: " +
                                     Visible(want) + "\n  got:      " + Visible(got) + "\n  before it: " +
                                     Visible(child_.Output().substr(seen_ > 400 ? seen_ - 400 : 0, 400)) +
                                     "\n  " + child_.Describe());
        seen_ += want.size();
    }

    // Checks the header and the open question line, and returns the factors.
    Question Ask()
    {
        Expect(kQuestionHeader);
        return QuestionLine();
    }

    // Checks an open question line "N * M = " and returns its factors.
    Question QuestionLine()
    {
        child_.ReadAtLeast(seen_ + kQuestionLineSize, bound_);
        Question q;
        if (!ReadQuestionLine(child_.Output(), seen_, q.num, q.num2))
            throw std::runtime_error("expected a question line at byte " + std::to_string(seen_) + ", got: " +
                                     Visible(child_.Output().substr(seen_, kQuestionLineSize)) + "; " +
                                     child_.Describe());
        seen_ += kQuestionLineSize;
        return q;
    }

    // Types text, as the learner would, including any newline it needs.
    void Type(const std::string &text) { child_.Send(text); }

    // Checks the feedback for a right answer, shown as the number read.
    void Right(const Question &q, const std::string &shown)
    {
        Expect(RightFeedback(q.num, q.num2, shown));
    }
    void Right(const Question &q) { Right(q, std::to_string(q.Product())); }

    // Checks the feedback for a wrong answer, which gives the right product.
    void Wrong(const Question &q)
    {
        Expect(WrongFeedback(q.num, q.num2));
    }

    // Checks the message that asks again for a whole number.
    void AskedForNumber() { Expect(kAskForNumber); }

    // Checks the score line for an attempt.
    void Score(int correct) { Expect(ScoreLine(correct)); }

    // Checks the replay prompt, with the empty line before it.
    void ReplayPrompt() { Expect("\n" + kReplayPrompt); }
    // Checks the replay prompt as it is written again after text that is not a number.
    void ReplayPromptAgain() { Expect(kReplayPrompt); }

    // Checks the line end and the farewell that close the drill.
    void Farewell() { Expect(kFarewell); }

    // Answers one question right or wrong, and checks the feedback.
    void Answer(const Question &q, bool right)
    {
        if (right) {
            Type(std::to_string(q.Product()) + "\n");
            Right(q);
        } else {
            Type(std::to_string(q.Product() + 1) + "\n");
            Wrong(q);
        }
    }

    // Checks the ten questions of an attempt whose answers, typed ahead, are
    // all 0: right where the product is 0, wrong elsewhere. Returns how many
    // were right.
    int QuestionsAnsweredWithZeros()
    {
        int correct = 0;
        for (int i = 0; i < 10; ++i) {
            const Question q = Ask();
            if (q.Product() == 0) {
                Right(q);
                ++correct;
            } else {
                Wrong(q);
            }
        }
        return correct;
    }

    // Runs a whole attempt with the given number of right answers first, then
    // wrong ones, and checks its score line and the replay prompt.
    void Attempt(int correct)
    {
        for (int i = 0; i < 10; ++i)
            Answer(Ask(), i < correct);
        Score(correct);
        ReplayPrompt();
    }

    // Closes the input, waits for the end and checks that the exit status is 0
    // and nothing went to standard error; returns what came after the part of
    // the transcript checked so far.
    std::string Finish(bool closeInput = true)
    {
        if (closeInput)
            child_.CloseInput();
        const Ending ending = child_.Finish(bound_);
        if (ending.timedOut)
            throw std::runtime_error("the program did not end in time; transcript: " + Visible(child_.Output()));
        if (!ending.exited || ending.code != 0)
            throw std::runtime_error("the program ended with status " + std::to_string(ending.code) +
                                     " signal " + std::to_string(ending.signal) + "; standard error: " +
                                     Visible(child_.Errors()));
        if (!child_.Errors().empty())
            throw std::runtime_error("the program wrote to standard error: " + Visible(child_.Errors()));
        return child_.Output().substr(seen_);
    }

    // Finishes and checks that the transcript is complete: nothing came after it.
    void End(bool closeInput = true)
    {
        const std::string rest = Finish(closeInput);
        if (!rest.empty())
            throw std::runtime_error("unexpected output at the end: " + Visible(rest));
    }

    Child &Process() { return child_; }

private:
    std::string OnTheWire(const std::string &text) const
    {
        std::string wire;
        for (char c : text)
            if (c == '\n')
                wire += lineEnd_;
            else
                wire += c;
        return wire;
    }

    Child child_;
    std::string lineEnd_;
    Millis bound_;
    std::size_t seen_ = 0;
};

}  // namespace drilltest
