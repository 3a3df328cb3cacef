// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
// Stands in for the C library's clock in tests, loaded with LD_PRELOAD: time()
// answers the whole seconds in SHUMEZIMI_TEST_TIME, so that every attempt the
// drill starts is seeded alike and its questions can be known in advance.
#include <cstdlib>
#include <time.h>

extern "C" time_t time(time_t *out) noexcept
{
    const char *fixed = std::getenv("SHUMEZIMI_TEST_TIME");
    const time_t now = fixed != nullptr ? static_cast<time_t>(std::strtoll(fixed, nullptr, 10)) : 0;
    if (out != nullptr)
        *out = now;
    return now;
}
