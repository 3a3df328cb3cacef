// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
// Checks of how a program under test ended. A failure says what was expected
// and what came: the exit status or the signal, and the program's standard
// error, or on a terminal what the terminal showed.
#pragma once

#include "child_process.hpp"

#include <string>

#include <gtest/gtest.h>

namespace drilltest {

// That the child ended by itself with exit status code.
inline ::testing::AssertionResult ExitedWith(Child &child, const Ending &ending, int code)
{
    if (!ending.timedOut && ending.exited && ending.code == code)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected exit status " << code << ", but "
                                         << (ending.timedOut ? "it did not end in time and was killed; " : "")
                                         << child.Describe();
}

// That the child was ended by the signal.
inline ::testing::AssertionResult KilledBy(Child &child, const Ending &ending, int signal)
{
    if (!ending.timedOut && ending.signaled && ending.signal == signal)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected the end by signal " << signal << " (" << strsignal(signal)
                                         << "), but "
                                         << (ending.timedOut ? "it did not end in time and was killed; " : "")
                                         << child.Describe();
}

}  // namespace drilltest
