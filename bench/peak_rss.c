/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * Runs a program and prints its peak resident memory in KiB on standard
 * error, for the benchmark.
 *  - The kernel counts a child's peak from its fork on, so the launcher's own
 *    memory is part of the figure: this launcher is linked statically and is
 *    far smaller than the programs it measures.
 *  - Address randomisation is turned off for the child: where the shared
 *    libraries land decides how many of their pages each page fault maps in,
 *    which makes the figure wander by a tenth from run to run.
 * Usage: peak_rss PROGRAM [ARG...]  (standard input and output pass through)
 */
#define _DEFAULT_SOURCE
#include <spawn.h>
#include <stdio.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

int main(int argc, char **argv)
{
    pid_t pid;
    int status;
    struct rusage usage;

    personality(ADDR_NO_RANDOMIZE);
    if (argc < 2 || posix_spawn(&pid, argv[1], NULL, NULL, argv + 1, environ) != 0) {
        fputs("peak_rss: cannot start the program\n", stderr);
        return 2;
    }
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fputs("peak_rss: the program failed\n", stderr);
        return 2;
    }
    fprintf(stderr, "%ld\n", usage.ru_maxrss);
    return 0;
}
