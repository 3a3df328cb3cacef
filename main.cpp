// shumezimi - a console drill for the multiplication table of the single digits.
//
// Each attempt asks ten questions "Num * Num2 = " with factors from 0 to 9,
// answers every reply at once with "sakte!" (right) or "jo e sakte!" and the
// right product, and closes with a score line: right answers out of ten and a
// grade mark from 1 to 5. A reply of 0 starts a fresh attempt; any other whole
// number says goodbye ("Faliminderit!") and ends the program with status 0.
//
// Unusual input:
//  - Text that does not start a whole number: the rest of that line is
//    dropped, a line asks for a whole number, and the same question (or the
//    replay prompt) is asked again. Nothing is counted, no factors are drawn.
//  - A whole number beyond the 32-bit range is still a number: a wrong answer
//    at a question, and "do not try again" at the replay prompt.
//  - End of input at any read: a line end and the farewell, then exit status
//    0, with no score line for the unfinished attempt and no pause.
// The pause at the end: on Windows the command interpreter's own PAUSE; on
// other systems one key press (not echoed, no Enter needed) when input is a
// terminal, with the terminal restored on every way out, and no pause at all
// when input is a pipe or a file.

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// Ends the current line and shows it at once, as every line of the drill is shown.
static void LineEnd()
{
    std::putchar('\n');
    std::fflush(stdout);
}

// ---- Platform: the pause at the end ----------------------------------------
#ifdef _WIN32

// Lets the command interpreter's own PAUSE show its prompt and wait for a key.
static void PauseAtEnd()
{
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

// Waits for one key press, as on a Unix terminal, after dropping what was typed
// ahead, so that only a key pressed after the prompt ends the pause.
static void PauseAtEnd()
{
    shumezimi_discard_input();
    std::fputs("Press any key to continue . . . ", stdout);
    std::fflush(stdout);
    shumezimi_wait_for_key();
    LineEnd();
}

#else

#include <csignal>
#include <cerrno>
#include <termios.h>
#include <unistd.h>

// The terminal's settings from before the pause; file-wide because the signal
// handler below must put them back.
static struct termios SavedTerminal;

// Puts the terminal back, then lets the signal end the program as it would have
// (the handler is reset to the default on entry).
static void RestoreTerminalAndDie(int Signal)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
    std::raise(Signal);
}

// Routes a terminating signal through the restoring handler, unless it is ignored.
static void CatchSignal(int Signal)
{
    struct sigaction Action = {};
    struct sigaction Previous = {};
    sigaction(Signal, nullptr, &Previous);
    if (Previous.sa_handler == SIG_IGN)
        return;
    Action.sa_handler = RestoreTerminalAndDie;
    Action.sa_flags = SA_RESETHAND;
    sigemptyset(&Action.sa_mask);
    sigaction(Signal, &Action, nullptr);
}

// Waits for one key press on a terminal, unechoed and without Enter, like PAUSE.
static void PauseAtEnd()
{
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &SavedTerminal) != 0)
        return;
    CatchSignal(SIGINT);
    CatchSignal(SIGQUIT);
    CatchSignal(SIGTERM);
    CatchSignal(SIGHUP);

    struct termios OneKey = SavedTerminal;
    OneKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    OneKey.c_cc[VMIN] = 1;
    OneKey.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &OneKey);

    std::fputs("Press any key to continue . . . ", stdout);
    std::fflush(stdout);
    char Key = 0;
    ssize_t Got = read(STDIN_FILENO, &Key, 1);
    while (Got < 0 && errno == EINTR)
        Got = read(STDIN_FILENO, &Key, 1);
    // A key such as an arrow sends several bytes; the rest must not reach the shell.
    tcflush(STDIN_FILENO, TCIFLUSH);
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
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

// Skips what is left of the current input line, its newline included.
static void DropRestOfLine()
{
    int Char = std::getchar();
    while (Char != '\n' && Char != EOF)
        Char = std::getchar();
}

// Reads a signed decimal number into Value, after blanks and empty lines.
// A number beyond the 32-bit range is held at the nearest end of it. Returns
// false, after dropping the line and asking for a number, when the text there
// does not start one; at end of input the program ends.
static bool ReadWholeNumber(int &Value)
{
    std::fflush(stdout);
    int Char = std::getchar();
    while (Char != EOF && std::isspace(Char) != 0)
        Char = std::getchar();
    if (Char == EOF)
        EndOfInput();

    const bool Negative = Char == '-';
    if (Char == '-' || Char == '+')
        Char = std::getchar();
    if (Char < '0' || Char > '9') {
        if (Char != '\n' && Char != EOF)
            DropRestOfLine();
        std::fputs("Ju lutem shkruani nje numer te plote.", stdout);
        LineEnd();
        return false;
    }

    long long Magnitude = 0;
    while (Char >= '0' && Char <= '9') {
        if (Magnitude <= INT_MAX)
            Magnitude = Magnitude * 10 + (Char - '0');
        Char = std::getchar();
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
    bool done = false;
    while (!done) {
        RunAttempt();
        done = ReadReply();
    }
    SayFarewell();
    PauseAtEnd();
    return 0;
}
