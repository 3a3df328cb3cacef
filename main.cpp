// SPDX-License-Identifier: BSD-2-Clause
// shumezimi - a console drill for the multiplication table of the single digits.
//
// Each attempt asks ten questions "Num * Num2 = " with factors from 0 to 9,
// answers every reply at once with "sakte!" (right) or "jo e sakte!" and the
// right product, and closes with a score line: right answers out of ten and a
// grade mark from 1 to 5. A reply of 0 starts a fresh attempt; any other whole
// number says goodbye ("Faliminderit!") and ends the program with status 0.
//
// Unusual input and output:
//  - Text that does not start a whole number: the rest of that line (up to a
//    LF or a CR) is dropped, a line asks for a whole number, and the same
//    question (or the replay prompt) is asked again. Nothing is counted, no
//    factors are drawn.
//  - A whole number beyond the 32-bit range is still a number: a wrong answer
//    at a question, and "do not try again" at the replay prompt.
//  - End of input at any read: a line end and the farewell, then exit status
//    0, with no score line for the unfinished attempt and no pause.
//  - Input that is not ready yet (a non-blocking input) is waited for; a read
//    that fails otherwise, and any write that fails, stop the drill at once
//    with one line on standard error and exit status 1.
// The pause at the end: on Windows the command interpreter's own PAUSE; in a
// web page (the emscripten build) one key press on the page's terminal; on
// other systems one key press (not echoed, no Enter needed, keys typed before
// it do not count) when input is a terminal, with the terminal restored on
// every way out, also while the program is stopped by Ctrl-Z; and no pause at
// all when input is a pipe or a file.

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Stops the drill at a read or write error, after which it cannot go on: one
// line on standard error, with the system's words for errno, and status 1.
[[noreturn]] static void StopOnError(const char *What)
{
    const int Error = errno;
    std::fprintf(stderr, "shumezimi: %s error: %s\n", What, std::strerror(Error));
    std::exit(1);
}

// Shows what was written so far; a write that failed stops the drill, so that
// it never goes on asking questions into an output that is gone.
static void Flush()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        StopOnError("write");
}

// Ends the current line and shows it at once, as every line of the drill is shown.
static void LineEnd()
{
    std::putchar('\n');
    Flush();
}

// ---- Platform part: the console at start-up, input that is not ready, the pause
#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Buffers standard output fully, so that each flush is one write to the
// console rather than one write per character.
static void PrepareConsole()
{
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
}

// A failed read is never input that is merely not ready yet here.
static bool WaitForInput()
{
    return false;
}

// Empties the console's input of keys typed ahead, then lets the command
// interpreter's own PAUSE show its prompt and wait for a key.
static void PauseAtEnd()
{
    const HANDLE Input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD Mode = 0;
    if (GetConsoleMode(Input, &Mode) != 0)
        FlushConsoleInputBuffer(Input);
    (void)std::system("PAUSE");
}

#elif defined(__EMSCRIPTEN__)

// In a web page the drill's terminal is the page's own (a line discipline over
// xterm.js): it reads a line at a time with echo, and can hand over one key.
extern "C" {
// Drops what was typed and not yet read, the line being edited included.
void shumezimi_discard_input(void);
// Waits for one key press, neither echoed nor needing Enter.
void shumezimi_wait_for_key(void);
}

// The page's terminal takes each write as it comes; nothing to set up.
static void PrepareConsole()
{
}

// A read from the page's terminal waits by itself until a line or the end of
// input is there, so a read that failed is a real error.
static bool WaitForInput()
{
    return false;
}

// Waits for one key press, as on a Unix terminal, after dropping what was typed
// ahead, so that only a key pressed after the prompt ends the pause.
static void PauseAtEnd()
{
    shumezimi_discard_input();
    std::fputs("Press any key to continue . . . ", stdout);
    Flush();
    shumezimi_wait_for_key();
    LineEnd();
}

#else

#include <csignal>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// Standard output needs nothing beyond the C library's own buffering.
static void PrepareConsole()
{
}

// Waits until a non-blocking input has something to read, and tells whether
// it did: false when the read failed for any other reason.
static bool WaitForInput()
{
    if (errno != EAGAIN && errno != EWOULDBLOCK)
        return false;
    struct pollfd Input = {};
    Input.fd = STDIN_FILENO;
    Input.events = POLLIN;
    while (poll(&Input, 1, -1) < 0)
        if (errno != EINTR)
            return false;
    return true;
}

// The terminal's settings from before the pause, and the one-key mode of the
// pause itself; file-wide because the signal handlers below set them.
static struct termios SavedTerminal;
static struct termios OneKeyTerminal;

// Puts the terminal back, then lets the signal end the program as it would
// have: the handler was reset to the default on entry, and the signal raised
// here is delivered as soon as the handler returns.
static void RestoreTerminalAndDie(int Signal)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
    std::raise(Signal);
}

