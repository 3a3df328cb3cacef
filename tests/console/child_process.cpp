// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
#include "child_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Starts a program on pipes or on a pseudo-terminal of its own, feeds it input, gathers what it
// writes and tells how it ended. Both ways of starting lay out arguments and environment before
// the fork and hand back a Child that owns the process and the test's ends of its files. Pump is
// the one place that reads: sending, waiting and finishing go through it, so that a program
// blocked on full output can move on. Reap is the one place that collects the exit status, after
// which the process number is no longer used.
extern char **environ;

namespace drilltest {
namespace {

using Clock = std::chrono::steady_clock;

// Takes the reason from errno, so it must come right after the call that failed.
[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A program and its environment, laid out for execve before the fork, so
// that the child does nothing between fork and exec but set up its files.
class ExecImage {
public:
    ExecImage(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv) : args_(argv)
    {
        for (char **entry = environ; *entry != nullptr; ++entry)
            if (!Replaced(*entry, extraEnv))
                env_.emplace_back(*entry);
        env_.insert(env_.end(), extraEnv.begin(), extraEnv.end());
        // The pointers lead into the strings of args_ and env_, so they are taken only once both
        // lists are complete: a list that grew later could move its strings.
        argp_ = NullTerminated(args_);
        envp_ = NullTerminated(env_);
    }

    // Replaces the forked child with the program; exit status 127 if it cannot.
    // The test itself ignores SIGPIPE, and a test started in the background
    // by a shell without job control ignores SIGINT and SIGQUIT; the program
    // starts with all three at their default.
    [[noreturn]] void Exec()
    {
        // A signal that is ignored stays ignored across execve, so the defaults must be set before
        // it.
        std::signal(SIGPIPE, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGQUIT, SIG_DFL);
        // execve does not search PATH, so the first argument must be a usable path to the program.
        execve(argp_[0], argp_.data(), envp_.data());
        // Unlike exit, this neither runs the test's exit handlers nor flushes its copied stdio
        // buffers a second time from the child.
        _exit(127);
    }

private:
    // Whether an entry of the test's environment has a new value in extraEnv.
    static bool Replaced(const std::string &entry, const std::vector<std::string> &extraEnv)
    {
        // The name keeps its equals sign, so that "PATH=" matches a new "PATH=/bin" but not
        // "PATHS=/bin".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        for (const std::string &extra : extraEnv)
            if (extra.compare(0, name.size(), name) == 0)
                return true;
        return false;
    }

    static std::vector<char *> NullTerminated(std::vector<std::string> &items)
    {
        std::vector<char *> pointers;
        pointers.reserve(items.size() + 1);
        for (std::string &item : items)
            pointers.push_back(item.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    std::vector<std::string> args_;
    std::vector<std::string> env_;
    std::vector<char *> argp_;
    std::vector<char *> envp_;
};

pid_t ForkOrFail()
{
    const pid_t pid = fork();
    if (pid < 0)
        Fail("fork");
    return pid;
}

// Never negative, since poll takes a negative time as a wait without end. Part of a millisecond is
// cut off, so 0.9 ms left already counts as none.
int MillisLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A write to a child that has gone must fail, not kill the test.
void IgnoreBrokenPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

// Quotes text for a message, with control bytes escaped: an escape byte 0x1b becomes \x1b, from
// its high half 1 and its low half 11. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text
// readable.
std::string Visible(const std::string &text)
{
    static const char hex[] = "0123456789abcdef";
    std::string shown = "\"";
    for (char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and pass for a control byte
        // below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '"' || c == '\\')
            shown += std::string("\\") + c;
        else if (byte < 0x20 || byte == 0x7f)
            shown += std::string("\\x") + hex[byte >> 4] + hex[byte & 15];
        else
            shown += c;
    }
    return shown + "\"";
}

Child Child::OverPipes(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv,
                       bool nonBlockingInput)
{
    IgnoreBrokenPipes();
    int in[2], out[2], err[2];
    // The program gets only the copies dup2 makes, which do not carry the close-on-exec flag; the
    // original ends vanish at execve.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        Fail("pipe");
    // The mode belongs to the open pipe end, not to the descriptor number, so it lasts through
    // dup2 and execve.
    if (nonBlockingInput && fcntl(in[0], F_SETFL, O_NONBLOCK) != 0)
        Fail("fcntl");
    ExecImage image(argv, extraEnv);

    const pid_t pid = ForkOrFail();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        image.Exec();
    }
    // The test must drop its copies of the child's ends: with a write end still open here, reading
    // the output would never come to its end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    Child child;
    child.pid_ = pid;
    child.input_ = in[1];
    child.output_fd_ = out[0];
    child.errors_fd_ = err[0];
    // A full pipe then makes write fail with EAGAIN, which lets Send read the program's output
    // instead of blocking.
    fcntl(child.input_, F_SETFL, O_NONBLOCK);
    return child;
}

Child Child::OnTerminal(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv,
                        OnPipes pipes)
{
    IgnoreBrokenPipes();
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        Fail("posix_openpt");
    const std::string name = ptsname(master);
    // The test keeps the terminal's own side open too, so the master reports no hang-up when the
    // program exits; Finish therefore drains until nothing more comes, not until an end.
    const int terminal = open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        Fail("open " + name);
    int in[2] = {-1, -1};
    int err[2] = {-1, -1};
    if ((pipes.input && pipe2(in, O_CLOEXEC) != 0) || (pipes.errors && pipe2(err, O_CLOEXEC) != 0))
        Fail("pipe");
    ExecImage image(argv, extraEnv);

    const pid_t pid = ForkOrFail();
    if (pid == 0) {
        // Only the leader of a session without a controlling terminal can take one, so this comes
        // before TIOCSCTTY. With it, typed control keys and a hang-up reach the program as
        // signals.
        setsid();
        const int own = open(name.c_str(), O_RDWR);
        if (own < 0 || ioctl(own, TIOCSCTTY, 0) != 0)
            _exit(126);
        dup2(pipes.input ? in[0] : own, STDIN_FILENO);
        dup2(own, STDOUT_FILENO);
        dup2(pipes.errors ? err[1] : own, STDERR_FILENO);
        image.Exec();
    }
    Child child;
    child.pid_ = pid;
    // Input and output share the one master descriptor here, unless input is a pipe; the closing
    // code compares the two so as not to close it twice.
    child.input_ = master;
    child.output_fd_ = master;
    child.terminal_ = terminal;
    child.onTerminal_ = true;
    if (pipes.input) {
        close(in[0]);
        child.input_ = in[1];
        fcntl(child.input_, F_SETFL, O_NONBLOCK);
    }
    if (pipes.errors) {
        close(err[1]);
        child.errors_fd_ = err[0];
    }
    return child;
}

Child::Child(Child &&other) noexcept
    : pid_(other.pid_), input_(other.input_), output_fd_(other.output_fd_),
      errors_fd_(other.errors_fd_), terminal_(other.terminal_), onTerminal_(other.onTerminal_),
      reaped_(other.reaped_), status_(other.status_), cpu_(other.cpu_), output_(std::move(other.output_)),
      errors_(std::move(other.errors_))
{
    // The source keeps neither process nor files, so its destructor does not kill or close what
    // the new object now owns.
    other.pid_ = -1;
    other.input_ = other.output_fd_ = other.errors_fd_ = other.terminal_ = -1;
}

Child::~Child()
{
    // A program still running is killed and then waited for, so that it leaves no zombie behind.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        Reap(true);
    }
    if (input_ >= 0 && input_ != output_fd_)
        close(input_);
    for (int fd : {output_fd_, errors_fd_, terminal_})
        if (fd >= 0)
            close(fd);
}

void Child::Send(const std::string &text)
{
    // The bound covers the whole text, not each write.
    const auto deadline = Clock::now() + Millis(20000);
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = write(input_, text.data() + sent, text.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EPIPE)
            return;  // the program has ended without reading the rest
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            Fail("write to the program");
        if (MillisLeft(deadline) == 0)
            throw std::runtime_error("the program stopped reading its input");
        // The child may be waiting for us to read before it reads on.
        Pump(Millis(5));
    }
}

// Gives the program its end of input, on a pipe only: closing a shared master would hang up the
// terminal and lose its output.
void Child::CloseInput()
{
    if (input_ < 0 || input_ == output_fd_)
        return;
    close(input_);
    input_ = -1;
}

// Closing the master hangs up the terminal, for which the system sends SIGHUP to the session's
// leader, the program. A shared input_ is forgotten first, as its descriptor goes too.
void Child::HangUp()
{
    if (!onTerminal_ || output_fd_ < 0)
        return;
    if (input_ == output_fd_)
        input_ = -1;
    close(output_fd_);
    output_fd_ = -1;
}

// For pipes only; the program's next write to its standard output then meets a broken pipe.
void Child::CloseOutput()
{
    if (onTerminal_ || output_fd_ < 0)
        return;
    close(output_fd_);
    output_fd_ = -1;
}

// Waits once, for at most the given time, and reads one piece from each file that is ready. False
// means that no bytes came, which may be a timeout, an interruption or a closed file.
bool Child::Pump(Millis wait)
{
    pollfd fds[2];
    nfds_t count = 0;
    for (int fd : {output_fd_, errors_fd_})
        if (fd >= 0)
            fds[count++] = pollfd{fd, POLLIN, 0};
    if (count == 0)
        return false;
    const int ready = poll(fds, count, static_cast<int>(wait.count()));
    if (ready < 0 && errno != EINTR)
        Fail("poll");
    bool gotSome = false;
    for (nfds_t i = 0; i < count && ready > 0; ++i) {
        if (fds[i].revents == 0)
            continue;
        char buffer[65536];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            std::string &sink = fds[i].fd == output_fd_ ? output_ : errors_;
            sink.append(buffer, static_cast<std::size_t>(n));
            gotSome = true;
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            // Closed (or, on a terminal, hung up): nothing more will come.
            int &fd = fds[i].fd == output_fd_ ? output_fd_ : errors_fd_;
            // A master that is also the input stays open for writing; once output_fd_ is -1, the
            // destructor closes it as the input.
            if (fd != input_)
                close(fd);
            fd = -1;
        }
    }
    return gotSome;
}

// The size counts from the start of all output gathered, not from this call. Stops early, with
// false, when the output closes or time runs out too soon.
bool Child::ReadAtLeast(std::size_t size, Millis bound)
{
    const auto deadline = Clock::now() + bound;
    while (output_.size() < size && output_fd_ >= 0 && MillisLeft(deadline) > 0)
        Pump(Millis(MillisLeft(deadline)));
    return output_.size() >= size;
}

// Text gathered before the call counts as well; a start position past an earlier match makes it
// wait for the next one.
bool Child::ReadUntilContains(const std::string &text, Millis bound, std::size_t from)
{
    const auto deadline = Clock::now() + bound;
    const auto found = [&] { return output_.size() >= from && output_.find(text, from) != std::string::npos; };
    while (!found() && output_fd_ >= 0 && MillisLeft(deadline) > 0)
        Pump(Millis(MillisLeft(deadline)));
    return found();
}

void Child::Reap(bool block)
{
    if (reaped_ || pid_ <= 0)
        return;
    pid_t done;
    rusage usage{};
    do
        done = wait4(pid_, &status_, block ? 0 : WNOHANG, &usage);
    while (done < 0 && errno == EINTR);
    // Without blocking, wait4 returns 0 while the program runs, which leaves reaped_ false.
    reaped_ = done == pid_;
    if (reaped_) {
        // Whole milliseconds, cut off: 1 s and 250900 us give 1250.
        const auto millis = [](const timeval &t) { return Millis(t.tv_sec * 1000 + t.tv_usec / 1000); };
        cpu_ = millis(usage.ru_utime) + millis(usage.ru_stime);
    }
}

bool Child::StillRunningAfter(Millis wait)
{
    const auto deadline = Clock::now() + wait;
    while (MillisLeft(deadline) > 0 && !reaped_) {
        // Short slices, so that an exit is noticed within about 10 ms rather than at the end of
        // the wait.
        Pump(Millis(std::min(MillisLeft(deadline), 10)));
        Reap(false);
    }
    return !reaped_;
}

std::string Child::Describe()
{
    // Gives a program that is just ending the time to do so, and gathers its last words for the
    // message.
    StillRunningAfter(Millis(100));
    std::string state;
    if (!reaped_)
        state = "still running";
    else if (WIFEXITED(status_))
        state = "exited with status " + std::to_string(WEXITSTATUS(status_));
    else if (WIFSIGNALED(status_))
        state = "killed by signal " + std::to_string(WTERMSIG(status_)) + " (" + strsignal(WTERMSIG(status_)) + ")";
    else
        state = "ended with wait status " + std::to_string(status_);
    std::string description = "the program is " + state + "; its standard error: " + Visible(errors_);
    if (onTerminal_)
        description += "; its terminal showed, at the end: " +
                       Visible(output_.substr(output_.size() > 400 ? output_.size() - 400 : 0));
    return description;
}

void Child::Signal(int signal)
{
    // After the status is collected, the system may give the same number to another process.
    if (!reaped_)
        kill(pid_, signal);
}

Ending Child::Finish(Millis bound)
{
    const auto deadline = Clock::now() + bound;
    Ending ending;
    while (!reaped_) {
        // A program killed here for lateness is reported only as timed out; its exit code, signal
        // and processor time are not filled in.
        if (MillisLeft(deadline) == 0) {
            kill(pid_, SIGKILL);
            Reap(true);
            ending.timedOut = true;
            break;
        }
        Pump(Millis(std::min(MillisLeft(deadline), 10)));
        Reap(false);
    }
    // All the child wrote is in the pipes or the terminal by now.
    const Millis drain(onTerminal_ ? 50 : 0);
    // On pipes a look without waiting is enough; on a terminal 50 ms without new text ends the
    // draining.
    bool more = Pump(drain);
    while (more)
        more = Pump(drain);
    if (!ending.timedOut) {
        ending.exited = WIFEXITED(status_);
        ending.code = ending.exited ? WEXITSTATUS(status_) : -1;
        ending.signaled = WIFSIGNALED(status_);
        ending.signal = ending.signaled ? WTERMSIG(status_) : 0;
        ending.cpu = cpu_;
    }
    return ending;
}

// Splits a colon-separated list of library paths into names and folders: "/a/x.so:y.so" gives the
// names "x.so:y.so" and the folders "/a:.", so that the loader finds each name through the search
// path.
std::vector<std::string> PreloadEnvironment(const std::string &libraries)
{
    std::string names;
    std::string folders;
    std::size_t from = 0;
    while (from <= libraries.size()) {
        std::size_t end = libraries.find(':', from);
        if (end == std::string::npos)
            end = libraries.size();
        const std::string path = libraries.substr(from, end - from);
        const std::size_t slash = path.rfind('/');
        const char *separator = names.empty() ? "" : ":";
        // Without a slash, npos + 1 wraps round to 0 and the whole path is the name.
        names += separator + path.substr(slash + 1);
        folders += separator + (slash == std::string::npos ? std::string(".") : path.substr(0, slash));
        from = end + 1;
    }
    return {"LD_PRELOAD=" + names, "LD_LIBRARY_PATH=" + folders};
}

}  // namespace drilltest
