// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
/*
 * The drill as a plain C program, for the benchmark: the same transcript as
 * shumezimi, written with C stdio and flushed at the same places (every line
 * end, and before every read). It is the yardstick shumezimi is measured
 * against, so it is written the way a C programmer would write it: printf for
 * the lines and scanf for the numbers. It handles end of input and text that
 * is not a number as shumezimi does; numbers beyond the 32-bit range, which
 * scanf cannot read safely, are not part of the benchmark.
 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* Ends the line and shows it at once. */
static void line_end(void)
{
    putchar('\n');
    fflush(stdout);
}

/* Says goodbye and ends the program, also when input has run out. */
static void farewell_and_exit(int input_ended)
{
    if (input_ended)
        line_end();
    fputs("Faliminderit!", stdout);
    line_end();
    exit(0);
}

/* Reads a whole number; returns 0 (after asking for one) when the text is not a number. */
static int read_number(int *value)
{
    int got;
    fflush(stdout);
    got = scanf("%d", value);
    if (got == EOF)
        farewell_and_exit(1);
    if (got == 1)
        return 1;
    scanf("%*[^\n\r]");
    getchar();
    fputs("Ju lutem shkruani nje numer te plote.", stdout);
    line_end();
    return 0;
}

/* Asks one question and returns 1 when it was answered right. */
static int ask_question(void)
{
    int answer = 0;
    int num = rand() % 10;
    int num2 = rand() % 10;

    fputs("Zgjidhe :\n", stdout);
    printf("%d * %d = ", num, num2);
    while (!read_number(&answer))
        printf("%d * %d = ", num, num2);
    line_end();
    if (answer == num * num2) {
        printf("sakte! \"%d * %d\"eshte %d", num, num2, answer);
        line_end();
        return 1;
    }
    printf("jo e sakte! Sakte eshte \"%d * %d = %d", num, num2, num * num2);
    line_end();
    return 0;
}

/* The grade mark for a number of right answers out of ten. */
static const char *grade_mark(int correct)
{
    if (correct == 10)
        return " 5!!";
    if (correct > 7)
        return " 5";
    if (correct > 6)
        return " 4 ";
    if (correct > 4)
        return " 3";
    if (correct > 2)
        return " 2";
    return " 1";
}

int main(void)
{
    int done = 0;
    while (!done) {
        int correct = 0;
        int asked;
        int reply = 0;
        srand((unsigned)time(NULL));
        for (asked = 0; asked != 10; ++asked)
            correct += ask_question();
        line_end();
        printf("%d prej %d%s", correct, asked, grade_mark(correct));
        line_end();

        line_end();
        fputs("Wanna try again? [0=Yes][1=No]", stdout);
        line_end();
        while (!read_number(&reply)) {
            fputs("Wanna try again? [0=Yes][1=No]", stdout);
            line_end();
        }
        done = reply != 0;
        line_end();
    }
    farewell_and_exit(0);
    return 0;
}
