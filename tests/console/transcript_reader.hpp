// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
// Reads a whole transcript that the drill wrote over a pipe, whatever its
// input was, and checks its structure on the way: every question is followed
// by a feedback line, the request for a whole number (and the same question
// again) or the farewell; feedback gives the right product; every finished
// attempt has ten questions and a score line that counts its right answers,
// with the right mark; the farewell comes last.
#pragma once

#include <string>
#include <vector>

namespace drilltest {

// One question of an attempt, as asked and answered.
struct AskedQuestion {
    int num = 0;
    int num2 = 0;
    bool answered = false;  // false: input ended while it waited
    bool right = false;
    std::string shown;      // the number a right answer was shown as
    int retries = 0;        // how often it was asked again after text
};

struct AttemptRecord {
    std::vector<AskedQuestion> questions;
    bool scored = false;    // reached its score line
    int score = -1;
};

struct TranscriptCheck {
    std::string error;      // empty when the transcript is well formed
    std::vector<AttemptRecord> attempts;
    int promptRetries = 0;  // replay prompts written again after text
};

TranscriptCheck CheckTranscript(const std::string &transcript);

}  // namespace drilltest
