// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
// The drill's texts as it writes them, with LF line ends, and the reader of
// its open question line: the one place where the tests hold them, so that a
// change of a text is one edit.
#pragma once

#include <cstddef>
#include <string>

namespace drilltest {

// The header above every question.
inline const std::string kQuestionHeader = "Zgjidhe :\n";
// The request for a whole number after text that does not start one.
inline const std::string kAskForNumber = "Ju lutem shkruani nje numer te plote.\n";
// The replay prompt, without the empty line before its first showing.
inline const std::string kReplayPrompt = "Wanna try again? [0=Yes][1=No]\n";
// The line end after the reply, then the farewell line.
inline const std::string kFarewell = "\nFaliminderit!\n";
// The pause's prompt on a POSIX terminal, and Wine's own PAUSE's.
inline const std::string kPausePrompt = "Press any key to continue . . . ";
inline const std::string kWinePausePrompt = "Press any key to continue... ";

// "N * M", as the feedback lines show the factors.
inline std::string FactorsText(int num, int num2)
{
    return std::to_string(num) + " * " + std::to_string(num2);
}

// The feedback for a right answer, shown as the number read.
inline std::string RightFeedback(int num, int num2, const std::string &shown)
{
    return "\nsakte! \"" + FactorsText(num, num2) + "\"eshte " + shown + "\n";
}

// The feedback for a wrong answer, which gives the right product.
inline std::string WrongFeedback(int num, int num2)
{
    return "\njo e sakte! Sakte eshte \"" + FactorsText(num, num2) + " = " + std::to_string(num * num2) + "\n";
}

// The grade mark that the score line must show for a number of right answers.
inline std::string MarkFor(int correct)
{
    static const char *const marks[] = {" 1", " 1", " 1", " 2", " 2", " 3", " 3", " 4 ", " 5", " 5", " 5!!"};
    return marks[correct];
}

// The score line of an attempt, with the line end before it.
inline std::string ScoreLine(int correct)
{
    return "\n" + std::to_string(correct) + " prej 10" + MarkFor(correct) + "\n";
}

// How long an open question line "N * M = " is.
inline constexpr std::size_t kQuestionLineSize = 8;

// Reads an open question line "N * M = " with single-digit factors at byte
// at of text; false when there is none there.
inline bool ReadQuestionLine(const std::string &text, std::size_t at, int &num, int &num2)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.size() < at + kQuestionLineSize)
        return false;
    const std::string line = text.substr(at, kQuestionLineSize);
    if (!digit(line[0]) || line.compare(1, 3, " * ") != 0 || !digit(line[4]) || line.compare(5, 3, " = ") != 0)
        return false;
    num = line[0] - '0';
    num2 = line[4] - '0';
    return true;
}

}  // namespace drilltest
