// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
// A program under test, run as a child process over pipes or on a
// pseudo-terminal, with every wait bounded so that a hang fails the test.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace drilltest {

using Millis = std::chrono::milliseconds;

// The environment entries ("NAME=value") that preload LIBRARIES (paths
// separated by ':') into a child: each by its file name in LD_PRELOAD, and
// its folder in LD_LIBRARY_PATH, since LD_PRELOAD also splits at spaces,
// which a folder's path may hold.
std::vector<std::string> PreloadEnvironment(const std::string &libraries);

// How a child ended, or that it had to be killed.
struct Ending {
    bool timedOut = false;  // it did not end within the bound and was killed
    bool exited = false;
    int code = -1;
    bool signaled = false;
    int signal = 0;
    Millis cpu{0};          // processor time the child used, user and system
};

// Which of a child's standard streams go to a pipe of the test's instead of
// its terminal.
struct OnPipes {
    bool input = false;
    bool errors = false;
};

// Text with its line ends, escapes and other control characters written out,
// in double quotes, for failure messages.
std::string Visible(const std::string &text);

class Child {
public:
    // Starts argv[0] with its input, output and errors on three pipes; extraEnv
    // entries ("NAME=value") are added to the test's own environment, or
    // replace its entries of the same name. With
    // nonBlockingInput the child's end of its input pipe is non-blocking, as
    // some parents leave it. The child starts with SIGPIPE, SIGINT and SIGQUIT
    // at their default.
    static Child OverPipes(const std::vector<std::string> &argv,
                           const std::vector<std::string> &extraEnv = {},
                           bool nonBlockingInput = false);
    // Starts argv[0] in a session of its own, on a new pseudo-terminal that is
    // its controlling terminal and its input, output and errors, but for the
    // streams that pipes says go to a pipe.
    static Child OnTerminal(const std::vector<std::string> &argv,
                            const std::vector<std::string> &extraEnv = {}, OnPipes pipes = {});

    Child(Child &&other) noexcept;
    Child &operator=(Child &&) = delete;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();

    // Writes text to the child's input, reading its output meanwhile so that
    // neither side blocks; what a child that has ended does not read is dropped.
    void Send(const std::string &text);
    // Closes the child's input, so that it reads end of input (pipes only).
    void CloseInput();
    // Closes the terminal's own side, as a terminal window that is closed
    // does: the terminal hangs up (on a terminal only).
    void HangUp();
    // Closes the test's end of the child's output, as a reader that goes away
    // does (pipes only); what the child writes after this fails.
    void CloseOutput();
    // Reads output until at least size bytes have come, output ends, or the
    // bound runs out; returns whether size bytes are there.
    bool ReadAtLeast(std::size_t size, Millis bound);
    // Reads output until it contains text at or after byte from; returns
    // whether it does.
    bool ReadUntilContains(const std::string &text, Millis bound, std::size_t from = 0);
    // Whether the child is still running after waiting for the given time.
    bool StillRunningAfter(Millis wait);
    // Sends a signal to the child.
    void Signal(int signal);
    // Waits for the child to end, reading all it writes, and kills it when it
    // takes longer than the bound.
    Ending Finish(Millis bound);

    // How the child stands, for failure messages: still running, or how it
    // ended, and what it wrote to standard error; on a terminal, the end of
    // what the terminal showed, standard error included.
    std::string Describe();

    const std::string &Output() const { return output_; }
    const std::string &Errors() const { return errors_; }
    // The terminal's own side, kept open by the test to look at its modes.
    int TerminalFd() const { return terminal_; }
    pid_t Pid() const { return pid_; }

private:
    Child() = default;
    // Reads what is ready on output and errors within the wait; false once
    // both are closed or fail.
    bool Pump(Millis wait);
    void Reap(bool block);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_fd_ = -1;
    int errors_fd_ = -1;
    int terminal_ = -1;
    bool onTerminal_ = false;
    bool reaped_ = false;
    int status_ = 0;
    Millis cpu_{0};
    std::string output_;
    std::string errors_;
};

}  // namespace drilltest
