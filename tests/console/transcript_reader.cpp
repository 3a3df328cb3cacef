// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
#include "transcript_reader.hpp"

#include "drill_texts.hpp"

namespace drilltest {
namespace {

// Walks through a transcript, taking expected pieces off its front.
class Cursor {
public:
    explicit Cursor(const std::string &text) : text_(text) {}

    // A mismatch leaves the position where it was, so callers can try one piece after another at
    // the same place.
    bool Take(const std::string &piece)
    {
        // compare() shortens the range at the end of the text, so a transcript cut off inside the
        // piece counts as a mismatch.
        if (text_.compare(at_, piece.size(), piece) != 0)
            return false;
        at_ += piece.size();
        return true;
    }

    // An open question line "N * M = " with single-digit factors.
    bool TakeQuestionLine(int &num, int &num2)
    {
        if (!ReadQuestionLine(text_, at_, num, num2))
            return false;
        at_ += kQuestionLineSize;
        return true;
    }

    bool AtEnd() const { return at_ == text_.size(); }

    std::string Where() const
    {
        // Shows at most 60 characters, with each newline as a backslash and n, so that the message
        // stays on one line.
        std::string shown;
        for (char c : text_.substr(at_, 60))
            shown += c == '\n' ? std::string("\\n") : std::string(1, c);
        return "at byte " + std::to_string(at_) + " (\"" + shown + "\")";
    }

private:
    // Only a reference: the transcript must outlive the cursor.
    const std::string &text_;
    std::size_t at_ = 0;
};

// Reads one question with its retries and its outcome; sets ended when the
// farewell came in place of feedback. Returns an error, or "".
std::string TakeQuestion(Cursor &cursor, AskedQuestion &question, bool &ended)
{
    if (!cursor.Take(kQuestionHeader))
        return "expected a question header " + cursor.Where();
    if (!cursor.TakeQuestionLine(question.num, question.num2))
        return "expected a question line " + cursor.Where();
    // A retry repeats the question line without the header, and its factors must match the first
    // ones.
    while (cursor.Take(kAskForNumber)) {
        int num = 0;
        int num2 = 0;
        if (!cursor.TakeQuestionLine(num, num2))
            return "expected the question again " + cursor.Where();
        if (num != question.num || num2 != question.num2)
            return "the question was asked again with other factors " + cursor.Where();
        ++question.retries;
    }
    // The input is unknown here, so the feedback itself tells the outcome: for 3 * 4, the right
    // feedback showing 12 is tried first, then the wrong one.
    const std::string product = std::to_string(question.num * question.num2);
    if (cursor.Take(RightFeedback(question.num, question.num2, product))) {
        question.answered = question.right = true;
        question.shown = product;
    } else if (cursor.Take(WrongFeedback(question.num, question.num2))) {
        question.answered = true;
    } else if (cursor.Take(kFarewell)) {
        // The question keeps answered false, and the caller still records it.
        ended = true;
    } else {
        return "expected feedback, the request for a number or the farewell after a question " + cursor.Where();
    }
    return "";
}

}  // namespace

// Stops at the first error. Attempts stored before it stay in the result, but one that breaks off
// before its score line is matched is dropped.
TranscriptCheck CheckTranscript(const std::string &transcript)
{
    TranscriptCheck check;
    Cursor cursor(transcript);
    bool ended = false;
    while (!ended) {
        AttemptRecord attempt;
        while (attempt.questions.size() < 10 && !ended) {
            AskedQuestion question;
            check.error = TakeQuestion(cursor, question, ended);
            if (!check.error.empty())
                return check;
            attempt.questions.push_back(question);
        }
        // The farewell can come even at the tenth question, so a full list alone does not mean a
        // finished attempt. This one is stored unscored, with score -1.
        if (ended) {
            check.attempts.push_back(attempt);
            break;
        }
        // Counted from the feedback already read: after seven right answers only the score line
        // for 7 is accepted.
        int right = 0;
        for (const AskedQuestion &question : attempt.questions)
            right += question.right ? 1 : 0;
        if (!cursor.Take(ScoreLine(right))) {
            check.error = "expected the score line for " + std::to_string(right) + " right " + cursor.Where();
            return check;
        }
        attempt.scored = true;
        attempt.score = right;
        check.attempts.push_back(attempt);
        if (!cursor.Take("\n" + kReplayPrompt)) {
            check.error = "expected the replay prompt " + cursor.Where();
            return check;
        }
        while (cursor.Take(kAskForNumber)) {
            if (!cursor.Take(kReplayPrompt)) {
                check.error = "expected the replay prompt again " + cursor.Where();
                return check;
            }
            ++check.promptRetries;
        }
        // Tried before the bare newline, because the farewell text itself starts with a line end
        // that the other branch would take. A newline alone starts another attempt.
        if (cursor.Take(kFarewell))
            ended = true;
        else if (!cursor.Take("\n")) {
            check.error = "expected the line end after the reply " + cursor.Where();
            return check;
        }
    }
    if (!cursor.AtEnd())
        check.error = "output after the farewell " + cursor.Where();
    return check;
}

}  // namespace drilltest