// Puts the terminal back and stops as a job does on Ctrl-Z; once continued,
// catches the signal again and sets the one-key mode again for the pause.
static void RestoreTerminalAndStop(int Signal)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
    struct sigaction Default = {};
    struct sigaction Own = {};
    Default.sa_handler = SIG_DFL;
    sigemptyset(&Default.sa_mask);
    sigaction(Signal, &Default, &Own);
    sigset_t This;
    sigemptyset(&This);
    sigaddset(&This, Signal);
    sigprocmask(SIG_UNBLOCK, &This, nullptr);
    std::raise(Signal);
    sigaction(Signal, &Own, nullptr);
    tcsetattr(STDIN_FILENO, TCSANOW, &OneKeyTerminal);
}

// Routes a signal to a handler for the length of the pause, keeping what it
// was; a signal that is ignored (as under nohup) stays ignored.
static void CatchSignal(int Signal, void (*Handler)(int), int Flags, struct sigaction *Previous)
{
    sigaction(Signal, nullptr, Previous);
    if (Previous->sa_handler == SIG_IGN)
        return;
    struct sigaction Action = {};
    Action.sa_handler = Handler;
    Action.sa_flags = Flags;
    sigemptyset(&Action.sa_mask);
    sigaction(Signal, &Action, nullptr);
}

// Reads the first byte of one key press, through interruptions and a
// non-blocking input; false on a read error, with errno telling which.
static bool ReadOneKey()
{
    char Key = 0;
    ssize_t Got = read(STDIN_FILENO, &Key, 1);
    while (Got < 0 && (errno == EINTR || WaitForInput()))
        Got = read(STDIN_FILENO, &Key, 1);
    return Got >= 0;
}

// Waits for one key press on a terminal, unechoed and without Enter, like
// PAUSE. Every key counts, Ctrl-S and Ctrl-Q too; Ctrl-C still interrupts.
static void PauseAtEnd()
{
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &SavedTerminal) != 0)
        return;
    OneKeyTerminal = SavedTerminal;
    OneKeyTerminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    OneKeyTerminal.c_iflag &= ~static_cast<tcflag_t>(IXON);
    OneKeyTerminal.c_cc[VMIN] = 1;
    OneKeyTerminal.c_cc[VTIME] = 0;

    struct sigaction Interrupt = {};
    struct sigaction Quit = {};
    struct sigaction Terminate = {};
    struct sigaction HangUp = {};
    struct sigaction Stop = {};
    CatchSignal(SIGINT, RestoreTerminalAndDie, SA_RESETHAND, &Interrupt);
    CatchSignal(SIGQUIT, RestoreTerminalAndDie, SA_RESETHAND, &Quit);
    CatchSignal(SIGTERM, RestoreTerminalAndDie, SA_RESETHAND, &Terminate);
    CatchSignal(SIGHUP, RestoreTerminalAndDie, SA_RESETHAND, &HangUp);
    CatchSignal(SIGTSTP, RestoreTerminalAndStop, 0, &Stop);

    // Keys typed before the prompt appears must not end the pause.
    tcflush(STDIN_FILENO, TCIFLUSH);
    std::fputs("Press any key to continue . . . ", stdout);
    Flush();
    tcsetattr(STDIN_FILENO, TCSANOW, &OneKeyTerminal);
    const bool GotKey = ReadOneKey();
    const int Error = errno;
    // A key such as an arrow sends several bytes; the rest must not reach the shell.
    tcflush(STDIN_FILENO, TCIFLUSH);

    // The handlers go before the terminal is put back, with the signals held
    // meanwhile, so that none of them can set the one-key mode again.
    sigset_t Held;
    sigemptyset(&Held);
    sigaddset(&Held, SIGINT);
    sigaddset(&Held, SIGQUIT);
    sigaddset(&Held, SIGTERM);
    sigaddset(&Held, SIGHUP);
    sigaddset(&Held, SIGTSTP);
    sigset_t Before;
    sigprocmask(SIG_BLOCK, &Held, &Before);
    sigaction(SIGINT, &Interrupt, nullptr);
    sigaction(SIGQUIT, &Quit, nullptr);
    sigaction(SIGTERM, &Terminate, nullptr);
    sigaction(SIGHUP, &HangUp, nullptr);
    sigaction(SIGTSTP, &Stop, nullptr);
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
    sigprocmask(SIG_SETMASK, &Before, nullptr);

    if (!GotKey) {
        errno = Error;
        StopOnError("read");
    }
    LineEnd();
}

#endif
// ---- End of the platform part ----------------------------------------------

// Thanks the learner on the way out.
static void SayFarewell()
{
    std::fputs("Faliminderit!", stdout);
    LineEnd();
}

// Leaves the program when input has ended: no more questions can be answered.
static void EndOfInput()
{
    LineEnd();
    SayFarewell();
    std::exit(0);
}

