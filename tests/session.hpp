// SPDX-License-Identifier: BSD-2-Clause
// A drill session driven by a test: it reads the transcript as the program
// writes it, checks every byte against the texts the learner must see, and
// answers each question by plan. Any difference throws, which fails the test
// with the place where the transcript went wrong.
#pragma once

#include "child_process.hpp"
#include "transcript.hpp"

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
        Expect("Zgjidhe :\n");
        return QuestionLine();
    }

    // Checks an open question line "N * M = " and returns its factors.
    Question QuestionLine()
    {
        child_.ReadAtLeast(seen_ + 8, bound_);
        const std::string line = child_.Output().substr(seen_, 8);
        if (line.size() != 8 || !IsDigit(line[0]) || line.substr(1, 3) != " * " || !IsDigit(line[4]) ||
            line.substr(5) != " = ")
            throw std::runtime_error("expected a question line at byte " + std::to_string(seen_) +
                                     ", got: " + Visible(line) + "; " + child_.Describe());
        seen_ += 8;
        return Question{line[0] - '0', line[4] - '0'};
    }

    // Types text, as the learner would, including any newline it needs.
    void Type(const std::string &text) { child_.Send(text); }

    // Checks the feedback for a right answer, shown as the number read.
    void Right(const Question &q, const std::string &shown)
    {
        Expect("\nsakte! \"" + Factors(q) + "\"eshte " + shown + "\n");
    }
    void Right(const Question &q) { Right(q, std::to_string(q.Product())); }

    // Checks the feedback for a wrong answer, which gives the right product.
    void Wrong(const Question &q)
    {
        Expect("\njo e sakte! Sakte eshte \"" + Factors(q) + " = " + std::to_string(q.Product()) + "\n");
    }

    // Checks the message that asks again for a whole number.
    void AskedForNumber() { Expect("Ju lutem shkruani nje numer te plote.\n"); }

    // Checks the score line for an attempt.
    void Score(int correct) { Expect("\n" + std::to_string(correct) + " prej 10" + MarkFor(correct) + "\n"); }

    // Checks the replay prompt, with the empty line before it.
    void ReplayPrompt() { Expect("\n" + Prompt()); }
    // Checks the replay prompt as it is written again after text that is not a number.
    void ReplayPromptAgain() { Expect(Prompt()); }

    // Checks the line end and the farewell that close the drill.
    void Farewell() { Expect("\nFaliminderit!\n"); }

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
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static std::string Factors(const Question &q)
    {
        return std::to_string(q.num) + " * " + std::to_string(q.num2);
    }
    static std::string Prompt() { return "Wanna try again? [0=Yes][1=No]\n"; }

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

    static std::string Visible(const std::string &text)
    {
        std::string shown = "\"";
        for (char c : text) {
            if (c == '\n')
                shown += "\\n";
            else if (c == '\r')
                shown += "\\r";
            else if (c == '"')
                shown += "\\\"";
            else
                shown += c;
        }
        return shown + "\"";
    }

    Child child_;
    std::string lineEnd_;
    Millis bound_;
    std::size_t seen_ = 0;
};

}  // namespace drilltest
