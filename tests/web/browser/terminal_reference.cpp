// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// Plays keystrokes to the console build on a pseudo-terminal and writes what
// the terminal shows (the program's output and the terminal's echo, with its
// line ends as CR LF) to standard output, so that the browser tests can
// compare the page's terminal with it byte for byte. How the program ended
// goes to standard error: "exit N", "signal N" or "timeout".
//
//   terminal_reference PROGRAM PRELOAD SECONDS [SHOWN KEYS]...
//
// The program runs with the libraries PRELOAD (paths separated by ':')
// preloaded and SHUMEZIMI_TEST_TIME=SECONDS, on a terminal in UTF-8 mode
// (stty iutf8).
// Each pair sends KEYS (hexadecimal bytes) once the terminal has shown at
// least SHOWN bytes, that is once the program has come as far as the page had
// when the same keys were typed there. The keys go one at a time, each after
// the echo of the one before, as typed by hand: keys written at once would be
// echoed at once, and an interrupt would flush the echo of the keys before it
// from the terminal. Every wait is bounded.
#include "child_process.hpp"

#include <cctype>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

using drilltest::Child;
using drilltest::Millis;

std::string FromHex(const std::string &hex)
{
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

// Splits bytes into keys: an escape sequence, such as an arrow key's, is one.
std::vector<std::string> Keys(const std::string &bytes)
{
    std::vector<std::string> keys;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = at + 1;
        if (bytes[at] == '\x1b' && end < bytes.size() && bytes[end] == '[') {
            ++end;
            while (end < bytes.size() && std::isalpha(static_cast<unsigned char>(bytes[end])) == 0)
                ++end;
            if (end < bytes.size())
                ++end;
        }
        keys.push_back(bytes.substr(at, end - at));
        at = end;
    }
    return keys;
}

int Run(int argc, char **argv)
{
    if (argc < 4 || argc % 2 != 0) {
        std::fputs("usage: terminal_reference PROGRAM PRELOAD SECONDS [SHOWN KEYS]...\n", stderr);
        return 2;
    }
    std::vector<std::string> env = drilltest::PreloadEnvironment(argv[2]);
    env.push_back(std::string("SHUMEZIMI_TEST_TIME=") + argv[3]);
    // The terminal in UTF-8 mode, as a terminal emulator sets it up, so that
    // erasing a character takes back all of its bytes and one column.
    Child child = Child::OnTerminal({"/bin/sh", "-c", "stty iutf8 && exec \"$0\"", argv[1]}, env);

    const Millis bound(5000);
    for (int at = 4; at + 1 < argc; at += 2) {
        const std::size_t shown = std::stoul(argv[at]);
        if (!child.ReadAtLeast(shown, bound)) {
            std::fwrite(child.Output().data(), 1, child.Output().size(), stdout);
            std::fprintf(stderr, "timeout: %zu bytes shown, waited for %zu\n", child.Output().size(), shown);
            return 1;
        }
        for (const std::string &key : Keys(FromHex(argv[at + 1]))) {
            const std::size_t before = child.Output().size();
            child.Send(key);
            child.ReadAtLeast(before + 1, Millis(100));
        }
    }
    const drilltest::Ending ending = child.Finish(bound);
    std::fwrite(child.Output().data(), 1, child.Output().size(), stdout);
    if (ending.timedOut)
        std::fputs("timeout\n", stderr);
    else if (ending.signaled)
        std::fprintf(stderr, "signal %d\n", ending.signal);
    else
        std::fprintf(stderr, "exit %d\n", ending.code);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "terminal_reference: %s\n", error.what());
        return 1;
    }
}
