// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// Stands in for the C library's generator in the browser tests, loaded with
// LD_PRELOAD beside fixed_clock: the generator of the C library that the web
// page is built with (emscripten's, musl's), so that the console build asks the
// same questions as the page for the same second.
#include <cstdint>

namespace {
std::uint64_t state;
}

extern "C" void srand(unsigned seed) noexcept
{
    state = seed - 1u;
}

extern "C" int rand() noexcept
{
    state = 6364136223846793005ULL * state + 1;
    return static_cast<int>(state >> 33);
}
