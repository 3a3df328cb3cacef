// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
// shumezimi - a console drill for the multiplication table of the single digits.
//
// Attempts of ten questions "Num * Num2 = " with factors from 0 to 9, each
// answered at once, then a score line with a grade mark from 1 to 5 and the
// replay prompt; on leaving, the farewell and a pause for one key. The manual
// page is the full account of what the drill does.
//
// Design notes:
//  - Plain procedural code over local variables; the only file-wide state is
//    the POSIX pause's terminal modes and signal table, which its handlers use.
//  - Every line is flushed as it ends and every write is checked, standard
//    output's close at exit too: a write that failed ends the drill with one
//    line on standard error and status 1 instead of passing for success.
//  - Reads go through one function that waits for input that is not ready yet
//    and stops on a real read error; end of input says goodbye with status 0.
//  - Text that does not start a whole number is dropped up to its line end,
//    LF or CR, and asked again; a number beyond 32 bits is held at its end.
//  - The pause lets a settle time pass after the farewell and drops the keys
//    typed until then, so that a double-tapped Enter cannot skip it. On a
//    POSIX terminal it touches the terminal's modes only from the foreground,
//    and its signal handlers, each run with the others held, put the terminal
//    back on every way out and before every stop.
//  - The platform part holds all that differs between Windows, POSIX
//    terminals and the web page, as the same three functions in each branch.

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

// Closes standard output, as the last step of a normal end: some file systems
// report a failed write only when the file is closed.
static void CloseOutput()
{
    if (std::fclose(stdout) != 0)
        StopOnError("write");
}

// The pause's prompt, in the words of the Windows command interpreter's PAUSE
// (which writes its own there).
[[maybe_unused]] static const char PausePrompt[] = "Press any key to continue . . . ";

// How long after the farewell keys are still dropped, so that a second Enter
// typed after the reply cannot end the pause unseen (in the web page too,
// which is handed it).
[[maybe_unused]] static const int SettleMillis = 300;

// ---- Platform part ----------------------------------------------------------
// Each branch provides the same three functions:
//  PrepareConsole  sets up standard output at start-up;
//  WaitForInput    waits after a failed read, when the input was merely not
//                  ready yet, and tells whether it was;
//  PauseAtEnd      shows a prompt after the farewell and waits for one key.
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

// On a console, lets the settle time pass and drops the keys typed until
// then; then the command interpreter's own PAUSE shows its prompt and waits.
// Input from a pipe or a file goes straight to PAUSE.
static void PauseAtEnd()
{
    const HANDLE Input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD Mode = 0;
    if (GetConsoleMode(Input, &Mode) != 0) {
        Sleep(SettleMillis);
        FlushConsoleInputBuffer(Input);
    }
    (void)std::system("PAUSE");
}

#elif defined(__EMSCRIPTEN__)