// Reads one character of input, EOF only at the true end of input: input that
// is not ready yet is waited for, and a read that fails stops the drill.
static int ReadChar()
{
    int Char = std::getchar();
    while (Char == EOF && std::ferror(stdin) != 0) {
        if (!WaitForInput())
            StopOnError("read");
        std::clearerr(stdin);
        Char = std::getchar();
    }
    return Char;
}

// Skips what is left of the current input line, its LF or CR included.
static void DropRestOfLine()
{
    int Char = ReadChar();
    while (Char != '\n' && Char != '\r' && Char != EOF)
        Char = ReadChar();
}

// Reads a signed decimal number into Value, after blanks and empty lines.
// A number beyond the 32-bit range is held at the nearest end of it. Returns
// false, after dropping the line and asking for a number, when the text there
// does not start one; at end of input the program ends.
static bool ReadWholeNumber(int &Value)
{
    Flush();
    int Char = ReadChar();
    while (Char != EOF && std::isspace(Char) != 0)
        Char = ReadChar();
    if (Char == EOF)
        EndOfInput();

    const bool Negative = Char == '-';
    if (Char == '-' || Char == '+')
        Char = ReadChar();
    if (Char < '0' || Char > '9') {
        if (Char != '\n' && Char != '\r' && Char != EOF)
            DropRestOfLine();
        std::fputs("Ju lutem shkruani nje numer te plote.", stdout);
        LineEnd();
        return false;
    }

    long long Magnitude = 0;
    while (Char >= '0' && Char <= '9') {
        if (Magnitude <= INT_MAX)
            Magnitude = Magnitude * 10 + (Char - '0');
        Char = ReadChar();
    }
    if (Char != EOF)
        std::ungetc(Char, stdin);

    if (Negative)
        Value = Magnitude > -static_cast<long long>(INT_MIN) ? INT_MIN : static_cast<int>(-Magnitude);
    else
        Value = Magnitude > INT_MAX ? INT_MAX : static_cast<int>(Magnitude);
    return true;
}
// Writes the open question line, on which the learner types the answer.
static void WriteQuestion(int Num, int Num2)
{
    std::printf("%d * %d = ", Num, Num2);
}

// Asks one question with fresh factors and says whether the answer was right.
static bool AskQuestion()
{
    int Answer = 0;
    const int Num = std::rand() % 10;
    const int Num2 = std::rand() % 10;

    std::fputs("Zgjidhe :\n", stdout);
    WriteQuestion(Num, Num2);
    while (!ReadWholeNumber(Answer))
        WriteQuestion(Num, Num2);

    LineEnd();
    if (Answer == Num * Num2) {
        std::printf("sakte! \"%d * %d\"eshte %d", Num, Num2, Answer);
        LineEnd();
        return true;
    }
    std::printf("jo e sakte! Sakte eshte \"%d * %d = %d", Num, Num2, Num * Num2);
    LineEnd();
    return false;
}

// Picks the grade mark, 1 to 5, for the number of right answers out of ten.
static const char *GradeMark(int CorrectAnswers)
{
    if (CorrectAnswers == 10)
        return " 5!!";
    if (CorrectAnswers > 7)
        return " 5";
    if (CorrectAnswers > 6)
        return " 4 ";
    if (CorrectAnswers > 4)
        return " 3";
    if (CorrectAnswers > 2)
        return " 2";
    return " 1";
}

// Writes the score line that closes an attempt.
static void WriteScoreLine(int CorrectAnswers, int AnswersDone)
{
    LineEnd();
    std::printf("%d prej %d%s", CorrectAnswers, AnswersDone, GradeMark(CorrectAnswers));
    LineEnd();
}

// Runs one attempt of ten questions, freshly seeded, and reports its score.
static void RunAttempt()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    int CorrectAnswers = 0;
    int AnswersDone = 0;
    while (AnswersDone != 10) {
        if (AskQuestion())
            ++CorrectAnswers;
        ++AnswersDone;
    }
    WriteScoreLine(CorrectAnswers, AnswersDone);
}

// Writes the replay prompt on a line of its own.
static void WriteReplayPrompt()
{
    std::fputs("Wanna try again? [0=Yes][1=No]", stdout);
    LineEnd();
}

// Asks whether to stop: 0 means try again, any other whole number means stop.
static bool ReadReply()
{
    int Reply = 0;
    LineEnd();
    WriteReplayPrompt();
    while (!ReadWholeNumber(Reply))
        WriteReplayPrompt();
    LineEnd();
    return Reply != 0;
}

// Runs attempts until the learner declines another, then says goodbye and pauses.
int main()
{
    PrepareConsole();
    bool done = false;
    while (!done) {
        RunAttempt();
        done = ReadReply();
    }
    SayFarewell();
    PauseAtEnd();
    return 0;
}