// In a web page the drill's terminal is the page's own (a line discipline in
// front of the page's text): it reads a line at a time with echo, and can hand
// over one key.
extern "C" {
// Lets SETTLE_MILLIS pass, dropping what is typed meanwhile and what was
// typed and not yet read, the line being edited included.
void shumezimi_discard_input(int settle_millis);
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
    shumezimi_discard_input(SettleMillis);
    std::fputs(PausePrompt, stdout);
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

// The terminal's modes from before the pause, and the one-key mode of the
// pause itself; file-wide because the signal handlers below set them.
static struct termios SavedTerminal;
static struct termios OneKeyTerminal;

// The pause's signals, held while any of them is handled and while the
// terminal is switched, so that no two switches can interleave.
static sigset_t PauseSignals;

// Whether the program is in the terminal's foreground process group, the
// only one that may set the terminal's modes: a job in the background that
// tried would be stopped, and must leave the shell's terminal alone anyway.
static bool InForeground()
{
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// Sets the terminal's modes, dropping the input not yet read, when in the
// foreground; with the pause's signals held, so that no handler switches it
// in between.
static void SwitchTerminal(const struct termios &Modes)
{
    sigset_t Before;
    sigprocmask(SIG_BLOCK, &PauseSignals, &Before);
    if (InForeground())
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &Modes);
    sigprocmask(SIG_SETMASK, &Before, nullptr);
}

// Enters the pause's one-key mode: no echo, no Enter, no flow control.
static void EnterOneKeyMode()
{
    SwitchTerminal(OneKeyTerminal);
}

// Puts the terminal back as it was found; dropping the input drops the rest
// of a key that sends several bytes, such as an arrow, so that the shell does
// not get it.
static void LeaveOneKeyMode()
{
    SwitchTerminal(SavedTerminal);
}

// Lets a signal do what it does by default, at once, with the other pause
// signals still held: it ends or stops the program here. Raised while it is
// held, a signal that was already on its way counts only once with it.
static void RaiseAtDefault(int Signal)
{
    struct sigaction Default = {};
    struct sigaction Own = {};
    Default.sa_handler = SIG_DFL;
    sigemptyset(&Default.sa_mask);
    sigaction(Signal, &Default, &Own);
    std::raise(Signal);
    sigset_t This;
    sigemptyset(&This);
    sigaddset(&This, Signal);
    sigprocmask(SIG_UNBLOCK, &This, nullptr);
    sigprocmask(SIG_BLOCK, &This, nullptr);
    sigaction(Signal, &Own, nullptr);
}

// An ending signal: puts the terminal back, then ends as the signal would.
static void LeaveAndEnd(int Signal)
{
    LeaveOneKeyMode();
    RaiseAtDefault(Signal);
}

// Ctrl-Z: puts the terminal back and stops; once continued in the
// foreground, the pause's mode comes back.
static void LeaveAndStop(int Signal)
{
    LeaveOneKeyMode();
    RaiseAtDefault(Signal);
    EnterOneKeyMode();
}

// Continued after any stop (also one for reading from the background): the
// pause's mode comes back if the program is now in the foreground.
static void EnterAgain(int /*Signal*/)
{
    EnterOneKeyMode();
}

// The signals the pause handles, each with its handler and the action it had
// before the pause.
static struct PauseSignal {
    int Signal;
    void (*Handler)(int);
    struct sigaction Previous;
} PauseHandlers[] = {
    {SIGINT, LeaveAndEnd, {}},  {SIGQUIT, LeaveAndEnd, {}},  {SIGTERM, LeaveAndEnd, {}},
    {SIGHUP, LeaveAndEnd, {}},  {SIGTSTP, LeaveAndStop, {}}, {SIGCONT, EnterAgain, {}},
};

// Routes the pause's signals to their handlers, each run with all of them
// held; a signal that is ignored (as under nohup) stays ignored.
static void CatchPauseSignals()
{
    sigemptyset(&PauseSignals);
    for (const PauseSignal &Row : PauseHandlers)
        sigaddset(&PauseSignals, Row.Signal);
    for (PauseSignal &Row : PauseHandlers) {
        sigaction(Row.Signal, nullptr, &Row.Previous);
        if (Row.Previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction Action = {};
        Action.sa_handler = Row.Handler;
        Action.sa_mask = PauseSignals;
        sigaction(Row.Signal, &Action, nullptr);
    }
}

// Gives the pause's signals their actions from before back and puts the
// terminal back, with the signals held meanwhile so that none of them can set
// the one-key mode again.
static void ReleasePauseSignals()
{
    sigset_t Before;
    sigprocmask(SIG_BLOCK, &PauseSignals, &Before);
    for (const PauseSignal &Row : PauseHandlers)
        sigaction(Row.Signal, &Row.Previous, nullptr);
    LeaveOneKeyMode();
    sigprocmask(SIG_SETMASK, &Before, nullptr);
}

// Lets the settle time pass, through stops and other interruptions.
static void Settle()
{
    struct timespec Left = {SettleMillis / 1000, (SettleMillis % 1000) * 1000000L};
    while (nanosleep(&Left, &Left) != 0 && errno == EINTR) {
    }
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

// On a terminal, waits for one key press, unechoed and without Enter, like
// PAUSE; every key counts, Ctrl-S and Ctrl-Q too, and Ctrl-C still
// interrupts. The one-key mode comes at once after the farewell, so that keys
// typed in the settle time are not echoed; they are dropped as the mode is set
// again right before the prompt. Input from a pipe or a file gives no pause.
static void PauseAtEnd()
{
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &SavedTerminal) != 0)
        return;
    OneKeyTerminal = SavedTerminal;
    OneKeyTerminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    OneKeyTerminal.c_iflag &= ~static_cast<tcflag_t>(IXON);
    OneKeyTerminal.c_cc[VMIN] = 1;
    OneKeyTerminal.c_cc[VTIME] = 0;

    CatchPauseSignals();
    EnterOneKeyMode();
    Settle();
    EnterOneKeyMode();
    std::fputs(PausePrompt, stdout);
    Flush();
    const bool GotKey = ReadOneKey();
    const int Error = errno;
    ReleasePauseSignals();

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
    CloseOutput();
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
    CloseOutput();
    return 0;
}
